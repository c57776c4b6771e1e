// The thread's error object, its conversions to and from EXCEPINFO, and the raising client side.
#include "com/Atl.h"
#include "com/ComPtr.h"
#include "com/ExceptionFence.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

// One object with two faces: it is filled through ICreateErrorInfo and read through IErrorInfo.
// The lock covers the fields because the object may be handed to another thread.
class CErrorInfo : public IErrorInfo, public ICreateErrorInfo, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CErrorInfo)
    COM_INTERFACE_ENTRY(IErrorInfo)
    COM_INTERFACE_ENTRY(ICreateErrorInfo)
    END_COM_MAP()

    HRESULT GetGUID(GUID* guid) override
    {
        if (!guid)
            return E_INVALIDARG;
        ObjectLock lock(*this);
        *guid = m_guid;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) override { return Get(m_source, out); }
    HRESULT GetDescription(BSTR* out) override { return Get(m_description, out); }
    HRESULT GetHelpFile(BSTR* out) override { return Get(m_helpFile, out); }
    HRESULT GetHelpContext(DWORD* out) override
    {
        if (!out)
            return E_INVALIDARG;
        ObjectLock lock(*this);
        *out = m_helpContext;
        return S_OK;
    }
    HRESULT SetGUID(REFGUID guid) override
    {
        ObjectLock lock(*this);
        m_guid = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR s) override { return Set(m_source, s); }
    HRESULT SetDescription(LPOLESTR s) override { return Set(m_description, s); }
    HRESULT SetHelpFile(LPOLESTR s) override { return Set(m_helpFile, s); }
    HRESULT SetHelpContext(DWORD c) override
    {
        ObjectLock lock(*this);
        m_helpContext = c;
        return S_OK;
    }

private:
    // Gives the caller a new BSTR to free. A field that was not set comes back as an allocated
    // empty string, so null in *out means out of memory.
    HRESULT Get(const std::u16string& s, BSTR* out)
    {
        if (!out)
            return E_INVALIDARG;
        ObjectLock lock(*this);
        *out = com::AllocBstr(std::u16string_view(s));
        return *out ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Set(std::u16string& s, LPOLESTR text)
    {
        ObjectLock lock(*this);
        // Null text clears the field; otherwise the text is read up to its first zero character.
        s = text ? std::u16string(text) : std::u16string();
        return S_OK;
    }
    GUID m_guid{};
    std::u16string m_source, m_description, m_helpFile;
    DWORD m_helpContext = 0;
};

// The reference is released when the thread ends.
struct ThreadError {
    // Owns one reference, taken by SetErrorInfo and given away by GetErrorInfo.
    IErrorInfo* info = nullptr;
    ~ThreadError()
    {
        if (info)
            info->Release();
    }
};
thread_local ThreadError t_error;

std::u16string ToWide(const char* utf8) { return com::Utf8ToUtf16(utf8 ? utf8 : ""); }

} // namespace

HRESULT SetErrorInfo(ULONG, IErrorInfo* info)
{
    // Taken before the old object is released, so setting the same object again cannot destroy it.
    if (info)
        info->AddRef();
    // The slot is updated before the old object is released, because that release may run code
    // that uses the slot again.
    IErrorInfo* old = std::exchange(t_error.info, info);
    if (old)
        old->Release();
    return S_OK;
}

// Moves the slot's reference to the caller and leaves the slot empty, so an error is delivered
// once: a second call returns S_FALSE and null.
HRESULT GetErrorInfo(ULONG, IErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = std::exchange(t_error.info, nullptr);
    return *info ? S_OK : S_FALSE;
}

HRESULT CreateErrorInfo(ICreateErrorInfo** info)
{
    if (!info)
        return E_INVALIDARG;
    *info = nullptr;
    CComObject<CErrorInfo>* p = nullptr;
    HRESULT hr = CComObject<CErrorInfo>::CreateInstance(&p);
    if (FAILED(hr))
        return hr;
    // As in ATL, CreateInstance returns the object without a reference for the caller; this one is
    // the caller's.
    p->AddRef();
    *info = p;
    return S_OK;
}

