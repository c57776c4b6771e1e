// The camera's exposure object (coclass Exposure).
#pragma once

#include "SettingObject.h"

#include "win/ThreadSafety.h"

#include <atomic>
#include <optional>
#include <string>
#include <vector>

namespace tevokcam {

// The display text of an exposure-time code (status field 31): whole seconds from 0x8000 on,
// fractions of a second below.
std::string ExposureTimeText(LONG code);

// The custom presets of the "r_mcs" reply: count tokens for the groups "E" and "B", then the
// entries "value/label" group by group.
struct PresetEntry {
    LONG value;
    std::string label;
};
struct PresetList {
    int eCount = 0;
    int bCount = 0;
    std::vector<PresetEntry> e;
    std::vector<PresetEntry> b;
};
PresetList ParsePresetList(const std::string& reply);

// Brightness against target: ExposureStatusUnknown without a target.
LONG ExposureStatusOf(LONG brightness, LONG target);

class CExposure : public CSettingObject<CExposure, IExposure, &CLSID_Exposure> {
public:
    DECLARE_REGISTRY_DATA_TYPELIB("Corvo.TevokCam.Exposure.1", "Corvo.TevokCam.Exposure", "Exposure Class", "Both",
                                  LIBID_TEVOKCAMLib)
    BEGIN_COM_MAP(CExposure)
    COM_INTERFACE_ENTRY(IExposure)
    COM_INTERFACE_ENTRY(_IDeviceLink)
    COM_INTERFACE_ENTRY(IDispatch)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(IPersistPropertyBag)
    COM_INTERFACE_ENTRY(IPersist)
    END_COM_MAP()

    CExposure();
    virtual ~CExposure();

    // Not published: white balance on the controller's own measurement.
    virtual HRESULT OnePushWhiteBalance();

    IEXPOSURE_PROPERTIES_1(DEVICE_PROPERTY_METHODS)
    HRESULT get_DetailedTime(VARIANT* parameter) override;
    HRESULT put_DetailedTime(VARIANT value) override;
    HRESULT get__DetailedTime(LONG* value) override;
    HRESULT put__DetailedTime(LONG value) override;

    HRESULT put__Device(IDevice* device) override;
    HRESULT _OnStatusChanged(BSTR status) override;
    HRESULT _TimeAsString(BSTR* text) override;
    HRESULT OnePushAutoExposure() override;

    std::vector<PersistKey> PersistKeys(bool forLoad);
    void SaveMore(IPropertyBag*) { }

private:
    static LONG DetailedTimeOf(LONG high, LONG low);
    HRESULT BuildTimeMenu();
    HRESULT BuildPresetList();
    void ApplyModePattern(LONG mode, bool announce);
    void RunAutoExposure();

    HRESULT FetchMode(LONG* value);
    HRESULT StoreMode(LONG value);
    HRESULT FetchMeteringMode(LONG* value) { return FetchField(3, value); }
    HRESULT StoreMeteringMode(LONG value);
    HRESULT FetchBias(LONG* value) { return FetchField(5, value); }
    HRESULT StoreBias(LONG value) { return SendNumber("s_CCMP", value); }
    HRESULT FetchTime(LONG* value);
    HRESULT StoreTime(LONG index);
    HRESULT FetchGain(LONG* value) { return FetchField(7, value); }
    HRESULT StoreGain(LONG value);
    HRESULT FetchIsLocked(LONG* value) { return FetchField(8, value); }
    HRESULT StoreIsLocked(LONG value);
    HRESULT FetchPreset(LONG* value) { return FetchField(9, value); }
    HRESULT StorePreset(LONG value) { return SendNumber("s_CSTM", value); }
    HRESULT FetchMeteringArea(LONG* value);
    HRESULT StoreMeteringArea(LONG value);
    HRESULT FetchIsSuspended(LONG* value) { return FetchField(35, value); }
    HRESULT StoreIsSuspended(LONG value);
    HRESULT FetchLapseOfTime(LONG* value) { return FetchField(36, value); }
    HRESULT FetchStatus(LONG* value);
    HRESULT FetchDetailedGain(double* value);
    HRESULT StoreDetailedGain(double value);

    CEnumMember m_Mode;
    CEnumMember m_MeteringMode;
    CLongMember m_Bias;
    CEnumMember m_Time;
    CLongMember m_Gain;
    CEnumMember m_IsLocked;
    CEnumMember m_Preset;
    CEnumMember m_MeteringArea;
    CEnumMember m_IsSuspended;
    CLongMember m_LapseOfTime;
    CEnumMember m_Status;
    CDoubleMember m_DetailedGain;
    CLongMember m_DetailedTime;

    // Status events arrive on the controller's thread while a one-push exposure may run.
    std::atomic<LONG> m_scanMode{-1};
    std::atomic<LONG> m_timeMenuCount{44};
    std::atomic<LONG> m_lastTimeField{-1};
    std::atomic<LONG> m_lastBrightness{0};
    std::atomic<LONG> m_lastTarget{0};
    win::Mutex m_textLock;
    std::optional<std::string> m_timeText TEVOK_GUARDED_BY(m_textLock);
};

} // namespace tevokcam
