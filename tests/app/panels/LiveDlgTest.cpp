// The live panel on the simulated camera and microscope, against the main-window double: the
// display throttle under the manual clock, a frame shorter than the resolution, Capture, the
// stream's start and stop, the overlay box, click-to-centre and the tool buttons.
#include "DeviceSimulationFixture.h"
#include "PanelServicesDouble.h"

#include "CameraControl.h"
#include "DeviceMessages.h"
#include "LiveDlg.h"
#include "MicroscopeControl.h"
#include "NameTables.h"
#include "RoiImageWnd.h"
#include "res/ResourceTables.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/TransformParam.h"
#include "tevokcam/TevokCam.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

class Host : public CWnd { };

// Keeps what the capture strip was handed: a whole frame of the resolution's size.
class Services : public PanelServicesDouble {
public:
    void AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes) override
    {
        // The double runs first so that the call is in its record, which the capture tests query
        // through CallsOf("AddCapturedImage").
        PanelServicesDouble::AddCapturedImage(width, height, pixels, bytes);
        captureWidth = width;
        captureHeight = height;
        // Keeps the count as it was handed over. The copy below is cut to the frame's size, so a
        // buffer larger than the frame shows only here.
        handedBytes = bytes;
        // Only the frame's own bytes, which the handed count must cover.
        const std::size_t frameBytes = std::min(bytes, static_cast<std::size_t>(width) * height * 2);
        // Copies the bytes, so the tests can read them after the caller's buffer is gone. At 800 x
        // 600 this is at most 960000 bytes. A smaller handed count shortens the copy, which then
        // fails the size check in the test instead of reading past the buffer.
        captured.assign(reinterpret_cast<const BYTE*>(pixels), reinterpret_cast<const BYTE*>(pixels) + frameBytes);
    }
    int captureWidth = 0;
    int captureHeight = 0;
    std::size_t handedBytes = 0;
    std::vector<BYTE> captured;
};

// Counts the frames the stream hands the panel.
class ObservedLiveDlg : public LiveDlg {
public:
    void OnNewFrame(long frameNumber) override
    {
        // The panel handles the frame before the count goes up. A test that sees the new count can
        // therefore inspect the converted and displayed picture of that very frame.
        LiveDlg::OnNewFrame(frameNumber);
        ++frames;
    }
    int frames = 0;
};

