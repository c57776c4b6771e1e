// Moving C++ arguments in and out of DISPPARAMS: the machinery behind dispatch maps, sink maps and
// event firing. Types map to VARTYPEs as automation does; LONG is VT_I4 and a 64-bit integer VT_I8.
#pragma once

#include "com/OleAuto.h"

#include <tuple>
#include <type_traits>
#include <utility>

namespace com::detail {

template <class T> struct IsInterfacePtr : std::false_type { };
template <class T> struct IsInterfacePtr<T*> : std::bool_constant<std::is_base_of_v<IUnknown, T>> { };

template <class T> constexpr VARTYPE VarTypeOf()
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return VT_BOOL;
    else if constexpr (std::is_same_v<U, char> || std::is_same_v<U, signed char>)
        return VT_I1;
    else if constexpr (std::is_same_v<U, unsigned char>)
        return VT_UI1;
    else if constexpr (std::is_same_v<U, short>)
        return VT_I2;
    else if constexpr (std::is_same_v<U, unsigned short>)
        return VT_UI2;
    else if constexpr (std::is_same_v<U, int>)
        return VT_I4;
    else if constexpr (std::is_same_v<U, unsigned int>)
        return VT_UI4;
    else if constexpr (std::is_same_v<U, long> || std::is_same_v<U, long long>)
        return VT_I8;
    else if constexpr (std::is_same_v<U, unsigned long> || std::is_same_v<U, unsigned long long>)
        return VT_UI8;
    else if constexpr (std::is_same_v<U, float>)
        return VT_R4;
    else if constexpr (std::is_same_v<U, double>)
        return VT_R8;
    else if constexpr (std::is_same_v<U, CY>)
        return VT_CY;
    else if constexpr (std::is_same_v<U, DECIMAL>)
        return VT_DECIMAL;
    else if constexpr (std::is_same_v<U, BSTR>)
        return VT_BSTR;
    else if constexpr (std::is_same_v<U, VARIANT>)
        return VT_VARIANT;
    else if constexpr (IsInterfacePtr<U>::value)
        return std::is_base_of_v<IDispatch, std::remove_pointer_t<U>> ? VT_DISPATCH : VT_UNKNOWN;
    else
        static_assert(sizeof(T) == 0, "type has no automation form");
}

// Reads the scalar of a variant whose vt is VarTypeOf<T>().
template <class T> T ScalarOf(const VARIANT& v)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, bool>)
        return v.boolVal != 0;
    else if constexpr (std::is_same_v<U, DECIMAL>)
        return v.decVal;
    else if constexpr (std::is_same_v<U, CY>)
        return v.cyVal;
    else if constexpr (std::is_same_v<U, BSTR>)
        return v.bstrVal;
    else if constexpr (std::is_same_v<U, float>)
        return v.fltVal;
    else if constexpr (std::is_same_v<U, double>)
        return v.dblVal;
    else if constexpr (IsInterfacePtr<U>::value)
        return reinterpret_cast<U>(v.punkVal);
    else if constexpr (sizeof(U) == 1)
        return static_cast<U>(v.bVal);
    else if constexpr (sizeof(U) == 2)
        return static_cast<U>(v.uiVal);
    else if constexpr (sizeof(U) == 4)
        return static_cast<U>(v.ulVal);
    else
        return static_cast<U>(v.ullVal);
}

// Writes a scalar into a cleared variant without copying: BSTRs and interface references are
// lent (the variant must not be cleared) unless the caller hands them over.
template <class T> void PutScalar(VARIANT& v, const T& value)
{
    using U = std::remove_cv_t<T>;
    if constexpr (std::is_same_v<U, DECIMAL>) {
        v.decVal = value;
        v.vt = VT_DECIMAL;
        return;
    } else {
        v.vt = VarTypeOf<U>();
        if constexpr (std::is_same_v<U, bool>)
            v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        else if constexpr (std::is_same_v<U, CY>)
            v.cyVal = value;
        else if constexpr (std::is_same_v<U, BSTR>)
            v.bstrVal = value;
        else if constexpr (std::is_same_v<U, float>)
            v.fltVal = value;
        else if constexpr (std::is_same_v<U, double>)
            v.dblVal = value;
        else if constexpr (std::is_same_v<U, VARIANT>)
            v = value;
        else if constexpr (IsInterfacePtr<U>::value)
            v.punkVal = static_cast<IUnknown*>(value);
        else if constexpr (sizeof(U) == 1)
            v.bVal = static_cast<BYTE>(value);
        else if constexpr (sizeof(U) == 2)
            v.uiVal = static_cast<USHORT>(value);
        else if constexpr (sizeof(U) == 4)
            v.ulVal = static_cast<ULONG>(value);
        else
            v.ullVal = static_cast<ULONGLONG>(value);
    }
}

