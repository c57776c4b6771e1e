/*
 * Drives the camera through its COM interfaces: connection, exposure and image settings, display
 * transform and snapshots. Most calls run their body through Run or RunWrite, which refuse to work
 * without a camera object and log a failure. m_state mirrors the values last sent or read; the
 * dirty flags tell GetCameraData which of them to read again. Create has to come before Connect,
 * and Connect before settings and captures. A capture is framed by a Begin and an End call, since
 * Begin stops the status polling and End starts it again.
 */
#include "CameraControl.h"

#include "DeviceCall.h"
#include "ObCondition.h"
#include "Settings.h"

#include "tevokcam/TevokCam.h"
#include "ui/CWinApp.h"
#include "ui/DialogService.h"
#include "win/Clock.h"

#include <cmath>
#include <cstdio>

namespace {

// Position of the simulated camera in the device list. Connect searches from the end, so this
// entry is reached last.
constexpr int kSimulatedEntry = 0;
// Put in place of a long exposure while SendResolution changes the scan mode or size. Step numbers
// rise as exposures get shorter.
constexpr LONG kShortestExposureStep = 39;
// Steps up to this one are 4 s or longer.
constexpr LONG kLongExposureStep = 15;
constexpr const char* kAreaCommand = "s_FAR R 560,344,160,272/1280,960";

// Gains are real numbers that pass through a conversion, so an exact comparison could cause
// needless writes.
bool SameGain(double a, double b) { return std::fabs(a - b) < 1e-9; }

} // namespace

CameraControl::CameraControl(IDeviceOwner* owner) : m_pOwner(owner)
{
    // Two tables for each of nine objective and channel pairs. Objective 2, channel 3, table 1 is
    // ((2 - 1) * 3 + 2) * 2 + 1 = 11; the last index is 17. The channel is stored in the entry
    // because UpdateTransformParam decides by it.
    for (int objective = 1; objective <= 3; ++objective)
        for (int channel = 1; channel <= 3; ++channel)
            for (int table = 0; table < 2; ++table)
                m_transformParams[((objective - 1) * 3 + (channel - 1)) * 2 + table].channel = channel;
}

CameraControl::~CameraControl()
{
    // Disconnect needs the camera object to reach its device, so it has to run before Release
    // clears the pointer.
    if (m_pCamera) {
        Disconnect();
        Release();
    }
}

HRESULT CameraControl::WriteLog(const char* text, HRESULT hr)
{
    // S_OK marks the text as information. Another success code such as S_FALSE would be reported
    // as a failure, which is why Run and RunWrite test with FAILED before calling this.
    if (hr == S_OK) {
        acq::ReportDeviceInfo("CameraControl", text);
        return hr;
    }
    return acq::ReportDeviceFailure(text, hr);
}

// Runs a device call without a wait cursor. A missing camera gives E_FAIL with no log entry; a
// failing body is logged under failureText. The body may use m_pCamera without testing it.
template <class Body> HRESULT CameraControl::Run(const char* failureText, Body&& body)
{
    if (!m_pCamera)
        return E_FAIL;
    const HRESULT hr = body();
    return FAILED(hr) ? WriteLog(failureText, hr) : hr;
}

// The same as Run, but holds a DeviceWaitCursor for the whole body. Bodies that write to the
// camera go through here.
template <class Body> HRESULT CameraControl::RunWrite(const char* failureText, Body&& body)
{
    if (!m_pCamera)
        return E_FAIL;
    acq::DeviceWaitCursor wait;
    const HRESULT hr = body();
    return FAILED(hr) ? WriteLog(failureText, hr) : hr;
}

// ---- Lifecycle --------------------------------------------------------------------------------------

HRESULT CameraControl::Create()
{
    IC1Camera* camera = nullptr;
    const HRESULT hr =
        CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_ALL, IID_IC1Camera, reinterpret_cast<void**>(&camera));
    if (FAILED(hr))
        return WriteLog("Camera initialize error.", hr);
    // The old object is released only after the new one exists, so a failed creation leaves the
    // current camera usable.
    if (m_pCamera)
        m_pCamera->Release();
    m_pCamera = camera;
    return hr;
}

HRESULT CameraControl::Release()
{
    if (m_pCamera) {
        // The member is cleared before the call, so code reached during the release already finds
        // no camera.
        IC1Camera* camera = m_pCamera;
        m_pCamera = nullptr;
        camera->Release();
    }
    return S_OK;
}