// Puts a real panel on simulated devices, with the manual clock deciding when frames come and when
// a display is due. The panel keeps plain pointers to the services and the document, and the
// services point to the camera, microscope and tone, so all of these have to outlive the panel
// window.
class LiveDlgTest : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        ui::test::StartToolkit();
        // The program's resources have to be installed before the panel is created from its dialog
        // id further down.
        ui::InstallResources(&ProgramResources());
        m_clock->Advance(10000);
        m_camera = std::make_unique<CameraControl>();
        ASSERT_EQ(m_camera->Create(), S_OK);
        ASSERT_EQ(m_camera->Connect(), S_OK);
        // Resolution 0 goes with the 800 x 600 frames that the sizes in these tests count on. The
        // setting is sent first and then read back, because the panel's size check follows the
        // state held in m_state.
        ASSERT_EQ(m_camera->SendResolution(0, FALSE), S_OK);
        ASSERT_EQ(m_camera->GetCameraData(TRUE), S_OK);
        ASSERT_EQ(m_camera->m_state.resolution, 0);
        m_microscope = std::make_unique<MicroscopeControl>();
        ASSERT_EQ(m_microscope->Create(), S_OK);
        ASSERT_EQ(m_microscope->Connect(), S_OK);
        services.camera = m_camera.get();
        services.microscope = m_microscope.get();
        services.transform = &tone;
        // Canned answers are looked up by method name. They are set, like the device pointers
        // above, before the panel window exists, so its initialisation can already use them. Mode
        // 2 is the FL1 case of the tool button test.
        services.answers["GetMode"] = 0;
        services.answers["CurrentObjective"] = 1;
        services.answers["CurrentMode"] = 2;
        // The host is created visible because IsWindowVisible on a child is true only if its
        // parents are visible too. With a hidden host, every check for a shown panel or button
        // would fail.
        ASSERT_TRUE(
            host.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 830, 680, nullptr, 0));
        // Both pointers are set before Create, since creating the dialog already runs its message
        // handlers.
        live.m_pMainDlg = &services;
        live.m_pDocument = &document;
        services.livePanel = &live;
        ASSERT_TRUE(live.Create(LiveDlg::IDD, &host));
        live.ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // TearDown also runs after a failed ASSERT in SetUp, so each object is checked before it
        // is taken down. The panel goes first, while its host, the camera and the microscope still
        // exist.
        if (live.GetSafeHwnd())
            live.DestroyWindow();
        if (host.GetSafeHwnd())
            host.DestroyWindow();
        // The devices are let go after the windows, so no panel is left that could call a
        // disconnected camera.
        if (m_camera) {
            m_camera->Disconnect();
            m_camera->Release();
        }
        if (m_microscope) {
            m_microscope->Disconnect();
            m_microscope->Release();
        }
        DeviceSimulationTest::TearDown();
    }

    // The simulated source waits 30 ms of the installed clock between frames: each step of the
    // manual clock lets one more through.
    bool WaitForFrames(int count)
    {
        const int target = live.frames + count;
        return ui::test::WaitUntil([&] { return live.frames >= target; }, std::chrono::seconds(5));
    }
    // Moves the clock by `first`, then by `step` at a time, until the next frame has been handled.
    bool AdvanceToNextFrame(DWORD first, DWORD step = 10)
    {
        // The target is fixed before the clock moves, so a frame that arrives at once is counted.
        const int target = live.frames + 1;
        m_clock->Advance(first);
        // Up to 200 rounds, each waiting at most 300 ms for the frame before the clock is moved
        // again. With a first step of 1000 and the default step of 10, the clock has moved at most
        // 1000 + 200 * 10 = 3000 ms when the helper gives up and returns false.
        for (int i = 0; i < 200; ++i) {
            if (ui::test::WaitUntil([&] { return live.frames >= target; }, std::chrono::milliseconds(300)))
                return true;
            m_clock->Advance(step);
        }
        return false;
    }
    // Steps of 30 ms match the wait of the simulated source between frames.
    bool AdvanceToFirstFrame() { return AdvanceToNextFrame(30, 30); }
    // Moves the clock in small steps until the next frame has been handled, keeping the last
    // display `gap` ms before whatever moment it arrives at (the stream's frames are 500 ms apart
    // on the clock, so the gap is set rather than waited for).
    bool NextFrameAfterLastDisplay(DWORD gap)
    {
        const int target = live.frames + 1;
        for (int i = 0; i < 400; ++i) {
            constexpr DWORD kStep = 25;
            // Written before the clock moves, so the step is added in advance. At tick 10000 with
            // a gap of 150 the last display becomes 9875; the clock then goes to 10025, exactly
            // 150 ms later. It has to be set anew in every round, or the gap would grow by 25 ms
            // each time no frame came.
            live.m_dwLastDisplay = GetTickCount() + kStep - gap;
            // The clock then stands still during the wait, so the gap holds however late in those
            // 100 ms the frame is handled.
            m_clock->Advance(kStep);
            if (ui::test::WaitUntil([&] { return live.frames >= target; }, std::chrono::milliseconds(100)))
                return true;
        }
        return false;
    }
    // Whether the picture shown is the 8-bit frame the panel holds now.
    bool ShowsHeldFrame() const
    {
        // The length is checked before any row is compared, so a skipped frame, whose length is 0,
        // gives false and the comparison stays inside the 480000 bytes of the held picture.
        const CxImage* image = live.m_pDisplayImage.get();
        if (!image || !live.m_frame || live.m_frameLength != 800 * 600)
            return false;
        // Compares row by row through GetBits, 800 bytes each, with image row n against frame row
        // n. One differing byte is enough for false.
        for (int row = 0; row < 600; ++row)
            if (std::memcmp(image->GetBits(static_cast<DWORD>(row)),
                            reinterpret_cast<const BYTE*>(live.m_frame) + row * 800, 800) != 0)
                return false;
        return true;
    }
    CComPtr<IImageStream> Stream()
    {
        CComPtr<IImageStream> stream;
        // EXPECT is used because ASSERT returns without a value and so cannot stand in a function
        // that returns one. On failure the caller gets whatever the pointer holds, normally null.
        EXPECT_EQ(m_camera->m_pCamera->get_ImageStream(&stream), S_OK);
        return stream;
    }

    // Members are built in this order and destroyed in reverse. The clock must come before the
    // scoped clock that is initialised from it, and the panel stands last so that it is destroyed
    // before the services, tone, document and host it works with.
    std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
    win::ScopedClock m_scopedClock{m_clock};
    std::unique_ptr<CameraControl> m_camera;
    std::unique_ptr<MicroscopeControl> m_microscope;
    Services services;
    TransformParam tone;
    CExperimentDoc document;
    Host host;
    ObservedLiveDlg live;
};

} // namespace

