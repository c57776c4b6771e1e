// The contrast focus of the main window: a Z scan around the current position reading the camera's
// contrast at every step, the move to the best position, which becomes the Z drive's origin, and the
// report of every run in the autofocus log.
#include "TevokDlg.h"

#include "AutofocusScan.h"
#include "DeviceCall.h"
#include "ImageOps.h"
#include "LiveDlg.h"
#include "LogFile.h"
#include "MarkRegistrationBar.h"
#include "NameTables.h"
#include "Settings.h"

#include "com/ComApi.h"
#include "tevokcam/TevokCam.h"
#include "win/Clock.h"

#include <functional>
#include <vector>

namespace {

// What differs between the fine and the wide scan.
struct FocusScanKind {
    const char* banner;
    bool fine;
};

// Keeps the scan's device state and gives it back on every way out: the cooled head's trigger mode
// (the run that called the focus captures in it next) and the ergonomic controller.
class FocusScanGuard {
public:
    // The constructor disables the ergonomic controller only when the caller asks for it. The
    // destructor tests the same flag, so a controller this guard did not disable is never enabled
    // by it.
    FocusScanGuard(MicroscopeControl& microscope, BOOL ergo) : m_microscope(microscope), m_bErgo(ergo)
    {
        if (m_bErgo)
            m_microscope.DisableErgoController();
    }
    ~FocusScanGuard()
    {
        // The HRESULT is dropped here because a destructor cannot report it. RunContrastFocus
        // therefore restores the trigger itself on the success path, and this call then finds
        // nothing left to do.
        RestoreTrigger();
        if (m_bErgo)
            m_microscope.EnableErgoController();
    }
    // A copy would restore the trigger mode and enable the controller a second time, possibly in
    // the middle of a scan.
    FocusScanGuard(const FocusScanGuard&) = delete;
    FocusScanGuard& operator=(const FocusScanGuard&) = delete;

    // Switches the cooled head out of its trigger mode for the scan, remembering the mode.
    HRESULT SuspendTrigger(IImageStream* stream)
    {
        LONG mode = 0;
        DEVICE_CHECK(stream->get__TriggerMode(&mode));
        // A head already in mode 0 is not recorded, so RestoreTrigger leaves it alone.
        if (mode == 0)
            return S_OK;
        DEVICE_CHECK(stream->put__TriggerMode(0));
        // The stream is kept only after the switch has gone through. A non-null m_stream thus
        // means that there is a mode to put back.
        m_stream = stream;
        m_triggerMode = mode;
        return S_OK;
    }
    HRESULT RestoreTrigger()
    {
        if (!m_stream)
            return S_OK;
        CComPtr<IImageStream> stream;
        // Detach empties m_stream before the device call, which makes the restore a one-time
        // action: a second call returns S_OK, and a failed restore is not repeated by the
        // destructor.
        stream.Attach(m_stream.Detach());
        return stream->put__TriggerMode(m_triggerMode);
    }

private:
    MicroscopeControl& m_microscope;
    BOOL m_bErgo;
    CComPtr<IImageStream> m_stream;
    LONG m_triggerMode = 0;
};

// The unsigned subtraction stays right when the tick counter wraps between the two readings. From
// 4294967000 to 704 gives 1000 ticks, hence 1.0 second.
double Seconds(DWORD from, DWORD to) { return static_cast<double>(to - from) / 1000.0; }

} // namespace

HRESULT TevokDlg::AdjustDishFocus(BOOL bErgo)
{
    if (g_settings->TEST_SIMULATION)
        return S_OK;
    return RunContrastFocus(bErgo, true);
}

HRESULT TevokDlg::AdjustDishFocusWide(BOOL bErgo) { return RunContrastFocus(bErgo, false); }

