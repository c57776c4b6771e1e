// Automation types: BSTR, CY, DECIMAL, DATE, VARIANT, SAFEARRAY, IDispatch, error information,
// IEnumVARIANT, connection points and property bags.
#pragma once

#include "com/ComBase.h"

#include <string>
#include <string_view>

// ---- BSTR ------------------------------------------------------------------------------------
// UTF-16 text preceded by its length in bytes (4 bytes) and followed by a 16-bit terminator. The
// byte length may be odd: frames travel as byte strings. A null BSTR and an empty one differ.
using BSTR = OLECHAR*;
using LPBSTR = BSTR*;

COMAPI_EXPORT BSTR SysAllocString(const OLECHAR* text);
COMAPI_EXPORT BSTR SysAllocStringLen(const OLECHAR* text, UINT length);
// `data` may be null: the bytes are then zero.
COMAPI_EXPORT BSTR SysAllocStringByteLen(const char* data, UINT byteLength);
COMAPI_EXPORT void SysFreeString(BSTR s);
COMAPI_EXPORT UINT SysStringLen(BSTR s);
COMAPI_EXPORT UINT SysStringByteLen(BSTR s);
COMAPI_EXPORT INT SysReAllocString(BSTR* s, const OLECHAR* text);
// `text` may point into the old string.
COMAPI_EXPORT INT SysReAllocStringLen(BSTR* s, const OLECHAR* text, UINT length);

namespace com {
// UTF-8 (the "ANSI code page") and UTF-16; ill-formed input becomes U+FFFD.
COMAPI_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
COMAPI_EXPORT std::string Utf16ToUtf8(std::u16string_view text);
// A new BSTR (null only when memory runs out).
COMAPI_EXPORT BSTR AllocBstr(std::string_view utf8);
COMAPI_EXPORT BSTR AllocBstr(std::u16string_view text);
// The text of a BSTR (empty for null).
COMAPI_EXPORT std::string BstrToUtf8(BSTR s);
inline std::u16string_view BstrView(BSTR s)
{
    return s ? std::u16string_view(s, SysStringLen(s)) : std::u16string_view();
}
// Length of a terminated wide text.
COMAPI_EXPORT std::size_t OleStrLen(const OLECHAR* text);
} // namespace com

// ---- Numbers ----------------------------------------------------------------------------------
// Currency: a 64-bit count of ten-thousandths.
union CY {
    struct {
        ULONG Lo;
        LONG Hi;
    } s;
    LONGLONG int64;
};

// 96-bit magnitude with a power-of-ten scale (0..28) and a sign byte (0x80 negative).
struct DECIMAL {
    USHORT wReserved;
    BYTE scale;
    BYTE sign;
    ULONG Hi32;
    ULONGLONG Lo64;
};
constexpr BYTE DECIMAL_NEG = 0x80;

// ---- VARIANT ----------------------------------------------------------------------------------
enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_CY = 6,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_DECIMAL = 14,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_VOID = 24,
    VT_HRESULT = 25,
    VT_RECORD = 36,
    VT_ARRAY = 0x2000,
    VT_BYREF = 0x4000,
    VT_TYPEMASK = 0x0FFF,
};

struct IDispatch;
struct SAFEARRAY;
struct tagVARIANT;
using VARIANT = tagVARIANT;
using VARIANTARG = tagVARIANT;
using LPVARIANT = VARIANT*;

