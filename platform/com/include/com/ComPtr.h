// The raising client side: _com_error (an HRESULT with the server's error information),
// _com_ptr_t smart interface pointers, and the _bstr_t and _variant_t value wrappers.
#pragma once

#include "com/ComApi.h"

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

// Text of a BSTR shared between copies; converts to UTF-8 on request.
class COMAPI_EXPORT _bstr_t {
public:
    _bstr_t() = default;
    _bstr_t(const char* utf8);
    _bstr_t(const std::string& utf8) : _bstr_t(utf8.c_str()) { }
    _bstr_t(const OLECHAR* text);
    // Takes the BSTR over (copy = false) or copies it.
    _bstr_t(BSTR s, bool copy);
    bool operator==(const _bstr_t& o) const { return com::BstrView(wstr()) == com::BstrView(o.wstr()); }
    bool operator!=(const _bstr_t& o) const { return !(*this == o); }
    operator const OLECHAR*() const { return wstr(); }
    BSTR wstr() const { return m_data ? m_data->s : nullptr; }
    // UTF-8 text (empty for a null string).
    std::string str() const;
    operator std::string() const { return str(); }
    UINT length() const { return SysStringLen(wstr()); }
    BSTR copy() const;
    BSTR Detach();
    void Attach(BSTR s);
    bool operator!() const { return wstr() == nullptr; }

private:
    struct Data {
        BSTR s;
        explicit Data(BSTR b) : s(b) { }
        ~Data() { SysFreeString(s); }
        Data(const Data&) = delete;
        Data& operator=(const Data&) = delete;
    };
    std::shared_ptr<Data> m_data;
};

// A VARIANT that clears itself.
class COMAPI_EXPORT _variant_t : public VARIANT {
public:
    _variant_t();
    _variant_t(const VARIANT& v);
    _variant_t(const _variant_t& v);
    _variant_t(_variant_t&& v) noexcept;
    _variant_t(LONG v);
    _variant_t(double v);
    _variant_t(bool v);
    _variant_t(const char* utf8);
    _variant_t(const _bstr_t& s);
    ~_variant_t();
    _variant_t& operator=(const _variant_t& v);
    _variant_t& operator=(const VARIANT& v);
    void Clear();
    // Raises _com_error when the conversion fails.
    void ChangeType(VARTYPE vt, const _variant_t* src = nullptr);
    VARIANT Detach();
    operator LONG() const;
    operator double() const;
    operator _bstr_t() const;
};

class COMAPI_EXPORT _com_error {
public:
    explicit _com_error(HRESULT hr, IErrorInfo* info = nullptr, bool addRef = false);
    _com_error(const _com_error& o);
    _com_error& operator=(const _com_error& o);
    ~_com_error();
    HRESULT Error() const { return m_hr; }
    WORD WCode() const;
    IErrorInfo* ErrorInfo() const; // with a reference for the caller
    _bstr_t Description() const;
    _bstr_t Source() const;
    _bstr_t HelpFile() const;
    DWORD HelpContext() const;
    ::GUID GUID() const;
    // A text for the HRESULT itself.
    std::string ErrorMessage() const;

private:
    HRESULT m_hr;
    IErrorInfo* m_info;
};

// Throws _com_error with the thread's error information.
[[noreturn]] COMAPI_EXPORT void _com_issue_error(HRESULT hr);
// Takes the thread's error information only when `p` says it supports it for `riid`.
[[noreturn]] COMAPI_EXPORT void _com_issue_errorex(HRESULT hr, IUnknown* p, REFIID riid);

namespace com {
// Raises for a failure; answers the success code.
inline HRESULT Check(HRESULT hr, IUnknown* p, REFIID riid)
{
    if (FAILED(hr))
        _com_issue_errorex(hr, p, riid);
    return hr;
}
inline HRESULT Check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
    return hr;
}
} // namespace com

