/*
 * Holds one device parameter as a VARIANT and gives it units, a linear display transform, a number
 * format and either a numeric range or an item list as its constraint. A put copies the value,
 * converts and validates it, stores it directly or through the owner's property, and fires events
 * once the writer lock is left. Two locks work together: m_lock keeps changes apart from readers,
 * while m_valueMutex covers the cached value, which even readers refresh. Helpers behind the
 * public calls, such as SetValue and ChangeConstraint, expect the caller to hold m_lock.
 */
#include "framework/ZelParamMember.h"

#include "com/ExceptionFence.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr LCID kOwnerLocale = 1024;
// Bit n admits VARTYPE n, the same layout AllowedNumberTypes builds with a shift: bits 2 to 6, 14
// and 16 to 21 are set here.
constexpr ULONG kDefaultNumberTypes = 0x3F407C;
// Sizes the digit array and fills cDig in ParseTextValue; the two must agree, or the parser could
// write past the array.
constexpr int kMaxParseDigits = 32;

// Set when the owner's own property answered a failure: its error information then stands.
thread_local bool t_ownerFailed = false;
// The member whose store is running the owner's typed put on this thread.
thread_local const CZelParamMember* t_storing = nullptr;

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Formats into a stack buffer first and runs a second pass on the heap only when the result does
// not fit.
std::string Printf(const char* format, ...)
{
    char small[128];
    va_list args;
    va_start(args, format);
    // The first vsnprintf uses up its argument list, so it gets a copy and the original stays
    // fresh for the second pass.
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string text;
    // A negative length is a formatting error and yields an empty string.
    if (length < 0) {
        text.clear();
    } else if (static_cast<std::size_t>(length) < sizeof small) {
        // The length leaves out the terminator: 127 characters still fit the 128-byte buffer, 128
        // do not.
        text.assign(small, static_cast<std::size_t>(length));
    } else {
        // One character more than the text, since vsnprintf also writes the terminator; the resize
        // afterwards drops it.
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<std::size_t>(length));
    }
    va_end(args);
    return text;
}

// A format that has passed IsSafeDoubleFormat.
std::string PrintDouble(const std::string& format, double value)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // This pass writes nothing and only measures, so a wide field or a huge number gets a buffer
    // of the right size.
    const int length = std::snprintf(nullptr, 0, format.c_str(), value);
    if (length <= 0)
        return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    std::snprintf(text.data(), text.size(), format.c_str(), value);
#pragma GCC diagnostic pop
    text.resize(static_cast<std::size_t>(length));
    return text;
}

// Knows the same types as IsTransformable and gives 0.0 for the rest, so a caller must test the
// type to tell a real zero from an unknown type.
double NumberAsDouble(const VARIANT& v)
{
    switch (v.vt) {
    case VT_I2: return v.iVal;
    case VT_I4: return v.lVal;
    case VT_INT: return v.intVal;
    case VT_R4: return v.fltVal;
    case VT_R8: return v.dblVal;
    // Plain char may be unsigned; the cast keeps a stored -1 from becoming 255.
    case VT_I1: return static_cast<signed char>(v.cVal);
    case VT_UI1: return v.bVal;
    case VT_UI2: return v.uiVal;
    case VT_UI4: return v.ulVal;
    case VT_UINT: return v.uintVal;
    // Whole numbers beyond 2 to the 53rd may be rounded here, since a double cannot hold them all.
    case VT_I8: return static_cast<double>(v.llVal);
    case VT_UI8: return static_cast<double>(v.ullVal);
    default: return 0.0;
    }
}

// Narrower than IsNumericType: VT_CY counts as numeric there but is left untransformed.
bool IsTransformable(VARTYPE vt)
{
    switch (vt) {
    case VT_I2:
    case VT_I4:
    case VT_INT:
    case VT_R4:
    case VT_R8:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_UINT:
    case VT_I8:
    case VT_UI8: return true;
    default: return false;
    }
}

// Bytes of the value a VARIANT of this type carries; reserved words and unused bytes are not part
// of the value.
std::size_t ValueBytes(VARTYPE vt)
{
    // VT_EMPTY and VT_NULL carry nothing, so two of them are equal by type alone; types not named
    // here, such as VT_R8, VT_CY and VT_DATE, take 8 bytes.
    switch (vt) {
    case VT_EMPTY:
    case VT_NULL: return 0;
    case VT_I1:
    case VT_UI1: return 1;
    case VT_I2:
    case VT_UI2:
    case VT_BOOL: return 2;
    case VT_I4:
    case VT_UI4:
    case VT_R4:
    case VT_INT:
    case VT_UINT:
    case VT_ERROR:
    case VT_HRESULT: return 4;
    default: return 8;
    }
}

// Makes an owned copy, which ParseTextValue can cut without touching the caller's string.
std::u16string Utf16(BSTR s) { return std::u16string(com::BstrView(s)); }

// Collects the events of one change and fires them when it goes out of scope. Declared before
// the writer lock's guard, it fires after the lock is left: a sink may call back from another
// thread, which would wait for the lock forever.
class PendingEvents {
public:
    explicit PendingEvents(CZelParamMember& member) : m_member(member) { }
    ~PendingEvents()
    {
        // With nothing marked, the thread's error information is left as it is.
        if (!attributes && !value)
            return;
        // A refusal reported inside the lock must reach the caller whatever the sinks do.
        IErrorInfo* info = nullptr;
        // GetErrorInfo takes the error object off the thread, so it is kept here and put back
        // below; with none present, the null clears what the sinks may have left.
        GetErrorInfo(0, &info);
        if (attributes)
            m_member.FireAttributesChanged();
        if (value)
            m_member.FireValueChanged();
        SetErrorInfo(0, info);
        if (info)
            info->Release();
    }
    // A copy would fire the same events a second time.
    PendingEvents(const PendingEvents&) = delete;
    PendingEvents& operator=(const PendingEvents&) = delete;

    // Set these only after the change has been made: they fire on failing returns too, which is
    // how a partly completed change becomes known.
    bool attributes = false;
    bool value = false;

private:
    CZelParamMember& m_member;
};

} // namespace

// Walks each conversion as flags, width, precision, an optional l and one floating-point letter,
// and wants exactly one conversion. "%8.2lf mm" passes; "%d", "%*f" and "%f %f" do not, nor does
// "100%%", where the doubled sign counts as plain text.
bool IsSafeDoubleFormat(const std::string& format)
{
    int conversions = 0;
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        ++i;
        if (i < format.size() && format[i] == '%')
            continue;
        while (i < format.size() && std::strchr("-+ #0", format[i]))
            ++i;
        while (i < format.size() && format[i] >= '0' && format[i] <= '9')
            ++i;
        if (i < format.size() && format[i] == '.') {
            ++i;
            while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                ++i;
        }
        if (i < format.size() && format[i] == 'l')
            ++i;
        // Also catches a format that ends in the middle of a conversion, such as "%5.".
        if (i >= format.size() || !std::strchr("fFeEgGaA", format[i]))
            return false;
        ++conversions;
    }
    return conversions == 1;
}