struct tagVARIANT {
    union {
        struct {
            VARTYPE vt;
            WORD wReserved1;
            WORD wReserved2;
            WORD wReserved3;
            union {
                LONGLONG llVal;
                LONG lVal;
                BYTE bVal;
                SHORT iVal;
                FLOAT fltVal;
                DOUBLE dblVal;
                VARIANT_BOOL boolVal;
                SCODE scode;
                CY cyVal;
                DATE date;
                BSTR bstrVal;
                IUnknown* punkVal;
                IDispatch* pdispVal;
                SAFEARRAY* parray;
                BYTE* pbVal;
                SHORT* piVal;
                LONG* plVal;
                LONGLONG* pllVal;
                FLOAT* pfltVal;
                DOUBLE* pdblVal;
                VARIANT_BOOL* pboolVal;
                SCODE* pscode;
                CY* pcyVal;
                DATE* pdate;
                BSTR* pbstrVal;
                IUnknown** ppunkVal;
                IDispatch** ppdispVal;
                SAFEARRAY** pparray;
                VARIANT* pvarVal;
                PVOID byref;
                CHAR cVal;
                USHORT uiVal;
                ULONG ulVal;
                ULONGLONG ullVal;
                INT intVal;
                UINT uintVal;
                DECIMAL* pdecVal;
                CHAR* pcVal;
                USHORT* puiVal;
                ULONG* pulVal;
                ULONGLONG* pullVal;
                INT* pintVal;
                UINT* puintVal;
                struct {
                    PVOID pvRecord;
                    void* pRecInfo;
                } brecVal;
            };
        };
        DECIMAL decVal;
    };
};

// VariantChangeType(Ex) flags
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;
// Date display flags (VarBstrFromDate)
constexpr ULONG VAR_TIMEVALUEONLY = 0x01;
constexpr ULONG VAR_DATEVALUEONLY = 0x02;

constexpr LCID LOCALE_SYSTEM_DEFAULT = 0x0800;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

COMAPI_EXPORT void VariantInit(VARIANT* v);
COMAPI_EXPORT HRESULT VariantClear(VARIANT* v);
COMAPI_EXPORT HRESULT VariantCopy(VARIANT* dest, const VARIANT* src);
// Copies the value a by-reference variant points to.
COMAPI_EXPORT HRESULT VariantCopyInd(VARIANT* dest, const VARIANT* src);
// `dest` may be `src`. Numbers round half to even; out-of-range values give DISP_E_OVERFLOW.
COMAPI_EXPORT HRESULT VariantChangeType(VARIANT* dest, const VARIANT* src, USHORT flags, VARTYPE vt);
COMAPI_EXPORT HRESULT VariantChangeTypeEx(VARIANT* dest, const VARIANT* src, LCID lcid, USHORT flags, VARTYPE vt);

// Number parsing: a text is read into decimal digits and a power of ten, then turned into the
// smallest type of an allowed-type mask that holds the value.
struct NUMPARSE {
    INT cDig; // in: room in the digit buffer; out: digits stored
    ULONG dwInFlags; // NUMPRS_* allowed
    ULONG dwOutFlags;
    INT cchUsed;
    INT nBaseShift; // 0 decimal, 3 octal, 4 hexadecimal
    INT nPwr10;
};
constexpr ULONG NUMPRS_LEADING_WHITE = 0x0001;
constexpr ULONG NUMPRS_TRAILING_WHITE = 0x0002;
constexpr ULONG NUMPRS_LEADING_PLUS = 0x0004;
constexpr ULONG NUMPRS_TRAILING_PLUS = 0x0008;
constexpr ULONG NUMPRS_LEADING_MINUS = 0x0010;
constexpr ULONG NUMPRS_TRAILING_MINUS = 0x0020;
constexpr ULONG NUMPRS_HEX_OCT = 0x0040;
constexpr ULONG NUMPRS_PARENS = 0x0080;
constexpr ULONG NUMPRS_DECIMAL = 0x0100;
constexpr ULONG NUMPRS_THOUSANDS = 0x0200;
constexpr ULONG NUMPRS_CURRENCY = 0x0400;
constexpr ULONG NUMPRS_EXPONENT = 0x0800;
constexpr ULONG NUMPRS_USE_ALL = 0x1000;
constexpr ULONG NUMPRS_STD = 0x1FFF;
constexpr ULONG NUMPRS_NEG = 0x10000;
constexpr ULONG NUMPRS_INEXACT = 0x20000;