// Takes one gap on either side of the 200 ms limit, 150 and 250, and compares the displayed image
// with the held frame. This can tell the two apart because the held picture changes from one frame
// to the next.
TEST_F(LiveDlgTest, EveryFrameIsConvertedButShownOnlyMoreThan200msAfterTheLastDisplay)
{
    live.StartLive();
    ASSERT_EQ(live.m_bLive, 1);
    ASSERT_TRUE(AdvanceToFirstFrame());
    EXPECT_TRUE(ShowsHeldFrame()) << "the first frame after a start is shown";

    ASSERT_TRUE(NextFrameAfterLastDisplay(150));
    EXPECT_EQ(live.m_frameLength, 800 * 600) << "converted into the 8-bit picture";
    EXPECT_FALSE(ShowsHeldFrame()) << "150 ms after the last display: not shown";
    // Still the value the helper set: a frame that is not shown must not restart the waiting time.
    EXPECT_EQ(live.m_dwLastDisplay, GetTickCount() - 150);

    ASSERT_TRUE(NextFrameAfterLastDisplay(250));
    EXPECT_TRUE(ShowsHeldFrame()) << "250 ms after the last display: shown";
    // A shown frame stamps the current tick, from which the next 200 ms are counted.
    EXPECT_EQ(live.m_dwLastDisplay, GetTickCount());
    live.StopLive();
    EXPECT_EQ(live.m_bLive, 0);
}

// After a resolution change the stream still delivers the smaller frames for a while.
TEST_F(LiveDlgTest, AFrameShorterThanTheResolutionsSizeIsSkipped)
{
    live.StartLive();
    ASSERT_TRUE(AdvanceToFirstFrame());
    ASSERT_TRUE(ShowsHeldFrame());
    // Kept for comparing addresses only; it is never read through, and the image it points to is
    // dropped further down.
    const CxImage* shown = live.m_pDisplayImage.get();

    // Changes just the state the panel reads, not the camera. The panel now expects 1920000 pixels
    // while the stream goes on delivering 480000.
    m_camera->m_state.resolution = 2; // 1600 x 1200 expected, 800 x 600 delivered
    // A full second on the clock puts the frame well past the 200 ms display limit, so the
    // throttle cannot be the reason that nothing new is shown.
    ASSERT_TRUE(AdvanceToNextFrame(1000));
    EXPECT_EQ(live.m_frameLength, 0) << "no 8-bit picture for the tools";
    EXPECT_EQ(live.m_pDisplayImage.get(), shown) << "nothing new shown";
    EXPECT_EQ(live.m_frameSize, CSize(800, 600));

    // Drops the old image so that the check below can succeed only with one made from the new
    // frame.
    live.m_pDisplayImage.reset();
    m_camera->m_state.resolution = 0;
    ASSERT_TRUE(AdvanceToNextFrame(1000));
    EXPECT_TRUE(ShowsHeldFrame()) << "frames of the right size are shown again";
    live.StopLive();
}