HRESULT CameraControl::Disconnect()
{
    return Run("Camera disconnect error.", [&]() -> HRESULT {
        CComPtr<IC1Device> device;
        DEVICE_CHECK(m_pCamera->get_Device(&device));
        // A camera without a bound device has nothing to disconnect, and that counts as success.
        return device ? device->Disconnect() : S_OK;
    });
}

HRESULT CameraControl::Connect()
{
    return Run("Camera connect error.", [&]() -> HRESULT {
        CComPtr<IC1Devices> devices;
        DEVICE_CHECK(m_pCamera->get_Devices(&devices));
        LONG count = 0;
        DEVICE_CHECK(devices->get_Count(&count));
        CComPtr<IC1Device> bound;
        // Searching downwards prefers real cameras: with three entries the order is 2, 1, 0, and
        // the first available one is taken. Entry 0, the simulated one, is used only when no later
        // entry is available.
        for (LONG n = count - 1; n >= 0; --n) {
            CComPtr<IC1Device> device;
            DEVICE_CHECK(devices->get_Item(n, &device));
            LONG available = 0;
            DEVICE_CHECK(device->get_IsAvailable(&available));
            if (!available)
                continue;
            // The device is bound to the camera object before connecting, because the exposure and
            // stream calls below go through m_pCamera.
            DEVICE_CHECK(m_pCamera->put_Device(device));
            DEVICE_CHECK(device->Connect());
            const bool simulation = g_settings->TEST_SIMULATION != 0;
            // A real camera was found, so simulation is switched off in the published settings.
            // The local copy keeps the earlier value for the test below.
            if (simulation && n > kSimulatedEntry)
                g_settings.Change([](AppSettings& s) { s.TEST_SIMULATION = 0; });
            // The simulated entry counts as connected only if simulation was asked for. Otherwise
            // it is still bound and set up below, but m_bConnected is not set and no connection is
            // logged.
            if (!(n == kSimulatedEntry && !simulation)) {
                m_bConnected = 1;
                WriteLog("Camera is connected.", S_OK);
            }
            bound = device;
            break;
        }
        // Finding no available device is reported as S_OK, so success alone does not tell a caller
        // that a camera is there.
        if (!bound)
            return S_OK;
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        DEVICE_CHECK(exposure->put__IsSuspended(StatusFalse));
        DEVICE_CHECK(exposure->put__MeteringArea(MeteringAreaLargeArea));
        DEVICE_CHECK(bound->SetTimelapseMode(0));
        CComPtr<IImageStream> stream;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
        DEVICE_CHECK(stream->Stop());
        DEVICE_CHECK(stream->put__TriggerMode(TriggerModeOff));
        return m_pCamera->SendData(CComBSTR(kAreaCommand));
    });
}

HRESULT CameraControl::GetCameraInfo()
{
    return Run("Camera communication error[GetCameraInfo].", [&]() -> HRESULT {
        LONG model = 0;
        DEVICE_CHECK(m_pCamera->get__Model(&model));
        m_state.cameraModel = model;
        // With UNIT_EXPOSURE at 1, exposures are sent as step numbers. The detailed time in
        // milliseconds is used only with a cooled camera and UNIT_EXPOSURE at 0.
        if (!IsCooledCameraModel(model))
            g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 1; });
        return S_OK;
    });
}