HRESULT TevokDlg::RunContrastFocus(BOOL bErgo, bool fine)
{
    // The settings are copied once, so range, pitch and cutoff stay consistent for the whole scan
    // even if they are edited meanwhile.
    const AppSettings settings = *g_settings.Snapshot();
    const int range = fine ? settings.AF_RANGE : settings.AF_RANGE_WIDE;
    const int pitch = fine ? settings.AF_PITCH : settings.AF_PITCH_WIDE;
    if (!m_microscope.m_pMicroscope || !m_camera.m_pCamera)
        return E_FAIL;

    // The guard comes after the null checks and before the first device change, so each later
    // return passes through its destructor.
    FocusScanGuard guard(m_microscope, bErgo);
    // With 0 the observation mode and nosepiece stay as they are; only the light and the camera
    // take the autofocus condition.
    ApplyAutofocusCondition(0);

    g_afLog.WriteBanner(fine ? "AdjustDishFocus" : "AdjustDishFocusWide");
    const DWORD startTick = GetTickCount();

    CComPtr<IZDrive> zDrive;
    CComPtr<IImageStream> stream;
    DEVICE_CHECK(m_microscope.m_pMicroscope->get_ZDrive(&zDrive));
    DEVICE_CHECK(m_camera.m_pCamera->get_ImageStream(&stream));
    if (m_camera.IsCooled())
        DEVICE_CHECK(guard.SuspendTrigger(stream));
    DEVICE_CHECK(zDrive->put__Speed(settings.SPEED_Z));
    LONG z = 0;
    // The scan is planned around this position, so it has to be read before the approach or any
    // step moves the drive.
    DEVICE_CHECK(zDrive->get__ZPosition(&z));

    g_afLog.Printf("Well=%d\n", GetCurrentWell());
    g_afLog.Printf("Z=%d[pulse]\n", static_cast<int>(z));
    g_afLog.Printf("Range=\u00b1%d[pulse]\n", range);
    if (fine)
        g_afLog.Printf("LSM_Range=\u00b1%d[pulse]\n", settings.AF_RANGE_LSM);
    g_afLog.Printf("Pitch=%d[pulse]\n", pitch);
    g_afLog.Printf("Z_Stack=%d[pulse]\n", settings.AF_Z_STACK);
    if (fine)
        g_afLog.Printf("Cutoff=%d[points]\n", settings.AF_CUTOFF);
    g_afLog.Printf("Resolution=%s\n", GetResolutionName(m_camera.m_state.resolution).c_str());
    g_afLog.Printf("DIA Lamp=%d\n", m_microscope.m_state.diaVoltage.load());
    g_afLog.Printf("Exposure Time=%s\n", GetExposureName(m_camera.m_state.exposureTime).c_str());
    g_afLog.Printf("Gain=%.2lf\n", m_camera.m_state.detailedGain.load());
    g_afLog.Printf("\n");
    g_afLog.Printf("Z, Contrast\n");

    const AutofocusScanPlan plan =
        PlanAutofocusScan(z, range, pitch, settings.AF_Z_STACK, m_microscope.m_state.zMin, m_microscope.m_state.zMax);
    // The approach move stays outside the loop, so it yields no sample and does not enter the step
    // timing.
    if (plan.approach)
        DEVICE_CHECK(zDrive->put__ZPosition(plan.approachZ));

    const int count = plan.SampleCount();
    std::vector<double> positions, contrasts;
    positions.reserve(count);
    contrasts.reserve(count);
    DWORD stepTime = 0;
    int timedSteps = 0;
    for (int step = 0; step < count; ++step) {
        const int zStep = plan.SampleZ(step);
        if (!fine)
            Sleep(10);
        // The clock starts after the wide scan's 10 ms pause, so the logged average covers the
        // move and the contrast reading but not the pause.
        const DWORD before = GetTickCount();
        DEVICE_CHECK(zDrive->put__ZPosition(zStep));
        // Repositioning runs once, between the first move and the first reading, so that every
        // sample of the scan is taken after it.
        if (fine && settings.AF_REPOS && step == 0)
            DEVICE_CHECK(m_microscope.Repositioning());
        LONG contrast = 0;
        DEVICE_CHECK(stream->get_Contrast(&contrast));
        // The first step is left out of the average, since it may include the long move to the
        // start and the repositioning. A scan of 21 samples averages 20 steps.
        if (step > 0) {
            stepTime += GetTickCount() - before;
            ++timedSteps;
        }
        // Both vectors grow together: index n holds the position and the contrast of the same
        // step, which the peak search and the fit rely on.
        positions.push_back(zStep);
        contrasts.push_back(contrast);
        g_afLog.Printf("%d, %d\n", zStep, static_cast<int>(contrast));
        if (!fine && m_pMarkBar)
            m_pMarkBar->SetStatus(5, GetCurrentWell(), step + 1);
    }

    const int taken = static_cast<int>(positions.size());
    const int zcRaw = fine ? FindScanPeak(taken, positions.data(), contrasts.data(), settings.AF_CUTOFF)
                           : FindRawPeak(taken, positions.data(), contrasts.data());
    // A scan of one sample has no timed step, and the test avoids a division by zero. The average
    // is cut to whole milliseconds: 100 ms over 3 steps logs 33.
    g_afLog.Printf("Zc(raw)=%d, avr time=%d[ms]\n", zcRaw,
                   timedSteps ? static_cast<int>(stepTime / static_cast<DWORD>(timedSteps)) : 0);

    // The wide scan goes straight to the raw peak. The fine scan replaces this value with the
    // fitted peak when the window holds samples.
    int target = zcRaw;
    if (fine) {
        g_afLog.Printf("\nZ, Contrast\n");
        const AutofocusFitWindow window =
            PlanAutofocusFit(plan, taken, settings.AF_CUTOFF, zcRaw, settings.AF_RANGE_LSM);
        if (window.Empty()) {
            // No sample to fit: the focus stays at the raw best step, reported as the fit reports a
            // peak outside its window.
            g_afLog.Printf("### range error. set to x = %d ###\n", zcRaw);
        } else {
            // Both pointers are shifted by the same offset to keep the pairs aligned. With first 3
            // and a count of 5, samples 3 to 7 are fitted.
            target = FindFittedPeak(window.Count(), positions.data() + window.first, contrasts.data() + window.first);
        }
    }

    // Taken before the final move: the AF time covers scan and fit, while the total also includes
    // the move and the trigger restore.
    const DWORD afTick = GetTickCount();
    DEVICE_CHECK(zDrive->put__ZPosition(target));
    // The origin is reset only after the move, otherwise the last scanned position would become
    // the origin. Positions logged above still refer to the old one.
    DEVICE_CHECK(zDrive->ResetOrigin());
    m_microscope.m_bZDirty = 1;
    // Restored explicitly so that a failure reaches the caller. By then the drive is already at
    // the new focus with its origin reset.
    HRESULT hr = guard.RestoreTrigger();
    if (FAILED(hr))
        return hr;

    if (fine)
        g_afLog.Printf("Zc(lsm)=%d, AF time=%.3lf[sec], total time=%.3lf[sec]\n\n", target, Seconds(startTick, afTick),
                       Seconds(startTick, GetTickCount()));
    else
        g_afLog.Printf("AF time=%.3lf[sec], total time=%.3lf[sec]\n\n", Seconds(startTick, afTick),
                       Seconds(startTick, GetTickCount()));
    g_afLog.Flush();
    return S_OK;
}

