// Small owning wrappers: CComPtr and CComQIPtr (one reference), CComBSTR (one string) and
// CComVariant (one value).
#pragma once

#include "com/ComApi.h"

#include <memory>
#include <string>
#include <string_view>
#include <utility>

// ---- Owning wrappers ----------------------------------------------------------------------------
template <class T> class CComPtr {
public:
    CComPtr() = default;
    // Adds a reference of its own; Attach is the way to take over one the caller already owns.
    CComPtr(T* p) : m_p(p)
    {
        if (m_p)
            m_p->AddRef();
    }
    CComPtr(const CComPtr& o) : CComPtr(o.m_p) { }
    CComPtr(CComPtr&& o) noexcept : m_p(o.m_p) { o.m_p = nullptr; }
    ~CComPtr() { Release(); }
    CComPtr& operator=(T* p)
    {
        // The new pointer is counted before the old one is released. Otherwise assigning the
        // pointer already held, or one kept alive only by the old object, could destroy it before
        // it is stored.
        if (p)
            p->AddRef();
        Release();
        m_p = p;
        return *this;
    }
    CComPtr& operator=(const CComPtr& o) { return *this = o.m_p; }
    CComPtr& operator=(CComPtr&& o) noexcept
    {
        // std::addressof is needed because operator& is overloaded and gives the address of the
        // inner pointer.
        if (this != std::addressof(o)) {
            Release();
            m_p = o.m_p;
            o.m_p = nullptr;
        }
        return *this;
    }
    void Release()
    {
        if (T* p = m_p) {
            // Cleared before the call, so code that runs during the Release and comes back to this
            // wrapper finds it empty and does not release twice.
            m_p = nullptr;
            p->Release();
        }
    }
    T* operator->() const { return m_p; }
    operator T*() const { return m_p; }
    // For output parameters. Nothing is released here, so the wrapper should be empty first, or
    // the reference it holds is lost when the callee overwrites it.
    T** operator&() { return &m_p; }
    T* Detach()
    {
        T* p = m_p;
        m_p = nullptr;
        return p;
    }
    // Takes over the caller's reference without adding one.
    void Attach(T* p)
    {
        Release();
        m_p = p;
    }
    template <class Q> HRESULT QueryInterface(Q** pp) const
    {
        return m_p ? m_p->QueryInterface(uuidof<Q>(), reinterpret_cast<void**>(pp)) : E_POINTER;
    }
    HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL)
    {
        // Drops the old object first, because the call below writes straight into m_p.
        Release();
        return ::CoCreateInstance(clsid, outer, ctx, uuidof<T>(), reinterpret_cast<void**>(&m_p));
    }
    T* m_p = nullptr;
};

template <class T> class CComQIPtr : public CComPtr<T> {
public:
    CComQIPtr() = default;
    // The HRESULT is dropped, so callers test the pointer itself to learn whether the interface
    // was found.
    CComQIPtr(IUnknown* p)
    {
        if (p)
            p->QueryInterface(uuidof<T>(), reinterpret_cast<void**>(&this->m_p));
    }
};