// Refreshes m_state from the camera, either completely or only for the groups whose dirty flag is
// set. Related values are read together so that each COM interface is fetched once per group.
HRESULT CameraControl::GetCameraData(BOOL all)
{
    return Run("Camera communication error[GetCameraData].", [&]() -> HRESULT {
        auto due = [all](const std::atomic<std::int32_t>& flag) { return all || flag.load(); };
        if (due(m_bResolutionDirty) || due(m_bScanModeDirty)) {
            LONG scan = 0, size = 0;
            DEVICE_CHECK(m_pCamera->get__ScanMode(&scan));
            CComPtr<IImageStream> stream;
            DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
            DEVICE_CHECK(stream->get__Resolution(&size));
            // Starts from the index in force, and only a Found match stores a new one. The message
            // box appears on the interface thread alone; a worker carries on without it.
            int index = m_state.resolution;
            const ResolutionMatch match = IndexOfResolution(scan, size, index);
            if (match == ResolutionMatch::Found)
                m_state.resolution = index;
            else if (match == ResolutionMatch::Unsupported && acq::OnInterfaceThread())
                AfxMessageBox("Not support resolution!", MB_OK);
            m_bResolutionDirty = 0;
            m_bScanModeDirty = 0;
        }
        if (due(m_bExposureTimeDirty) || due(m_bDetailedTimeDirty) || due(m_bGainDirty) || due(m_bDetailedGainDirty) ||
            due(m_bExposureModeDirty)) {
            CComPtr<IExposure> exposure;
            DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
            LONG value = 0;
            if (due(m_bExposureTimeDirty)) {
                DEVICE_CHECK(exposure->get__Time(&value));
                m_state.exposureTime = value;
            }
            if (due(m_bDetailedTimeDirty) && IsCooled()) {
                DEVICE_CHECK(exposure->get__DetailedTime(&value));
                m_state.detailedTime = value;
            }
            if (due(m_bGainDirty)) {
                DEVICE_CHECK(exposure->get__Gain(&value));
                m_state.gain = value;
            }
            if (due(m_bDetailedGainDirty)) {
                double gain = 0;
                DEVICE_CHECK(exposure->get__DetailedGain(&gain));
                // The raw gain is normalised here as in SendDetailedGain, so the stored value and
                // the one compared there are on the same scale.
                m_state.detailedGain = NormaliseDetailedGain(gain, IsCooled());
            }
            if (due(m_bExposureModeDirty)) {
                DEVICE_CHECK(exposure->get__Mode(&value));
                m_state.exposureMode = value;
            }
            // The simulated head's automatic modes are not simulated.
            if (g_settings->TEST_SIMULATION)
                m_state.exposureMode = ExposureManual;
            // A camera that is not cooled skips the detailed time, yet its flag is cleared too.
            // Otherwise that flag would make this block due at every call.
            m_bExposureTimeDirty = 0, m_bDetailedTimeDirty = 0, m_bGainDirty = 0;
            m_bDetailedGainDirty = 0, m_bExposureModeDirty = 0;
        }
        if (due(m_bToneDirty)) {
            CComPtr<ILevels> levels;
            DEVICE_CHECK(m_pCamera->get_Levels(&levels));
            LONG tone = 0;
            DEVICE_CHECK(levels->get__Tone(&tone));
            m_state.tone = tone;
            m_bToneDirty = 0;
        }
        return S_OK;
    });
}

// ---- Settings ---------------------------------------------------------------------------------------

HRESULT CameraControl::ApplySetting(const CObCondition& condition, BOOL flag)
{
    if (!m_pCamera)
        return E_FAIL;
    HRESULT hr = SendResolution(condition.resolution, flag);
    if (FAILED(hr) || FAILED(hr = SendFocus(condition.exposureMode)))
        return hr;
    if (condition.exposureMode == ExposureManual) {
        // The same choice is made in SendFocus when it restores a saved exposure. A detailed time
        // of 0 means none was stored, so the step number is used instead.
        if (IsCooled() && g_settings->UNIT_EXPOSURE == 0 && condition.detailedTime > 0)
            hr = SendDetailedExposure(condition.detailedTime, 0);
        else
            hr = SendExposure(condition.expTime, 0);
        if (FAILED(hr) || FAILED(hr = SendDetailedGain(condition.detailedgain)))
            return hr;
    }
    if (FAILED(hr = SendTone(condition.tone)))
        return hr;
    if (FAILED(hr = SendMeteringMode(condition.filter == 1 ? MeteringModeAverage : MeteringModePeak)))
        return hr;
    return S_OK;
}

// Takes a step number, not a time. The current value is read first and written only when it
// differs or force is set; m_state is updated either way, which also corrects a mirror that had
// drifted from the camera.
HRESULT CameraControl::SendExposure(int index, BOOL force)
{
    return RunWrite("Camera communication error[SendExposure].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        LONG current = 0;
        DEVICE_CHECK(exposure->get__Time(&current));
        if (force || current != index)
            DEVICE_CHECK(exposure->put__Time(index));
        m_state.exposureTime = index;
        return S_OK;
    });
}

// Takes milliseconds and updates detailedTime, leaving the exposureTime mirror alone. It does not
// test for a cooled camera itself; ApplySetting and SendFocus do so before calling.
HRESULT CameraControl::SendDetailedExposure(int ms, BOOL force)
{
    return RunWrite("Camera communication error[SendExposure].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        LONG current = 0;
        DEVICE_CHECK(exposure->get__DetailedTime(&current));
        if (force || current != ms)
            DEVICE_CHECK(exposure->put__DetailedTime(ms));
        m_state.detailedTime = ms;
        return S_OK;
    });
}