void TevokDlg::ApplyAutofocusCondition(BOOL bObservation)
{
    if (bObservation) {
        m_microscope.SendObservationMode(1, 0);
        m_microscope.SendNosepiecePosition(1, 0);
    }
    // The wide focus calls this on the registration worker: the live panel is the interface thread's.
    auto onInterface = [this](const std::function<void()>& work) {
        // Without a dispatcher, or when already on its thread, the work runs in place. Otherwise
        // Call has to complete before returning, because the work writes to locals of this
        // function that are read right afterwards.
        if (!m_pInterfaceCall || m_pInterfaceCall->IsOwnerThread()) {
            work();
            return;
        }
        m_pInterfaceCall->Call([&] {
            work();
            return S_OK;
        });
    };
    bool streaming = false;
    onInterface([&] {
        // True only when the live panel exists, which is why the restart below can use m_pLiveDlg
        // without a null test.
        streaming = m_pLiveDlg && m_pLiveDlg->m_bLive;
        if (streaming)
            m_pLiveDlg->StopLive();
    });
    m_microscope.SendDia(m_docRun.afCondition.light, 0);
    m_camera.ApplySetting(m_docRun.afCondition, 1);
    if (streaming)
        onInterface([&] {
            // The panel may have been hidden while the settings were applied; live is not
            // restarted behind a hidden panel.
            if (m_pLiveDlg->IsWindowVisible())
                m_pLiveDlg->StartLive();
        });
}
