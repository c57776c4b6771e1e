// The episcopic fibre illumination: the six-position ND wheel (sent and received as 7 minus the
// position the user sees), the shutter, the lamp, the shutter mode and the internal shutter. The
// ND position is remembered per fluorescence mode and objective (the simulated stand's record).
#include "AccessoryBase.h"
#include "AccessoryTables.h"

#include "framework/ServerModule.h"

namespace tevokmic {

// Drives the fibre illumination with short text commands and holds the last known value of its
// properties in members. The Fetch methods send a query, decode the reply and hold it; the Store
// methods send a command and, while simulation is active, also record the new value beforehand.
// OnStatusLine takes over the changes the controller reports and fires the matching events. The
// internal shutter state and the remembered ND positions live in the simulated stand's record,
// which other accessories share. Positions inside the class are the user's numbers, and the
// conversion to 7 minus the position happens where a command, reply or status line is handled.
class CFiberIlluminations : public CAccessory<CFiberIlluminations, IFiberIlluminations, &CLSID_FiberIlluminations,
                                              kFiberIlluminationFacility> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.FiberIlluminations.1", "Corvo.TevokMic.FiberIlluminations",
                                  "FiberIlluminations Class", "Both", LIBID_TevokMicLib)
    BEGIN_COM_MAP(CFiberIlluminations)
    COM_INTERFACE_ENTRY(IFiberIlluminations)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CFiberIlluminations()
        : m_Position(Owner(), tables::kFiberPosition, tables::kFiberPositionRange),
          m_IsMounted(Owner(), tables::kFiberIsMounted, tables::kMountedItems),
          m_IsOpened(Owner(), tables::kFiberIsOpened, tables::kFiberIsOpenedItems),
          m_IsOn(Owner(), tables::kFiberIsOn, tables::kFiberIsOnItems),
          m_IsShutterMode(Owner(), tables::kFiberIsShutterMode, tables::kFiberShutterModeItems),
          m_IsInternalOpened(Owner(), tables::kFiberIsInternalOpened, tables::kFiberInternalItems)
    { }

    // These rows supply the property methods, such as the put__IsOpened and put__IsOn used below.
    // Nothing in the class calls the Fetch and Store methods by name, so a rename there has to
    // match the rows.
    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    ICASSETTEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    IFIBERILLUMINATIONS_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT Open() override { return put__IsOpened(StatusTrue); }
    // Goes through the property, so closing takes the same path as writing the property and ends
    // in StoreIsOpened, which sends 2 for closed.
    HRESULT Close() override { return put__IsOpened(StatusFalse); }
    HRESULT On() override { return put__IsOn(StatusTrue); }
    HRESULT Off() override { return put__IsOn(StatusFalse); }
    // The wheel's letters are the reverse of the other cassettes'.
    HRESULT Forward() override { return Step("cNCC", +1); }
    // Steps towards position 1 for the user, which is towards 6 on the wire.
    HRESULT Reverse() override { return Step("cNCW", -1); }

    HRESULT AfterLink()
    {
        // After linking to a port nothing is known about the mounting, so a value held from before
        // does not survive until FetchIsMounted asks again.
        HoldValue(m_IsMounted, StatusUnknown);
        return S_OK;
    }

    // Handles one line by substring. No property word here is the beginning of another, so the
    // order of the branches does not matter, and a line that matches none changes nothing.
    void OnStatusLine(const std::string& line)
    {
        const LONG last = StatusLineValue(line, 1);
        if (line.find("DEVICE VALUE: FIBERILLUMINATIONS ISON") != std::string::npos) {
            ChangeValue(m_IsOn, last);
        } else if (line.find("DEVICE VALUE: FIBERILLUMINATIONS ISOPENED") != std::string::npos) {
            // Translates the wire code: 1 becomes 1 (open), 2 becomes 0 (closed), and another
            // digit becomes -1 rather than passing for either state.
            ChangeValue(m_IsOpened, last == 1 ? 1 : last == 2 ? 0 : -1);
        } else if (line.find("DEVICE VALUE: FIBERILLUMINATIONS ISINTERNALOPENED") != std::string::npos) {
            // Unlike the main shutter this one is reported as 0 or 1 directly; other values are
            // narrowed to -1 before they reach the shared record.
            const int internal = last == 0 || last == 1 ? static_cast<int>(last) : -1;
            // The shared record decides whether this is a change, because the Fetch and Store
            // methods of this property write there and not to the member.
            if (ChangeSimulatedStandValue(&SimulatedStand::InternalShutterOpen, internal)) {
                // Held before the event is fired, so that a listener reading the member sees the
                // new state.
                HoldValue(m_IsInternalOpened, internal);
                m_IsInternalOpened.FireValueChanged();
            }
        } else if (line.find("DEVICE VALUE: FIBERILLUMINATIONS POSITION") != std::string::npos) {
            // A reported 2 is position 5 for the user.
            const LONG position = 7 - last;
            // A report of the position already held is dropped, so repeated status lines raise no
            // repeated events.
            if (position != m_Position.Held()) {
                HoldValue(m_Position, position);
                RememberPosition(position);
                m_Position.FireValueChanged();
            }
        }
    }