namespace com {

HRESULT SetErrorInfoFrom(REFGUID guid, std::u16string_view source, std::u16string_view description,
                         std::u16string_view helpFile, DWORD helpContext)
{
    CComPtr<ICreateErrorInfo> create;
    HRESULT hr = CreateErrorInfo(&create);
    if (FAILED(hr))
        return hr;
    // The views need not end in a zero and the setters take writable, zero-terminated pointers,
    // hence the copies. Text after an embedded zero is lost, since the setters stop there.
    std::u16string s(source), d(description), h(helpFile);
    create->SetGUID(guid);
    create->SetSource(s.data());
    create->SetDescription(d.data());
    create->SetHelpFile(h.data());
    create->SetHelpContext(helpContext);
    // The thread's slot holds the reading interface, so the finished object is queried for it.
    // SetErrorInfo takes its own reference; both smart pointers drop theirs on return.
    CComQIPtr<IErrorInfo> info(create);
    return info ? SetErrorInfo(0, info) : E_UNEXPECTED;
}

// Frees the three strings and zeroes the whole structure, so a second call finds nothing to free.
// The string fields must be null or owned BSTRs on entry.
void ClearExcepInfo(EXCEPINFO* e)
{
    if (!e)
        return;
    SysFreeString(e->bstrSource);
    SysFreeString(e->bstrDescription);
    SysFreeString(e->bstrHelpFile);
    *e = EXCEPINFO{};
}

void ExcepInfoFromErrorInfo(HRESULT hr, EXCEPINFO* e)
{
    if (!e)
        return;
    // Frees what the structure held, so it must be initialised before the call. The code is stored
    // even if the thread has no error object.
    ClearExcepInfo(e);
    e->scode = hr;
    CComPtr<IErrorInfo> info;
    // This takes the error away from the thread; from here on its details live in the structure.
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetSource(&e->bstrSource);
        info->GetDescription(&e->bstrDescription);
        info->GetHelpFile(&e->bstrHelpFile);
        info->GetHelpContext(&e->dwHelpContext);
    }
}

HRESULT ErrorInfoFromExcepInfo(EXCEPINFO* e, HRESULT fallback)
{
    if (!e)
        return fallback;
    // The callee may have postponed filling in the fields, so this has to run before they are
    // read.
    if (e->pfnDeferredFillIn) {
        e->pfnDeferredFillIn(e);
        e->pfnDeferredFillIn = nullptr;
    }
    // scode wins over wCode, and fallback serves when both are zero. A wCode of 5 gives
    // 0x80040005.
    HRESULT hr = e->scode ? e->scode : (e->wCode ? MAKE_HRESULT(1, 4, e->wCode) : fallback);
    // Copies the strings into the error object, so it must come before they are freed below.
    SetErrorInfoFrom(GUID_NULL, BstrView(e->bstrSource), BstrView(e->bstrDescription), BstrView(e->bstrHelpFile),
                     e->dwHelpContext);
    ClearExcepInfo(e);
    return hr;
}

namespace detail {
// Compares without regard to case for the letters A to Z only, independent of locale. Null on
// either side is no match.
bool NameEquals(const OLECHAR* name, const char* ascii)
{
    if (!name || !ascii)
        return false;
    std::size_t i = 0;
    for (; name[i] && ascii[i]; ++i) {
        OLECHAR a = name[i];
        char b = ascii[i];
        if (a >= u'A' && a <= u'Z')
            a = static_cast<OLECHAR>(a - u'A' + u'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        // Without the cast, a byte such as 0xE9 would be negative where char is signed and could
        // not equal the character 0xE9.
        if (a != static_cast<unsigned char>(b))
            return false;
    }
    // Both must end together: "Item" does not match "Items".
    return name[i] == 0 && ascii[i] == 0;
}
} // namespace detail

} // namespace com

namespace {
// Describing the exception may itself run out of memory: the code still stands.
HRESULT ReportFenced(REFCLSID clsid, REFIID iid, HRESULT hr, const char* text) noexcept
{
    try {
        return AtlReportError(clsid, text, iid, hr);
    } catch (...) {
        // Drops an older error, which would otherwise be taken for the description of this one.
        SetErrorInfo(0, nullptr);
        return hr;
    }
}
} // namespace

// The registered ProgID becomes the error's source, empty if the class has none, and iid becomes
// its GUID. Returns hr unchanged, even if storing the details failed, so a method can return the
// result of this call directly.
HRESULT AtlReportError(REFCLSID clsid, const OLECHAR* description, REFIID iid, HRESULT hr)
{
    const std::u16string source = com::Utf8ToUtf16(com::ProgIdOf(clsid));
    com::SetErrorInfoFrom(iid, source, description ? std::u16string_view(description) : std::u16string_view());
    return hr;
}

HRESULT AtlReportError(REFCLSID clsid, const char* description, REFIID iid, HRESULT hr)
{
    // The temporary wide string lives until the call returns, and the error object keeps its own
    // copy.
    return AtlReportError(clsid, ToWide(description).c_str(), iid, hr);
}

HRESULT com::HResultFromCurrentException(REFCLSID clsid, REFIID iid) noexcept
{
    try {
        // Rethrows the exception being handled to sort it by type, so the function must be called
        // from inside a catch block; elsewhere this ends the process.
        throw;
    } catch (const std::bad_alloc&) {
        // No description is built, since that would need memory. Clearing the slot keeps an older
        // error from being reported with this code.
        SetErrorInfo(0, nullptr);
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        return ReportFenced(clsid, iid, E_FAIL, e.what());
    } catch (...) {
        return ReportFenced(clsid, iid, E_UNEXPECTED, "An unexpected exception was raised.");
    }
}

