// The parameter object behind every device property: a held value with its VARTYPE, an optional
// constraint (range or item list), units, a display transform (scale, offset, printf format),
// flags and lock bits, and change events. Reads and writes may be routed through the owner's
// hidden typed property `_X` by dispatch id. The object is embedded in its owner: its reference
// count is the owner's.
#pragma once

#include "framework/FrameworkExport.h"
#include "framework/ReadWriteLock.h"
#include "framework/ZelParamRange.h"
#include "framework/ZelParamResults.h"

#include "paramlib/ZelParam.h"

#include "com/AtlCoClass.h"
#include "com/AtlConnection.h"
#include "com/AtlDispatch.h"
#include "com/AtlWrappers.h"

#include "win/ThreadSafety.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

// Flags word of a member (the bit values are part of the descriptor format).
enum ZelParamFlags : DWORD {
    ZELPARAM_KIND_MASK = 0x3,
    ZELPARAM_KIND_NONE = 0,
    ZELPARAM_KIND_RANGE = 1,
    ZELPARAM_KIND_ITEMS = 2,
    ZELPARAM_TYPEFIXED = 0x4,
    ZELPARAM_UNITSFLAG = 0x8,
    ZELPARAM_READONLY = 0x10,
    ZELPARAM_LOCK_CONSTRAINT = 0x20,
    ZELPARAM_LOCK_TYPE = 0x40,
    ZELPARAM_LOCK_MAXIMUM = 0x80,
    ZELPARAM_LOCK_MINIMUM = 0x100,
    ZELPARAM_LOCK_STEP = 0x200,
    ZELPARAM_LOCK_ITEMS = 0x400,
    ZELPARAM_LOCK_UNITS = 0x800,
    ZELPARAM_LOCK_TRANSFORM = 0x1000,
    ZELPARAM_LOCK_FORMAT = 0x2000,
    ZELPARAM_LOCK_ALL = 0x7FF0,
    ZELPARAM_PUT_VIA_OWNER = 0x8000,
    ZELPARAM_GET_VIA_OWNER = 0x10000,
    ZELPARAM_FLAG_21 = 0x200000,
    ZELPARAM_LOCK_ITEMS_2 = 0x400000,
};

// Static record of one property of a device class.
struct ZelParamDescriptor {
    const char* name;
    const char* units; // null: none
    double offset;
    double scale;
    const char* format; // null: none
    LONG dispid; // of the owner's hidden typed property `_X`; `X` has this id minus 1
    DWORD flags;
    const char* description;
};

template <class T> struct ZelRangeDescriptor {
    T defaultValue;
    T minimum;
    T maximum;
    T step;
};

// The entry whose label is null ends a table; its value is the member's default.
struct ZelItemTableEntry {
    LONG value;
    const char* label;
};

template <class T> class CProxyIZelParameterEvents : public IConnectionPointImpl<T, &DIID_IZelParameterEvents> {
public:
    // Delivery failures are ignored: a failing sink does not stop the others.
    void FireValueChanged() { this->FireDispatch(DISPID_ZELPARAM_VALUECHANGED); }
    void FireAttributesChanged() { this->FireDispatch(DISPID_ZELPARAM_ATTRIBUTESCHANGED); }
};