HRESULT CameraControl::SendGain(int gain)
{
    return RunWrite("Camera communication error[SendGain].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        LONG current = 0;
        DEVICE_CHECK(exposure->get__Gain(&current));
        if (current != gain)
            DEVICE_CHECK(exposure->put__Gain(gain));
        m_state.gain = gain;
        return S_OK;
    });
}

HRESULT CameraControl::SendDetailedGain(double gain)
{
    return RunWrite("Camera communication error[SendDetailedGain].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        double current = 0;
        DEVICE_CHECK(exposure->get__DetailedGain(&current));
        // The camera's value is normalised before the comparison. Without cooling, 0.01 is added
        // to the value sent: a gain of 1.5 goes out as 1.51, while m_state keeps 1.5.
        if (!SameGain(NormaliseDetailedGain(current, IsCooled()), gain))
            DEVICE_CHECK(exposure->put__DetailedGain(IsCooled() ? gain : gain + 0.01));
        m_state.detailedGain = gain;
        return S_OK;
    });
}

// Changes scan mode and image size together, since one index stands for a pair of both. A long
// exposure and, on request, the trigger mode are set aside for the change and put back afterwards,
// even when a step in between fails.
HRESULT CameraControl::SendResolution(int index, BOOL suspendTrigger)
{
    return RunWrite("Camera communication error[SendResolution].", [&]() -> HRESULT {
        // An index from a file or a setting must not read past the table.
        ResolutionEntry target{};
        if (!ResolutionOfIndex(index, target))
            return E_INVALIDARG;
        CComPtr<IImageStream> stream;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
        LONG scan = 0, size = 0;
        DEVICE_CHECK(m_pCamera->get__ScanMode(&scan));
        DEVICE_CHECK(stream->get__Resolution(&size));
        const bool differs = scan != target.scanMode || size != target.size;
        // Both parts already match, so the exposure and trigger are not disturbed; only the mirror
        // is brought into line.
        if (!differs) {
            m_state.resolution = index;
            return S_OK;
        }
        const bool cooled = IsCooled();
        CComPtr<IExposure> exposure;
        LONG trigger = TriggerModeOff;
        bool triggerSuspended = false;
        LONG savedTime = 0, savedDetailed = 0;
        bool timeReplaced = false, detailedSaved = false;

        // Whatever happens from here, the exposure and the trigger mode go back as they were.
        HRESULT hr = S_OK;
        // Keeps the first failure and tells whether this one call succeeded. If put__Resolution
        // fails and a restoring call fails after it, the method still returns the error of
        // put__Resolution.
        auto step = [&hr](HRESULT result) {
            if (FAILED(result) && SUCCEEDED(hr))
                hr = result;
            return SUCCEEDED(result);
        };
        bool ok = true;
        if (cooled && suspendTrigger) {
            ok = step(stream->get__TriggerMode(&trigger));
            if (ok && trigger != TriggerModeOff) {
                ok = step(stream->put__TriggerMode(TriggerModeOff));
                // Set only when the trigger was really switched off, so the restoring part writes
                // back just what was changed. The same holds for timeReplaced.
                triggerSuspended = ok;
            }
        }
        if (ok)
            ok = step(m_pCamera->get_Exposure(&exposure));
        if (ok)
            ok = step(exposure->get__Time(&savedTime));
        // A saved step of 10 is replaced by 39 during the change and written back later; a step of
        // 16 or more is short enough to stay. The detailed time has to be read before put__Time
        // replaces the exposure.
        if (ok && savedTime <= kLongExposureStep) {
            if (cooled && g_settings->UNIT_EXPOSURE == 0) {
                ok = step(exposure->get__DetailedTime(&savedDetailed));
                detailedSaved = ok;
            }
            if (ok) {
                ok = step(exposure->put__Time(kShortestExposureStep));
                timeReplaced = ok;
            }
        }
        if (ok && scan != target.scanMode)
            ok = step(m_pCamera->put__ScanMode(target.scanMode));
        if (ok && size != target.size)
            ok = step(stream->put__Resolution(target.size));
        if (timeReplaced) {
            // These calls run whatever ok says. The detailed time follows the step, so the finer
            // value is the last one written.
            step(exposure->put__Time(savedTime));
            if (detailedSaved)
                step(exposure->put__DetailedTime(savedDetailed));
        }
        if (triggerSuspended)
            step(stream->put__TriggerMode(trigger));
        // A failed restoring call counts as well; in that case m_state keeps the earlier index.
        if (SUCCEEDED(hr))
            m_state.resolution = index;
        return hr;
    });
}