private:
    // The ND position of the current fluorescence mode and objective.
    static void RememberPosition(LONG position)
    {
        // Mode, objective and table entry are used under one lock, so the position cannot be filed
        // under a mode and objective that never applied together.
        const win::LockGuard lock(SimulatedStandLock);
        const int mode = SimulatedStandState.ObservationMode;
        const int objective = SimulatedStandState.Nosepiece;
        // The row is mode - 2 and the column objective - 1, so objective 3 uses column 2. The
        // indexing relies on the numeric values of the two fluorescence modes. In another mode, or
        // with an objective outside 1..3, the earlier entries stay as they are.
        if ((mode == ObservationFL1 || mode == ObservationFL2) && objective >= 1 && objective <= 3)
            SimulatedStandState.NdPosition[mode - 2][objective - 1] = static_cast<int>(position);
    }

    // Moves the wheel by one place. The controller does the real move; the position is computed
    // here just for simulation, and otherwise the new one arrives by status line or by the next
    // read.
    HRESULT Step(const char* line, int delta)
    {
        return com::Fenced(GetObjectCLSID(), IID_IFiberIlluminations, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            // Read once, so that the held position and the event below follow the same decision
            // even if the mode changes while the command is being sent.
            const bool simulated = SimulationActive;
            if (simulated) {
                const LONG position = m_Position.Held();
                // The wheel stops at its ends: from 6 a forward step stays at 6, and from 1 a
                // reverse step stays at 1.
                if ((delta > 0 && position < 6) || (delta < 0 && position > 1)) {
                    HoldValue(m_Position, position + delta);
                    RememberPosition(position + delta);
                }
            }
            // The command is sent even at an end position; the limit above concerns the simulated
            // value.
            const HRESULT hr = Send(line);
            // Without simulation the event is left to the POSITION status line; firing here as
            // well would announce a position not yet reported.
            if (simulated && SUCCEEDED(hr))
                m_Position.FireValueChanged();
            return Hook(hr);
        });
    }
    // An on/off state read: non-zero reads as 1; `failed` is the result a failed read leaves.
    HRESULT ReadState(const char* command, CEnumMember<EnumStatus>& member, LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // Starts from the held state, so a call that leaves the variable alone yields the last
        // known value.
        LONG read = member.Held();
        const HRESULT hr = GetLong(command, read);
        if (FAILED(hr))
            return hr;
        *value = read != 0 ? 1 : 0;
        // Reached after a successful read; a failed one leaves both the member and the caller's
        // value untouched.
        HoldValue(member, *value);
        return S_OK;
    }
    HRESULT WriteState(const char* command, CEnumMember<EnumStatus>& member, LONG state)
    {
        if (!Linked())
            return kNoDevice;
        // Held in advance in simulation alone. With a real controller the member waits for a
        // status line or a read.
        if (SimulationActive)
            HoldValue(member, state);
        return SendStatus(command, state);
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // Builds the reply expected in simulation: "255,255" when the setting is non-zero,
        // "000,255" when it is 0.
        std::string reply = Format("%03d,255", ReadSimulationValue("FiberIlluminations", 1) != 0 ? 255 : 0);
        const HRESULT hr = GetString("rIFI", reply);
        if (FAILED(hr))
            return hr;
        *value = StatusUnknown;
        // The lowest bit of the first number tells whether the unit is attached: 255 gives 1, 0
        // gives 0. An empty reply leaves the state unknown without being an error.
        if (!reply.empty())
            *value = LeadingNumber(reply) & 1;
        HoldValue(m_IsMounted, *value);
        return S_OK;
    }
    HRESULT FetchPosition(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The preset is in wire form because the reply is converted back below: held 2 goes in as
        // 5 and comes out as 2.
        LONG read = 7 - m_Position.Held();
        const HRESULT hr = GetLong("rNAR", read);
        if (FAILED(hr))
            return hr;
        *value = 7 - read;
        HoldValue(m_Position, *value);
        return S_OK;
    }
    HRESULT StorePosition(LONG position)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive) {
            HoldValue(m_Position, position);
            // Keeps the table for the current mode and objective in step with the simulated wheel,
            // as a step or a status line does.
            RememberPosition(position);
        }
        // Position 6 is sent as "cNDM1".
        return Send(Format("cNDM%d", static_cast<int>(7 - position)));
    }
    // The shutter on the wire: 1 open, 2 closed.
    HRESULT FetchIsOpened(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // A held state other than open, including an unknown one, is preset as 2, closed.
        LONG read = m_IsOpened.Held() == 1 ? 1 : 2;
        const HRESULT hr = GetLong("rSXR", read);
        if (FAILED(hr))
            return hr;
        // Another code is no shutter state: the member becomes unknown and the caller gets an
        // error, with *value not written.
        if (read != 1 && read != 2) {
            HoldValue(m_IsOpened, StatusUnknown);
            return kBadResponse;
        }
        *value = read == 1 ? 1 : 0;
        HoldValue(m_IsOpened, *value);
        return S_OK;
    }
    HRESULT StoreIsOpened(LONG state)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            HoldValue(m_IsOpened, state);
        if (state != 0 && state != 1)
            return E_INVALIDARG;
        // The way back from the property to the wire: 1 stays 1, and 0 becomes 2.
        return SendLong("cSXC", state == 1 ? 1 : 2);
    }
    // Reading and writing use different commands, and the shared helpers take the member to be
    // updated.
    HRESULT FetchIsOn(LONG* value) { return ReadState("rLMU", m_IsOn, value); }
    HRESULT StoreIsOn(LONG state) { return WriteState("cLMT", m_IsOn, state); }
    HRESULT FetchIsShutterMode(LONG* value) { return ReadState("rFM2", m_IsShutterMode, value); }
    HRESULT StoreIsShutterMode(LONG state) { return WriteState("cFM1", m_IsShutterMode, state); }
    HRESULT FetchIsInternalOpened(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The preset comes from the shared record, not from m_IsInternalOpened.
        LONG read = SimulatedStandValue(&SimulatedStand::InternalShutterOpen);
        const HRESULT hr = GetLong("rFM4", read);
        if (FAILED(hr))
            return hr;
        *value = read != 0 ? 1 : 0;
        // Stored as 0 or 1 in the record, so later comparisons in OnStatusLine work on normalised
        // values.
        SetSimulatedStandValue(&SimulatedStand::InternalShutterOpen, *value);
        return S_OK;
    }
    HRESULT StoreIsInternalOpened(LONG state)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            SetSimulatedStandValue(&SimulatedStand::InternalShutterOpen, state);
        return SendStatus("cFM3", state);
    }

    // Holds the user's position, never the wire number.
    CLongMember m_Position;
    CEnumMember<EnumStatus> m_IsMounted;
    CEnumMember<EnumStatus> m_IsOpened;
    CEnumMember<EnumStatus> m_IsOn;
    CEnumMember<EnumStatus> m_IsShutterMode;
    // Set by status lines and used to fire the event; reads of the property use the shared record
    // instead.
    CEnumMember<EnumStatus> m_IsInternalOpened;
};

} // namespace tevokmic

using tevokmic::CFiberIlluminations;
// Enters the class in ATL's object map, through which the module's class factory can create it by
// CLSID.
OBJECT_ENTRY_AUTO(CLSID_FiberIlluminations, CFiberIlluminations)
