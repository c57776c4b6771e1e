// The camera's image levels (gain over all hues, contrast, tone curve) and image processing
// (noise reduction, shading correction and recording its reference): one status field and one
// command per setting.
#include "CameraTables.h"
#include "SettingObject.h"

#include <vector>

namespace tevokcam {

namespace {
// The status value of a setting whose curve or table the controller holds ("R").
constexpr LONG kStatusLoaded = 82;
// The value callers use for the loaded tone curve, in place of the status code 82. StoreTone
// treats 8 and above as the loaded curve, while 7 is still sent as a number.
constexpr LONG kToneLoaded = 8;
// The same arrangement for shading correction, with a lower limit: 6 and above select the loaded
// table, 5 is still sent as a number.
constexpr LONG kShadingLoaded = 6;
} // namespace

// Each setting is tied to one status field: 10 for gain, 19 for contrast and 20 for tone. The
// numbers appear both in the Fetch handlers and in _OnStatusChanged and must agree, or change
// events would follow a different field from the one that is read.
class CLevels : public CSettingObject<CLevels, ILevels, &CLSID_Levels> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.Levels.1", "Corvo.TevokCam.Levels", "Levels Class", "Both",
                                  LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CLevels)
    COM_INTERFACE_ENTRY(ILevels)
    COM_INTERFACE_ENTRY(_IDeviceLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    CLevels()
        : m_Gain(Owner(), tables::kLevelsGain, tables::kLevelsGainRange),
          m_Contrast(Owner(), tables::kLevelsContrast, tables::kLevelsContrastRange),
          m_Tone(Owner(), tables::kLevelsTone, tables::kLevelsToneRange)
    { }

    ILEVELS_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT _OnStatusChanged(BSTR status) override
    {
        return Fence([&] {
            const std::string block = ToAnsi(status);
            // Short notices such as the autofocus one carry no numbered fields, so they are
            // skipped and count as success.
            if (!IsStatusBlock(block))
                return S_OK;
            FireWhenDiffers(m_Gain, GetStatusField(block, 10));
            FireWhenDiffers(m_Contrast, GetStatusField(block, 19));
            FireWhenDiffers(m_Tone, GetStatusField(block, 20));
            return S_OK;
        });
    }

    std::vector<PersistKey> PersistKeys(bool)
    {
        // The gain is stored under "GainLv", not under its property name; changing a key would
        // make values saved earlier impossible to find.
        return {{"GainLv", &m_Gain, &CLevels::put__Gain},
                {"Contrast", &m_Contrast, &CLevels::put__Contrast},
                {"Tone", &m_Tone, &CLevels::put__Tone}};
    }

private:
    HRESULT FetchGain(LONG* value) { return FetchField(10, value); }
    HRESULT StoreGain(LONG value) { return SendNumber("s_GAIN", value); }
    HRESULT FetchContrast(LONG* value) { return FetchField(19, value); }
    HRESULT StoreContrast(LONG value) { return SendNumber("s_SFT", value); }
    // The last two arguments pair the status code of the loaded curve with the value that callers
    // see for it.
    HRESULT FetchTone(LONG* value) { return FetchField(20, value, kStatusLoaded, kToneLoaded); }
    // The loaded curve is selected by a command that keeps its trailing blank.
    HRESULT StoreTone(LONG value) { return value >= kToneLoaded ? Send("s_TONE R ") : SendNumber("s_TONE", value); }

    CLongMember m_Gain;
    CLongMember m_Contrast;
    CLongMember m_Tone;
};

// Works like CLevels, with field 23 for noise reduction and field 25 for shading correction, but
// noise reduction is switched by two fixed commands instead of a number.
class CEffects : public CSettingObject<CEffects, IEffects, &CLSID_Effects> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.Effects.1", "Corvo.TevokCam.Effects", "Effects Class", "Both",
                                  LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CEffects)
    COM_INTERFACE_ENTRY(IEffects)
    COM_INTERFACE_ENTRY(_IDeviceLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    CEffects()
        : m_NoiseReductionEnabled(Owner(), tables::kEffectsNoiseReductionEnabled, tables::kEnabledItems),
          m_ShadingCorrection(Owner(), tables::kEffectsShadingCorrection, tables::kShadingCorrectionRange)
    { }

    IEFFECTS_PROPERTIES(DEVICE_PROPERTY_METHODS)

    HRESULT MemorizeShadingData() override
    {
        // A one-time action: it touches no member, and the caller gets the result of sending the
        // command.
        return Fence([&] { return Hook(Send("s_SDCAL")); });
    }

    HRESULT _OnStatusChanged(BSTR status) override
    {
        return Fence([&] {
            const std::string block = ToAnsi(status);
            if (!IsStatusBlock(block))
                return S_OK;
            FireWhenDiffers(m_NoiseReductionEnabled, GetStatusField(block, 23));
            FireWhenDiffers(m_ShadingCorrection, GetStatusField(block, 25));
            return S_OK;
        });
    }

    std::vector<PersistKey> PersistKeys(bool)
    {
        return {{"NoiseReductionEnabled", &m_NoiseReductionEnabled, &CEffects::put__NoiseReductionEnabled},
                {"ShadingCorrection", &m_ShadingCorrection, &CEffects::put__ShadingCorrection}};
    }

private:
    HRESULT FetchNoiseReductionEnabled(LONG* value) { return FetchField(23, value); }
    HRESULT StoreNoiseReductionEnabled(LONG value)
    {
        // Without a link, kNoDevice is returned even for an invalid value. With one, a value that
        // is neither StatusFalse nor StatusTrue is refused before anything is sent.
        if (!Linked())
            return kNoDevice;
        if (value == StatusFalse)
            return Send("s_NROF");
        if (value == StatusTrue)
            return Send("s_NRON");
        return kInvalidArg;
    }
    HRESULT FetchShadingCorrection(LONG* value) { return FetchField(25, value, kStatusLoaded, kShadingLoaded); }
    HRESULT StoreShadingCorrection(LONG value)
    {
        // So 5 goes out as a number after "s_SD", while 6 and anything above it select the loaded
        // table.
        return value >= kShadingLoaded ? Send("s_SD R") : SendNumber("s_SD", value);
    }

    CEnumMember m_NoiseReductionEnabled;
    CLongMember m_ShadingCorrection;
};

} // namespace tevokcam

using tevokcam::CEffects;
using tevokcam::CLevels;
// Both classes need their own entry in ATL's object map, or COM could not create them by CLSID.
OBJECT_ENTRY_AUTO(CLSID_Levels, CLevels)
OBJECT_ENTRY_AUTO(CLSID_Effects, CEffects)