constexpr ULONG VTBIT_I1 = 1u << VT_I1;
constexpr ULONG VTBIT_UI1 = 1u << VT_UI1;
constexpr ULONG VTBIT_I2 = 1u << VT_I2;
constexpr ULONG VTBIT_UI2 = 1u << VT_UI2;
constexpr ULONG VTBIT_I4 = 1u << VT_I4;
constexpr ULONG VTBIT_UI4 = 1u << VT_UI4;
constexpr ULONG VTBIT_I8 = 1u << VT_I8;
constexpr ULONG VTBIT_UI8 = 1u << VT_UI8;
constexpr ULONG VTBIT_R4 = 1u << VT_R4;
constexpr ULONG VTBIT_R8 = 1u << VT_R8;
constexpr ULONG VTBIT_CY = 1u << VT_CY;
constexpr ULONG VTBIT_DECIMAL = 1u << VT_DECIMAL;

// Decimal separator ".", thousands separator ",", currency symbol "$"; "&H"/"&O" prefixes.
COMAPI_EXPORT HRESULT VarParseNumFromStr(LPCOLESTR text, LCID lcid, ULONG flags, NUMPARSE* numprs, BYTE* digits);
COMAPI_EXPORT HRESULT VarNumFromParseNum(NUMPARSE* numprs, BYTE* digits, ULONG vtBits, VARIANT* result);

// Display texts of dates: "M/D/YYYY" for the day, "h:mm:ss AM" for the time; a date without time
// shows only the day, a time on day 0 only the time.
COMAPI_EXPORT HRESULT VarBstrFromDate(DATE date, LCID lcid, ULONG flags, BSTR* out);
COMAPI_EXPORT HRESULT VarBstrFromCy(CY cy, LCID lcid, ULONG flags, BSTR* out);
COMAPI_EXPORT HRESULT VarBstrFromDec(const DECIMAL* dec, LCID lcid, ULONG flags, BSTR* out);
COMAPI_EXPORT HRESULT VarDateFromStr(LPCOLESTR text, LCID lcid, ULONG flags, DATE* out);
COMAPI_EXPORT INT SystemTimeToVariantTime(const SYSTEMTIME* st, DATE* out);
COMAPI_EXPORT INT VariantTimeToSystemTime(DATE date, SYSTEMTIME* st);

// ---- SAFEARRAY --------------------------------------------------------------------------------
struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};
struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    ULONG cbElements;
    ULONG cLocks;
    PVOID pvData;
    SAFEARRAYBOUND rgsabound[1];
};
constexpr USHORT FADF_HAVEVARTYPE = 0x0080;
constexpr USHORT FADF_BSTR = 0x0100;
constexpr USHORT FADF_UNKNOWN = 0x0200;
constexpr USHORT FADF_DISPATCH = 0x0400;
constexpr USHORT FADF_VARIANT = 0x0800;

COMAPI_EXPORT SAFEARRAY* SafeArrayCreate(VARTYPE vt, UINT dims, const SAFEARRAYBOUND* bounds);
COMAPI_EXPORT SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG count);
COMAPI_EXPORT HRESULT SafeArrayDestroy(SAFEARRAY* sa);
COMAPI_EXPORT UINT SafeArrayGetDim(SAFEARRAY* sa);
COMAPI_EXPORT UINT SafeArrayGetElemsize(SAFEARRAY* sa);
COMAPI_EXPORT HRESULT SafeArrayGetLBound(SAFEARRAY* sa, UINT dim, LONG* bound);
COMAPI_EXPORT HRESULT SafeArrayGetUBound(SAFEARRAY* sa, UINT dim, LONG* bound);
COMAPI_EXPORT HRESULT SafeArrayGetVartype(SAFEARRAY* sa, VARTYPE* vt);
COMAPI_EXPORT HRESULT SafeArrayLock(SAFEARRAY* sa);
COMAPI_EXPORT HRESULT SafeArrayUnlock(SAFEARRAY* sa);
COMAPI_EXPORT HRESULT SafeArrayAccessData(SAFEARRAY* sa, void** data);
COMAPI_EXPORT HRESULT SafeArrayUnaccessData(SAFEARRAY* sa);
// Elements are copied in and out (BSTRs duplicated, interfaces referenced, variants copied).
COMAPI_EXPORT HRESULT SafeArrayGetElement(SAFEARRAY* sa, const LONG* indices, void* value);
COMAPI_EXPORT HRESULT SafeArrayPutElement(SAFEARRAY* sa, const LONG* indices, const void* value);
COMAPI_EXPORT HRESULT SafeArrayCopy(SAFEARRAY* sa, SAFEARRAY** out);

