/*
 * Keeps an ordered list of value and label pairs and answers lookups in both directions. Values
 * enter through Add; lookups by value go through Find, which walks the items and lets ValuesEqual
 * decide, while lookups by label compare the stored text directly. Methods touch the items only
 * under the object lock and hand out copies, so no caller holds a pointer into the list.
 */
#include "ZelItemList.h"

namespace {

bool IsNumeric(VARTYPE t)
{
    switch (t) {
    case VT_I1:
    case VT_UI1:
    case VT_I2:
    case VT_UI2:
    case VT_I4:
    case VT_UI4:
    case VT_I8:
    case VT_UI8:
    case VT_INT:
    case VT_UINT:
    case VT_R4:
    case VT_R8:
    case VT_CY:
    case VT_DECIMAL:
    case VT_BOOL:
    case VT_DATE: return true;
    default: return false;
    }
}

// Going through `as` first brings numbers of different types to one spelling: with VT_DECIMAL an
// integer 2 and a double 2.0 both give "2". On failure *out is left as it was.
bool TextOf(const VARIANT& v, VARTYPE as, std::u16string* out)
{
    CComVariant t;
    if (FAILED(VariantChangeType(&t, &v, 0, as)) || FAILED(VariantChangeType(&t, &t, 0, VT_BSTR)))
        return false;
    *out = com::BstrView(t.bstrVal);
    return true;
}

// Numbers compare by exact decimal value (1.5 never equals an item 2), texts by their characters,
// a number and a text by the number's text, objects by identity.
bool ValuesEqual(const VARIANT& a0, const VARIANT& b0)
{
    CComVariant a, b;
    if (FAILED(VariantCopyInd(&a, &a0)) || FAILED(VariantCopyInd(&b, &b0)))
        return false;
    // Empty matches only empty and null only null. Without this check an empty value would reach
    // the text comparison below and could match an empty string.
    if (a.vt == VT_EMPTY || b.vt == VT_EMPTY || a.vt == VT_NULL || b.vt == VT_NULL)
        return a.vt == b.vt;
    // COM guarantees one stable pointer per object only for IUnknown, so both sides are queried
    // for it before comparing. Two null object pointers count as equal.
    if ((a.vt == VT_DISPATCH || a.vt == VT_UNKNOWN) && (b.vt == VT_DISPATCH || b.vt == VT_UNKNOWN)) {
        CComPtr<IUnknown> ua, ub;
        if (a.punkVal)
            a.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ua));
        if (b.punkVal)
            b.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&ub));
        return ua.m_p == ub.m_p;
    }
    std::u16string ta, tb;
    if (IsNumeric(a.vt) && IsNumeric(b.vt))
        return TextOf(a, VT_DECIMAL, &ta) && TextOf(b, VT_DECIMAL, &tb) && ta == tb;
    if (a.vt == VT_BSTR && b.vt == VT_BSTR)
        return com::BstrView(a.bstrVal) == com::BstrView(b.bstrVal);
    // Mixed pairs end here: the text "2" matches an integer item 2, but the text "2.0" does not,
    // because the number is spelled "2". A failed conversion counts as unequal.
    return TextOf(a, VT_BSTR, &ta) && TextOf(b, VT_BSTR, &tb) && ta == tb;
}

} // namespace

// Searches from the front, so among duplicate values the earliest item wins. Callers must hold the
// object lock until they are done with the index.
long CZelItemList::Find(const VARIANT& value)
{
    for (std::size_t k = 0; k < m_items.size(); ++k)
        if (ValuesEqual(m_items[k].value, value))
            return static_cast<long>(k);
    return -1;
}

HRESULT CZelItemList::GetItem(LONG position, BSTR* label, VARIANT* value)
{
    if (!label || !value)
        return E_POINTER;
    ObjectLock lock(*this);
    if (position < 1 || static_cast<std::size_t>(position) > m_items.size())
        return Error("The item position is out of range.", IID_IZelItemList, E_INVALIDARG);
    const Item& it = m_items[position - 1];
    // The label is allocated first and stored in *label last, so a failed value copy can free it
    // and leave *label untouched.
    BSTR l = com::AllocBstr(std::u16string_view(it.label));
    if (!l)
        return E_OUTOFMEMORY;
    HRESULT hr = VariantCopy(value, &it.value);
    if (FAILED(hr)) {
        SysFreeString(l);
        return hr;
    }
    *label = l;
    return S_OK;
}

HRESULT CZelItemList::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    ObjectLock lock(*this);
    *count = static_cast<LONG>(m_items.size());
    return S_OK;
}

HRESULT CZelItemList::Add(VARIANT value, BSTR label)
{
    Item it;
    // Follows a by-reference VARIANT, so the list keeps the value itself and not a pointer to the
    // caller's variable.
    HRESULT hr = VariantCopyInd(&it.value, &value);
    if (FAILED(hr))
        return hr;
    it.label = com::BstrView(label);
    ObjectLock lock(*this);
    m_items.push_back(std::move(it));
    return S_OK;
}

HRESULT CZelItemList::Clone(IZelItemList** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    CComObject<CZelItemList>* p = nullptr;
    HRESULT hr = CComObject<CZelItemList>::CreateInstance(&p);
    if (FAILED(hr))
        return hr;
    // CreateInstance returns an object without references; this one passes to the caller.
    p->AddRef();
    {
        ObjectLock lock(*this);
        p->m_items = m_items;
    }
    *copy = p;
    return S_OK;
}

HRESULT CZelItemList::ValueOf(BSTR label, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    const std::u16string_view wanted = com::BstrView(label);
    ObjectLock lock(*this);
    // The match is exact, including case, and the first item with the label wins.
    for (const Item& it : m_items)
        if (it.label == wanted)
            return VariantCopy(value, &it.value);
    return Error("No item has this label.", IID_IZelItemList, E_INVALIDARG);
}

HRESULT CZelItemList::LabelOf(VARIANT value, BSTR* label)
{
    if (!label)
        return E_POINTER;
    *label = nullptr;
    ObjectLock lock(*this);
    const long k = Find(value);
    if (k < 0)
        return Error("No item has this value.", IID_IZelItemList, E_INVALIDARG);
    *label = com::AllocBstr(std::u16string_view(m_items[k].label));
    return *label ? S_OK : E_OUTOFMEMORY;
}

HRESULT CZelItemList::Validate(VARIANT value, VARIANT* itemValue)
{
    ObjectLock lock(*this);
    const long k = Find(value);
    if (k < 0)
        return Error("The value is not one of the items.", IID_IZelItemList, E_INVALIDARG);
    // The item's value may differ in type from the argument: the text "2" yields the integer 2 of
    // the matching item. A null itemValue only asks whether there is a match.
    return itemValue ? VariantCopy(itemValue, &m_items[k].value) : S_OK;
}

HRESULT CZelItemList::PositionOf(VARIANT* value, LONG* position)
{
    if (!value || !position)
        return E_POINTER;
    ObjectLock lock(*this);
    const long k = Find(*value);
    *position = k < 0 ? 0 : k + 1;
    return k < 0 ? S_FALSE : S_OK;
}

OBJECT_ENTRY_AUTO(CLSID_ZelItemList, CZelItemList)
