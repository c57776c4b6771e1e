// Range members: a numeric parameter whose range variant is the object itself.
#pragma once

#include "framework/ZelParamMember.h"

template <class T, VARTYPE VT> class CZelParMemRange : public CZelParamImplRange<T, VT>, public CZelParamMember {
public:
    CZelParMemRange(IDispatch* owner, const ZelParamDescriptor& descriptor, const ZelRangeDescriptor<T>& range)
        : CZelParamImplRange<T, VT>(range.minimum, range.maximum, range.step),
          CZelParamMember(owner, descriptor, ZELPARAM_KIND_RANGE, Initial(range.defaultValue),
                          static_cast<IZelParameterRange*>(this))
    {
        // Whole-number grids display without decimals unless the descriptor says otherwise.
        if (!descriptor.format && range.step == T(1))
            m_format = "%.0lf";
    }
    ~CZelParMemRange() override { m_range = nullptr; }

    // The member's own counts and queries, not the range part's.
    using CZelParamMember::AddRef;
    using CZelParamMember::get_Step;
    using CZelParamMember::put_Step;
    using CZelParamMember::QueryInterface;
    using CZelParamMember::Release;
    using CZelParamMember::Reset;

    IZelParameter* Parameter() { return static_cast<IZelParameter*>(this); }

private:
    static VARIANT Initial(T value)
    {
        VARIANT v;
        VariantInit(&v);
        com::detail::PutScalar(v, value);
        v.vt = VT;
        return v;
    }
};

using CZelParMemLong = CZelParMemRange<LONG, VT_I4>;
using CZelParMemDouble = CZelParMemRange<double, VT_R8>;
