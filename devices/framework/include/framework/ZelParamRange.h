// Range variants of the parameter objects: they clamp a value to the bounds and snap it to the
// grid lower + k * step. "First" is the bound given as minimum, "last" the one given as maximum;
// first may be greater than last.
#pragma once

#include "framework/ZelParamResults.h"

#include "com/DispArgs.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <type_traits>

// Not a COM interface: the parameter object holds it by pointer.
class IZelParameterRange {
public:
    virtual HRESULT Reset() = 0;
    virtual HRESULT get_Step(VARIANT* step) = 0;
    virtual HRESULT put_Step(VARIANT step) = 0;
    virtual HRESULT get_First(VARIANT* first) = 0;
    virtual HRESULT put_First(VARIANT first) = 0;
    virtual HRESULT get_Last(VARIANT* last) = 0;
    virtual HRESULT put_Last(VARIANT last) = 0;
    // Clamps and snaps the value in place; position (1-based grid position) may be null.
    virtual HRESULT Snap(VARIANT* value, LONG* position) = 0;
    virtual VARTYPE get_VarType() = 0;
    virtual HRESULT GetNthValue(LONG position, VARIANT* value) = 0;
    virtual ~IZelParameterRange() = default;
};

template <class T, VARTYPE VT> class CZelParamImplRange : public IZelParameterRange {
    // Differences of two values of T are taken in a wider type so that they cannot wrap.
    using Wide = std::conditional_t<std::is_integral_v<T>, long long, double>;

public:
    CZelParamImplRange() = default;
    CZelParamImplRange(T first, T last, T step) : m_step(step), m_first(first), m_last(last) { }

    HRESULT Reset() override
    {
        m_first = T(0);
        m_step = T(0);
        m_last = T(100);
        return S_OK;
    }
    HRESULT get_Step(VARIANT* step) override { return Put(step, m_step); }
    HRESULT get_First(VARIANT* first) override { return Put(first, m_first); }
    HRESULT get_Last(VARIANT* last) override { return Put(last, m_last); }

    HRESULT put_Step(VARIANT step) override
    {
        T s{};
        if (HRESULT hr = Read(step, &s); FAILED(hr))
            return hr;
        // A negative step would snap values off the grid; a step that is no number has no grid.
        if (s < T(0) || IsNan(s))
            return ZELPARAM_E_RANGELIMITS;
        if (s != T(0) && std::fabs(double(Wide(m_last) - Wide(m_first))) / double(s) >= 9223372036854775808.0)
            return ZELPARAM_E_RANGELIMITS;
        m_step = s;
        return S_OK;
    }
    HRESULT put_First(VARIANT first) override
    {
        T f{};
        if (HRESULT hr = Read(first, &f); FAILED(hr))
            return hr;
        if (IsNan(f) || TooManyPoints(m_last, f))
            return ZELPARAM_E_RANGELIMITS;
        m_first = f;
        return S_OK;
    }
    HRESULT put_Last(VARIANT last) override
    {
        T l{};
        if (HRESULT hr = Read(last, &l); FAILED(hr))
            return hr;
        if (IsNan(l) || TooManyPoints(l, m_first))
            return ZELPARAM_E_RANGELIMITS;
        m_last = l;
        return S_OK;
    }

    HRESULT Snap(VARIANT* value, LONG* position) override
    {
        if (!value)
            return E_POINTER;
        T v{};
        if (HRESULT hr = Read(*value, &v); FAILED(hr))
            return hr;
        // A value that is no number lies on no grid and must not reach a device.
        if (IsNan(v))
            return E_INVALIDARG;
        const T lower = std::min(m_first, m_last);
        const T upper = std::max(m_first, m_last);
        LONG pos = 0;
        HRESULT hr = S_OK;
        if (v < lower) {
            v = lower;
            pos = 1;
            hr = ZELPARAM_S_CLAMPED;
        } else if (v > upper) {
            v = upper;
            pos = m_step == T(0) ? 0 : Position(Count(lower, upper) + 1);
            hr = ZELPARAM_S_CLAMPED;
        } else if (m_step != T(0)) {
            const Wide k = Quotient(Wide(v) - Wide(lower));
            const Wide base = Wide(lower) + k * Wide(m_step);
            Wide snapped = base;
            if (Wide(2) * (Wide(v) - base) > Wide(m_step))
                snapped = base + Wide(m_step);
            // The grid point above may lie beyond upper; it cannot lie beyond what T holds.
            v = snapped > Wide(std::numeric_limits<T>::max()) ? std::numeric_limits<T>::max() : T(snapped);
            pos = Position(k + 1);
        }
        if (position)
            *position = pos;
        Store(value, v);
        return hr;
    }

    VARTYPE get_VarType() override { return VT; }

    HRESULT GetNthValue(LONG position, VARIANT* value) override
    {
        if (!value)
            return E_POINTER;
        value->vt = VT;
        if (position < 1)
            return ZELPARAM_S_CLAMPED;
        if (m_step == T(0))
            return ZELPARAM_E_NOGRID;
        const T lower = std::min(m_first, m_last);
        const T upper = std::max(m_first, m_last);
        const Wide count = Count(lower, upper);
        if (Wide(position - 1) <= count) {
            Store(value, T(Wide(lower) + Wide(m_step) * Wide(position - 1)));
            return S_OK;
        }
        Store(value, T(Wide(lower) + Wide(m_step) * count));
        return ZELPARAM_S_CLAMPED;
    }

    T m_step{};
    T m_first{};
    T m_last{};

private:
    static bool IsNan(T v)
    {
        if constexpr (std::is_floating_point_v<T>)
            return std::isnan(v);
        else
            return false;
    }
    // A step may allow more grid points than a position counts (the step's own limit is 2^63).
    static LONG Position(Wide p)
    {
        return p > Wide(std::numeric_limits<LONG>::max()) ? std::numeric_limits<LONG>::max() : LONG(p);
    }
    Wide Quotient(Wide distance) const
    {
        if constexpr (std::is_integral_v<T>)
            return distance / Wide(m_step);
        else
            return std::trunc(distance / Wide(m_step));
    }
    Wide Count(T lower, T upper) const { return Quotient(Wide(upper) - Wide(lower)); }
    bool TooManyPoints(T last, T first) const
    {
        return m_step != T(0) && std::fabs(double(Wide(last) - Wide(first))) / double(m_step) >= 2147483647.0;
    }
    static HRESULT Read(const VARIANT& v, T* out)
    {
        if (v.vt == VT) {
            *out = com::detail::ScalarOf<T>(v);
            return S_OK;
        }
        VARIANT c;
        VariantInit(&c);
        HRESULT hr = VariantChangeType(&c, &v, 0, VT);
        if (FAILED(hr))
            return hr;
        *out = com::detail::ScalarOf<T>(c);
        return S_OK;
    }
    static void Store(VARIANT* v, T value)
    {
        VariantClear(v);
        com::detail::PutScalar(*v, value);
        v->vt = VT;
    }
    static HRESULT Put(VARIANT* out, T value)
    {
        if (!out)
            return E_POINTER;
        VariantInit(out);
        Store(out, value);
        return S_OK;
    }
};

// A new range of the instantiation for the VARTYPE (first 0, step 0, last 100); null for any
// VARTYPE without one.
std::unique_ptr<IZelParameterRange> CreateRangeFor(VARTYPE vt);
