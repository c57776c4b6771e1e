// The filter block cassette: filter block 1..3, kept per object.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

namespace tevokmic {

// Moves the filter block cassette and reports its position. A step or a position write sends a
// command; with simulation active the new position is also held at once, since a simulated step
// has to compute it. Reads query the controller, and OnStatusLine takes over reported positions.
// Unlike the nosepiece, nothing here goes into the simulated stand's record.
class CFilterBlockCassette : public CAccessory<CFilterBlockCassette, IFilterBlockCassette, &CLSID_FilterBlockCassette> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.FilterBlockCassette.1", "Corvo.TevokMic.FilterBlockCassette",
                                  "FilterBlockCassette Class", "Both", LIBID_TevokMicLib)
    BEGIN_COM_MAP(CFilterBlockCassette)
    COM_INTERFACE_ENTRY(IFilterBlockCassette)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CFilterBlockCassette()
        : m_Position(Owner(), tables::kCassettePosition, tables::kThreePositionRange),
          m_IsMounted(Owner(), tables::kCassetteIsMounted, tables::kMountedItems)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    ICASSETTEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT Forward() override { return Step("cHCW", +1); }
    HRESULT Reverse() override { return Step("cHCC", -1); }

    void OnStatusLine(const std::string& line)
    {
        if (line.find("DEVICE VALUE: FILTERBLOCKCASSETTE POSITION") != std::string::npos)
            ChangeValue(m_Position, StatusLineValue(line, 1));
    }

private:
    // Sends one step and, in simulation, follows it in the held position.
    HRESULT Step(const char* line, int delta)
    {
        return com::Fenced(GetObjectCLSID(), IID_IFilterBlockCassette, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // One reading of the flag serves both the position update and the event, so the two
            // cannot disagree.
            const bool simulated = SimulationActive;
            if (simulated) {
                const LONG position = m_Position.Held();
                // Stops at the ends: from 3 a forward step stays at 3.
                if ((delta > 0 && position < 3) || (delta < 0 && position > 1))
                    HoldValue(m_Position, position + delta);
            }
            const HRESULT hr = Send(line);
            // A refused command raises no event, and without simulation the status line raises it.
            if (simulated && SUCCEEDED(hr))
                m_Position.FireValueChanged();
            return Hook(hr);
        });
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        // The cassette counts as mounted whenever a port is linked; no command is sent to find
        // out.
        if (!Linked())
            return kNoDevice;
        *value = StatusTrue;
        return S_OK;
    }
    HRESULT FetchPosition(LONG* value) { return FetchHeldLong(m_Position, "rHAR", value); }
    HRESULT StorePosition(LONG position)
    {
        if (!Linked())
            return kNoDevice;
        // With a real controller the member keeps the old position until the new one is reported
        // or read.
        if (SimulationActive)
            HoldValue(m_Position, position);
        return Send(Format("cHDM%d", static_cast<int>(position)));
    }

    CLongMember m_Position;
    CEnumMember<EnumStatus> m_IsMounted;
};

} // namespace tevokmic

using tevokmic::CFilterBlockCassette;
OBJECT_ENTRY_AUTO(CLSID_FilterBlockCassette, CFilterBlockCassette)