HRESULT CameraControl::SendTone(int tone)
{
    return RunWrite("Camera communication error[SendTone].", [&]() -> HRESULT {
        CComPtr<ILevels> levels;
        DEVICE_CHECK(m_pCamera->get_Levels(&levels));
        LONG current = 0;
        DEVICE_CHECK(levels->get__Tone(&current));
        if (current != tone)
            DEVICE_CHECK(levels->put__Tone(tone));
        m_state.tone = tone;
        return S_OK;
    });
}

// The work of SendFocus without its logging. The caller must have checked m_pCamera. The result of
// put__Mode is passed on unchanged because SendFocus tells S_OK from other success codes; a mode
// that already matches gives S_OK.
HRESULT CameraControl::WriteFocus(int mode)
{
    CComPtr<IExposure> exposure;
    DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
    LONG current = 0;
    DEVICE_CHECK(exposure->get__Mode(&current));
    HRESULT hr = S_OK;
    if (current != mode)
        DEVICE_CHECK(hr = exposure->put__Mode(mode));
    m_state.exposureMode = mode;
    return hr;
}

HRESULT CameraControl::SendFocus(int mode)
{
    if (!m_pCamera)
        return E_FAIL;
    acq::DeviceWaitCursor wait;
    // The state is saved before the mode changes, so exposure and gain from before the automatic
    // mode can return. Each call with an automatic mode replaces the saved state, even when the
    // previous mode was automatic too.
    if (mode != ExposureManual) {
        m_savedState = m_state;
        m_bSaved = 1;
    }
    HRESULT hr = WriteFocus(mode);
    if (FAILED(hr))
        return WriteLog("Camera communication error[SendFocus].", hr);
    // m_bSaved is not cleared here, so a later call with ExposureManual sends the saved exposure
    // and gain again, even if the mode was manual already. Callers that want other values must
    // send them after this call, as ApplySetting does.
    if (hr == S_OK && m_bSaved && mode == ExposureManual) {
        if (IsCooled() && g_settings->UNIT_EXPOSURE == 0 && m_savedState.detailedTime > 0)
            hr = SendDetailedExposure(m_savedState.detailedTime, 0);
        else
            hr = SendExposure(m_savedState.exposureTime, 0);
        if (SUCCEEDED(hr))
            hr = SendDetailedGain(m_savedState.detailedGain);
    }
    return hr;
}

// Written without reading the current format first, and m_state is not changed by it. EndCapture
// and EndTriggeredCapture do not put the former format back.
HRESULT CameraControl::SendFomat(int format)
{
    return RunWrite("Camera communication error[SendFomat].", [&]() -> HRESULT {
        CComPtr<IImageStream> stream;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
        return stream->put__Format(format);
    });
}

HRESULT CameraControl::SendSuspended(int on)
{
    return RunWrite("Camera communication error[SendSuspended].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        return exposure->put__IsSuspended(on);
    });
}

HRESULT CameraControl::SendMeteringMode(int mode)
{
    return RunWrite("Camera communication error[SendMeteringMode].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        return exposure->put__MeteringMode(mode);
    });
}

// The exposure the camera arrives at is not read here; GetCameraData brings it into m_state when
// it next reads the exposure values.
HRESULT CameraControl::OnePushAutoExposure()
{
    return Run("Camera communication error[OnePushAutoExposure].", [&]() -> HRESULT {
        CComPtr<IExposure> exposure;
        DEVICE_CHECK(m_pCamera->get_Exposure(&exposure));
        return exposure->OnePushAutoExposure();
    });
}

// Switching polling off blocks the calling thread for a second, even when the device call failed,
// so both Begin methods take at least that long. Unlike Disconnect, this treats a missing device
// as a failure.
HRESULT CameraControl::EnabledPolling(BOOL enable)
{
    const HRESULT hr = Run("Camera communication error[EnabledPolling].", [&]() -> HRESULT {
        CComPtr<IC1Device> device;
        DEVICE_CHECK(m_pCamera->get_Device(&device));
        if (!device)
            return E_FAIL;
        return device->EnabledPolling(enable ? 1 : 0);
    });
    // A status exchange already under way ends within this time.
    if (m_pCamera && !enable)
        Sleep(1000);
    return hr;
}

