// The main window's capture strip: made once at start, shown in live observation, and told what
// the stage, the camera and the live display settings are at a capture.
#include "TevokDlg.h"

#include "CaptureStripDlg.h"

#include "LogFile.h"

#include "model/CaptureImage.h"
#include "res/CaptureStripResourceIds.h"

#include <string>
#include <vector>

namespace {

// Answers the strip from the main window's state at the moment of each call and caches nothing. It
// holds a plain reference, so it must not outlive the main window.
class MainWindowStripHost : public CaptureStripHost {
public:
    explicit MainWindowStripHost(TevokDlg& main) : m_main(main) { }

    void GetCapturePlace(int& x, int& y, int& z, int& well) override
    {
        const MicroscopeState& state = m_main.GetMicroscope()->m_state;
        x = state.x;
        y = state.y;
        z = state.z;
        well = m_main.GetCurrentWell();
    }

    // Builds one condition from the state of two devices. Filter 1 takes its light from
    // diaVoltage; any other value, such as 2, takes it from ndPosition.
    CObCondition GetLiveCondition() override
    {
        const MicroscopeState& microscope = m_main.GetMicroscope()->m_state;
        const CameraState& camera = m_main.GetCamera()->m_state;
        CObCondition condition;
        condition.objective = microscope.objective;
        condition.filter = microscope.observationMode;
        condition.expTime = camera.exposureTime;
        condition.detailedTime = camera.detailedTime;
        condition.detailedgain = camera.detailedGain;
        condition.gain = camera.gain;
        condition.resolution = camera.resolution;
        condition.tone = camera.tone;
        condition.exposureMode = camera.exposureMode;
        // Phase contrast is lit from below, the fluorescence channels from above.
        condition.light = condition.filter == 1 ? microscope.diaVoltage.load() : microscope.ndPosition.load();
        return condition;
    }

    void GetLivePalette(RGBQUAD palette[256]) override
    {
        // Without a transform, or when no palette is built, the caller's 256 entries stay
        // untouched, so the caller must have filled them beforehand.
        TransformParam* param = m_main.GetCurrentTransformParam(nullptr, nullptr);
        if (!param)
            return;
        const RGBQUAD* built = param->Pseudo ? param->BuildTintPalette(true) : param->BuildPalette(false);
        if (built)
            std::copy(built, built + 256, palette);
    }

    void MoveToDishPosition(int well, int x, int y, int z, int flags) override
    {
        m_main.MoveToDishPosition(well, x, y, z, flags);
    }

    void AnnotateStill(CxImage& image, const CCaptureImage& still) override
    {
        // Every overlay of a still is white in the default annotation font.
        m_main.CaptureAnnotation = 1;
        // A still with merged channels skips the settings text but still gets its position and
        // scale bar.
        if (still.mergedChannels == 0)
            m_main.AnnotateCaptureSettings(&image, still.condition);
        m_main.AnnotateCapturePosition(&image, still.stageX, still.stageY, still.stageZ);
        // The condition comes from the still, but the camera model and nosepiece are those of the
        // devices now, not at the capture.
        m_main.DrawScaleBar(&image, still.condition, m_main.GetCamera()->m_state.cameraModel,
                            m_main.GetMicroscope()->m_state.nosepieceType);
        m_main.CaptureAnnotation = 0;
    }

    void OpenFolder(const std::string& folder) override
    {
        if (!ui::Dialogs()->ShowFolder(m_main.m_hWnd, folder))
            g_appLog.Write("CaptureStrip", "The folder " + folder + " could not be opened.", 1);
    }

private:
    TevokDlg& m_main;
};

} // namespace

void TevokDlg::CreateCaptureStrip()
{
    m_pStripHost = std::make_unique<MainWindowStripHost>(*this);
    auto strip = std::make_unique<CCaptureStripDlg>(this);
    strip->m_pMainDlg = this;
    strip->m_pDocument = GetLiveDocument();
    // The host and both pointers are set before Create, because the dialog's initialization runs
    // inside that call and may already use them.
    strip->m_pHost = m_pStripHost.get();
    // On failure the local pointer destroys the strip and a placeholder takes the slot.
    // m_pCaptureStrip then stays empty, which AddCapturedImage and GetCaptureStripWnd allow for.
    if (!strip->Create(IDD_CAPTURE_STRIP, this)) {
        CreatePlaceholder(PanelSlot::CaptureStrip);
        return;
    }
    Place(*strip, PlaceOf(PanelSlot::CaptureStrip));
    // The slot only borrows the window. It has to be filled before the move below, which empties
    // the local pointer.
    m_slots[static_cast<int>(PanelSlot::CaptureStrip)] = strip.get();
    m_pCaptureStrip = std::move(strip);
}

CWnd* TevokDlg::GetCaptureStripWnd() { return m_pCaptureStrip.get(); }

void TevokDlg::AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes)
{
    if (m_pCaptureStrip)
        m_pCaptureStrip->AddCapturedImage(width, height, pixels, bytes);
}