// ---- IDispatch --------------------------------------------------------------------------------
struct DISPPARAMS {
    VARIANTARG* rgvarg; // arguments in reverse order
    DISPID* rgdispidNamedArgs;
    UINT cArgs;
    UINT cNamedArgs;
};

struct EXCEPINFO {
    WORD wCode;
    WORD wReserved;
    BSTR bstrSource;
    BSTR bstrDescription;
    BSTR bstrHelpFile;
    DWORD dwHelpContext;
    PVOID pvReserved;
    HRESULT (*pfnDeferredFillIn)(EXCEPINFO*);
    SCODE scode;
};

constexpr WORD DISPATCH_METHOD = 0x1;
constexpr WORD DISPATCH_PROPERTYGET = 0x2;
constexpr WORD DISPATCH_PROPERTYPUT = 0x4;
constexpr WORD DISPATCH_PROPERTYPUTREF = 0x8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_VALUE = 0;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr DISPID DISPID_NEWENUM = -4;

struct ITypeInfo; // type information is not offered: GetTypeInfoCount answers 0

COM_INTERFACE_ID(IDispatch, "00020400-0000-0000-C000-000000000046")
struct IDispatch : IUnknown {
    virtual HRESULT GetTypeInfoCount(UINT* count) = 0;
    virtual HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) = 0;
    virtual HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) = 0;
    virtual HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                           EXCEPINFO* excep, UINT* argErr) = 0;

protected:
    ~IDispatch() = default;
};

// ---- Error information ------------------------------------------------------------------------
COM_INTERFACE_ID(IErrorInfo, "1CF2B120-547D-101B-8E65-08002B2BD119")
struct IErrorInfo : IUnknown {
    virtual HRESULT GetGUID(GUID* guid) = 0;
    virtual HRESULT GetSource(BSTR* source) = 0;
    virtual HRESULT GetDescription(BSTR* description) = 0;
    virtual HRESULT GetHelpFile(BSTR* helpFile) = 0;
    virtual HRESULT GetHelpContext(DWORD* helpContext) = 0;

protected:
    ~IErrorInfo() = default;
};

COM_INTERFACE_ID(ICreateErrorInfo, "22F03340-547D-101B-8E65-08002B2BD119")
struct ICreateErrorInfo : IUnknown {
    virtual HRESULT SetGUID(REFGUID guid) = 0;
    virtual HRESULT SetSource(LPOLESTR source) = 0;
    virtual HRESULT SetDescription(LPOLESTR description) = 0;
    virtual HRESULT SetHelpFile(LPOLESTR helpFile) = 0;
    virtual HRESULT SetHelpContext(DWORD helpContext) = 0;

protected:
    ~ICreateErrorInfo() = default;
};

COM_INTERFACE_ID(ISupportErrorInfo, "DF0B3D60-548F-101B-8E65-08002B2BD119")
struct ISupportErrorInfo : IUnknown {
    virtual HRESULT InterfaceSupportsErrorInfo(REFIID riid) = 0;

protected:
    ~ISupportErrorInfo() = default;
};

// The calling thread's error object (reserved must be 0). GetErrorInfo hands the reference over
// and clears the thread's object; S_FALSE when there is none.
COMAPI_EXPORT HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* info);
COMAPI_EXPORT HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** info);
COMAPI_EXPORT HRESULT CreateErrorInfo(ICreateErrorInfo** info);