class CComBSTR {
public:
    CComBSTR() = default;
    CComBSTR(const OLECHAR* s) : m_str(s ? SysAllocString(s) : nullptr) { }
    CComBSTR(std::string_view utf8) : m_str(com::AllocBstr(utf8)) { }
    CComBSTR(const char* utf8) : m_str(utf8 ? com::AllocBstr(std::string_view(utf8)) : nullptr) { }
    // Each wrapper owns its own string, so copying allocates a new one.
    CComBSTR(const CComBSTR& o) : m_str(o.Copy()) { }
    CComBSTR(CComBSTR&& o) noexcept : m_str(o.m_str) { o.m_str = nullptr; }
    ~CComBSTR() { SysFreeString(m_str); }
    CComBSTR& operator=(const CComBSTR& o)
    {
        if (this != std::addressof(o)) {
            SysFreeString(m_str);
            m_str = o.Copy();
        }
        return *this;
    }
    CComBSTR& operator=(CComBSTR&& o) noexcept
    {
        // The old string moves into o and is freed when o is destroyed or reassigned, not at this
        // point.
        std::swap(m_str, o.m_str);
        return *this;
    }
    operator BSTR() const { return m_str; }
    BSTR* operator&() { return &m_str; }
    UINT Length() const { return SysStringLen(m_str); }
    BSTR Copy() const
    {
        // Copying by byte length keeps embedded null characters and an odd trailing byte, which a
        // copy that stops at the first terminator would lose.
        return m_str ? SysAllocStringByteLen(reinterpret_cast<const char*>(m_str), SysStringByteLen(m_str)) : nullptr;
    }
    BSTR Detach()
    {
        BSTR s = m_str;
        m_str = nullptr;
        return s;
    }
    // Takes ownership of s without copying, so s must not be the string already held, which is
    // freed first.
    void Attach(BSTR s)
    {
        SysFreeString(m_str);
        m_str = s;
    }
    void Empty()
    {
        SysFreeString(m_str);
        m_str = nullptr;
    }
    std::string ToUtf8() const { return com::BstrToUtf8(m_str); }
    BSTR m_str = nullptr;
};

// Deriving from VARIANT lets an object be passed wherever a VARIANT pointer is expected.
class CComVariant : public VARIANT {
public:
    CComVariant() : VARIANT() { VariantInit(this); }
    // The default constructor runs first because VariantCopy clears its destination, which must
    // therefore already be a valid variant.
    CComVariant(const VARIANT& v) : CComVariant() { VariantCopy(this, &v); }
    CComVariant(const CComVariant& v) : CComVariant() { VariantCopy(this, &v); }
    CComVariant(LONG v) : CComVariant()
    {
        vt = VT_I4;
        lVal = v;
    }
    CComVariant(double v) : CComVariant()
    {
        vt = VT_R8;
        dblVal = v;
    }
    CComVariant(bool v) : CComVariant()
    {
        vt = VT_BOOL;
        boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
    }
    CComVariant(const char* utf8) : CComVariant()
    {
        vt = VT_BSTR;
        // A null pointer is replaced before the string_view is built, since a string_view cannot
        // be made from null.
        bstrVal = com::AllocBstr(std::string_view(utf8 ? utf8 : ""));
    }
    CComVariant(const OLECHAR* s) : CComVariant()
    {
        vt = VT_BSTR;
        bstrVal = SysAllocString(s);
    }
    // The variant holds a reference of its own, which VariantClear gives back in the destructor.
    CComVariant(IDispatch* p) : CComVariant()
    {
        vt = VT_DISPATCH;
        pdispVal = p;
        if (p)
            reinterpret_cast<IUnknown*>(p)->AddRef();
    }
    ~CComVariant() { VariantClear(this); }
    CComVariant& operator=(const CComVariant& v)
    {
        if (this != &v)
            VariantCopy(this, &v);
        return *this;
    }
    CComVariant& operator=(const VARIANT& v)
    {
        if (this != &v)
            VariantCopy(this, &v);
        return *this;
    }
    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* src) { return VariantCopy(this, src); }
    // Moves the value bit by bit, without a new string copy or reference. dest must be an
    // initialised variant, since its old value is cleared first.
    HRESULT Detach(VARIANT* dest)
    {
        HRESULT hr = VariantClear(dest);
        *dest = *this;
        // Marking this variant empty leaves dest as the one owner, so the destructor here does not
        // free the value again.
        vt = VT_EMPTY;
        return hr;
    }
    HRESULT ChangeType(VARTYPE t, const VARIANT* src = nullptr)
    {
        // Without src the value is converted in place.
        return VariantChangeType(this, src ? src : this, 0, t);
    }
};
