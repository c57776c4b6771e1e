/*
 * Declares the item list as a creatable COM object whose state is one vector, guarded by the lock
 * of its multithreaded base. Items are only appended, never removed or reordered, so a position
 * once handed out keeps naming the same item.
 */
#pragma once

#include "paramlib/ZelParam.h"

#include "com/Atl.h"

#include <string>
#include <vector>

// The choices of an enumerated parameter.
class CZelItemList : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CZelItemList, &CLSID_ZelItemList>,
                     public IDispatchImpl<IZelItemList>,
                     public ISupportErrorInfoImpl<&IID_IZelItemList> {
public:
    DECLARE_REGISTRY_DATA("TevokParam.ZelItemList.1", "TevokParam.ZelItemList", "ZelItemList Class", "Both")
    DECLARE_NOT_AGGREGATABLE(CZelItemList)

    BEGIN_COM_MAP(CZelItemList)
    COM_INTERFACE_ENTRY(IZelItemList)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    HRESULT GetItem(LONG position, BSTR* label, VARIANT* value) override;
    // Fills a slot of the interface's method table, which must keep its order; the dispatch map
    // has no entry for it.
    HRESULT Reserved1() override { return E_NOTIMPL; }
    HRESULT get_Count(LONG* count) override;
    HRESULT Add(VARIANT value, BSTR label) override;
    HRESULT Clone(IZelItemList** copy) override;
    HRESULT ValueOf(BSTR label, VARIANT* value) override;
    HRESULT LabelOf(VARIANT value, BSTR* label) override;
    HRESULT Reserved2() override { return E_NOTIMPL; }
    HRESULT Validate(VARIANT value, VARIANT* itemValue) override;
    HRESULT PositionOf(VARIANT* value, LONG* position) override;

private:
    struct Item {
        CComVariant value;
        std::u16string label;
    };
    // Index of the first item whose value equals `value`, or -1.
    long Find(const VARIANT& value);
    // Index k is position k + 1 for callers, so the first item is position 1.
    std::vector<Item> m_items;
};