// ---- Display transform ------------------------------------------------------------------------------

TransformParam* CameraControl::GetTransformParam(int objective, int channel, BOOL live)
{
    // Numbers outside the range are moved to the nearest valid one, so 0 becomes 1 and 7 becomes
    // 3, and the index stays within the 18 entries.
    objective = objective < 1 ? 1 : objective > 3 ? 3 : objective;
    channel = channel < 1 ? 1 : channel > 3 ? 3 : channel;
    const int table = live ? 1 : 0;
    TransformParam& p = m_transformParams[((objective - 1) * 3 + (channel - 1)) * 2 + table];
    if (m_pOwner) {
        const int code = m_pOwner->GetRunPreset(objective, channel, table).resolution;
        // Worked out again at each call from the preset's resolution, so a threshold a caller
        // stored in the entry is overwritten here when there is an owner. The pointer returned
        // leads into this object's own array and must not outlive it.
        p.SaturationThreshold = code == 0 || code == 2 ? 247 : 255;
    }
    return &p;
}

HRESULT CameraControl::UpdateTransformParam(int objective, int channel, BOOL live)
{
    return RunWrite("Camera communication error[UpdateTransformParam].", [&]() -> HRESULT {
        const TransformParam& p = *GetTransformParam(objective, channel, live);
        CComPtr<IImageStream> s;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&s));
        // Channel 1 is shown without saturation marks, screening or pseudo colour, whatever its
        // entry says. The histogram values below are sent for every channel.
        if (p.channel == 1) {
            DEVICE_CHECK(s->put__Saturation(0));
            DEVICE_CHECK(s->put__Screening(0));
            DEVICE_CHECK(s->put__Pseudo(0));
            DEVICE_CHECK(s->put__SaturationThreshold(255));
        } else {
            DEVICE_CHECK(s->put__Saturation(p.Saturation));
            DEVICE_CHECK(s->put__SaturationColor(static_cast<LONG>(p.SaturationColor)));
            DEVICE_CHECK(s->put__SaturationThreshold(p.SaturationThreshold));
            DEVICE_CHECK(s->put__Screening(p.Screening));
            DEVICE_CHECK(s->put__ScreeningColor(static_cast<LONG>(p.ScreeningColor)));
            DEVICE_CHECK(s->put__ScreeningLow(p.ScreeningLow));
            DEVICE_CHECK(s->put__ScreeningHigh(p.ScreeningHigh));
            DEVICE_CHECK(s->put__Pseudo(p.Pseudo));
            DEVICE_CHECK(s->put__PseudoColor(static_cast<LONG>(p.PseudoColor)));
        }
        DEVICE_CHECK(s->put__Histogram(p.Histogram));
        DEVICE_CHECK(s->put__HistogramLow(p.HistogramLow));
        DEVICE_CHECK(s->put__HistogramHigh(p.HistogramHigh));
        DEVICE_CHECK(s->put__HistogramMin(p.HistogramMin));
        DEVICE_CHECK(s->put__HistogramMax(p.HistogramMax));
        // Called last, after all the values of the entry have been put, so that it works on the
        // complete set.
        return s->UpdateTransformParam();
    });
}

// Switches the four display effects off in the camera only. The entries in m_transformParams stay
// as they are, so a later UpdateTransformParam sends them again.
HRESULT CameraControl::InitTransformParam()
{
    return RunWrite("Camera communication error[InitTransformParam].", [&]() -> HRESULT {
        CComPtr<IImageStream> s;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&s));
        DEVICE_CHECK(s->put__Saturation(0));
        DEVICE_CHECK(s->put__Screening(0));
        DEVICE_CHECK(s->put__Pseudo(0));
        DEVICE_CHECK(s->put__Histogram(0));
        return s->UpdateTransformParam();
    });
}

HRESULT CameraControl::UpdateSaturationThreshold(const CObCondition& condition)
{
    return Run("Camera communication error[UpdateSaturationThreshold].", [&]() -> HRESULT {
        CComPtr<IImageStream> s;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&s));
        // The same rule as in GetTransformParam, taken from the condition instead of the preset:
        // resolutions 0 and 2 give 247, the others 255. The stored entries are not changed.
        return s->put__SaturationThreshold(condition.resolution == 0 || condition.resolution == 2 ? 247 : 255);
    });
}