TEST_F(LiveDlgTest, CaptureHandsTheStripAWhole16BitFrameAndGoesLiveAgain)
{
    live.StartLive();
    ASSERT_TRUE(AdvanceToFirstFrame());
    // The still waits out its exposure on the clock.
    m_clock->SetAutoAdvanceOnSleep(true);
    // SendMessage returns after the command has been handled, so the capture is complete when the
    // next line looks at the strip.
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1008, BN_CLICKED), 0);
    ASSERT_EQ(services.CallsOf("AddCapturedImage").size(), 1u);
    // The copy is cut to exactly one frame, 960000 bytes, while the handed count below may be
    // larger.
    ASSERT_EQ(services.captured.size(), 800u * 600u * 2u);
    EXPECT_EQ(services.captureWidth, 800);
    EXPECT_EQ(services.captureHeight, 600);
    EXPECT_GE(services.handedBytes, 800u * 600u * 2u);
    // The simulated picture is white text on black, each sample a byte times 256.
    bool text = false;
    bool lowBytesZero = true;
    // Samples are stored low byte first: byte i is the low half and byte i + 1 the high half.
    // White is 255 * 256 = 65280, stored as 0 and 255. A frame reduced to 8 bits, or with its
    // bytes swapped, would put something other than 0 in the low halves.
    for (std::size_t i = 0; i < services.captured.size(); i += 2) {
        lowBytesZero = lowBytesZero && services.captured[i] == 0;
        text = text || services.captured[i + 1] == 255;
    }
    EXPECT_TRUE(lowBytesZero);
    EXPECT_TRUE(text);
    EXPECT_EQ(live.m_bLive, 1);
    live.StopLive();
}

TEST_F(LiveDlgTest, ACaptureOfTheWrongSizeIsNotHandedToTheStrip)
{
    // The panel expects 1600 x 1200 while the camera still takes 800 x 600, the same mismatch as
    // in the skipped frame test.
    m_camera->m_state.resolution = 2;
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1008, BN_CLICKED), 0);
    EXPECT_TRUE(services.CallsOf("AddCapturedImage").empty());
    live.StopLive();
}

TEST_F(LiveDlgTest, StartAndStopByState)
{
    // Each row gives the state before the call, the call itself and whether the panel should be
    // live afterwards.
    const struct {
        const char* what;
        bool connected;
        int liveBefore;
        bool start;
        int liveAfter;
    } cases[] = {
        {"start without a connected camera: nothing", false, 0, true, 0},
        {"stop while not live: nothing", true, 0, false, 0},
        {"start", true, 0, true, 1},
        {"stop", true, 1, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.liveBefore)
            live.StartLive();
        ASSERT_EQ(live.m_bLive, c.liveBefore);
        // Set after the preparing StartLive, which needs a connected camera to bring the panel
        // live.
        m_camera->m_bConnected = c.connected ? 1 : 0;
        // Forgets the calls made while preparing, so the count below belongs to the one call under
        // test.
        services.Clear();
        if (c.start)
            live.StartLive();
        else
            live.StopLive();
        EXPECT_EQ(live.m_bLive, c.liveAfter);
        // The event sink has to exist exactly as long as the panel is live; one left behind would
        // keep it attached to a stopped stream.
        EXPECT_EQ(live.m_pEventSink != nullptr, c.liveAfter == 1);
        // The message text is cleared only if the call had something to do. The first two rows
        // expect no call: one has no camera, the other stops a panel that is not live. The last
        // two expect one each.
        const bool acted = c.connected && (c.start || c.liveBefore);
        EXPECT_EQ(services.CallsOf("ClearMessageText").size(), acted ? 1u : 0u);
        // Connected again before the clean-up stop, so that the next row begins with a panel that
        // is not live.
        m_camera->m_bConnected = 1;
        live.StopLive();
    }
}

TEST_F(LiveDlgTest, AStreamStopRestartsLiveOnlyWhileThePanelIsShown)
{
    for (bool visible : {true, false}) {
        SCOPED_TRACE(visible ? "shown" : "hidden");
        live.ShowWindow(visible ? SW_SHOW : SW_HIDE);
        live.StartLive();
        ASSERT_EQ(live.m_bLive, 1);
        // The camera's stream ended on its own.
        ASSERT_EQ(Stream()->Stop(), S_OK);
        // The stop is announced by hand, and SendMessage returns once the panel has reacted. A
        // shown panel must be live again by then, a hidden one must have let go of its sink.
        live.SendMessage(WM_TEVOK_STREAM_STOPPED, 0, 3);
        EXPECT_EQ(live.m_bLive, visible ? 1 : 0);
        EXPECT_EQ(live.m_pEventSink != nullptr, visible);
        live.StopLive();
    }
}