// ---- _bstr_t ------------------------------------------------------------------------------------------
_bstr_t::_bstr_t(const char* utf8)
{
    // Null leaves the object without data, while "" allocates an empty string.
    if (utf8)
        m_data = std::make_shared<Data>(com::AllocBstr(std::string_view(utf8)));
}
_bstr_t::_bstr_t(const OLECHAR* text)
{
    if (text)
        m_data = std::make_shared<Data>(SysAllocString(text));
}
// With copy false the object adopts s, and the caller must not free it. Copying goes by byte
// length, which preserves embedded zeros and odd lengths.
_bstr_t::_bstr_t(BSTR s, bool copy)
{
    if (s)
        m_data = std::make_shared<Data>(
            copy ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : s);
}
std::string _bstr_t::str() const { return com::BstrToUtf8(wstr()); }
BSTR _bstr_t::copy() const
{
    BSTR s = wstr();
    return s ? SysAllocStringByteLen(reinterpret_cast<const char*>(s), SysStringByteLen(s)) : nullptr;
}
BSTR _bstr_t::Detach()
{
    // Returns a copy because the data is reference-counted and other _bstr_t objects may still use
    // it. The caller frees the copy.
    BSTR s = copy();
    m_data.reset();
    return s;
}
void _bstr_t::Attach(BSTR s) { m_data = s ? std::make_shared<Data>(s) : nullptr; }

// ---- _variant_t ---------------------------------------------------------------------------------------
_variant_t::_variant_t() : VARIANT() { VariantInit(this); }
// Delegating to the default constructor matters twice: VariantCopy clears its target and so needs
// an initialised one, and the destructor runs if Check throws.
_variant_t::_variant_t(const VARIANT& v) : _variant_t() { com::Check(VariantCopy(this, &v)); }
_variant_t::_variant_t(const _variant_t& v) : _variant_t() { com::Check(VariantCopy(this, &v)); }
// Takes over the payload bit by bit. Marking the source empty keeps its destructor from freeing
// the same payload.
_variant_t::_variant_t(_variant_t&& v) noexcept : VARIANT(v) { v.vt = VT_EMPTY; }
_variant_t::_variant_t(LONG v) : _variant_t()
{
    vt = VT_I4;
    lVal = v;
}
_variant_t::_variant_t(double v) : _variant_t()
{
    vt = VT_R8;
    dblVal = v;
}
_variant_t::_variant_t(bool v) : _variant_t()
{
    vt = VT_BOOL;
    // VARIANT_TRUE is -1, so the bool cannot be stored as it is.
    boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
}
_variant_t::_variant_t(const char* utf8) : _variant_t()
{
    vt = VT_BSTR;
    // Null becomes an empty string, not an empty variant.
    bstrVal = com::AllocBstr(std::string_view(utf8 ? utf8 : ""));
}
_variant_t::_variant_t(const _bstr_t& s) : _variant_t()
{
    vt = VT_BSTR;
    bstrVal = s.copy();
}
_variant_t::~_variant_t() { VariantClear(this); }
_variant_t& _variant_t::operator=(const _variant_t& v)
{
    if (this != &v)
        com::Check(VariantCopy(this, &v));
    return *this;
}
_variant_t& _variant_t::operator=(const VARIANT& v)
{
    if (this != &v)
        com::Check(VariantCopy(this, &v));
    return *this;
}
void _variant_t::Clear() { VariantClear(this); }
void _variant_t::ChangeType(VARTYPE t, const _variant_t* src)
{
    // Without a source the variant is converted in place.
    com::Check(VariantChangeType(this, src ? src : this, 0, t));
}
VARIANT _variant_t::Detach()
{
    VARIANT v = *this;
    // The payload now belongs to the caller, who must clear it; the destructor finds nothing to
    // free.
    vt = VT_EMPTY;
    return v;
}
_variant_t::operator LONG() const
{
    // Converts into a temporary, so this object keeps its type. A conversion that fails is
    // reported through Check.
    _variant_t t;
    com::Check(VariantChangeType(&t, this, 0, VT_I4));
    return t.lVal;
}
_variant_t::operator double() const
{
    _variant_t t;
    com::Check(VariantChangeType(&t, this, 0, VT_R8));
    return t.dblVal;
}
_variant_t::operator _bstr_t() const
{
    _variant_t t;
    com::Check(VariantChangeType(&t, this, 0, VT_BSTR));
    // Has to copy: the temporary frees its own string on return.
    return _bstr_t(t.bstrVal, true);
}