inline const VARIANT& Deref(const VARIANT& v) { return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v; }

template <class T>
constexpr bool IsOutPointee = !std::is_const_v<T> && !std::is_same_v<T, OLECHAR> && !std::is_same_v<T, VARIANT> &&
    !std::is_base_of_v<IUnknown, T>;

// One in-argument: loaded from the caller's variant, converted to the parameter type, freed after.
template <class P, class = void> struct InArg {
    using U = std::remove_cvref_t<P>;
    VARIANT tmp{};
    U value{};
    HRESULT Load(VARIANTARG& arg)
    {
        if constexpr (std::is_same_v<U, VARIANT>) {
            HRESULT hr = VariantCopyInd(&tmp, &arg);
            value = tmp;
            return hr;
        } else if constexpr (IsInterfacePtr<U>::value) {
            using I = std::remove_pointer_t<U>;
            const VARIANT& v = Deref(arg);
            IUnknown* p = nullptr;
            if (v.vt == VT_UNKNOWN || v.vt == VT_DISPATCH)
                p = v.punkVal;
            else if (v.vt == (VT_BYREF | VT_UNKNOWN) || v.vt == (VT_BYREF | VT_DISPATCH))
                p = *v.ppunkVal;
            else if (v.vt != VT_EMPTY && v.vt != VT_NULL)
                return DISP_E_TYPEMISMATCH;
            if (!p)
                return S_OK;
            void* q = nullptr;
            if (FAILED(p->QueryInterface(uuidof<I>(), &q)))
                return DISP_E_TYPEMISMATCH;
            value = static_cast<U>(q);
            tmp.vt = VT_UNKNOWN;
            tmp.punkVal = static_cast<IUnknown*>(value);
            return S_OK;
        } else {
            HRESULT hr = VariantChangeType(&tmp, &Deref(arg), 0, VarTypeOf<U>());
            if (SUCCEEDED(hr))
                value = ScalarOf<U>(tmp);
            return hr;
        }
    }
    P Get() { return value; }
    void Store() { }
    ~InArg() { VariantClear(&tmp); }
};

// A VARIANT* argument: the caller's by-reference variant, or a copy of its by-value one.
template <> struct InArg<VARIANT*, void> {
    VARIANT tmp{};
    VARIANT* ptr = nullptr;
    HRESULT Load(VARIANTARG& arg)
    {
        if (arg.vt == (VT_BYREF | VT_VARIANT)) {
            ptr = arg.pvarVal;
            return ptr ? S_OK : E_POINTER;
        }
        ptr = &tmp;
        return VariantCopyInd(&tmp, &arg);
    }
    VARIANT* Get() { return ptr; }
    void Store() { }
    ~InArg() { VariantClear(&tmp); }
};

// An out-argument (a pointer to a value): the caller passes a matching by-reference variant or a
// by-reference VARIANT, which receives the value.
template <class T> struct InArg<T*, std::enable_if_t<IsOutPointee<T>>> {
    T local{};
    T* ptr = nullptr;
    VARIANT* target = nullptr;
    HRESULT Load(VARIANTARG& arg)
    {
        if (arg.vt == (VT_BYREF | VarTypeOf<T>())) {
            ptr = static_cast<T*>(arg.byref);
            return ptr ? S_OK : E_POINTER;
        }
        if (arg.vt == (VT_BYREF | VT_VARIANT) && arg.pvarVal) {
            target = arg.pvarVal;
            ptr = &local;
            return S_OK;
        }
        return DISP_E_TYPEMISMATCH;
    }
    T* Get() { return ptr; }
    void Store()
    {
        if (target) {
            VariantClear(target);
            PutScalar(*target, local);
            local = T{};
        }
    }
    ~InArg()
    {
        if constexpr (std::is_same_v<T, BSTR>)
            SysFreeString(local);
        else if constexpr (IsInterfacePtr<T>::value) {
            if (local)
                local->Release();
        }
    }
};

