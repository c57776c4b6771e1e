// IDispatch from a per-interface dispatch table: what an interface header declares
// (BEGIN_DISPATCH_MAP) and what an object derives from (IDispatchImpl).
#pragma once

#include "com/DispArgs.h"
#include "com/ExceptionFence.h"

#include <span>

// ---- IDispatch from a dispatch table --------------------------------------------------------------
// One table per interface (at global scope), shared by every class that implements it:
//   BEGIN_DISPATCH_MAP(IFoo)
//     DISP_PROPGET(1, "Value", &IFoo::get_Value)
//     DISP_PROPPUT(1, "Value", &IFoo::put_Value)
//     DISP_METHOD(2, "Start", &IFoo::Start)
//     DISP_METHOD_RET(3, "Find", &IFoo::Find)     // last parameter is the result
//   END_DISPATCH_MAP()
template <class I> struct DispatchEntry {
    // Entries may share an id if their kinds differ, as the get and put of one property do.
    DISPID id;
    const char* name;
    WORD kind; // one DISPATCH_* flag
    // Arguments are the object, the call's parameters, the result or null, and where to report the
    // index of a bad argument.
    HRESULT (*invoke)(I*, DISPPARAMS*, VARIANT*, UINT*);
    VARTYPE resultType; // VT_EMPTY: the natural type of the result
};
template <class I> struct DispatchMap; // specialised by BEGIN_DISPATCH_MAP

// Specialises DispatchMap for the interface and opens its static table. The _Itf alias gives the
// entry macros the interface type, which they are not passed.
#define BEGIN_DISPATCH_MAP(I)                              \
    template <> struct DispatchMap<I> {                    \
        using _Itf = I;                                    \
        static std::span<const DispatchEntry<I>> Entries() \
        {                                                  \
            static const DispatchEntry<I> entries[] = {
// Passing fn as a template argument keeps the lambda free of captures, so it converts to the
// function pointer in DispatchEntry. hasRet tells whether the last parameter of fn is the result.
#define DISP_ENTRY_(id, name, kind, fn, hasRet, vt)                  \
    {id, name, kind,                                                 \
     [](_Itf* o, DISPPARAMS* d, VARIANT* r, UINT* e) -> HRESULT {    \
         return ::com::detail::InvokeMember<fn, hasRet>(o, d, r, e); \
     },                                                              \
     vt},
#define DISP_PROPGET(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYGET, fn, true, VT_EMPTY)
// A get whose VARIANT_BOOL result travels as VT_BOOL.
#define DISP_PROPGET_BOOL(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYGET, fn, true, VT_BOOL)
#define DISP_PROPPUT(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYPUT, fn, false, VT_EMPTY)
#define DISP_PROPPUTREF(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_PROPERTYPUTREF, fn, false, VT_EMPTY)
#define DISP_METHOD(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_METHOD, fn, false, VT_EMPTY)
#define DISP_METHOD_RET(id, name, fn) DISP_ENTRY_(id, name, DISPATCH_METHOD, fn, true, VT_EMPTY)
#define END_DISPATCH_MAP() \
    }                      \
    ;                      \
    return entries;        \
    }                      \
    }                      \
    ;