// ---- _com_error ---------------------------------------------------------------------------------------
_com_error::_com_error(HRESULT hr, IErrorInfo* info, bool addRef) : m_hr(hr), m_info(info)
{
    if (m_info && addRef)
        m_info->AddRef();
}
_com_error::_com_error(const _com_error& o) : _com_error(o.m_hr, o.m_info, true) { }
_com_error& _com_error::operator=(const _com_error& o)
{
    if (this != &o) {
        if (o.m_info)
            o.m_info->AddRef();
        if (m_info)
            m_info->Release();
        m_hr = o.m_hr;
        m_info = o.m_info;
    }
    return *this;
}
_com_error::~_com_error()
{
    if (m_info)
        m_info->Release();
}
WORD _com_error::WCode() const
{
    const auto u = static_cast<std::uint32_t>(m_hr);
    // Maps 0x80040200 to 0x8004FFFF back to a small code: 0x80040205 gives 5. Codes outside the
    // range give 0, and so does 0x80040200 itself. The unsigned form is needed because failure
    // codes are negative as HRESULT.
    return u >= 0x80040200u && u <= 0x8004FFFFu ? static_cast<WORD>(u - 0x80040200u) : 0;
}
IErrorInfo* _com_error::ErrorInfo() const
{
    // The caller gets a reference of its own and must release it; null if no details came with the
    // error.
    if (m_info)
        m_info->AddRef();
    return m_info;
}
_bstr_t _com_error::Description() const
{
    BSTR s = nullptr;
    if (m_info)
        m_info->GetDescription(&s);
    // Adopts the string the getter allocated, so it is not copied again. Without an error object
    // the result is an empty _bstr_t.
    return _bstr_t(s, false);
}
_bstr_t _com_error::Source() const
{
    BSTR s = nullptr;
    if (m_info)
        m_info->GetSource(&s);
    return _bstr_t(s, false);
}
_bstr_t _com_error::HelpFile() const
{
    BSTR s = nullptr;
    if (m_info)
        m_info->GetHelpFile(&s);
    return _bstr_t(s, false);
}
DWORD _com_error::HelpContext() const
{
    DWORD c = 0;
    if (m_info)
        m_info->GetHelpContext(&c);
    return c;
}
::GUID _com_error::GUID() const
{
    ::GUID g{};
    if (m_info)
        m_info->GetGUID(&g);
    return g;
}
std::string _com_error::ErrorMessage() const
{
    struct Known {
        HRESULT hr;
        const char* text;
    };
    static const Known known[] = {
        {E_NOTIMPL, "Not implemented"},
        {E_NOINTERFACE, "No such interface supported"},
        {E_POINTER, "Invalid pointer"},
        {E_ABORT, "Operation aborted"},
        {E_FAIL, "Unspecified error"},
        {E_UNEXPECTED, "Catastrophic failure"},
        {E_ACCESSDENIED, "Access is denied."},
        {E_OUTOFMEMORY, "Not enough memory resources are available to complete this operation."},
        {E_INVALIDARG, "The parameter is incorrect."},
        {CLASS_E_NOAGGREGATION, "Class does not support aggregation (or class object is remote)"},
        {REGDB_E_CLASSNOTREG, "Class not registered"},
        {CO_E_NOTINITIALIZED, "CoInitialize has not been called."},
        {DISP_E_TYPEMISMATCH, "Type mismatch."},
        {DISP_E_OVERFLOW, "Out of present range."},
        {DISP_E_MEMBERNOTFOUND, "Member not found."},
        {DISP_E_BADPARAMCOUNT, "Invalid number of parameters."},
    };
    // The fixed texts cover common codes; others fall through to the hexadecimal form, such as
    // "Unknown error 0x80040205".
    for (const Known& k : known)
        if (k.hr == m_hr)
            return k.text;
    char buf[48];
    std::snprintf(buf, sizeof buf, "Unknown error 0x%08X", static_cast<unsigned>(m_hr));
    return buf;
}

void _com_issue_error(HRESULT hr)
{
    IErrorInfo* info = nullptr;
    // Empties the thread's slot into the exception. The final false passes that reference on
    // without adding another; without an error object, info stays null.
    GetErrorInfo(0, &info);
    throw _com_error(hr, info, false);
}

void _com_issue_errorex(HRESULT hr, IUnknown* p, REFIID riid)
{
    IErrorInfo* info = nullptr;
    // The thread's error is attached only if the object confirms that it reports errors for this
    // interface. Otherwise the slot might hold a leftover from an earlier call, so it is left
    // alone and the exception carries just the code.
    if (p) {
        CComPtr<ISupportErrorInfo> support;
        if (SUCCEEDED(p->QueryInterface(IID_ISupportErrorInfo, reinterpret_cast<void**>(&support))) && support &&
            support->InterfaceSupportsErrorInfo(riid) == S_OK)
            GetErrorInfo(0, &info);
    }
    throw _com_error(hr, info, false);
}
