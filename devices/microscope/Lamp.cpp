// The transmitted-light halogen lamp: on/off, its voltage code and, where the controller firmware
// offers it, a separate voltage code for autofocus. The voltage is remembered per objective in
// phase contrast (the simulated stand's record).
#include "AccessoryBase.h"
#include "AccessoryTables.h"

namespace tevokmic {

// Switches the transmitted-light lamp and sets its voltage codes. On/off and voltage depend on
// each other, so a change of one also fires the event of the other. The on state is kept in the
// simulated stand's record, while the voltage is held in a member and, in phase contrast,
// remembered there per objective. AfterLink has to run before the autofocus voltage can be used,
// because it finds out whether the firmware offers it.
class CLamp : public CAccessory<CLamp, ILamp, &CLSID_Lamp> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Lamp.1", "Corvo.TevokMic.Lamp", "Lamp Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(CLamp)
    COM_INTERFACE_ENTRY(ILamp)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CLamp()
        : m_IsMounted(Owner(), tables::kLampIsMounted, tables::kLampMountedItems),
          m_IsOn(Owner(), tables::kLampIsOn, tables::kLampIsOnItems),
          m_Position(Owner(), tables::kLampPosition, tables::kLampPositionRange),
          m_PositionAF(Owner(), tables::kLampPositionAF, tables::kLampPositionAFRange)
    { }

    ISCOPEACCESSORY_PROPERTIES(DEVICE_PROPERTY_METHODS)
    ILAMP_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT On() override { return put__IsOn(StatusTrue); }
    HRESULT Off() override { return put__IsOn(StatusFalse); }

    // The firmware of the stand's controller tells whether the autofocus voltage exists: from
    // major version 2 with a minor digit of at least 1.
    HRESULT AfterLink()
    {
        // The preset has the form of a real reply, and its version enables the autofocus voltage
        // in simulation.
        std::string reply = "0:v2.10";
        const HRESULT hr = GetString("rVEN0", reply);
        // Characters 3 and 5 are the major and minor digits: "0:v2.10" gives 2 and 1 and passes,
        // "0:v2.05" gives 2 and 0 and does not. The length test comes first, so the indexing stays
        // inside the reply.
        if (SUCCEEDED(hr) && reply.size() > 6 && DigitValue(reply[3]) >= 2 && DigitValue(reply[5]) >= 1)
            m_autofocusVoltage = true;
        return hr;
    }

    void OnStatusLine(const std::string& line)
    {
        if (line.find("DEVICE VALUE: LAMP ISON") != std::string::npos) {
            const LONG on = StatusLineValue(line, 1);
            // The record tells whether the state is new; an unchanged report fires nothing.
            if (ChangeSimulatedStandValue(&SimulatedStand::LampOn, on)) {
                HoldValue(m_IsOn, on);
                m_IsOn.FireValueChanged();
                // Switching the lamp can change the voltage that is read back, so listeners of the
                // position are told too.
                m_Position.FireValueChanged();
            }
        } else if (line.find("DEVICE VALUE: LAMP VOLTAGE") != std::string::npos) {
            const LONG voltage = StatusLineValue(line, 3);
            // A repeated report of the held voltage is ignored.
            if (voltage != m_Position.Held()) {
                HoldValue(m_Position, voltage);
                RememberVoltage(voltage);
                m_Position.FireValueChanged();
                m_IsOn.FireValueChanged();
            }
        }
    }

private:
    // The voltage of the current objective, kept only in phase contrast.
    static void RememberVoltage(LONG voltage)
    {
        // Objective, mode and table entry must belong together, hence one lock around the three.
        const win::LockGuard lock(SimulatedStandLock);
        const int objective = SimulatedStandState.Nosepiece;
        if (SimulatedStandState.ObservationMode == ObservationPh && objective >= 1 && objective <= 3)
            SimulatedStandState.LampVoltage[objective - 1] = static_cast<int>(voltage);
    }

    HRESULT FetchIsMounted(LONG* value)
    {
        // A linked port is taken as proof of a mounted lamp, without a query.
        if (!Linked())
            return kNoDevice;
        *value = StatusTrue;
        return S_OK;
    }
    HRESULT FetchIsOn(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // On/off has no query of its own: "rLSR" is also what FetchPosition sends, and a non-zero
        // answer counts as on. A reply of 120 is therefore stored as 1.
        LONG read = SimulatedStandValue(&SimulatedStand::LampOn);
        const HRESULT hr = GetLong("rLSR", read);
        if (FAILED(hr))
            return hr;
        *value = read != 0 ? 1 : 0;
        SetSimulatedStandValue(&SimulatedStand::LampOn, *value);
        return S_OK;
    }
    HRESULT StoreIsOn(LONG on)
    {
        if (!Linked())
            return kNoDevice;
        if (SimulationActive)
            SetSimulatedStandValue(&SimulatedStand::LampOn, on);
        const HRESULT hr = SendStatus("cLMS", on);
        // The voltage query answers differently once the lamp is switched, so the position is
        // announced as well.
        if (SUCCEEDED(hr))
            m_Position.FireValueChanged();
        return hr;
    }
    HRESULT FetchPosition(LONG* value) { return FetchHeldLong(m_Position, "rLSR", value); }
    HRESULT StorePosition(LONG voltage)
    {
        if (!Linked())
            return kNoDevice;
        const bool simulated = SimulationActive;
        if (simulated) {
            HoldValue(m_Position, voltage);
            // A voltage of 0 means off, and one above 0 switches the simulated lamp on.
            const int on = voltage > 0 ? 1 : 0;
            SetSimulatedStandValue(&SimulatedStand::LampOn, on);
            HoldValue(m_IsOn, on);
            // Zero is not remembered, so switching off this way keeps the objective's last working
            // voltage.
            if (voltage > 0)
                RememberVoltage(voltage);
        }
        // The controller is sent three digits: 80 becomes "cLMM080".
        const HRESULT hr = Send(Format("cLMM%03d", static_cast<int>(voltage)));
        if (simulated && SUCCEEDED(hr))
            m_IsOn.FireValueChanged();
        return hr;
    }
    HRESULT FetchPositionAF(LONG* value)
    {
        *value = m_PositionAF.Held();
        // Firmware without the autofocus voltage is not asked; the held value is returned as a
        // success.
        if (!m_autofocusVoltage)
            return S_OK;
        LONG read = m_PositionAF.Held();
        const HRESULT hr = GetLong("rDAR6", read);
        if (FAILED(hr))
            return hr;
        // 0 and 255 are no voltage the controller would report for autofocus.
        if (read >= 1 && read <= 254)
            *value = read;
        HoldValue(m_PositionAF, *value);
        return S_OK;
    }
    HRESULT StorePositionAF(LONG voltage)
    {
        if (!Linked())
            return kNoDevice;
        // Without firmware support the write succeeds but is neither held nor sent.
        if (!m_autofocusVoltage)
            return S_OK;
        // Held with a real controller too, because no status line in this class reports this
        // value.
        HoldValue(m_PositionAF, voltage);
        return Send(Format("cDAW6,%03d", static_cast<int>(voltage)));
    }

    CEnumMember<EnumStatus> m_IsMounted;
    CEnumMember<EnumStatus> m_IsOn;
    CLongMember m_Position;
    CLongMember m_PositionAF;
    // Atomic because linking sets it while property calls on other threads may be reading it.
    std::atomic<bool> m_autofocusVoltage{false};
};

} // namespace tevokmic

using tevokmic::CLamp;
OBJECT_ENTRY_AUTO(CLSID_Lamp, CLamp)