TEST_F(LiveDlgTest, TheOverlayBoxIsSentOnlyWhenOnOrSwitchedOff)
{
    CComPtr<IImageStream> stream = Stream();
    ASSERT_EQ(stream->put__DrawBox(0), S_OK);
    // A mark to recognise: had the panel sent its rectangle, the left edge would read 1 instead of
    // 7.
    ASSERT_EQ(stream->put__BoxLeft(7), S_OK);
    // Off while none is shown: nothing goes to the camera.
    EXPECT_EQ(live.SetOverlayBox(0, CRect(1, 2, 3, 4)), S_OK);
    // Starts at a value no check expects, so a read that fails cannot pass for a correct one.
    LONG value = -1;
    stream->get__BoxLeft(&value);
    EXPECT_EQ(value, 7);

    EXPECT_EQ(live.SetOverlayBox(1, live.m_defaultMarkerBox), S_OK);
    // Pairs each getter with its expected value, so one loop can read back the switch and all four
    // edges.
    const struct {
        HRESULT (IImageStream::*get)(LONG*);
        LONG want;
    } reads[] = {{&IImageStream::get__DrawBox, 1},
                 {&IImageStream::get__BoxLeft, 480},
                 {&IImageStream::get__BoxTop, 300},
                 {&IImageStream::get__BoxRight, 799},
                 {&IImageStream::get__BoxBottom, 660}};
    for (const auto& r : reads) {
        value = -1;
        // The cast yields the raw interface pointer, which calling through a pointer to member
        // needs; the smart pointer does not offer that operator.
        EXPECT_EQ((static_cast<IImageStream*>(stream)->*r.get)(&value), S_OK);
        EXPECT_EQ(value, r.want);
    }

    // An empty rectangle switches the box off.
    EXPECT_EQ(live.SetOverlayBox(1, CRect(10, 10, 10, 50)), S_OK);
    stream->get__DrawBox(&value);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(live.m_bOverlayBox, 0);
}

TEST_F(LiveDlgTest, AClickMovesTheStageSoThatThePointBecomesTheCentre)
{
    MicroscopeState& s = m_microscope->m_state;
    ASSERT_EQ(m_microscope->MoveAbsoluteXY(3000, 3000, 0, -1), S_OK);
    // Reads the position back into m_state, where the panel and the checks find it. This is
    // repeated after each move, because s refers to that same state.
    m_microscope->GetMicroscopeData(TRUE);
    const int objective = s.objective;
    ASSERT_GE(objective, 1);
    int fw = 0, fh = 0;
    GetFieldOfView(document.ccdModel, GetObjectiveMagnification(objective, s.nosepieceType), fw, fh);

    // The point (400, 300) is already the centre of an 800 x 600 view, so the stage has to stay
    // where it is.
    EXPECT_EQ(live.MoveStageToClick(400, 300, 800, 600), S_OK);
    m_microscope->GetMicroscopeData(TRUE);
    EXPECT_EQ(s.x.load(), 3000);
    EXPECT_EQ(s.y.load(), 3000);

    EXPECT_EQ(live.MoveStageToClick(600, 150, 800, 600), S_OK);
    m_microscope->GetMicroscopeData(TRUE);
    // The click lies 200 pixels right of the centre, a quarter of the width, so x grows by a
    // quarter of the field. The product is formed before the division, as integer division would
    // otherwise lose the fraction.
    EXPECT_EQ(s.x.load(), 3000 + 200 * fw / 800);
    // The click is 150 pixels above the centre, since 300 - 150 = 150. Picture rows count
    // downwards but the stage's y grows upwards, so y increases.
    EXPECT_EQ(s.y.load(), 3000 + 150 * fh / 600);

    // Objective 0 stands for no usable objective, without which pixels cannot be turned into stage
    // distance. The call has to fail.
    s.objective = 0;
    EXPECT_EQ(live.MoveStageToClick(0, 0, 800, 600), E_FAIL);
}

