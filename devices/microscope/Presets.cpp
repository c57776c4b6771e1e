// The interlock presets: the observation mode (phase contrast or one of two fluorescence
// channels), which makes the controller move its accessories to that mode's preset positions, and
// the preset each accessory uses in a mode. The current mode is the simulated stand's, which the
// lamp and the fibre illumination read.
#include "AccessoryBase.h"
#include "AccessoryTables.h"

namespace tevokmic {

namespace {
// The range test relies on the observation mode enumerators being contiguous from ObservationPh to
// ObservationFL2; a mode added outside those two ends would be refused by the callers that check
// it here.
bool IsMode(LONG mode) { return mode >= ObservationPh && mode <= ObservationFL2; }
} // namespace

// Mode changes from ApplyPresets and from the ObservationMode property both end in Apply, while
// changes reported by the device arrive through OnStatusLine. Both paths keep the simulated
// stand's mode and the held property value in step, and fire the change event after the value is
// held, so a listener that reads back sees the new mode.
class CPresets : public CAccessory<CPresets, IPresets, &CLSID_Presets> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokMic.Presets.1", "Corvo.TevokMic.Presets", "Presets Class", "Both",
                                  LIBID_TevokMicLib)
    BEGIN_COM_MAP(CPresets)
    COM_INTERFACE_ENTRY(IPresets)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    CPresets() : m_ObservationMode(Owner(), tables::kPresetsObservationMode, tables::kObservationModeItems) { }

    IPRESETS_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT ApplyPresets(LONG mode) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IPresets, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            if (!IsMode(mode))
                return E_INVALIDARG;
            return Hook(Apply(mode));
        });
    }
    HRESULT SetPresetModes(LONG mode, LONG filter, LONG lamp, LONG shutter) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IPresets, [&] {
            if (!Linked())
                return Hook(kNoDevice);
            if (shutter != PresetShutterClose && shutter != PresetShutterOpen)
                return Hook(E_INVALIDARG);
            if (!IsMode(mode) || (lamp != PresetLampOff && lamp != PresetLampOn))
                return Hook(E_INVALIDARG);
            // The mode is written in hexadecimal and the other fields in decimal. The lamp is
            // mapped to 1 or 0, while the shutter goes out as its enumerator value; filter 3 with
            // the lamp on gives ",3,1," after the mode.
            return Hook(Send(Format("cMCS%X,%d,%d,%d", static_cast<unsigned>(mode), static_cast<int>(filter),
                                    lamp == PresetLampOn ? 1 : 0, static_cast<int>(shutter))));
        });
    }
    // The reply "filter,lamp,shutter"; lamp and shutter are taken only when they read 0 or 1.
    HRESULT ReadPresetModes(LONG mode, LONG* filter, LONG* lamp, LONG* shutter) override
    {
        return com::Fenced(GetObjectCLSID(), IID_IPresets, [&] {
            if (!filter || !lamp || !shutter)
                return Hook(E_POINTER);
            if (!Linked())
                return Hook(kNoDevice);
            if (!IsMode(mode))
                return S_OK;
            std::string reply = "1,0,0";
            const HRESULT hr = GetString(Format("rMCR%X", static_cast<unsigned>(mode)), reply);
            if (FAILED(hr))
                return Hook(hr);
            // The fields are read at fixed positions 0, 2 and 4, so at least five characters are
            // needed. "3,1,0" gives lamp 1 and shutter 0; a shorter reply leaves all three outputs
            // as the caller set them.
            if (reply.size() > 4) {
                *filter = DigitValue(reply[0]);
                if (reply[2] == '0' || reply[2] == '1')
                    *lamp = reply[2] - '0';
                if (reply[4] == '0' || reply[4] == '1')
                    *shutter = reply[4] - '0';
            }
            return S_OK;
        });
    }

    void OnStatusLine(const std::string& line)
    {
        if (line.find("DEVICE VALUE: PRESETS OBSERVATIONMODE") == std::string::npos)
            return;
        const LONG mode = StatusLineValue(line, 1);
        // The value is held and the event fired only when this call returns true.
        if (ChangeSimulatedStandValue(&SimulatedStand::ObservationMode, mode)) {
            HoldValue(m_ObservationMode, mode);
            m_ObservationMode.FireValueChanged();
        }
    }

private:
    HRESULT Apply(LONG mode)
    {
        // The flag is copied once so that the steps before and after the send follow the same
        // choice. Without simulation nothing is held or fired here; OnStatusLine does both when
        // the device reports the mode.
        const bool simulated = SimulationActive;
        if (simulated)
            SetSimulatedStandValue(&SimulatedStand::ObservationMode, mode);
        const HRESULT hr = SendLong("cMCC", mode);
        if (simulated && SUCCEEDED(hr)) {
            HoldValue(m_ObservationMode, mode);
            m_ObservationMode.FireValueChanged();
        }
        return hr;
    }

    HRESULT FetchObservationMode(LONG* value)
    {
        if (!Linked())
            return kNoDevice;
        // The stand's mode is the starting value for the read. The range check comes before the
        // output is written, so a caller never receives a value outside the known modes.
        LONG mode = SimulatedStandValue(&SimulatedStand::ObservationMode);
        const HRESULT hr = GetLong("rMCD", mode);
        if (!IsMode(mode))
            return FAILED(hr) ? hr : E_INVALIDARG;
        *value = mode;
        return hr;
    }
    HRESULT StoreObservationMode(LONG mode)
    {
        if (!Linked())
            return kNoDevice;
        if (!IsMode(mode))
            return E_INVALIDARG;
        return Apply(mode);
    }

    CZelParMemTypedEnum<EnumObservationMode> m_ObservationMode;
};

} // namespace tevokmic

using tevokmic::CPresets;
// The ATL macro pastes the class name into an identifier, so it needs the unqualified name that
// the using declaration supplies.
OBJECT_ENTRY_AUTO(CLSID_Presets, CPresets)