namespace com::detail {
COMAPI_EXPORT bool NameEquals(const OLECHAR* name, const char* ascii);

// Picks the entry for an id by gathering its kinds first and then choosing among them by the
// caller's flags. Null means that the id is unknown or has no member of a requested kind.
template <class I> const DispatchEntry<I>* FindDispatchEntry(DISPID id, WORD flags)
{
    // Indexed directly by the flag values 1, 2, 4 and 8, hence nine slots. An entry's kind must be
    // a single flag; combined flags would land in the wrong slot or outside the array.
    const DispatchEntry<I>* byKind[9] = {};
    bool any = false;
    for (const auto& e : DispatchMap<I>::Entries())
        if (e.id == id) {
            byKind[e.kind] = &e;
            any = true;
        }
    if (!any)
        return nullptr;
    // Callers may combine flags when they cannot tell a method from a property read. With METHOD
    // and PROPERTYGET both set (3), a method wins, and an id that has only a get and a put yields
    // the get.
    if ((flags & DISPATCH_METHOD) && byKind[DISPATCH_METHOD])
        return byKind[DISPATCH_METHOD];
    if ((flags & DISPATCH_PROPERTYGET) && byKind[DISPATCH_PROPERTYGET])
        return byKind[DISPATCH_PROPERTYGET];
    // Either kind of put stands in for the other, so an object assignment works on a property that
    // declares only one of them.
    if (flags & DISPATCH_PROPERTYPUT)
        return byKind[DISPATCH_PROPERTYPUT] ? byKind[DISPATCH_PROPERTYPUT] : byKind[DISPATCH_PROPERTYPUTREF];
    if (flags & DISPATCH_PROPERTYPUTREF)
        return byKind[DISPATCH_PROPERTYPUTREF] ? byKind[DISPATCH_PROPERTYPUTREF] : byKind[DISPATCH_PROPERTYPUT];
    return nullptr;
}

// Checks the call, runs the table entry and translates its outcome into what a dispatch caller
// expects.
template <class I>
HRESULT DispatchInvoke(I* self, DISPID id, REFIID riid, WORD flags, DISPPARAMS* params, VARIANT* result,
                       EXCEPINFO* excep, UINT* argErr)
{
    if (!(riid == IID_NULL))
        return DISP_E_UNKNOWNINTERFACE;
    const DispatchEntry<I>* e = FindDispatchEntry<I>(id, flags);
    if (!e)
        return DISP_E_MEMBERNOTFOUND;
    DISPPARAMS none{};
    if (!params)
        params = &none;
    // A put must carry its new value as the one named argument DISPID_PROPERTYPUT. Other calls
    // must have no named arguments, because the table holds no parameter names.
    if (e->kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        if (params->cNamedArgs != 1 || !params->rgdispidNamedArgs || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)
            return DISP_E_PARAMNOTOPTIONAL;
    } else if (params->cNamedArgs != 0) {
        return DISP_E_NONAMEDARGS;
    }
    if (result)
        VariantInit(result);
    SetErrorInfo(0, nullptr); // no stale explanation rides on this call's failure
    HRESULT hr = com::Fenced(CLSID_NULL, uuidof<I>(), [&] { return e->invoke(self, params, result, argErr); });
    // VARIANT_BOOL is a short in C++, so such a result arrives as VT_I2. Entries marked VT_BOOL
    // are relabelled and normalised: an iVal of 1 becomes VARIANT_TRUE, which is -1.
    if (SUCCEEDED(hr) && result && e->resultType != VT_EMPTY && result->vt == VT_I2 && e->resultType == VT_BOOL) {
        result->vt = VT_BOOL;
        result->boolVal = result->iVal ? VARIANT_TRUE : VARIANT_FALSE;
    }
    // Wrong argument counts and types go back as they are, since argErr and the caller's own
    // checks depend on those codes. Other failures move into excep, and without an excep the
    // caller gets the plain HRESULT.
    if (FAILED(hr) && hr != DISP_E_BADPARAMCOUNT && hr != DISP_E_TYPEMISMATCH && excep) {
        ExcepInfoFromErrorInfo(hr, excep);
        return DISP_E_EXCEPTION;
    }
    return hr;
}

// Resolves only the member name, names[0]. Further names would be parameter names, and their ids
// stay DISPID_UNKNOWN.
template <class I> HRESULT DispatchIdsOfNames(LPOLESTR* names, UINT count, DISPID* ids)
{
    if (!names || !ids)
        return E_POINTER;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i)
        ids[i] = DISPID_UNKNOWN;
    if (count == 0)
        return S_OK;
    // The first match is enough when a property's get and put carry the same name and id.
    for (const auto& e : DispatchMap<I>::Entries())
        if (NameEquals(names[0], e.name)) {
            ids[0] = e.id;
            break;
        }
    // With count 2 and a known member, ids[0] is filled in but the call still fails, because the
    // second name was not resolved.
    if (ids[0] == DISPID_UNKNOWN || count > 1)
        hr = DISP_E_UNKNOWNNAME;
    return hr;
}
} // namespace com::detail

template <class I, const IID* piid = &uuidof<I>()> class IDispatchImpl : public I {
public:
    HRESULT GetTypeInfoCount(UINT* count) override
    {
        if (!count)
            return E_POINTER;
        *count = 0;
        return S_OK;
    }
    // Agrees with the count of 0 above: callers are told that there is no type information and
    // must work through names and ids.
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override
    {
        if (info)
            *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override
    {
        return com::detail::DispatchIdsOfNames<I>(names, count, ids);
    }
    HRESULT Invoke(DISPID id, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO* excep,
                   UINT* argErr) override
    {
        // The table's member pointers name methods of I, so the call on this I* reaches the
        // overrides of the deriving class through virtual dispatch.
        return com::detail::DispatchInvoke<I>(static_cast<I*>(this), id, riid, flags, params, result, excep, argErr);
    }
};