// The return value (the last pointer parameter of a get or a method with a result).
template <class P> struct RetArg;
template <class T> struct RetArg<T*> {
    T local{};
    T* Get() { return &local; }
    void Hand(VARIANT* result)
    {
        if (result) {
            VariantClear(result);
            if constexpr (std::is_same_v<T, VARIANT>)
                *result = local;
            else
                PutScalar(*result, local);
        } else if constexpr (std::is_same_v<T, VARIANT>) {
            VariantClear(&local);
        } else if constexpr (std::is_same_v<T, BSTR>) {
            SysFreeString(local);
        } else if constexpr (IsInterfacePtr<T>::value) {
            if (local)
                local->Release();
        }
    }
};

template <class F> struct MemFn;
template <class C, class R, class... P> struct MemFn<R (C::*)(P...)> {
    using Class = C;
    using Result = R;
    using Args = std::tuple<P...>;
    static constexpr std::size_t Count = sizeof...(P);
};

template <class R> HRESULT ResultOf(R&& call)
{
    if constexpr (std::is_void_v<decltype(call())>) {
        call();
        return S_OK;
    } else {
        return static_cast<HRESULT>(call());
    }
}

// Calls `fn` on `obj` with the DISPPARAMS arguments; with `hasRet` the last parameter receives the
// result. Answers DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH (with *argErr) before calling.
template <auto Fn, bool HasRet, class Obj> HRESULT InvokeMember(Obj* obj, DISPPARAMS* dp, VARIANT* result, UINT* argErr)
{
    using M = MemFn<decltype(Fn)>;
    constexpr std::size_t nIn = HasRet ? M::Count - 1 : M::Count;
    const UINT cArgs = dp ? dp->cArgs : 0;
    if (cArgs != nIn)
        return DISP_E_BADPARAMCOUNT;
    return [&]<std::size_t... I>(std::index_sequence<I...>)->HRESULT
    {
        std::tuple<InArg<std::tuple_element_t<I, typename M::Args>>...> in;
        HRESULT hr = S_OK;
        auto load = [&](auto& holder, std::size_t index) {
            if (SUCCEEDED(hr)) {
                hr = holder.Load(dp->rgvarg[cArgs - 1 - index]);
                if (FAILED(hr) && argErr)
                    *argErr = static_cast<UINT>(cArgs - 1 - index);
            }
        };
        (void)load; // unused for calls without arguments
        (load(std::get<I>(in), I), ...);
        if (FAILED(hr))
            return hr;
        if constexpr (HasRet) {
            RetArg<std::tuple_element_t<M::Count - 1, typename M::Args>> ret;
            hr = ResultOf([&] { return (obj->*Fn)(std::get<I>(in).Get()..., ret.Get()); });
            if (SUCCEEDED(hr))
                ret.Hand(result);
            else
                ret.Hand(nullptr);
        } else {
            hr = ResultOf([&] { return (obj->*Fn)(std::get<I>(in).Get()...); });
        }
        (std::get<I>(in).Store(), ...);
        return hr;
    }
    (std::make_index_sequence<nIn>{});
}

// Builds DISPPARAMS (reverse order) whose variants lend the caller's values.
template <class... A> struct ArgPack {
    VARIANT args[sizeof...(A) == 0 ? 1 : sizeof...(A)]{};
    DISPPARAMS params{};
    explicit ArgPack(const A&... a)
    {
        std::size_t i = sizeof...(A);
        ((PutScalar(args[--i], a)), ...);
        params.rgvarg = sizeof...(A) ? args : nullptr;
        params.cArgs = static_cast<UINT>(sizeof...(A));
    }
};

} // namespace com::detail

namespace com {
// Invokes a member of an automation object. A failure that the object explained in an EXCEPINFO
// becomes the thread's error information.
template <class... A>
HRESULT InvokeDispatch(IDispatch* target, DISPID id, WORD flags, VARIANT* result, const A&... args)
{
    if (!target)
        return E_POINTER;
    detail::ArgPack<A...> pack(args...);
    DISPID named = DISPID_PROPERTYPUT;
    if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
        pack.params.rgdispidNamedArgs = &named;
        pack.params.cNamedArgs = 1;
    }
    EXCEPINFO excep{};
    UINT argErr = 0;
    HRESULT hr = target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &pack.params, result, &excep, &argErr);
    if (hr == DISP_E_EXCEPTION)
        return ErrorInfoFromExcepInfo(&excep, hr);
    return hr;
}
} // namespace com
