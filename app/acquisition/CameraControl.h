// The main program's one access to the camera server: the camera object, the bound controller,
// the cached camera state that the panels read, settings written only on change, the display
// transform presets, and single frames for the round engine. Every operation reports a failed
// device call itself and returns its HRESULT. Called from the interface thread and from workers:
// the cache and the dirty flags are atomics.
#pragma once

#include "DeviceOwner.h"
#include "TransformParam.h"

#include "com/OleAuto.h"

#include <atomic>
#include <cstdint>

class CObCondition;
struct IC1Camera;

struct CameraState {
    CameraState() = default;
    CameraState(const CameraState& other) { *this = other; }
    CameraState& operator=(const CameraState& other);

    std::atomic<std::int32_t> resolution{0};
    std::atomic<std::int32_t> exposureTime{19};
    std::atomic<std::int32_t> detailedTime{0};
    std::atomic<std::int32_t> gain{0};
    std::atomic<double> detailedGain{1.0};
    std::atomic<std::int32_t> tone{8};
    std::atomic<std::int32_t> exposureMode{2};
    std::atomic<std::int32_t> cameraModel{8};
};

// The resolution table: index 0..5 to the server's scan mode and image size, and back.
struct ResolutionEntry {
    long scanMode;
    long size;
};
bool ResolutionOfIndex(int index, ResolutionEntry& entry);
enum class ResolutionMatch { Found, Unsupported, Unknown };
ResolutionMatch IndexOfResolution(long scanMode, long size, int& index);
// The detailed gain as the wrapper keeps it: hundredths, 1.0 at least, the family's upper limit at most.
double NormaliseDetailedGain(double gain, bool cooled);
bool IsCooledCameraModel(int model);

class CameraControl {
public:
    explicit CameraControl(IDeviceOwner* owner = nullptr);
    virtual ~CameraControl();
    CameraControl(const CameraControl&) = delete;
    CameraControl& operator=(const CameraControl&) = delete;

    void SetOwner(IDeviceOwner* owner) { m_pOwner = owner; }

    // Lifecycle
    HRESULT Create();
    HRESULT Release();
    HRESULT Connect();
    HRESULT Disconnect();
    HRESULT GetCameraInfo();
    HRESULT GetCameraData(BOOL all);

    // Settings
    HRESULT ApplySetting(const CObCondition& condition, BOOL flag);
    HRESULT SendExposure(int index, BOOL force);
    HRESULT SendDetailedExposure(int ms, BOOL force);
    HRESULT SendGain(int gain);
    HRESULT SendDetailedGain(double gain);
    HRESULT SendResolution(int index, BOOL suspendTrigger);
    HRESULT SendTone(int tone);
    HRESULT SendFocus(int mode);
    HRESULT SendFomat(int format);
    HRESULT SendSuspended(int on);
    HRESULT SendMeteringMode(int mode);
    HRESULT OnePushAutoExposure();
    HRESULT EnabledPolling(BOOL enable);

    // Display transform
    TransformParam* GetTransformParam(int objective, int channel, BOOL live);
    HRESULT UpdateTransformParam(int objective, int channel, BOOL live);
    HRESULT InitTransformParam();
    HRESULT UpdateSaturationThreshold(const CObCondition& condition);

    // Capture
    HRESULT BeginTriggeredCapture();
    void BeginCapture();
    HRESULT EndTriggeredCapture();
    HRESULT EndCapture();
    // size and data: the frame's byte count and its byte string (the caller frees it).
    HRESULT CaptureImage(long* size, BSTR* data, BOOL fluorescence);
    long GetSaturation();
    long GetContrast();

    static HRESULT WriteLog(const char* text, HRESULT hr);
    bool IsCooled() const { return IsCooledCameraModel(m_state.cameraModel); }

    // Dirty flags, set by the main window from the watchers (0 or 1).
    std::atomic<std::int32_t> m_bResolutionDirty{0};
    std::atomic<std::int32_t> m_bScanModeDirty{0};
    std::atomic<std::int32_t> m_bExposureTimeDirty{0};
    std::atomic<std::int32_t> m_bDetailedTimeDirty{0};
    std::atomic<std::int32_t> m_bGainDirty{0};
    std::atomic<std::int32_t> m_bDetailedGainDirty{0};
    std::atomic<std::int32_t> m_bToneDirty{0};
    std::atomic<std::int32_t> m_bExposureModeDirty{0};

    IC1Camera* m_pCamera = nullptr;
    std::atomic<std::int32_t> m_bConnected{0};
    CameraState m_state;
    CameraState m_savedState;
    std::atomic<std::int32_t> m_bSaved{0};
    // Index ((objective - 1) * 3 + (channel - 1)) * 2 + table; table 0 setting, 1 live.
    TransformParam m_transformParams[18];
    IDeviceOwner* m_pOwner = nullptr;

private:
    template <class Body> HRESULT Run(const char* failureText, Body&& body);
    template <class Body> HRESULT RunWrite(const char* failureText, Body&& body);
    HRESULT WriteFocus(int mode);
};
