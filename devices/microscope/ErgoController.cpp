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
    // Both shortcuts go through the property's put method, so they take the same path as a
    // client's write.
    HRESULT Disabled() override { return put__IsEnabled(StatusFalse); }

    HRESULT AfterLink()
    {
        // Whether the controller is mounted on the new port is not known until FetchIsMounted asks
        // or a status line tells.
        HoldValue(m_IsMounted, StatusUnknown);
        return S_OK;
    }

    void OnStatusLine(const std::string& line)
    {
        // The last character carries the value for all three kinds of line. ChangeValue ignores
        // repeats, so a second trigger line with 1 fires nothing unless a 0 came in between.
        const LONG value = StatusLineValue(line, 1);
        if (line.find("DEVICE VALUE: ERGOCONTROLLER ISMOUNTED") != std::string::npos)
            ChangeValue(m_IsMounted, value);
        else if (line.find("DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER") != std::string::npos)
            ChangeValue(m_IsCapturingTrigger, value);
        else if (line.find("DEVICE VALUE: ERGOCONTROLLER MEMORY TRIGGER") != std::string::npos)
            ChangeValue(m_IsMemorizeTrigger, value);
    }

private:
    HRESULT FetchIsMounted(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The simulated port hands this back, which reads as not mounted.
        std::string reply = "0,0";
        const HRESULT hr = GetString("rIFI", reply);
        if (FAILED(hr))
            return hr;
        *value = StatusUnknown;
        // Bit 2 of the number before the comma is the mounted flag: "5,0" gives (5 >> 2) & 1 = 1,
        // "3,0" gives 0. An empty reply leaves the state unknown.
        if (!reply.empty())
            *value = (LeadingNumber(reply) >> 2) & 1;
        HoldValue(m_IsMounted, *value);
        return S_OK;
    }
    HRESULT FetchIsEnabled(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The default answer must be in wire form: a held 1 goes in as 0 and is turned back into 1
        // below. A held unknown goes in as 1 and comes out as disabled.
        LONG read = m_IsEnabled.Held() == 1 ? 0 : 1;
        const HRESULT hr = GetLong("rIER", read);
        if (FAILED(hr))
            return hr;
        *value = read == 0 ? 1 : 0;
        HoldValue(m_IsEnabled, *value);
        return S_OK;
    }
    HRESULT StoreIsEnabled(LONG enabled)
    {
        if (!Linked())
            return kNoDevice;
        // Keeps the value for the simulated port, whose next answer in FetchIsEnabled is built
        // from it.
        if (SimulationActive)
            HoldValue(m_IsEnabled, enabled);
        // Only exactly 1 enables; any other value, unknown included, sends 1 and disables.
        return SendLong("cIES", enabled == 1 ? 0 : 1);
    }
    // There is no command for reading a trigger, so the answer is what the last status line left.
    // Held() is needed because an ordinary read of this member is routed to the owner, which would
    // lead back here.
    HRESULT FetchIsCapturingTrigger(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_IsCapturingTrigger.Held();
        return S_OK;
    }
    HRESULT FetchIsMemorizeTrigger(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        *value = m_IsMemorizeTrigger.Held();
        return S_OK;
    }

    // The start values come from the tables; afterwards OnStatusLine, AfterLink and the fetch and
    // store methods keep these current.
    CEnumMember<EnumStatus> m_IsMounted;
    CEnumMember<EnumStatus> m_IsEnabled;
    CEnumMember<EnumStatus> m_IsCapturingTrigger;
    CEnumMember<EnumStatus> m_IsMemorizeTrigger;
};

} // namespace tevokmic

using tevokmic::CErgoController;
OBJECT_ENTRY_AUTO(CLSID_ErgoController, CErgoController)