template <class I> class _com_ptr_t {
public:
    _com_ptr_t() = default;
    _com_ptr_t(std::nullptr_t) { }
    // Adds a reference (addRef) or takes over the one given.
    _com_ptr_t(I* p, bool addRef = true) : m_p(p)
    {
        if (m_p && addRef)
            m_p->AddRef();
    }
    _com_ptr_t(const _com_ptr_t& o) : _com_ptr_t(o.m_p) { }
    _com_ptr_t(_com_ptr_t&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) { }
    // Queries another interface: null when the object does not have it; other failures raise.
    template <class Q> _com_ptr_t(const _com_ptr_t<Q>& o) { QueryFrom(o.GetInterfacePtr()); }
    template <class Q>
    requires(!std::is_same_v<Q, I> && std::is_base_of_v<IUnknown, Q>) _com_ptr_t(Q* p) { QueryFrom(p); }
    // Creates an instance of the class (raising on failure).
    explicit _com_ptr_t(REFCLSID clsid)
    {
        HRESULT hr = CreateInstance(clsid);
        if (FAILED(hr))
            _com_issue_error(hr);
    }
    ~_com_ptr_t() { Release(); }

    _com_ptr_t& operator=(I* p)
    {
        if (p)
            p->AddRef();
        Release();
        m_p = p;
        return *this;
    }
    _com_ptr_t& operator=(const _com_ptr_t& o) { return *this = o.m_p; }
    _com_ptr_t& operator=(_com_ptr_t&& o) noexcept
    {
        if (this != std::addressof(o)) {
            Release();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    _com_ptr_t& operator=(std::nullptr_t)
    {
        Release();
        return *this;
    }
    template <class Q> _com_ptr_t& operator=(const _com_ptr_t<Q>& o)
    {
        _com_ptr_t tmp(o);
        return *this = std::move(tmp);
    }

    HRESULT CreateInstance(REFCLSID clsid, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL)
    {
        Release();
        return CoCreateInstance(clsid, outer, ctx, uuidof<I>(), reinterpret_cast<void**>(&m_p));
    }
    HRESULT CreateInstance(const char* progId, IUnknown* outer = nullptr, DWORD ctx = CLSCTX_ALL)
    {
        CLSID clsid{};
        HRESULT hr = CLSIDFromProgID(com::Utf8ToUtf16(progId ? progId : "").c_str(), &clsid);
        return FAILED(hr) ? hr : CreateInstance(clsid, outer, ctx);
    }
    template <class Q> HRESULT QueryInterface(REFIID riid, Q** pp) const
    {
        return m_p ? m_p->QueryInterface(riid, reinterpret_cast<void**>(pp)) : E_POINTER;
    }
    void Attach(I* p)
    {
        Release();
        m_p = p;
    }
    I* Detach() { return std::exchange(m_p, nullptr); }
    void Release()
    {
        if (I* p = std::exchange(m_p, nullptr))
            p->Release();
    }
    I* GetInterfacePtr() const { return m_p; }
    I*& GetInterfacePtr() { return m_p; }
    operator I*() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }
    // A call through a null pointer raises E_POINTER instead of crashing.
    I* operator->() const
    {
        if (!m_p)
            _com_issue_error(E_POINTER);
        return m_p;
    }
    I& operator*() const { return *operator->(); }
    // Releases what is held and lends the address for an out parameter.
    I** operator&()
    {
        Release();
        return &m_p;
    }
    bool operator==(const I* p) const { return m_p == p; }
    bool operator==(std::nullptr_t) const { return m_p == nullptr; }

private:
    void QueryFrom(IUnknown* p)
    {
        if (!p)
            return;
        HRESULT hr = p->QueryInterface(uuidof<I>(), reinterpret_cast<void**>(&m_p));
        if (FAILED(hr)) {
            m_p = nullptr;
            if (hr != E_NOINTERFACE)
                _com_issue_error(hr);
        }
    }
    I* m_p = nullptr;
};

// IFooPtr for the interface IFoo.
#define _COM_SMARTPTR_TYPEDEF(I, iid) using I##Ptr = _com_ptr_t<I>
#define COM_SMARTPTR_TYPEDEF(I) using I##Ptr = _com_ptr_t<I>
