// The ergonomic hand controller: enabled or disabled (inverted on the wire: 0 enabled), and its
// two trigger buttons, which arrive as status lines and become parameter changes.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

namespace tevokmic {

class CErgoController : public CAccessory<CErgoController, IErgoController, &CLSID_ErgoController> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.ErgoController.1", "Corvo.TevokMic.ErgoController",
                                  "ErgoController Class", "Both", LIBID_TevokMicLib)
    BEGIN_COM_MAP(CErgoController)
    COM_INTERFACE_ENTRY(IErgoController)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CErgoController()
        : m_IsMounted(Owner(), tables::kErgoIsMounted, tables::kMountedItems),
          m_IsEnabled(Owner(), tables::kErgoIsEnabled, tables::kErgoEnabledItems),
          m_IsCapturingTrigger(Owner(), tables::kErgoIsCapturingTrigger, tables::kTriggerItems),
          m_IsMemorizeTrigger(Owner(), tables::kErgoIsMemorizeTrigger, tables::kTriggerItems)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    IERGOCONTROLLER_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT Enabled() override { return put__IsEnabled(StatusTrue); }
    HRESULT Disabled() override { return put__IsEnabled(StatusFalse); }

    HRESULT AfterLink()
    {
        KeepValue(m_IsMounted, m_mounted, StatusUnknown);
        return S_OK;
    }

    void OnStatusLine(const std::string& line)
    {
        const LONG value = StatusLineValue(line, 1);
        if (line.find("DEVICE VALUE: ERGOCONTROLLER ISMOUNTED") != std::string::npos)
            ChangeValue(m_IsMounted, m_mounted, value);
        else if (line.find("DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER") != std::string::npos)
            ChangeValue(m_IsCapturingTrigger, m_capture, value);
        else if (line.find("DEVICE VALUE: ERGOCONTROLLER MEMORY TRIGGER") != std::string::npos)
            ChangeValue(m_IsMemorizeTrigger, m_memorize, value);
    }

private:
    HRESULT FetchIsMounted(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        std::string reply = "0,0";
        const HRESULT hr = GetString("rIFI", reply);
        if (FAILED(hr))
            return hr;
        *value = StatusUnknown;
        if (!reply.empty())
            *value = (LeadingNumber(reply) >> 2) & 1;
        m_mounted.Set(*value);
        return S_OK;
    }
    HRESULT FetchIsEnabled(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        LONG read = m_enabled.Get() == 1 ? 0 : 1;
        const HRESULT hr = GetLong("rIER", read);
        if (FAILED(hr))
            return hr;
        *value = read == 0 ? 1 : 0;
        m_enabled.Set(*value);
        return S_OK;
    }
    HRESULT StoreIsEnabled(LONG enabled)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            m_enabled.Set(enabled);
        return SendLong("cIES", enabled == 1 ? 0 : 1);
    }
    HRESULT FetchIsCapturingTrigger(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_capture.Get();
        return S_OK;
    }
    HRESULT FetchIsMemorizeTrigger(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_memorize.Get();
        return S_OK;
    }

    CZelParMemTypedEnum<EnumStatus> m_IsMounted;
    CZelParMemTypedEnum<EnumStatus> m_IsEnabled;
    CZelParMemTypedEnum<EnumStatus> m_IsCapturingTrigger;
    CZelParMemTypedEnum<EnumStatus> m_IsMemorizeTrigger;
    CachedSetting m_mounted{StatusUnknown};
    CachedSetting m_enabled{1};
    CachedSetting m_capture{0};
    CachedSetting m_memorize{0};
};

} // namespace tevokmic

using tevokmic::CErgoController;
OBJECT_ENTRY_AUTO(CLSID_ErgoController, CErgoController)
