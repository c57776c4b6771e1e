// The in-memory property bag and the VARIANT enumerator.
#include "com/Atl.h"

#include <map>

namespace {

// Orders names with only A to Z folded, so "Width" and "WIDTH" are one key while accented letters
// stay case sensitive.
struct NoCaseLess {
    static OLECHAR Fold(OLECHAR c) { return c >= u'A' && c <= u'Z' ? static_cast<OLECHAR>(c - u'A' + u'a') : c; }
    bool operator()(const std::u16string& a, const std::u16string& b) const
    {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                            [](OLECHAR x, OLECHAR y) { return Fold(x) < Fold(y); });
    }
};

class CMemoryPropertyBag : public IPropertyBag, public CComObjectRootEx<CComMultiThreadModel> {
public:
    BEGIN_COM_MAP(CMemoryPropertyBag)
    COM_INTERFACE_ENTRY(IPropertyBag)
    END_COM_MAP()

    HRESULT Read(LPCOLESTR name, VARIANT* value, IErrorLog*) override
    {
        if (!name || !value)
            return E_POINTER;
        ObjectLock lock(*this);
        auto it = m_values.find(name);
        if (it == m_values.end())
            return E_INVALIDARG;
        // The caller's vt on entry names the wanted type, so it is saved before VariantClear
        // resets it. With an I4 5 stored, VT_BSTR asks for the text and VT_EMPTY takes the stored
        // type.
        const VARTYPE wanted = value->vt;
        VariantClear(value);
        if (wanted == VT_EMPTY || wanted == it->second.vt)
            return VariantCopy(value, &it->second);
        return VariantChangeType(value, &it->second, 0, wanted);
    }
    HRESULT Write(LPCOLESTR name, VARIANT* value) override
    {
        if (!name || !value)
            return E_POINTER;
        // Copied before the lock is taken, with by-reference values followed, so a failed copy
        // leaves the stored value alone and the bag does not depend on the caller's variable.
        CComVariant copy;
        HRESULT hr = VariantCopyInd(&copy, value);
        if (FAILED(hr))
            return hr;
        ObjectLock lock(*this);
        m_values[name] = copy;
        return S_OK;
    }

private:
    std::map<std::u16string, CComVariant, NoCaseLess> m_values;
};

} // namespace

namespace com {

HRESULT CreateMemoryPropertyBag(IPropertyBag** bag)
{
    if (!bag)
        return E_POINTER;
    *bag = nullptr;
    CComObject<CMemoryPropertyBag>* p = nullptr;
    HRESULT hr = CComObject<CMemoryPropertyBag>::CreateInstance(&p);
    if (FAILED(hr))
        return hr;
    // CreateInstance returns the object with a zero count; this reference is the caller's.
    p->AddRef();
    *bag = p;
    return S_OK;
}

HRESULT CreateEnumVariant(const VARIANT* items, ULONG count, IEnumVARIANT** enumerator)
{
    // Null items are accepted only with a count of zero.
    if (!items && count)
        return E_POINTER;
    return detail::CComEnum<IEnumVARIANT, VARIANT>::Create(items, count, enumerator);
}

} // namespace com