// Returns null for types without a range variant. These include VT_CY, VT_I8 and VT_INT, which
// IsNumericType accepts, so callers must check the result.
std::unique_ptr<IZelParameterRange> CreateRangeFor(VARTYPE vt)
{
    std::unique_ptr<IZelParameterRange> range;
    switch (vt) {
    case VT_I1: range = std::make_unique<CZelParamImplRange<char, VT_I1>>(); break;
    case VT_UI1: range = std::make_unique<CZelParamImplRange<unsigned char, VT_UI1>>(); break;
    case VT_I2: range = std::make_unique<CZelParamImplRange<SHORT, VT_I2>>(); break;
    case VT_UI2: range = std::make_unique<CZelParamImplRange<USHORT, VT_UI2>>(); break;
    case VT_I4: range = std::make_unique<CZelParamImplRange<LONG, VT_I4>>(); break;
    case VT_UI4: range = std::make_unique<CZelParamImplRange<ULONG, VT_UI4>>(); break;
    case VT_R4: range = std::make_unique<CZelParamImplRange<float, VT_R4>>(); break;
    case VT_R8: range = std::make_unique<CZelParamImplRange<double, VT_R8>>(); break;
    default: return nullptr;
    }
    range->Reset();
    return range;
}

// ---- Construction -----------------------------------------------------------------------------

CZelParamMember::CZelParamMember() { VariantInit(&m_value); }

// The constraint kind comes from the kind argument, not from the descriptor's flags, and a
// non-zero kind also fixes the type. The built-in range is only borrowed: it goes into m_range
// while m_ownedRange stays empty, so FreeRange and the destructor do not delete it.
CZelParamMember::CZelParamMember(IDispatch* owner, const ZelParamDescriptor& d, DWORD kind, const VARIANT& value,
                                 IZelParameterRange* builtInRange)
    : m_flags((d.flags & ~DWORD(ZELPARAM_KIND_MASK)) | (kind & ZELPARAM_KIND_MASK) |
              ((kind & ZELPARAM_KIND_MASK) ? DWORD(ZELPARAM_TYPEFIXED) : 0u)),
      m_units(d.units), m_range(builtInRange),
      m_rangeType(builtInRange ? builtInRange->get_VarType() : VARTYPE(VT_EMPTY)), m_scale(d.scale), m_offset(d.offset),
      m_owner(owner), m_dispid(d.dispid), m_name(d.name), m_description(d.description)
{
    // VariantCopy clears its target first, so the target must be initialised.
    VariantInit(&m_value);
    VariantCopy(&m_value, &value);
    // A format that fails the check is dropped, and FormatText then picks the precision itself.
    if (d.format && IsSafeDoubleFormat(d.format))
        m_format = d.format;
}

CZelParamMember::~CZelParamMember()
{
    // A built-in range is part of the object itself and is not freed here.
    m_range = nullptr;
    m_ownedRange.reset();
    VariantClear(&m_value);
}

// With an owner, references to the member count on the owner, so holding the member keeps the
// owner alive.
ULONG CZelParamMember::AddRef() { return m_owner ? m_owner->AddRef() : InternalAddRef(); }

ULONG CZelParamMember::Release()
{
    // Without an owner the member belongs to whoever constructed it.
    return m_owner ? m_owner->Release() : InternalRelease();
}

