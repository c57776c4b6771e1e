// The camera wrapper on the simulated camera controller: the start-up reads, the resolution table
// sent and read back, a failing server call, and calls without a server object.
#include "AcquisitionTestSupport.h"

#include "CameraControl.h"

#include "tevokcam/TevokCam.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"
#include "win/Clock.h"

#include <functional>

using namespace acqtest;

namespace {

// Runs CameraControl against the simulated controller through the real server interfaces. Cam()
// builds and connects the wrapper on first use, so a test must choose its simulated head before
// calling it, and Stream() goes through Cam() as well. Tests then send settings, read them back
// into the held state, or change the camera directly to see how the wrapper copes. TearDown
// destroys the wrapper while the simulation is still up.
class CameraControlTest : public tevok::test::DeviceSimulationTest {
protected:
    void TearDown() override
    {
        m_cam.reset();
        DeviceSimulationTest::TearDown();
    }
    // Created and connected on first use, after the test chose its simulated head.
    CameraControl& Cam()
    {
        if (!m_cam) {
            m_cam = std::make_unique<CameraControl>(&owner);
            // EXPECT and not ASSERT, because a fatal check returns without a value and cannot be
            // used in a function that returns one.
            EXPECT_EQ(m_cam->Create(), S_OK);
            EXPECT_EQ(m_cam->Connect(), S_OK);
        }
        return *m_cam;
    }
    // Asks the camera for the stream anew on every call; the smart pointer releases that reference
    // when the caller's expression or variable ends.
    CComPtr<IImageStream> Stream()
    {
        CComPtr<IImageStream> stream;
        EXPECT_EQ(Cam().m_pCamera->get_ImageStream(&stream), S_OK);
        return stream;
    }

    AppLogReader log;
    RecordingOwner owner;
    std::unique_ptr<CameraControl> m_cam;
};

} // namespace

TEST_F(CameraControlTest, StartUpReadsTheSimulatedHeadAndKeepsTheExposureUnitOnlyOnACooledOne)
{
    const struct {
        int head;
        int model;
        int unitExposure;
    } rows[] = {{21, ModelRm4McC2, 0}, {7, ModelKS3HNcC2, 1}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.head);
        Simulate({.model = row.head});
        // Back to 0 for every row, so the 1 expected with head 7 must come from the wrapper and
        // not from a setting left behind.
        g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 0; });
        // Drops the wrapper of the row before; otherwise Cam() would return it, still connected to
        // the earlier head.
        m_cam.reset();
        CameraControl& cam = Cam();
        EXPECT_EQ(cam.GetCameraInfo(), S_OK);
        EXPECT_EQ(cam.EnabledPolling(1), S_OK);
        CObCondition live;
        live.resolution = 2;
        live.expTime = 20;
        live.detailedgain = 2.0;
        EXPECT_EQ(cam.ApplySetting(live, 0), S_OK);
        EXPECT_EQ(cam.GetCameraData(TRUE), S_OK);
        EXPECT_EQ(cam.m_state.cameraModel, row.model);
        EXPECT_EQ(g_settings->UNIT_EXPOSURE, row.unitExposure);
        EXPECT_EQ(cam.m_state.resolution, 2);
        EXPECT_EQ(cam.m_state.exposureTime, 20);
        EXPECT_DOUBLE_EQ(cam.m_state.detailedGain, 2.0);
        EXPECT_EQ(cam.m_state.exposureMode, ExposureManual);
    }
}

// Index 1 asks for a scan the cooled head lacks: it keeps its scan and reads back as index 0.
TEST_F(CameraControlTest, EveryResolutionIndexIsSentAndReadBack)
{
    CameraControl& cam = Cam();
    ASSERT_EQ(cam.GetCameraInfo(), S_OK);
    const int readBack[6] = {0, 0, 2, 3, 4, 5};
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(cam.SendResolution(index, 1), S_OK);
        // Wiping the held index makes the check depend on the camera. Without this, the value
        // SendResolution left would pass even if nothing were read.
        cam.m_state.resolution = -1;
        // GetCameraData(FALSE) has to see this flag to look the resolution up again, and clears it
        // when done.
        cam.m_bResolutionDirty = 1;
        EXPECT_EQ(cam.GetCameraData(FALSE), S_OK);
        EXPECT_EQ(cam.m_state.resolution, readBack[index]);
        EXPECT_EQ(cam.m_bResolutionDirty, 0);
    }
}

TEST_F(CameraControlTest, AnUnsupportedScanAndSizeIsReportedAndLeavesTheIndex)
{
    ui::test::StartToolkit();
    // Answers the message box the wrapper raises, so the test does not wait for a user, and keeps
    // its text for the check below.
    ui::ScopedTestAnswerer answerer;
    CameraControl& cam = Cam();
    ASSERT_EQ(cam.GetCameraInfo(), S_OK);
    ASSERT_EQ(cam.SendResolution(5, 0), S_OK);
    // Binning 2 at 800x600 is no entry of the table.
    ASSERT_EQ(cam.m_pCamera->put__ScanMode(ScanProgressiveBinning2), S_OK);
    LONG size = 0;
    ASSERT_EQ(Stream()->get__Resolution(&size), S_OK);
    // The case needs a size other than 640x480, so the test stops here if the simulation chose
    // that one.
    ASSERT_NE(size, Size640x480);
    cam.m_bScanModeDirty = 1;
    // A pair with no table entry is not an error to the caller: the read succeeds, the old index
    // stays and the user gets one message.
    EXPECT_EQ(cam.GetCameraData(FALSE), S_OK);
    EXPECT_EQ(cam.m_state.resolution, 5);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Not support resolution!"});
    EXPECT_EQ(cam.m_bScanModeDirty, 0);
}