TEST_F(LiveDlgTest, AClickOnTheLiveImageMovesTheStageUnlessMarkRegistrationRuns)
{
    ASSERT_NE(live.m_pLiveWnd, nullptr) << "the stream took the live window";
    MicroscopeState& s = m_microscope->m_state;
    int fw = 0, fh = 0;
    GetFieldOfView(document.ccdModel, GetObjectiveMagnification(s.objective, s.nosepieceType), fw, fh);
    const struct {
        const char* what;
        int enabled;
        bool moves;
    } cases[] = {{"mark registration runs", 0, false}, {"live observation", 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases start from 3000, so a stage that stayed put can be told from one that moved
        // in an earlier round.
        ASSERT_EQ(m_microscope->MoveAbsoluteXY(3000, 3000, 0, -1), S_OK);
        m_microscope->GetMicroscopeData(TRUE);
        // The live window's own switch decides: 0 stands for running mark registration, and then
        // the same click must leave the stage alone.
        live.m_pLiveWnd->m_bEnabled = c.enabled;
        ui::test::Click(live.m_pLiveWnd->GetSafeHwnd(), {600, 150});
        // Lets the messages of the click be handled before the position is read.
        ui::test::Flush();
        m_microscope->GetMicroscopeData(TRUE);
        EXPECT_EQ(s.x.load(), c.moves ? 3000 + 200 * fw / 800 : 3000);
        EXPECT_EQ(s.y.load(), c.moves ? 3000 + 150 * fh / 600 : 3000);
    }
}

TEST_F(LiveDlgTest, ToolButtonsFollowPhaseContrastAndEachOther)
{
    // The three numbers are the settings put into the tone; the flags are what the buttons must
    // then show. In the first row saturation and pseudo are both on, yet phase contrast must show
    // neither as checked.
    const struct {
        const char* what;
        int observationMode;
        int saturation, screening, pseudo;
        bool saturationShown, screeningShown, pseudoShown;
        bool saturationChecked, pseudoChecked;
    } cases[] = {
        {"phase contrast hides all three and reads them unchecked", 1, 1, 0, 1, false, false, false, false, false},
        {"FL1, all off", 2, 0, 0, 0, true, true, true, false, false},
        {"pseudo on hides saturation and screening", 2, 0, 0, 1, false, false, true, false, true},
        {"saturation on hides pseudo", 3, 1, 0, 0, true, true, false, true, false},
        {"screening on hides pseudo", 3, 0, 1, 0, true, true, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode is set both in the microscope's state and in the canned answer, so the two
        // sources agree whichever one the panel reads.
        m_microscope->m_state.observationMode = c.observationMode;
        services.answers["CurrentMode"] = c.observationMode;
        services.answers["CurrentObjective"] = 1;
        tone.Saturation = c.saturation;
        tone.Screening = c.screening;
        tone.Pseudo = c.pseudo;
        live.UpdateToolButtons();
        EXPECT_EQ(live.m_saturationButton.IsWindowVisible() != FALSE, c.saturationShown);
        EXPECT_EQ(live.m_screeningButton.IsWindowVisible() != FALSE, c.screeningShown);
        EXPECT_EQ(live.m_pseudoButton.IsWindowVisible() != FALSE, c.pseudoShown);
        EXPECT_EQ(live.m_saturationButton.GetCheck() == BST_CHECKED, c.saturationChecked);
        EXPECT_EQ(live.m_pseudoButton.GetCheck() == BST_CHECKED, c.pseudoChecked);
    }
}

TEST_F(LiveDlgTest, AutoAdjustmentStretchesTheFramesLevelsAndNeedsAFrame)
{
    tone.Histogram = 0;
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), 0);
    EXPECT_EQ(tone.Histogram, 0) << "no frame yet: nothing changes";

    live.m_frameLength = 800 * 600;
    // With a null source the buffer has the requested byte length but undefined contents, so it is
    // filled before use.
    live.m_frame = SysAllocStringByteLen(nullptr, 800 * 600);
    for (int i = 0; i < 800 * 600; ++i)
        reinterpret_cast<BYTE*>(live.m_frame)[i] = static_cast<BYTE>(40 + i % 100);
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1005, BN_CLICKED), 0);
    EXPECT_EQ(tone.Histogram, 1);
    // The loop above fills the frame with 40 + i % 100, so the levels run from 40 to 139, each on
    // 4800 pixels. These ends become the input range, which is stretched over 0 to 255.
    EXPECT_EQ(tone.HistogramLow, 40);
    EXPECT_EQ(tone.HistogramHigh, 139);
    EXPECT_EQ(tone.HistogramMin, 0);
    EXPECT_EQ(tone.HistogramMax, 255);

    // Command 1032 takes the adjustment back by clearing the Histogram switch.
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1032, BN_CLICKED), 0);
    EXPECT_EQ(tone.Histogram, 0) << "No adjustment";
}