HRESULT CZelParamMember::InterfaceSupportsErrorInfo(REFIID riid)
try {
    return riid == IID_IZelParameter ? S_OK : S_FALSE;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

// ---- Held value -------------------------------------------------------------------------------

VARTYPE CZelParamMember::HeldType() const
{
    // The read side of m_lock is not enough for the cached value: FetchValue replaces it while its
    // caller holds only the read lock.
    win::LockGuard g(m_valueMutex);
    return m_value.vt;
}

void CZelParamMember::CopyHeld(VARIANT* dest) const
{
    win::LockGuard g(m_valueMutex);
    VariantCopy(dest, &m_value);
}

void CZelParamMember::SetHeld(const VARIANT& value)
{
    // The copy is made before the mutex is taken and the old value cleared after it is left, so no
    // allocation and no Release of a held object runs inside it.
    VARIANT copy;
    VariantInit(&copy);
    VariantCopy(&copy, &value);
    VARIANT old;
    {
        win::LockGuard g(m_valueMutex);
        // Plain struct assignments move ownership from one VARIANT to the next without touching
        // reference counts or strings.
        old = m_value;
        m_value = copy;
    }
    VariantClear(&old);
}

void CZelParamMember::UpdateHeldValue(const VARIANT& value) { SetHeld(value); }

bool CZelParamMember::ValuesDiffer(const VARIANT& a, const VARIANT& b)
{
    if (a.vt != b.vt)
        return true;
    if (a.vt == VT_BSTR) {
        // A null string counts as different even from another null, so put_Value does not skip it
        // as a repeat.
        if (!a.bstrVal || !b.bstrVal)
            return true;
        return com::BstrView(a.bstrVal) != com::BstrView(b.bstrVal);
    }
    // Compared by representation: 10 with scale 1 and 1 with scale 0 are the same number but count
    // as different.
    if (a.vt == VT_DECIMAL)
        return a.decVal.scale != b.decVal.scale || a.decVal.sign != b.decVal.sign || a.decVal.Hi32 != b.decVal.Hi32 ||
            a.decVal.Lo64 != b.decVal.Lo64;
    // A bitwise comparison: equal NaN patterns match, whereas 0.0 and -0.0 differ. Only the type's
    // own bytes are read, since those left over in the union may hold anything.
    return std::memcmp(&a.llVal, &b.llVal, ValueBytes(a.vt)) != 0;
}

// ---- Errors -----------------------------------------------------------------------------------

HRESULT CZelParamMember::ReportParamError(HRESULT hr)
{
    // The servers carry no message table and the system has no texts for these codes.
    const std::string text = Printf("Unknown error %#x\n", static_cast<unsigned>(hr));
    // Code 0xE0020001 gives the text "Unknown error 0xe0020001"; the returned HRESULT lets callers
    // report and return in one statement.
    return AtlReportError(CLSID_ZelParamMember, text.c_str(), IID_IZelParameter, hr);
}

// ---- Owner routing ----------------------------------------------------------------------------

HRESULT CZelParamMember::FetchValue(VARIANT* dest)
{
    // The target is an out parameter that may hold random bytes, so it is initialised and not
    // cleared.
    VariantInit(dest);
    if (!m_owner || !(m_flags & ZELPARAM_GET_VIA_OWNER)) {
        CopyHeld(dest);
        return S_OK;
    }
    DISPPARAMS none{};
    EXCEPINFO excep{};
    HRESULT hr = m_owner->Invoke(m_dispid, IID_NULL, kOwnerLocale, DISPATCH_PROPERTYGET, &none, dest, &excep, nullptr);
    // Strings in the exception record belong to the caller after Invoke, so both outcomes have to
    // deal with the record.
    if (hr == DISP_E_EXCEPTION)
        hr = com::ErrorInfoFromExcepInfo(&excep, hr);
    else
        com::ClearExcepInfo(&excep);
    // A failure still hands out the last cached value along with the error; get_Text relies on
    // this to show a text.
    if (FAILED(hr)) {
        t_ownerFailed = true;
        VariantClear(dest);
        CopyHeld(dest);
        return hr;
    }
    // The cache follows the owner's answer, so HeldType and later comparisons see what was just
    // read.
    SetHeld(*dest);
    return hr;
}

HRESULT CZelParamMember::StoreValue(VARIANT* value)
{
    if (!StoresThroughOwner()) {
        SetHeld(*value);
        return S_OK;
    }
    // A property put must name its value argument DISPID_PROPERTYPUT, or IDispatch does not take
    // it as the new value.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{value, &named, 1, 1};
    // Objects, arrays and by-reference values go as a putref, everything else as a plain put.
    const VARTYPE vt = value->vt;
    const WORD kind = (vt == VT_UNKNOWN || vt == VT_DISPATCH || (vt & (VT_ARRAY | VT_BYREF))) ? DISPATCH_PROPERTYPUTREF
                                                                                              : DISPATCH_PROPERTYPUT;
    EXCEPINFO excep{};
    HRESULT hr;
    {
        // Restores the previous member even when Invoke throws. Nesting works too: if the put on
        // one member stores another, the mark goes from the first to the second and back.
        struct Storing {
            const CZelParamMember* outer;
            ~Storing() { t_storing = outer; }
        } storing{std::exchange(t_storing, this)};
        hr = m_owner->Invoke(m_dispid, IID_NULL, kOwnerLocale, kind, &params, nullptr, &excep, nullptr);
    }
    if (hr == DISP_E_EXCEPTION)
        hr = com::ErrorInfoFromExcepInfo(&excep, hr);
    else
        com::ClearExcepInfo(&excep);
    // The cache keeps its old value, as the owner refused the new one; the flag tells the caller
    // to leave the owner's error information alone.
    if (FAILED(hr)) {
        t_ownerFailed = true;
        return hr;
    }
    // The device now holds this value; a later store of the same value must not be skipped as
    // a repeat of a stale cache.
    SetHeld(*value);
    return hr;
}

// Lets code called from the owner's put tell that it was reached through StoreValue of this very
// member.
bool CZelParamMember::IsStoringOnThisThread() const { return t_storing == this; }

bool CZelParamMember::StoresThroughOwner() const { return m_owner && (m_flags & ZELPARAM_PUT_VIA_OWNER); }

int CZelParamMember::IsFlag21Clear() { return (m_flags & ZELPARAM_FLAG_21) ? 0 : 1; }

HRESULT CZelParamMember::ReservedHook(VARIANT) { return E_FAIL; }

// ---- Storing ----------------------------------------------------------------------------------

HRESULT CZelParamMember::ConvertToType(VARIANT* value, VARTYPE vt) const
{
    // VT_INT and VT_I4 share the same 32-bit layout, so a new tag is enough.
    if (value->vt == VT_INT)
        value->vt = VT_I4;
    if (value->vt == vt)
        return S_OK;
    return VariantChangeType(value, value, 0, vt);
}

// May change the value it checks: a range can move it, and an item list can replace it with the
// value it hands back. Success codes other than S_OK pass through, so callers test with FAILED.
HRESULT CZelParamMember::ValidateValue(VARIANT* value)
{
    switch (m_flags & ZELPARAM_KIND_MASK) {
    case ZELPARAM_KIND_RANGE: return m_range ? m_range->Snap(value, nullptr) : S_OK;
    case ZELPARAM_KIND_ITEMS: {
        if (!m_items)
            return ZELPARAM_E_CONSTRAINT;
        CComVariant itemValue;
        HRESULT hr = m_items->Validate(*value, &itemValue);
        if (FAILED(hr))
            return hr;
        // An empty result means the list offered no replacement, and the value stays as given.
        if (itemValue.vt != VT_EMPTY)
            VariantCopy(value, &itemValue);
        return S_OK;
    }
    case ZELPARAM_KIND_NONE: return S_OK;
    default: return ZELPARAM_E_CONSTRAINT;
    }
}

// Works in a fixed order: parse text, convert to the fixed type, validate, store. Validation comes
// after conversion so that it judges the value in the type that will be stored, and its result is
// returned on success to tell the caller about an adjusted value.
HRESULT CZelParamMember::SetValue(VARIANT* value)
{
    if (m_flags & ZELPARAM_READONLY)
        return ZELPARAM_E_LOCKED;
    const VARTYPE type = HeldType();
    const DWORD kind = m_flags & ZELPARAM_KIND_MASK;
    // Text for a non-text value is read as display text. With units "mm", scale 2, offset 0 and a
    // fixed VT_R8, "5 mm" becomes 2.5; if parsing fails, the text stays and the steps below
    // decide.
    if ((kind == ZELPARAM_KIND_ITEMS || (m_flags & ZELPARAM_TYPEFIXED)) && value->vt == VT_BSTR && type != VT_BSTR) {
        CComVariant parsed;
        if (SUCCEEDED(ParseTextValue(value->bstrVal, &parsed)))
            VariantCopy(value, &parsed);
    }
    if ((m_flags & ZELPARAM_TYPEFIXED) && value->vt != type) {
        HRESULT hr = ConvertToType(value, type);
        if (FAILED(hr))
            return hr;
    }
    const HRESULT validation = ValidateValue(value);
    if (FAILED(validation))
        return validation;
    HRESULT hr;
    // A throwing owner becomes an error code here, so the caller can report it and leave the lock
    // in the usual way.
    try {
        hr = StoreValue(value);
    } catch (...) {
        return ZELPARAM_E_EXCEPTION;
    }
    return FAILED(hr) ? hr : validation;
}

HRESULT CZelParamMember::get_Value(VARIANT* value)
try {
    if (!value)
        return ReportParamError(E_POINTER);
    CReadLockGuard lock(m_lock);
    HRESULT hr;
    try {
        hr = FetchValue(value);
    } catch (...) {
        return ReportParamError(ZELPARAM_E_EXCEPTION);
    }
    // The owner's own error information stands.
    return FAILED(hr) ? hr : S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Value(VARIANT value)
try {
    // SetValue edits its argument in place, so it works on a copy; VariantCopyInd also follows a
    // by-reference value to its content.
    CComVariant v;
    if (HRESULT hr = VariantCopyInd(&v, &value); FAILED(hr))
        return ReportParamError(hr);
    // A store through the owner is a device command: the held value may be stale (the device
    // changed by a typed put or on its own), so it is never skipped as a repeat.
    if (!StoresThroughOwner()) {
        // This read lock ends with the block. Held on into the write lock below, it would make the
        // thread wait for itself.
        CReadLockGuard lock(m_lock);
        win::LockGuard g(m_valueMutex);
        // A repeated value ends here without a store or an event.
        if (!ValuesDiffer(v, m_value))
            return S_OK;
    }
    CWriteLockGuard lock(m_lock);
    // Without a fixed type the value brings its own, for example VT_BSTR after VT_I4, and watchers
    // then need the attribute event as well.
    const VARTYPE noted = HeldType();
    // Cleared first, because the thread may still carry the mark of an earlier failure.
    t_ownerFailed = false;
    const HRESULT hr = SetValue(&v);
    const bool ownerFailed = t_ownerFailed;
    lock.Release();
    if (FAILED(hr))
        return ownerFailed ? hr : ReportParamError(hr);
    if (HeldType() != noted)
        FireAttributesChanged();
    FireValueChanged();
    return hr;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::Reset()
try {
    CWriteLockGuard lock(m_lock);
    if (HRESULT hr = ResetState(); FAILED(hr))
        return hr;
    lock.Release();
    FireAttributesChanged();
    FireValueChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::ResetState()
{
    // Refused only when every bit of the whole-member lock is set; with some of them set, the
    // steps below skip just what is locked.
    if ((m_flags & ZELPARAM_LOCK_ALL) == ZELPARAM_LOCK_ALL)
        return ReportParamError(ZELPARAM_E_LOCKED);
    if (!(m_flags & ZELPARAM_LOCK_TYPE))
        m_flags &= ~DWORD(ZELPARAM_TYPEFIXED);
    if (!(m_flags & ZELPARAM_LOCK_UNITS)) {
        m_flags &= ~DWORD(ZELPARAM_UNITSFLAG);
        m_units.Empty();
    }
    if (!(m_flags & ZELPARAM_LOCK_CONSTRAINT)) {
        m_flags &= ~DWORD(ZELPARAM_KIND_MASK);
        FreeRange();
        ReleaseItems();
    }
    if (!(m_flags & ZELPARAM_LOCK_TRANSFORM)) {
        // A scale of 0.0 stands for no transform at all, not for multiplying by zero.
        m_scale = 0.0;
        m_offset = 0.0;
    }
    // A read-only member keeps its value while its other unlocked attributes are reset.
    if (!(m_flags & ZELPARAM_READONLY)) {
        VARIANT empty;
        VariantInit(&empty);
        SetHeld(empty);
    }
    m_format.clear();
    return S_OK;
}

// ---- Type and constraint ----------------------------------------------------------------------

HRESULT CZelParamMember::get_Type(LONG* vt)
try {
    if (!vt)
        return ReportParamError(E_POINTER);
    *vt = HeldType();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Type(LONG vt)
try {
    CWriteLockGuard lock(m_lock);
    if (HRESULT hr = ChangeType(vt); FAILED(hr))
        return hr;
    lock.Release();
    FireAttributesChanged();
    FireValueChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::ChangeType(LONG vt)
{
    // An item list leaves the type open, so a type can be set only after the constraint has been
    // changed.
    if ((m_flags & ZELPARAM_KIND_MASK) == ZELPARAM_KIND_ITEMS)
        return ReportParamError(ZELPARAM_E_CONSTRAINT);
    if (m_flags & ZELPARAM_LOCK_TYPE)
        return ReportParamError(ZELPARAM_E_LOCKED);
    // Cannot be refused: the type lock is part of the whole-member lock checked there.
    ResetState();
    // VT_EMPTY stops after the reset and leaves the type open. Other types get a value of zero
    // bytes: 0 for a number, a null string for VT_BSTR.
    if (static_cast<VARTYPE>(vt) != VT_EMPTY) {
        VARIANT zero;
        std::memset(&zero, 0, sizeof zero);
        zero.vt = static_cast<VARTYPE>(vt);
        SetHeld(zero);
        m_flags |= ZELPARAM_TYPEFIXED;
    }
    return S_OK;
}

HRESULT CZelParamMember::get_Constraint(LONG* kind)
try {
    if (!kind)
        return ReportParamError(E_POINTER);
    *kind = static_cast<LONG>(m_flags & ZELPARAM_KIND_MASK);
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

void CZelParamMember::FreeRange()
{
    // The pointer goes first, since it may refer to the range deleted on the next line; a built-in
    // range is merely forgotten.
    m_range = nullptr;
    m_ownedRange.reset();
    m_rangeType = VT_EMPTY;
}

void CZelParamMember::ReleaseItems() { m_items.Release(); }

HRESULT CZelParamMember::CreateRange(VARTYPE vt)
{
    // A range of the right type is kept together with its limits.
    if (m_range && m_range->get_VarType() == vt)
        return S_OK;
    std::unique_ptr<IZelParameterRange> range = CreateRangeFor(vt);
    // No range variant exists for this type; the member must not go on with kind 1 and no range.
    if (!range)
        return ZELPARAM_E_CONSTRAINT;
    // The old range is freed only once a new one exists, so a refused type leaves the member as it
    // was.
    FreeRange();
    m_ownedRange = std::move(range);
    m_range = m_ownedRange.get();
    m_rangeType = vt;
    return S_OK;
}

HRESULT CZelParamMember::put_Constraint(LONG kind)
try {
    CWriteLockGuard lock(m_lock);
    const HRESULT hr = ChangeConstraint(kind);
    // S_FALSE means the kind was already set; the caller gets S_OK and no event fires.
    if (hr != S_OK)
        return FAILED(hr) ? hr : S_OK;
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::ChangeConstraint(LONG kind)
{
    if (static_cast<DWORD>(kind) == (m_flags & ZELPARAM_KIND_MASK))
        return S_FALSE;
    if (m_flags & ZELPARAM_LOCK_CONSTRAINT)
        return ReportParamError(ZELPARAM_E_LOCKED);
    switch (kind) {
    case ZELPARAM_KIND_NONE:
        FreeRange();
        ReleaseItems();
        break;
    case ZELPARAM_KIND_RANGE: {
        const VARTYPE type = HeldType();
        if (!IsNumericType(type))
            return ReportParamError(ZELPARAM_E_NOTNUMERIC);
        // VT_CY and VT_I8 pass the numeric test above but have no range variant, so they end here
        // with ZELPARAM_E_CONSTRAINT.
        if (HRESULT hr = CreateRange(type); FAILED(hr))
            return ReportParamError(hr);
        ReleaseItems();
        // Refused while the old kind is still 2: such a member keeps its TypeFixed bit.
        if (FAILED(ChangeTypeFixed(VARIANT_TRUE)))
            SetErrorInfo(0, nullptr);
        break;
    }
    case ZELPARAM_KIND_ITEMS: {
        CComPtr<IZelItemList> list;
        // Created before anything is given up, so a failure leaves the old constraint in force.
        HRESULT hr = list.CoCreateInstance(CLSID_ZelItemList);
        if (FAILED(hr))
            return ReportParamError(hr);
        m_items = list;
        FreeRange();
        // This must happen before the new kind is written below, because ChangeTypeFixed refuses
        // members that already have the item kind.
        ChangeTypeFixed(VARIANT_FALSE);
        break;
    }
    default: return ReportParamError(ZELPARAM_E_CONSTRAINT);
    }
    // Written last, so the early returns above leave the flags describing the old kind.
    m_flags = (m_flags & ~DWORD(ZELPARAM_KIND_MASK)) | static_cast<DWORD>(kind);
    return S_OK;
}

HRESULT CZelParamMember::get_TypeFixed(VARIANT_BOOL* fixed)
try {
    if (!fixed)
        return ReportParamError(E_POINTER);
    *fixed = (m_flags & ZELPARAM_TYPEFIXED) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_TypeFixed(VARIANT_BOOL fixed)
try {
    CWriteLockGuard lock(m_lock);
    if (HRESULT hr = ChangeTypeFixed(fixed); FAILED(hr))
        return hr;
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::ChangeTypeFixed(VARIANT_BOOL fixed)
{
    if ((m_flags & ZELPARAM_KIND_MASK) == ZELPARAM_KIND_ITEMS)
        return ReportParamError(ZELPARAM_E_CONSTRAINT);
    // VARIANT_TRUE is -1, so testing the low bit accepts both it and a plain 1.
    m_flags = (fixed & 1) ? (m_flags | ZELPARAM_TYPEFIXED) : (m_flags & ~DWORD(ZELPARAM_TYPEFIXED));
    return S_OK;
}

HRESULT CZelParamMember::get_ReadOnly(VARIANT_BOOL* readOnly)
try {
    if (!readOnly)
        return ReportParamError(E_POINTER);
    *readOnly = (m_flags & ZELPARAM_READONLY) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_ReadOnly(VARIANT_BOOL readOnly)
try {
    CWriteLockGuard lock(m_lock);
    m_flags = (readOnly & 1) ? (m_flags | ZELPARAM_READONLY) : (m_flags & ~DWORD(ZELPARAM_READONLY));
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

// ---- Text -------------------------------------------------------------------------------------

HRESULT CZelParamMember::get_Text(BSTR* text)
try {
    if (!text)
        return ReportParamError(E_POINTER);
    *text = nullptr;
    CReadLockGuard lock(m_lock);
    CComVariant value;
    HRESULT fetched;
    try {
        fetched = FetchValue(&value);
    } catch (...) {
        return ReportParamError(ZELPARAM_E_EXCEPTION);
    }
    // Formatted even after a failed fetch: the text of the last cached value is then returned
    // together with the owner's error.
    std::string s;
    const HRESULT formatted = FormatText(value, &s);
    *text = com::AllocBstr(s);
    if (FAILED(fetched))
        return fetched;
    return FAILED(formatted) ? ReportParamError(formatted) : S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Text(BSTR text)
try {
    CComVariant value;
    HRESULT hr;
    {
        // The lock must be left before put_Value, which takes the writer lock.
        CReadLockGuard lock(m_lock);
        hr = ParseTextValue(text, &value);
    }
    if (FAILED(hr))
        return ReportParamError(hr);
    return put_Value(value);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::ParseText(BSTR text, VARIANT* value)
try {
    if (!value)
        return ReportParamError(E_POINTER);
    // ParseTextValue clears its target, which must therefore be a valid VARIANT already.
    VariantInit(value);
    CReadLockGuard lock(m_lock);
    HRESULT hr = ParseTextValue(text, value);
    if (FAILED(hr))
        return ReportParamError(hr);
    // The value is checked and adjusted as for a put, but nothing is stored.
    hr = ValidateValue(value);
    if (FAILED(hr)) {
        VariantClear(value); // a refused value is not handed out
        return ReportParamError(hr);
    }
    return hr;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::FormatValue(VARIANT value, BSTR* text)
try {
    if (!text)
        return ReportParamError(E_POINTER);
    *text = nullptr;
    CReadLockGuard lock(m_lock);
    CComVariant v;
    if (HRESULT hr = VariantCopyInd(&v, &value); FAILED(hr))
        return ReportParamError(hr);
    const VARTYPE type = HeldType();
    // An item list gets the value as given, and an empty held value offers no type to convert to.
    if ((m_flags & ZELPARAM_KIND_MASK) != ZELPARAM_KIND_ITEMS && type != VT_EMPTY) {
        if (HRESULT hr = ConvertToType(&v, type); FAILED(hr))
            return ReportParamError(hr);
    }
    const HRESULT validation = ValidateValue(&v);
    // A refused value is still formatted: the caller gets both the text and the failure code, with
    // the error information set here.
    if (FAILED(validation))
        ReportParamError(validation);
    std::string s;
    const HRESULT formatted = FormatText(v, &s);
    if (FAILED(formatted))
        return ReportParamError(formatted);
    *text = com::AllocBstr(s);
    return validation;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_Units(BSTR* units)
try {
    if (!units)
        return ReportParamError(E_POINTER);
    CReadLockGuard lock(m_lock);
    *units = m_units.Copy();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Units(BSTR units)
try {
    CWriteLockGuard lock(m_lock);
    // The lock guards only units that exist: while the text is empty, it can still be filled in.
    if (m_units.Length() > 0 && (m_flags & ZELPARAM_LOCK_UNITS))
        return ReportParamError(ZELPARAM_E_LOCKED);
    m_units = CComBSTR(units);
    m_flags &= ~DWORD(ZELPARAM_UNITSFLAG);
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_UnitsFlag(VARIANT_BOOL* flag)
try {
    if (!flag)
        return ReportParamError(E_POINTER);
    *flag = (m_flags & ZELPARAM_UNITSFLAG) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_UnitsFlag(VARIANT_BOOL flag)
try {
    CWriteLockGuard lock(m_lock);
    if (m_flags & ZELPARAM_LOCK_UNITS)
        return ReportParamError(ZELPARAM_E_LOCKED);
    if (m_units.Length() == 0)
        return ReportParamError(ZELPARAM_E_NOUNITS);
    m_flags = flag == VARIANT_TRUE ? (m_flags | ZELPARAM_UNITSFLAG) : (m_flags & ~DWORD(ZELPARAM_UNITSFLAG));
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

void CZelParamMember::NormaliseTransform()
{
    // Scale 0.0 is the mark for no transform, so scale 1 with offset 0 and no format is stored as
    // 0. Otherwise a 0 becomes 1: an offset of 5 would have no effect without it, and a format
    // needs it so that ToDisplay turns integers into the double that PrintDouble takes.
    if (m_scale == 1.0 && m_offset == 0.0 && m_format.empty())
        m_scale = 0.0;
    else if (m_scale == 0.0)
        m_scale = 1.0;
}

HRESULT CZelParamMember::GetTransformValue(bool scale, double* out)
{
    if (!out)
        return ReportParamError(E_POINTER);
    CReadLockGuard lock(m_lock);
    *out = scale ? m_scale : m_offset;
    return S_OK;
}

HRESULT CZelParamMember::PutTransformValue(bool scale, double value)
{
    CWriteLockGuard lock(m_lock);
    if (m_flags & ZELPARAM_LOCK_TRANSFORM)
        return ReportParamError(ZELPARAM_E_LOCKED);
    (scale ? m_scale : m_offset) = value;
    NormaliseTransform();
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}

HRESULT CZelParamMember::get_Scale(double* scale)
try {
    return GetTransformValue(true, scale);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)
HRESULT CZelParamMember::put_Scale(double scale)
try {
    return PutTransformValue(true, scale);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)
HRESULT CZelParamMember::get_Offset(double* offset)
try {
    return GetTransformValue(false, offset);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)
HRESULT CZelParamMember::put_Offset(double offset)
try {
    return PutTransformValue(false, offset);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_Format(BSTR* format)
try {
    if (!format)
        return ReportParamError(E_POINTER);
    CReadLockGuard lock(m_lock);
    *format = m_format.empty() ? nullptr : com::AllocBstr(m_format);
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Format(BSTR format)
try {
    CWriteLockGuard lock(m_lock);
    if (m_flags & ZELPARAM_LOCK_FORMAT)
        return ReportParamError(ZELPARAM_E_LOCKED);
    std::string text = com::BstrToUtf8(format);
    // The format is handed a double by printf: anything else would read beyond the arguments.
    if (!text.empty() && !IsSafeDoubleFormat(text))
        return ReportParamError(E_INVALIDARG);
    m_format = std::move(text);
    NormaliseTransform();
    lock.Release();
    FireAttributesChanged();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

// ---- Range limits -----------------------------------------------------------------------------

HRESULT CZelParamMember::GetLimit(VARIANT* value, HRESULT (IZelParameterRange::*get)(VARIANT*))
{
    if (!value)
        return ReportParamError(E_POINTER);
    VariantInit(value);
    CReadLockGuard lock(m_lock);
    // Without a range the caller gets S_FALSE and an empty value, not an error.
    if ((m_flags & ZELPARAM_KIND_MASK) != ZELPARAM_KIND_RANGE || !m_range)
        return S_FALSE;
    HRESULT hr = (m_range->*get)(value);
    return FAILED(hr) ? ReportParamError(hr) : hr;
}

// Setting a limit can turn the member into a range. On an empty, unlocked member a minimum of
// VT_I4 10 first sets the type to VT_I4 with value 0, then creates the range, then stores 10 as
// its first value.
HRESULT CZelParamMember::PutLimit(VARIANT value, DWORD lockBit, HRESULT (IZelParameterRange::*put)(VARIANT))
{
    PendingEvents events(*this); // also reports a type or kind change that a later refusal leaves
    CWriteLockGuard lock(m_lock);
    if (m_flags & lockBit)
        return ReportParamError(ZELPARAM_E_LOCKED);
    if ((m_flags & ZELPARAM_KIND_MASK) != ZELPARAM_KIND_RANGE) {
        // A numeric held value keeps its type; otherwise the limit's type is taken over.
        if (!IsNumericType(HeldType())) {
            if (HRESULT hr = ChangeType(value.vt); FAILED(hr))
                return hr;
            events.attributes = events.value = true;
        }
        const HRESULT hr = ChangeConstraint(ZELPARAM_KIND_RANGE);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK)
            events.attributes = true;
    }
    CComVariant v;
    if (HRESULT hr = VariantCopyInd(&v, &value); FAILED(hr))
        return ReportParamError(hr);
    const VARTYPE type = HeldType();
    // A VT_I4 limit given to a VT_R8 member becomes VT_R8 before the range sees it.
    if (v.vt != type) {
        if (HRESULT hr = ConvertToType(&v, type); FAILED(hr))
            return ReportParamError(hr);
    }
    // The flags can name a range while none is there, for instance after construction without a
    // built-in range.
    if (!m_range)
        return ReportParamError(ZELPARAM_E_CONSTRAINT);
    if (HRESULT hr = (m_range->*put)(v); FAILED(hr))
        return ReportParamError(hr);
    events.attributes = true;
    return S_OK;
}

HRESULT CZelParamMember::get_Minimum(VARIANT* value)
try {
    return GetLimit(value, &IZelParameterRange::get_First);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Minimum(VARIANT value)
try {
    return PutLimit(value, ZELPARAM_LOCK_MINIMUM, &IZelParameterRange::put_First);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_Maximum(VARIANT* value)
try {
    return GetLimit(value, &IZelParameterRange::get_Last);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Maximum(VARIANT value)
try {
    return PutLimit(value, ZELPARAM_LOCK_MAXIMUM, &IZelParameterRange::put_Last);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_Step(VARIANT* value)
try {
    return GetLimit(value, &IZelParameterRange::get_Step);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::put_Step(VARIANT value)
try {
    return PutLimit(value, ZELPARAM_LOCK_STEP, &IZelParameterRange::put_Step);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

// ---- Item lists -------------------------------------------------------------------------------

HRESULT CZelParamMember::get_Items(IZelItemList** items)
try {
    if (!items)
        return ReportParamError(E_POINTER);
    *items = nullptr;
    CReadLockGuard lock(m_lock);
    if ((m_flags & ZELPARAM_KIND_MASK) != ZELPARAM_KIND_ITEMS || !m_items)
        return ReportParamError(ZELPARAM_E_CONSTRAINT);
    // The caller gets a clone and not the member's own list.
    HRESULT hr = m_items->Clone(items);
    return FAILED(hr) ? ReportParamError(hr) : hr;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::InstallItems(IZelItemList* list, const VARIANT* addValue, BSTR addLabel)
{
    // Serves putref_Items, which passes a list and no addValue, and AddItem, which passes addValue
    // and no list.
    PendingEvents events(*this);
    CWriteLockGuard lock(m_lock);
    if (m_flags & (ZELPARAM_LOCK_ITEMS | ZELPARAM_LOCK_ITEMS_2))
        return ReportParamError(ZELPARAM_E_LOCKED);
    // Checked before the kind changes, so a missing or empty list leaves the constraint alone.
    if (!addValue) {
        if (!list)
            return ReportParamError(E_POINTER);
        LONG count = 0;
        if (HRESULT hr = list->get_Count(&count); FAILED(hr))
            return ReportParamError(hr);
        if (count < 1)
            return ReportParamError(ZELPARAM_E_EMPTYLIST);
    }
    if ((m_flags & ZELPARAM_KIND_MASK) != ZELPARAM_KIND_ITEMS) {
        const HRESULT hr = ChangeConstraint(ZELPARAM_KIND_ITEMS);
        if (FAILED(hr))
            return hr;
        if (hr == S_OK)
            events.attributes = true;
    }
    if (!addValue) {
        CComPtr<IZelItemList> copy;
        if (HRESULT hr = list->Clone(&copy); FAILED(hr))
            return ReportParamError(hr);
        m_items = copy;
    } else {
        if (!m_items)
            return ReportParamError(ZELPARAM_E_CONSTRAINT);
        if (HRESULT hr = m_items->Add(*addValue, addLabel); FAILED(hr))
            return ReportParamError(hr);
    }
    // Watchers rebuild their copy of the list on this event, whatever the kind was before.
    events.attributes = true;
    // The held value has to be acceptable to the list; if it is not, the first item replaces it.
    CComVariant held, itemValue;
    CopyHeld(&held);
    if (FAILED(m_items->Validate(held, &itemValue))) {
        CComBSTR label;
        CComVariant first;
        // Positions count from 1. After AddItem on a new list, the first item is the one just
        // added.
        if (HRESULT hr = m_items->GetItem(1, &label, &first); FAILED(hr))
            return ReportParamError(hr);
        if (!addValue) {
            // Installing a list is no device command: only the cache takes the first item.
            SetHeld(first);
        } else {
            // Adding an item goes the full way through SetValue, so a member that stores through
            // its owner calls the owner's property here.
            t_ownerFailed = false;
            HRESULT hr = SetValue(&first);
            if (FAILED(hr))
                return t_ownerFailed ? hr : ReportParamError(hr);
        }
        events.value = true;
    }
    return S_OK;
}

HRESULT CZelParamMember::putref_Items(IZelItemList* items)
try {
    return InstallItems(items, nullptr, nullptr);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::AddItem(VARIANT value, BSTR label)
try {
    return InstallItems(nullptr, &value, label);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

// ---- Identity ---------------------------------------------------------------------------------

HRESULT CZelParamMember::get_Owner(IDispatch** owner)
try {
    if (!owner)
        return ReportParamError(E_POINTER);
    *owner = m_owner ? m_owner : static_cast<IDispatch*>(m_parent);
    // The caller gets a reference of its own and must release it.
    if (*owner)
        (*owner)->AddRef();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::putref_Parent(IDispatch* parent)
try {
    m_parent = parent;
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_Name(BSTR* name)
try {
    if (!name)
        return ReportParamError(E_POINTER);
    CReadLockGuard lock(m_lock);
    *name = m_name.Copy();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::Reserved1(VARIANT)
try {
    return ReportParamError(E_FAIL);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::CreateNotifier(LONG_PTR window, LONG message, LONG_PTR wParam, IZelParamNotifier** notifier)
try {
    if (!notifier)
        return ReportParamError(E_POINTER);
    // The pointer is read as well as written: null asks for a new notifier, and an existing one is
    // set up again, so it must not arrive uninitialised.
    if (!*notifier) {
        HRESULT hr = CoCreateInstance(CLSID_ZelParamNotifier, nullptr, CLSCTX_ALL, IID_IZelParamNotifier,
                                      reinterpret_cast<void**>(notifier));
        if (FAILED(hr))
            return ReportParamError(hr);
    }
    return (*notifier)->Init(GetUnknown(), window, message, wParam);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_PropertyDispID(LONG* dispid)
try {
    // The number handed out is one below the dispid used for Invoke: 5 is reported as 4.
    if (!dispid)
        return E_POINTER;
    *dispid = m_dispid - 1;
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::Reserved2(VARIANT)
try {
    return ReportParamError(E_FAIL);
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::get_Description(BSTR* description)
try {
    if (!description)
        return ReportParamError(E_POINTER);
    *description = m_description.Copy();
    return S_OK;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::IndexOf(VARIANT value, LONG* position)
try {
    if (!position)
        return ReportParamError(E_POINTER);
    *position = 0;
    CReadLockGuard lock(m_lock);
    CComVariant v;
    if (HRESULT hr = VariantCopyInd(&v, &value); FAILED(hr))
        return ReportParamError(hr);
    HRESULT hr;
    // Both kinds work on the local copy, so an adjustment made on the way does not reach the
    // caller's value; only the position and the result code do.
    switch (m_flags & ZELPARAM_KIND_MASK) {
    case ZELPARAM_KIND_RANGE: hr = m_range ? m_range->Snap(&v, position) : ZELPARAM_E_CONSTRAINT; break;
    case ZELPARAM_KIND_ITEMS: hr = m_items ? m_items->PositionOf(&v, position) : ZELPARAM_E_CONSTRAINT; break;
    default: hr = ZELPARAM_E_CONSTRAINT; break;
    }
    return FAILED(hr) ? ReportParamError(hr) : hr;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

HRESULT CZelParamMember::ValueAt(LONG position, VARIANT* value)
try {
    if (!value)
        return ReportParamError(E_POINTER);
    VariantInit(value);
    CReadLockGuard lock(m_lock);
    HRESULT hr;
    // Without a constraint there are no positions to count, and the call is refused.
    switch (m_flags & ZELPARAM_KIND_MASK) {
    case ZELPARAM_KIND_RANGE: hr = m_range ? m_range->GetNthValue(position, value) : ZELPARAM_E_CONSTRAINT; break;
    case ZELPARAM_KIND_ITEMS: {
        if (!m_items) {
            hr = ZELPARAM_E_CONSTRAINT;
            break;
        }
        CComBSTR label;
        hr = m_items->GetItem(position, &label, value);
        break;
    }
    default: hr = ZELPARAM_E_CONSTRAINT; break;
    }
    return FAILED(hr) ? ReportParamError(hr) : hr;
}
COM_FENCE(CLSID_ZelParamMember, IID_IZelParameter)

// ---- Display text and parsing -----------------------------------------------------------------

bool CZelParamMember::IsNumericType(VARTYPE vt)
{
    // Covers VARTYPE 2 to 6 and 16 to 23, so VT_DATE (7), VT_BOOL (11) and VT_DECIMAL (14) are not
    // numeric here.
    return (vt >= VT_I2 && vt <= VT_CY) || (vt >= VT_I1 && vt <= VT_UINT);
}

ULONG CZelParamMember::AllowedNumberTypes() const
{
    if (!(m_flags & ZELPARAM_TYPEFIXED))
        return kDefaultNumberTypes;
    const VARTYPE vt = HeldType();
    // VT_I4 is 3, so only bit 3 is set and the parser must produce that type. Types from 32 up
    // give no bits, as shifting a 32-bit number that far is undefined.
    return vt < 32 ? (1u << vt) : 0u;
}

// The shown value is the offset plus scale times the held value: 4 with scale 0.5 and offset 10 is
// shown as 12. A transformed value is a VT_R8 whatever type it had before; S_FALSE means no
// transform is set.
HRESULT CZelParamMember::ToDisplay(VARIANT* value) const
{
    if (m_scale == 0.0)
        return S_FALSE;
    if (!IsTransformable(value->vt))
        return S_OK;
    // Calculated before the clear, which would wipe the input.
    const double shown = m_offset + m_scale * NumberAsDouble(*value);
    VariantClear(value);
    value->vt = VT_R8;
    value->dblVal = shown;
    return S_OK;
}

// The inverse of ToDisplay: 12 with offset 10 and scale 0.5 gives 4. The test also keeps a zero
// scale out of the division.
HRESULT CZelParamMember::FromDisplay(double* value) const
{
    if (m_scale == 0.0)
        return S_FALSE;
    *value = (*value - m_offset) / m_scale;
    return S_OK;
}

std::string CZelParamMember::DecimalToText(const DECIMAL& value)
{
    // The 96-bit magnitude fits the 128-bit integer, which is then taken apart from its last
    // digit.
    unsigned __int128 magnitude = (static_cast<unsigned __int128>(value.Hi32) << 64) | value.Lo64;
    std::string digits;
    // Runs at least once, so zero gives "0" and not an empty text.
    do {
        digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    const std::size_t scale = value.scale;
    if (scale > 0) {
        // Pads with zeros so that a digit stands before the point: magnitude 5 with scale 3
        // becomes 0005 and then 0.005.
        if (digits.size() <= scale)
            digits.insert(0, scale + 1 - digits.size(), '0');
        digits.insert(digits.size() - scale, 1, '.');
    }
    if (value.sign & DECIMAL_NEG)
        digits.insert(0, 1, '-');
    return digits;
}

HRESULT CZelParamMember::FormatText(const VARIANT& value, std::string* text)
{
    text->clear();
    // An item shows its label; an empty label falls through to the value's own text below.
    if ((m_flags & ZELPARAM_KIND_MASK) == ZELPARAM_KIND_ITEMS) {
        if (!m_items)
            return ZELPARAM_E_CONSTRAINT;
        CComBSTR label;
        HRESULT hr = m_items->LabelOf(value, &label);
        if (FAILED(hr))
            return hr;
        *text = label.ToUtf8();
    }
    if (text->empty()) {
        // A copy, because ToDisplay changes its argument.
        CComVariant v(value);
        ToDisplay(&v);
        if (v.vt & VT_ARRAY) {
            *text = "SafeArray pointer";
        } else {
            switch (v.vt) {
            case VT_I2: *text = Printf("%hd", v.iVal); break;
            case VT_I4: *text = Printf("%d", v.lVal); break;
            case VT_R4: *text = Printf("%f", static_cast<double>(v.fltVal)); break;
            case VT_R8: {
                if (!m_format.empty()) {
                    *text = PrintDouble(m_format, v.dblVal);
                    break;
                }
                // Without a format, the range step sets the number of decimals. The lower bound on
                // its size keeps zero out of log10.
                CComVariant step;
                if ((m_flags & ZELPARAM_KIND_MASK) == ZELPARAM_KIND_RANGE && m_range &&
                    SUCCEEDED(m_range->get_Step(&step))) {
                    ToDisplay(&step);
                    // A negative scale makes the step negative: its magnitude gives the precision.
                    if (step.vt == VT_R8 && std::fabs(step.dblVal) > 1e-40) {
                        // With no transform, a step of 0.05 has the logarithm -1.3, cut to -1, and
                        // gives 2 decimals; a step of 20 has 1.3, cut to 1, and gives none.
                        const int precision = 1 - static_cast<int>(std::trunc(std::log10(std::fabs(step.dblVal))));
                        *text = Printf("%.*lf", precision, v.dblVal);
                        break;
                    }
                }
                *text = Printf("%lf", v.dblVal);
                break;
            }
            // VT_CY counts ten-thousandths: 12345 is shown as $ 1.234500.
            case VT_CY: *text = Printf("$ %lf", static_cast<double>(v.cyVal.int64) / 10000.0); break;
            // If the conversion fails, the text stays empty; SysFreeString accepts the null that
            // day then still holds.
            case VT_DATE: {
                BSTR day = nullptr;
                if (SUCCEEDED(VarBstrFromDate(v.date, LOCALE_SYSTEM_DEFAULT, VAR_DATEVALUEONLY, &day)))
                    *text = com::BstrToUtf8(day);
                SysFreeString(day);
                break;
            }
            case VT_BSTR: *text = com::BstrToUtf8(v.bstrVal); break;
            case VT_DISPATCH: *text = "Dispatch pointer"; break;
            // No system message table here: every code takes the fallback text.
            case VT_ERROR: *text = Printf("Error %u: %s", static_cast<unsigned>(v.scode), "unkown error\n"); break;
            case VT_BOOL: *text = v.boolVal ? "True" : "False"; break;
            case VT_UNKNOWN: *text = "IUnknown pointer"; break;
            case VT_DECIMAL: *text = DecimalToText(v.decVal); break;
            // A signed byte is shown as a character and an unsigned one as a number: 65 gives A
            // here and 65 below.
            case VT_I1: *text = Printf("%c", v.cVal); break;
            case VT_UI1: *text = Printf("%hu", static_cast<unsigned short>(v.bVal)); break;
            case VT_UI2: *text = Printf("%hu", v.uiVal); break;
            case VT_UI4: *text = Printf("%u", v.ulVal); break;
            case VT_I8: *text = Printf("%lld", static_cast<long long>(v.llVal)); break;
            case VT_UI8: *text = Printf("%llu", static_cast<unsigned long long>(v.ullVal)); break;
            case VT_INT: *text = Printf("%d", v.intVal); break;
            case VT_UINT: *text = Printf("%u", v.uintVal); break;
            case VT_RECORD: *text = "Record"; break;
            default: break;
            }
        }
    }
    // Labels get the units too; ParseTextValue cuts them off again.
    if (m_units.Length() > 0)
        *text += " " + m_units.ToUtf8();
    return S_OK;
}

HRESULT CZelParamMember::ParseTextValue(BSTR text, VARIANT* value)
{
    VariantClear(value);
    std::u16string input = Utf16(text);
    if (m_units.Length() > 0) {
        // Everything from the first occurrence of the units on is cut: "12.5 mm" becomes "12.5 ",
        // and the parser's flags allow the trailing blank.
        const std::size_t at = input.find(com::BstrView(m_units));
        if (at != std::u16string::npos)
            input.resize(at);
    }
    if ((m_flags & ZELPARAM_KIND_MASK) == ZELPARAM_KIND_ITEMS) {
        if (!m_items)
            return ZELPARAM_E_CONSTRAINT;
        CComBSTR label(input.c_str());
        return m_items->ValueOf(label, value);
    }
    const bool typeFixed = (m_flags & ZELPARAM_TYPEFIXED) != 0;
    const VARTYPE type = HeldType();
    // A number is tried first, so with an open type the text 12 becomes a number and not a string.
    if (IsNumericType(type) || !typeFixed) {
        NUMPARSE parse{};
        parse.cDig = kMaxParseDigits;
        parse.dwInFlags = NUMPRS_STD;
        BYTE digits[kMaxParseDigits] = {};
        HRESULT hr = VarParseNumFromStr(input.c_str(), 0, NUMPRS_STD, &parse, digits);
        if (SUCCEEDED(hr)) {
            // Without a transform the number goes straight into an allowed type; for a fixed type
            // that is the held type alone.
            if (m_scale == 0.0)
                return VarNumFromParseNum(&parse, digits, AllowedNumberTypes(), value);
            VARIANT number;
            VariantInit(&number);
            // The inverse transform needs a double, whatever type the member holds.
            hr = VarNumFromParseNum(&parse, digits, VTBIT_R8, &number);
            if (FAILED(hr))
                return hr;
            double d = number.vt == VT_R8 ? number.dblVal : NumberAsDouble(number);
            FromDisplay(&d);
            value->vt = VT_R8;
            value->dblVal = d;
            // Back to the held type: with a fixed VT_I4, scale 0.5 and offset 0, "6" becomes 12.0
            // and then 12.
            if (typeFixed) {
                hr = ConvertToType(value, type);
                if (FAILED(hr))
                    VariantClear(value);
                return hr;
            }
            return S_OK;
        }
        // A fixed numeric type has no use for other text, so the parser's error is returned.
        if (typeFixed)
            return hr;
    }
    // Keeps the caller's whole text, units included, since only the local copy was cut. Copying by
    // length preserves embedded zeros, and a null string becomes an empty one.
    value->vt = VT_BSTR;
    value->bstrVal = SysAllocStringLen(text ? text : u"", text ? SysStringLen(text) : 0);
    return S_OK;
}
