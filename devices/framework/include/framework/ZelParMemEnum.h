// Enumeration members: values and labels from a static item table, kept in a ZelItemList.
#pragma once

#include "framework/ZelParamMember.h"

template <class T, VARTYPE VT> class CZelParMemEnum : public CZelParamMember {
public:
    CZelParMemEnum(IDispatch* owner, const ZelParamDescriptor& descriptor, const ZelItemTableEntry* table)
        : CZelParamMember(owner, descriptor, ZELPARAM_KIND_ITEMS, EmptyValue(), nullptr)
    {
        // Without a list the member simply has no items.
        m_items.CoCreateInstance(CLSID_ZelItemList);
        const ZelItemTableEntry* entry = table;
        for (; entry->label; ++entry) {
            if (!m_items)
                continue;
            VARIANT value;
            VariantInit(&value);
            value.vt = VT;
            value.lVal = entry->value;
            CComBSTR label(entry->label);
            m_items->Add(value, label);
        }
        VARIANT held;
        VariantInit(&held);
        held.vt = VT;
        held.lVal = entry->value;
        SetHeld(held);
    }

    IZelParameter* Parameter() { return static_cast<IZelParameter*>(this); }

private:
    static VARIANT EmptyValue()
    {
        VARIANT v;
        VariantInit(&v);
        return v;
    }
};

using CZelParMemEnumLong = CZelParMemEnum<LONG, VT_I4>;

// Typed by one of the published enumerations whose constants are the item values.
template <class E> class CZelParMemTypedEnum : public CZelParMemEnum<LONG, VT_I4> {
public:
    using CZelParMemEnum<LONG, VT_I4>::CZelParMemEnum;
};