TEST_F(LiveDlgTest, TheToneAndScreeningEditorsCopyBackOnlyWhatTheUserConfirmed)
{
    live.m_frameLength = 800 * 600;
    live.m_frame = SysAllocStringByteLen(nullptr, 800 * 600);
    std::memset(live.m_frame, 60, 800 * 600);
    live.m_frameSize = CSize(800, 600);
    tone.Histogram = 0;
    tone.HistogramLow = 0;
    tone.Screening = 0;

    // The choice is filled in although the editor reports a cancel, so a panel that copied it
    // without looking at the result would be caught.
    services.toneCurveOk = FALSE;
    services.toneCurveChoice = {TRUE, 10, 200, 5, 250};
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1034, BN_CLICKED), 0);
    EXPECT_EQ(tone.Histogram, 0) << "cancelled";

    services.toneCurveOk = TRUE;
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1034, BN_CLICKED), 0);
    EXPECT_EQ(tone.Histogram, 1);
    EXPECT_EQ(tone.HistogramLow, 10);
    EXPECT_EQ(tone.HistogramHigh, 200);
    EXPECT_EQ(tone.HistogramMin, 5);
    EXPECT_EQ(tone.HistogramMax, 250);

    services.screeningOk = TRUE;
    // The three values are the switch and the low and high limits, as the checks below read them.
    services.screeningChoice = {TRUE, 30, 90};
    live.SendMessage(WM_COMMAND, MAKEWPARAM(1047, BN_CLICKED), 0);
    EXPECT_EQ(tone.Screening, 1);
    EXPECT_EQ(tone.ScreeningLow, 30);
    EXPECT_EQ(tone.ScreeningHigh, 90);
    // Still the 10 from the confirmed tone edit above, not a value from the screening choice.
    EXPECT_EQ(tone.HistogramLow, 10) << "the screening editor leaves the tone alone";
}

TEST_F(LiveDlgTest, TheStartTimerStartsLiveOnlyOnceThePanelIsVisible)
{
    // Hidden before OnShowPanel, so the timer is started while the panel cannot be seen yet.
    live.ShowWindow(SW_HIDE);
    live.OnShowPanel();
    EXPECT_EQ(services.CallsOf("TurnLightOn").size(), 1u);
    ASSERT_NE(live.m_nStartTimer, 0u);
    m_clock->Advance(50);
    ui::test::Flush();
    EXPECT_EQ(live.m_bLive, 0) << "a tick while hidden does nothing";
    EXPECT_NE(live.m_nStartTimer, 0u) << "and the timer keeps running";

    live.ShowWindow(SW_SHOW);
    m_clock->Advance(20);
    // A due timer is fetched by the next pumping of the queue.
    ui::test::Flush();
    EXPECT_EQ(live.m_bLive, 1);
    // The timer ends with the tick that went live; left running, it would try to start the stream
    // again.
    EXPECT_EQ(live.m_nStartTimer, 0u);

    live.OnHidePanel();
    EXPECT_EQ(live.m_bLive, 0);
    EXPECT_EQ(services.CallsOf("TurnLightOff").size(), 1u);
}

TEST_F(LiveDlgTest, Screenshot)
{
    live.StartLive();
    // Waits for a frame first, so that the grabbed panel contains a live picture.
    ASSERT_TRUE(AdvanceToFirstFrame());
    live.OnShowPanel();
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(live.GetSafeHwnd());
    ASSERT_FALSE(shot.IsNull());
    // Does nothing if the directory is already there, so repeated runs simply write the file
    // again.
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/live_panel.png"));
    // Undoes OnShowPanel and ends the live stream before the fixture takes the window down.
    live.OnHidePanel();
}