TEST_F(CameraControlTest, ASnapshotDuringTheLiveStreamFailsWithALevelTwoLine)
{
    CameraControl& cam = Cam();
    long size = 0;
    BSTR data = nullptr;
    // As in a run: Y16 frames; without the stream the call gives one.
    ASSERT_EQ(cam.SendFomat(FormatY16), S_OK);
    ASSERT_EQ(cam.SendResolution(2, 0), S_OK);
    // Shows that the same call works while no stream runs, so the later failure is down to the
    // stream.
    EXPECT_EQ(cam.CaptureImage(&size, &data, FALSE), S_OK);
    EXPECT_GT(size, 0);
    SysFreeString(data);
    // Cleared after the free, so the second SysFreeString gets null or a new string, never the old
    // one again.
    data = nullptr;

    ASSERT_EQ(Stream()->Start(RenderBuffer), S_OK);
    const HRESULT hr = cam.CaptureImage(&size, &data, FALSE);
    SysFreeString(data);
    EXPECT_TRUE(FAILED(hr));
    // Stopped before the ASSERT below, which could otherwise leave the test with the stream still
    // running.
    EXPECT_EQ(Stream()->Stop(), S_OK);
    char part[80];
    // Built from the code actually returned, since the test fixes only that it is a failure. The
    // text takes 56 characters, so 80 bytes hold it whole; a cut one would match too loosely.
    std::snprintf(part, sizeof part, ",Camera communication error[CaptureImage].,hr=0x%08x", static_cast<unsigned>(hr));
    const std::vector<std::string> lines = LinesWith(log.Since(), part);
    ASSERT_EQ(lines.size(), 1u) << log.Since();
    EXPECT_EQ(lines[0].substr(0, 2), "2,");
}

TEST_F(CameraControlTest, ATriggeredCaptureRunsInY16AndWaitsOnceForThePollingToStop)
{
    // Switching the polling off waits for a status exchange under way.
    auto clock = std::make_shared<win::ManualClock>();
    // A sleep moves this clock forward instead of blocking, so the waiting time can be read from
    // it exactly.
    clock->SetAutoAdvanceOnSleep(true);
    win::ScopedClock scopedClock(clock);
    CameraControl& cam = Cam();
    ASSERT_EQ(cam.GetCameraInfo(), S_OK);
    ASSERT_TRUE(cam.IsCooled());
    EXPECT_EQ(cam.BeginTriggeredCapture(), S_OK);
    LONG format = 0;
    EXPECT_EQ(Stream()->get__Format(&format), S_OK);
    EXPECT_EQ(format, FormatY16);
    EXPECT_EQ(cam.m_state.exposureMode, ExposureManual);
    // One wait adds 1000 ms; a second one would show 2000. Ending the capture must add nothing, as
    // the last check confirms.
    EXPECT_EQ(clock->NowMs(), 1000u);
    EXPECT_EQ(cam.EndTriggeredCapture(), S_OK);
    EXPECT_EQ(clock->NowMs(), 1000u);
}

TEST_F(CameraControlTest, WithNoServerObjectEveryOperationFailsWithoutALine)
{
    // A wrapper of its own, because Cam() would call Create and give it a server object.
    CameraControl cam(&owner);
    CObCondition condition;
    long size = 0;
    BSTR data = nullptr;
    // Wrapping the calls in lambdas gives methods with different parameters one shape, so a single
    // loop can check them all.
    const std::pair<const char*, std::function<HRESULT()>> calls[] = {
        {"Connect", [&] { return cam.Connect(); }},
        {"GetCameraInfo", [&] { return cam.GetCameraInfo(); }},
        {"GetCameraData", [&] { return cam.GetCameraData(TRUE); }},
        {"ApplySetting", [&] { return cam.ApplySetting(condition, 1); }},
        {"SendExposure", [&] { return cam.SendExposure(20, 1); }},
        {"SendDetailedGain", [&] { return cam.SendDetailedGain(2.0); }},
        {"SendResolution", [&] { return cam.SendResolution(2, 1); }},
        {"SendFocus", [&] { return cam.SendFocus(0); }},
        {"EnabledPolling", [&] { return cam.EnabledPolling(1); }},
        {"UpdateTransformParam", [&] { return cam.UpdateTransformParam(1, 2, 1); }},
        {"BeginTriggeredCapture", [&] { return cam.BeginTriggeredCapture(); }},
        {"CaptureImage", [&] { return cam.CaptureImage(&size, &data, 1); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_EQ(call(), E_FAIL);
    }
    // These two return a value and not a result code, so 0 is all a caller sees without a camera.
    EXPECT_EQ(cam.GetSaturation(), 0);
    EXPECT_EQ(cam.GetContrast(), 0);
    // Unlike a failing call on a present camera, which logs a level-two line, none of the calls
    // above may write anything.
    EXPECT_EQ(log.Since(), "");
}