class FRAMEWORK_EXPORT CZelParamMember : public CComObjectRootEx<CComMultiThreadModel>,
                                         public CComCoClass<CZelParamMember, &CLSID_ZelParamMember>,
                                         public IDispatchImpl<IZelParameter>,
                                         public CProxyIZelParameterEvents<CZelParamMember>,
                                         public ISupportErrorInfo,
                                         public IConnectionPointContainerImpl<CZelParamMember> {
public:
    // A bare member (no owner, no descriptor), as the parameter library's tests and tools use it.
    CZelParamMember();
    // Built from a descriptor with the constraint kind forced (a range or item-list kind also
    // sets TypeFixed); `value` is the
    // initial held value; `builtInRange` is the object's own range, never freed by the member.
    CZelParamMember(IDispatch* owner, const ZelParamDescriptor& descriptor, DWORD kind, const VARIANT& value,
                    IZelParameterRange* builtInRange);
    virtual ~CZelParamMember();
    CZelParamMember(const CZelParamMember&) = delete;
    CZelParamMember& operator=(const CZelParamMember&) = delete;

    BEGIN_COM_MAP(CZelParamMember)
    COM_INTERFACE_ENTRY(IZelParameter)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IConnectionPointContainer)
    END_COM_MAP()
    BEGIN_CONNECTION_POINT_MAP(CZelParamMember)
    CONNECTION_POINT_ENTRY(DIID_IZelParameterEvents)
    END_CONNECTION_POINT_MAP()

    // Counts go to the owner, which the member lives and dies with.
    HRESULT QueryInterface(REFIID riid, void** ppv) override { return _InternalQueryInterface(riid, ppv); }
    ULONG AddRef() override;
    ULONG Release() override;

    HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

    // IZelParameter
    HRESULT get_Value(VARIANT* value) override;
    HRESULT put_Value(VARIANT value) override;
    HRESULT Reset() override;
    HRESULT get_Type(LONG* vt) override;
    HRESULT put_Type(LONG vt) override;
    HRESULT get_Constraint(LONG* kind) override;
    HRESULT put_Constraint(LONG kind) override;
    HRESULT get_TypeFixed(VARIANT_BOOL* fixed) override;
    HRESULT put_TypeFixed(VARIANT_BOOL fixed) override;
    HRESULT get_ReadOnly(VARIANT_BOOL* readOnly) override;
    HRESULT put_ReadOnly(VARIANT_BOOL readOnly) override;
    HRESULT get_Text(BSTR* text) override;
    HRESULT put_Text(BSTR text) override;
    HRESULT ParseText(BSTR text, VARIANT* value) override;
    HRESULT FormatValue(VARIANT value, BSTR* text) override;
    HRESULT get_Units(BSTR* units) override;
    HRESULT put_Units(BSTR units) override;
    HRESULT get_UnitsFlag(VARIANT_BOOL* flag) override;
    HRESULT put_UnitsFlag(VARIANT_BOOL flag) override;
    HRESULT get_Scale(double* scale) override;
    HRESULT put_Scale(double scale) override;
    HRESULT get_Offset(double* offset) override;
    HRESULT put_Offset(double offset) override;
    HRESULT get_Format(BSTR* format) override;
    HRESULT put_Format(BSTR format) override;
    HRESULT get_Minimum(VARIANT* value) override;
    HRESULT put_Minimum(VARIANT value) override;
    HRESULT get_Maximum(VARIANT* value) override;
    HRESULT put_Maximum(VARIANT value) override;
    HRESULT get_Step(VARIANT* value) override;
    HRESULT put_Step(VARIANT value) override;
    HRESULT get_Items(IZelItemList** items) override;
    HRESULT putref_Items(IZelItemList* items) override;
    HRESULT AddItem(VARIANT value, BSTR label) override;
    HRESULT get_Owner(IDispatch** owner) override;
    HRESULT putref_Parent(IDispatch* parent) override;
    HRESULT get_Name(BSTR* name) override;
    HRESULT Reserved1(VARIANT unused) override;
    HRESULT CreateNotifier(LONG_PTR window, LONG message, LONG_PTR wParam, IZelParamNotifier** notifier) override;
    HRESULT get_PropertyDispID(LONG* dispid) override;
    HRESULT Reserved2(VARIANT unused) override;
    HRESULT get_Description(BSTR* description) override;
    HRESULT IndexOf(VARIANT value, LONG* position) override;
    HRESULT ValueAt(LONG position, VARIANT* value) override;

    virtual HRESULT StoreValue(VARIANT* value);
    virtual HRESULT FetchValue(VARIANT* dest);
    virtual int IsFlag21Clear();
    virtual HRESULT ReservedHook(VARIANT unused);

    // For the owner's hidden getter: refreshes the cache without the member's lock (the value has
    // its own guard), so it may run inside a fetch.
    void UpdateHeldValue(const VARIANT& value);
    // Whether the owner's typed put now running on this thread was called by this member's own
    // store (which fires its events itself once it has left its lock).
    bool IsStoringOnThisThread() const;
    DWORD Flags() const { return m_flags; }

    // Display text and parsing.
    HRESULT ToDisplay(VARIANT* value) const TEVOK_REQUIRES_SHARED(m_lock);
    HRESULT FromDisplay(double* value) const TEVOK_REQUIRES_SHARED(m_lock);
    HRESULT FormatText(const VARIANT& value, std::string* text) TEVOK_REQUIRES_SHARED(m_lock);
    HRESULT ParseTextValue(BSTR text, VARIANT* value) TEVOK_REQUIRES_SHARED(m_lock);
    ULONG AllowedNumberTypes() const;
    static bool IsNumericType(VARTYPE vt);
    // Bits 96 wide, decimal point by the scale, "-" when negative.
    static std::string DecimalToText(const DECIMAL& value);