namespace com {
// Sets the thread's error object from the parts given (null texts are left empty).
COMAPI_EXPORT HRESULT SetErrorInfoFrom(REFGUID guid, std::u16string_view source, std::u16string_view description,
                                       std::u16string_view helpFile = {}, DWORD helpContext = 0);
// Fills an EXCEPINFO from the thread's error object (taking it), for a failing Invoke.
COMAPI_EXPORT void ExcepInfoFromErrorInfo(HRESULT hr, EXCEPINFO* excep);
// Makes the thread's error object from an EXCEPINFO that an Invoke filled, frees its strings and
// answers its code (the failure itself when the EXCEPINFO carries none).
COMAPI_EXPORT HRESULT ErrorInfoFromExcepInfo(EXCEPINFO* excep, HRESULT fallback);
COMAPI_EXPORT void ClearExcepInfo(EXCEPINFO* excep);
} // namespace com

// ---- Enumerators, connection points, property bags -------------------------------------------
COM_INTERFACE_ID(IEnumVARIANT, "00020404-0000-0000-C000-000000000046")
struct IEnumVARIANT : IUnknown {
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};

struct CONNECTDATA {
    IUnknown* pUnk;
    DWORD dwCookie;
};

COM_INTERFACE_ID(IEnumConnections, "B196B287-BAB4-101A-B69C-00AA00341D07")
struct IEnumConnections : IUnknown {
    virtual HRESULT Next(ULONG count, CONNECTDATA* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnections** copy) = 0;

protected:
    ~IEnumConnections() = default;
};

struct IConnectionPoint;
COM_INTERFACE_ID(IEnumConnectionPoints, "B196B285-BAB4-101A-B69C-00AA00341D07")
struct IEnumConnectionPoints : IUnknown {
    virtual HRESULT Next(ULONG count, IConnectionPoint** items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumConnectionPoints** copy) = 0;

protected:
    ~IEnumConnectionPoints() = default;
};

COM_INTERFACE_ID(IConnectionPointContainer, "B196B284-BAB4-101A-B69C-00AA00341D07")
struct IConnectionPointContainer : IUnknown {
    virtual HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) = 0;
    virtual HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) = 0;

protected:
    ~IConnectionPointContainer() = default;
};

COM_INTERFACE_ID(IConnectionPoint, "B196B286-BAB4-101A-B69C-00AA00341D07")
struct IConnectionPoint : IUnknown {
    virtual HRESULT GetConnectionInterface(IID* iid) = 0;
    virtual HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) = 0;
    virtual HRESULT Advise(IUnknown* sink, DWORD* cookie) = 0;
    virtual HRESULT Unadvise(DWORD cookie) = 0;
    virtual HRESULT EnumConnections(IEnumConnections** connections) = 0;

protected:
    ~IConnectionPoint() = default;
};

COM_INTERFACE_ID(IErrorLog, "3127CA40-446E-11CE-8135-00AA004BB851")
struct IErrorLog : IUnknown {
    virtual HRESULT AddError(LPCOLESTR property, EXCEPINFO* excep) = 0;

protected:
    ~IErrorLog() = default;
};

COM_INTERFACE_ID(IPropertyBag, "55272A00-42CB-11CE-8135-00AA004BB851")
struct IPropertyBag : IUnknown {
    // A VARIANT that comes in with a type asks for the value in that type.
    virtual HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog* log) = 0;
    virtual HRESULT Write(LPCOLESTR name, VARIANT* value) = 0;

protected:
    ~IPropertyBag() = default;
};

COM_INTERFACE_ID(IPersistPropertyBag, "37D84F60-42CB-11CE-8135-00AA004BB851")
struct IPersistPropertyBag : IPersist {
    virtual HRESULT InitNew() = 0;
    virtual HRESULT Load(IPropertyBag* bag, IErrorLog* log) = 0;
    virtual HRESULT Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) = 0;

protected:
    ~IPersistPropertyBag() = default;
};

namespace com {
// An in-memory property bag (names compared without regard to case).
COMAPI_EXPORT HRESULT CreateMemoryPropertyBag(IPropertyBag** bag);
// An enumerator over copies of the values given.
COMAPI_EXPORT HRESULT CreateEnumVariant(const VARIANT* items, ULONG count, IEnumVARIANT** enumerator);
} // namespace com