// ---- Capture ----------------------------------------------------------------------------------------

HRESULT CameraControl::BeginTriggeredCapture()
{
    if (!m_pCamera)
        return E_FAIL;
    // Polling is stopped first, so the later writes do not meet a status exchange. The steps end
    // at the first failure and nothing is undone, so EndTriggeredCapture is needed after a failure
    // too, to start polling again.
    HRESULT hr = EnabledPolling(0);
    if (SUCCEEDED(hr))
        hr = SendFomat(FormatY16);
    if (SUCCEEDED(hr))
        hr = SendFocus(ExposureManual);
    // Pulse triggering is set for cooled cameras only; the others keep their trigger mode, and
    // EndTriggeredCapture makes the same distinction.
    if (SUCCEEDED(hr) && IsCooled()) {
        CComPtr<IImageStream> stream;
        hr = m_pCamera->get_ImageStream(&stream);
        if (SUCCEEDED(hr))
            hr = stream->put__TriggerMode(TriggerModePulse);
    }
    return hr;
}

// The untriggered counterpart of BeginTriggeredCapture. It returns nothing: a failure shows only
// in the log and, for the first two steps, in the remaining steps being left out.
void CameraControl::BeginCapture()
{
    if (!m_pCamera)
        return;
    if (SUCCEEDED(EnabledPolling(0)) && SUCCEEDED(SendFomat(FormatY16)))
        SendFocus(ExposureManual);
}

HRESULT CameraControl::EndTriggeredCapture()
{
    if (!m_pCamera)
        return E_FAIL;
    if (IsCooled()) {
        CComPtr<IImageStream> stream;
        // The result is ignored on purpose of the next step: polling has to start again even if
        // the trigger mode could not be reset. The value returned therefore tells about polling
        // alone.
        if (SUCCEEDED(m_pCamera->get_ImageStream(&stream)))
            stream->put__TriggerMode(TriggerModeOff);
    }
    return EnabledPolling(1);
}

HRESULT CameraControl::EndCapture() { return EnabledPolling(1); }

// Takes one snapshot into the render buffer and reads it out. On success the caller receives the
// BSTR and has to free it; size is its length in bytes. Without a camera object, size and data are
// left untouched, so callers should set them beforehand.
HRESULT CameraControl::CaptureImage(long* size, BSTR* data, BOOL fluorescence)
{
    if (!m_pCamera)
        return E_FAIL;
    char flag[16];
    std::snprintf(flag, sizeof flag, "bFluo=%d", fluorescence ? 1 : 0);
    acq::ReportDeviceInfo("CaptureImage", flag);
    return Run("Camera communication error[CaptureImage].", [&]() -> HRESULT {
        CComPtr<IImageStream> stream;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
        DEVICE_CHECK(fluorescence ? stream->TimelapseSnapshot(RenderBuffer) : stream->Snapshot(RenderBuffer));
        LONG bytes = 0;
        BSTR frame = nullptr;
        DEVICE_CHECK(stream->ReadBuffer(&bytes, &frame));
        // A snapshot that left no frame must not reach a caller as an empty image.
        if (bytes <= 0 || !frame) {
            // SysFreeString accepts null, so this covers both a missing frame and one that came
            // with a length of zero.
            SysFreeString(frame);
            *size = 0;
            *data = nullptr;
            return E_FAIL;
        }
        *size = bytes;
        *data = frame;
        return S_OK;
    });
}

// A failure is logged and gives 0, which a caller cannot tell from a real reading of 0.
long CameraControl::GetSaturation()
{
    LONG value = 0;
    const HRESULT hr = Run("Camera communication error[GetSaturation].", [&]() -> HRESULT {
        CComPtr<IImageStream> stream;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
        return stream->get_IsSaturation(&value);
    });
    return SUCCEEDED(hr) ? value : 0;
}

long CameraControl::GetContrast()
{
    LONG value = 0;
    const HRESULT hr = Run("Camera communication error[GetContrast].", [&]() -> HRESULT {
        CComPtr<IImageStream> stream;
        DEVICE_CHECK(m_pCamera->get_ImageStream(&stream));
        return stream->get_Contrast(&value);
    });
    // The value is used only after a successful call, so whatever a failing one may have left in
    // it is dropped.
    return SUCCEEDED(hr) ? value : 0;
}