protected:
    HRESULT SetValue(VARIANT* value) TEVOK_REQUIRES(m_lock);
    bool StoresThroughOwner() const;
    HRESULT ValidateValue(VARIANT* value) TEVOK_REQUIRES_SHARED(m_lock);
    HRESULT ConvertToType(VARIANT* value, VARTYPE vt) const;
    static bool ValuesDiffer(const VARIANT& a, const VARIANT& b);
    HRESULT CreateRange(VARTYPE vt) TEVOK_REQUIRES(m_lock);
    void FreeRange() TEVOK_REQUIRES(m_lock);
    void ReleaseItems() TEVOK_REQUIRES(m_lock);
    HRESULT ReportParamError(HRESULT hr);
    void NormaliseTransform() TEVOK_REQUIRES(m_lock);
    // Scale and offset are read and written alike.
    HRESULT GetTransformValue(bool scale, double* out);
    HRESULT PutTransformValue(bool scale, double value);
    HRESULT PutLimit(VARIANT value, DWORD lockBit, HRESULT (IZelParameterRange::*put)(VARIANT));
    HRESULT GetLimit(VARIANT* value, HRESULT (IZelParameterRange::*get)(VARIANT*));
    HRESULT InstallItems(IZelItemList* list, const VARIANT* addValue, BSTR addLabel);
    // The changes behind Reset, put_Type, put_Constraint (S_FALSE: already that kind) and
    // put_TypeFixed, for callers holding the writer side: they fire nothing, so the caller can
    // fire once after leaving the lock.
    HRESULT ResetState() TEVOK_REQUIRES(m_lock);
    HRESULT ChangeType(LONG vt) TEVOK_REQUIRES(m_lock);
    HRESULT ChangeConstraint(LONG kind) TEVOK_REQUIRES(m_lock);
    HRESULT ChangeTypeFixed(VARIANT_BOOL fixed) TEVOK_REQUIRES(m_lock);

    VARTYPE HeldType() const;
    void CopyHeld(VARIANT* dest) const;
    void SetHeld(const VARIANT& value);

    // Some bits are read without the member's lock.
    std::atomic<DWORD> m_flags{0};
    // The held value is written by readers too (a fetch refreshes it), so it has its own guard.
    mutable win::Mutex m_valueMutex;
    VARIANT m_value TEVOK_GUARDED_BY(m_valueMutex){};
    CReadWriteLock m_lock;
    CComBSTR m_units TEVOK_GUARDED_BY(m_lock);
    IZelParameterRange* m_range TEVOK_GUARDED_BY(m_lock) = nullptr;
    std::unique_ptr<IZelParameterRange> m_ownedRange TEVOK_GUARDED_BY(m_lock);
    VARTYPE m_rangeType TEVOK_GUARDED_BY(m_lock) = VT_EMPTY;
    CComPtr<IZelItemList> m_items TEVOK_GUARDED_BY(m_lock);
    double m_scale TEVOK_GUARDED_BY(m_lock) = 0.0;
    double m_offset TEVOK_GUARDED_BY(m_lock) = 0.0;
    std::string m_format TEVOK_GUARDED_BY(m_lock);
    IDispatch* m_owner = nullptr;
    LONG m_dispid = 0;
    CComBSTR m_name;
    CComPtr<IDispatch> m_parent;
    CComBSTR m_description;
};

// A printf format that takes exactly one double and nothing else ("%%" allowed).
FRAMEWORK_EXPORT bool IsSafeDoubleFormat(const std::string& format);
