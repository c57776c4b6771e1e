// The camera wrapper's write sequences against a recording camera object at the server boundary,
// where a test needs a call to fail halfway or a snapshot to leave no frame.
#include "AcquisitionTestSupport.h"
#include "FakeCamera.h"

#include "CameraControl.h"

using namespace acqtest;

namespace {

// Checks CameraControl's write sequences by putting a FakeCamera straight into its camera pointer,
// with no Create or Connect. A test presets the fake's property stores and planted failures,
// empties the recorded writes, makes a call, then compares the ordered list of writes, the result
// and the state the wrapper holds. Whole lists are compared, so an extra, missing or reordered
// write fails. The settings are global to the process, so the fixture copies them before a test
// and puts them back after it.
class CameraSequenceTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_saved = *g_settings.Snapshot();
        camera.store.values["ScanMode"] = ScanProgressiveFine;
        camera.stream.store.values["Resolution"] = Size800x600;
        camera.exposure.store.values["Time"] = 19;
        cam.m_pCamera = &camera;
        cam.m_state.cameraModel = ModelRm4McC2;
    }
    void TearDown() override
    {
        // Detached here so that the wrapper's destructor, which runs before the fake's, finds no
        // camera.
        cam.m_pCamera = nullptr;
        g_settings.Replace(m_saved);
    }

    AppLogReader log;
    FakeCamera camera;
    CameraControl cam;
    AppSettings m_saved;
};

} // namespace

TEST_F(CameraSequenceTest, ALongExposureIsShortenedForAResolutionChangeOnly)
{
    // With the unit at 1 the exposure comes back as a single Time write; the failure test below
    // runs at 0 and expects DetailedTime as well.
    g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 1; });
    const struct {
        const char* name;
        LONG time;
        int index;
        // The start, fine scan at 800x600, is index 0. Index 2 changes the size alone, so row one
        // has no ScanMode write; index 4 changes both, scan first. Lower Time indexes are longer
        // here: 12 is shortened to 39 and restored, while 16 is short enough to stay untouched.
        std::vector<std::string> writes;
    } rows[] = {
        {"12 s, new size", 12, 2, {"Time=39", "Resolution=512", "Time=12"}},
        {"12 s, new scan and size", 12, 4, {"Time=39", "ScanMode=9", "Resolution=52", "Time=12"}},
        {"3 s", 16, 2, {"Resolution=512"}},
        {"12 s, the size held", 12, 0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Put back for every row, so that what an earlier row sent cannot decide whether this one
        // has anything to write.
        camera.store.values["ScanMode"] = ScanProgressiveFine;
        camera.stream.store.values["Resolution"] = Size800x600;
        camera.exposure.store.values["Time"] = row.time;
        camera.writes.clear();
        EXPECT_EQ(cam.SendResolution(row.index, 0), S_OK);
        EXPECT_EQ(camera.writes, row.writes);
        // Holds without writes too: the last row sends nothing, yet the held index must go from
        // the 2 left by the row before to 0.
        EXPECT_EQ(cam.m_state.resolution, row.index);
    }
}

// A failure after the exposure was shortened or the trigger suspended used to leave them so.
TEST_F(CameraSequenceTest, AFailedResolutionChangePutsExposureAndTriggerBackAndReturnsTheFailure)
{
    g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 0; });
    const HRESULT refused = TevokCamResult(TEVOKCAM_ERROR_GRAPH_RUNNING);
    const struct {
        const char* failing;
        // A refused write leaves no entry, so row one ends its forward path at Time=39 and row two
        // at ScanMode=9. The undo then runs in reverse: exposure first, trigger last.
        std::vector<std::string> writes;
    } rows[] = {
        {"put ScanMode", {"TriggerMode=0", "Time=39", "Time=12", "DetailedTime=12000", "TriggerMode=1"}},
        {"put Resolution",
         {"TriggerMode=0", "Time=39", "ScanMode=9", "Time=12", "DetailedTime=12000", "TriggerMode=1"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.failing);
        AppLogReader rowLog;
        camera.store.values["ScanMode"] = ScanProgressiveFine;
        camera.stream.store.values["Resolution"] = Size800x600;
        camera.stream.store.values["TriggerMode"] = TriggerModePulse;
        camera.exposure.store.values["Time"] = 12;
        camera.exposure.store.values["DetailedTime"] = 12000;
        // Both maps are emptied first. A scan failure left over from row one would stop row two
        // before it reached the resolution write.
        camera.store.failures = {};
        camera.stream.store.failures = {};
        (std::string(row.failing) == "put ScanMode" ? camera.store : camera.stream.store).failures[row.failing] =
            refused;
        // Set to the starting index, so the check after the call shows that a failed change to 4
        // is not taken over.
        cam.m_state.resolution = 0;
        camera.writes.clear();
        EXPECT_EQ(cam.SendResolution(4, 1), refused);
        EXPECT_EQ(camera.writes, row.writes);
        EXPECT_EQ(camera.exposure.store.values["Time"], 12);
        EXPECT_EQ(camera.stream.store.values["TriggerMode"], TriggerModePulse);
        EXPECT_EQ(cam.m_state.resolution, 0);
        // One failed call gives one level-two line, although several restoring writes follow the
        // failure.
        EXPECT_EQ(LinesAtLevel(rowLog.Since(), 2).size(), 1u);
        EXPECT_TRUE(Contains(rowLog.Since(), "Camera communication error[SendResolution].,hr=0xe004057c"));
    }
}

TEST_F(CameraSequenceTest, AResolutionIndexOutsideTheTableIsRefusedBeforeAnyCall)
{
    // The table has indexes 0 to 5, so -1 and 6 are the nearest values on either side of it.
    for (int index : {-1, 6, 519}) {
        SCOPED_TRACE(index);
        AppLogReader rowLog;
        camera.writes.clear();
        // Works as a tripwire: if the scan mode were read before the index was checked, this error
        // would show up in place of E_INVALIDARG.
        camera.store.failures["get ScanMode"] = E_UNEXPECTED;
        EXPECT_EQ(cam.SendResolution(index, 1), E_INVALIDARG);
        EXPECT_TRUE(camera.writes.empty());
        EXPECT_TRUE(Contains(rowLog.Since(), "Camera communication error[SendResolution].,hr=0x80070057"));
    }
}

// A snapshot that succeeded but left no frame used to report S_OK with an empty frame.
TEST_F(CameraSequenceTest, ASnapshotThatLeavesNoFrameIsAFailure)
{
    const struct {
        LONG frameBytes;
        BOOL fluorescence;
        bool succeeds;
    } rows[] = {{0, FALSE, false}, {0, TRUE, false}, {1280 * 1024 * 2, TRUE, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.frameBytes) + (row.fluorescence ? " fluorescence" : ""));
        AppLogReader rowLog;
        camera.stream.frameBytes = row.frameBytes;
        // Both outputs start with values the call must overwrite: a failure has to set the size to
        // 0 and the pointer to null, not leave them alone.
        long size = -1;
        BSTR data = reinterpret_cast<BSTR>(1);
        const HRESULT hr = cam.CaptureImage(&size, &data, row.fluorescence);
        EXPECT_EQ(SUCCEEDED(hr), row.succeeds);
        EXPECT_EQ(size, row.frameBytes);
        EXPECT_EQ(data != nullptr, row.succeeds);
        SysFreeString(data);
        const std::string text = rowLog.Since();
        // The call's own line is expected on success and failure alike; only the error line
        // depends on the outcome.
        EXPECT_EQ(LinesWith(text, std::string("CaptureImage,bFluo=") + (row.fluorescence ? "1" : "0")).size(), 1u);
        EXPECT_EQ(Contains(text, "Camera communication error[CaptureImage].,hr=0x80004005"), !row.succeeds);
    }
}

TEST_F(CameraSequenceTest, ManualModeBringsBackTheExposureSavedWhenItWasLeft)
{
    g_settings.Change([](AppSettings& s) { s.UNIT_EXPOSURE = 1; });
    camera.exposure.store.values["Mode"] = ExposureManual;
    camera.exposure.store.values["DetailedGain"] = 3.0;
    cam.m_state.exposureTime = 19;
    cam.m_state.detailedGain = 3.0;

    // The camera is already in manual mode, so nothing is written and no saved exposure is brought
    // back.
    EXPECT_EQ(cam.SendFocus(ExposureManual), S_OK);
    EXPECT_EQ(camera.writes, std::vector<std::string>{});

    EXPECT_EQ(cam.SendFocus(ExposureAuto), S_OK);
    // The automatic mode moves the exposure.
    camera.exposure.store.values["Time"] = 25;
    // Time 25 and gain 7.0 differ from the 19 and 3.0 held on leaving manual mode, so the writes
    // below can only come from the saved pair.
    camera.exposure.store.values["DetailedGain"] = 7.0;
    camera.writes.clear();
    EXPECT_EQ(cam.SendFocus(ExposureManual), S_OK);
    EXPECT_EQ(camera.writes, (std::vector<std::string>{"Mode=2", "Time=19", "DetailedGain=3.00"}));
    EXPECT_EQ(cam.m_state.exposureTime, 19);
}

TEST_F(CameraSequenceTest, TheDetailedGainIsWrittenOnlyWhenTheHeldValueDiffers)
{
    const struct {
        int model;
        double held;
        double sent;
        // On the first model a request for 2.0 goes out as 2.01, so a camera at 2.009 counts as
        // equal. On the second, 1.5 to 2.0 is written but 46.5 to 46.0 is not, so a plain absolute
        // tolerance cannot stand in for the comparison.
        std::vector<std::string> writes;
    } rows[] = {
        {ModelKS3HNcC2, 1.5, 2.0, {"DetailedGain=2.01"}},
        {ModelRm4McC2, 1.5, 2.0, {"DetailedGain=2.00"}},
        {ModelKS3HNcC2, 2.009, 2.0, {}},
        {ModelRm4McC2, 46.5, 46.0, {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.model) + " " + std::to_string(row.held));
        cam.m_state.cameraModel = row.model;
        // The camera's value decides, not the wrapper's: row two still writes although row one
        // left 2.0 in the held state.
        camera.exposure.store.values["DetailedGain"] = row.held;
        camera.writes.clear();
        EXPECT_EQ(cam.SendDetailedGain(row.sent), S_OK);
        EXPECT_EQ(camera.writes, row.writes);
        // The held gain is the requested one, 2.0 and not the 2.01 written, and it is set even
        // when no write was needed.
        EXPECT_DOUBLE_EQ(cam.m_state.detailedGain, row.sent);
    }
}

TEST_F(CameraSequenceTest, AnExposureIsWrittenWhenItDiffersOrIsForced)
{
    // Set once and not per row, so the order matters: row two moves the camera to 22, and row
    // three writes 22 again only because it is forced.
    camera.exposure.store.values["Time"] = 20;
    const struct {
        int index;
        BOOL force;
        std::vector<std::string> writes;
    } rows[] = {{20, FALSE, {}}, {22, FALSE, {"Time=22"}}, {22, TRUE, {"Time=22"}}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.index) + (row.force ? " forced" : ""));
        camera.writes.clear();
        EXPECT_EQ(cam.SendExposure(row.index, row.force), S_OK);
        EXPECT_EQ(camera.writes, row.writes);
        EXPECT_EQ(cam.m_state.exposureTime, row.index);
    }
}

// Phase contrast shows no saturation, screening or pseudo colour whatever its preset holds; the
// saturation threshold follows the resolution of the owner's preset.
TEST_F(CameraSequenceTest, TheDisplayTransformSentDependsOnTheChannel)
{
    RecordingOwner owner;
    owner.presets[1][0][1].resolution = 2;
    owner.presets[1][1][1].resolution = 5;
    cam.SetOwner(&owner);
    for (int channel : {1, 2}) {
        // Points into the wrapper's own table, so these edits are what UpdateTransformParam sends
        // later. Both channels get the same values, which leaves the channel as the cause of any
        // difference in the writes.
        TransformParam& p = *cam.GetTransformParam(2, channel, TRUE);
        p.Saturation = 1;
        p.Screening = 1;
        p.Pseudo = 1;
        p.PseudoColor = 0x00FF00;
        p.HistogramLow = 10;
    }
    const struct {
        int channel;
        std::vector<std::string> writes;
    } rows[] = {
        {1,
         {"Saturation=0", "Screening=0", "Pseudo=0", "SaturationThreshold=255", "Histogram=0", "HistogramLow=10",
          "HistogramHigh=255", "HistogramMin=0", "HistogramMax=255"}},
        {2,
         {"Saturation=1", "SaturationColor=255", "SaturationThreshold=255", "Screening=1", "ScreeningColor=16711680",
          "ScreeningLow=0", "ScreeningHigh=255", "Pseudo=1", "PseudoColor=65280", "Histogram=0", "HistogramLow=10",
          "HistogramHigh=255", "HistogramMin=0", "HistogramMax=255"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.channel);
        camera.writes.clear();
        EXPECT_EQ(cam.UpdateTransformParam(2, row.channel, TRUE), S_OK);
        EXPECT_EQ(camera.writes, row.writes);
    }
    // Resolution 2 gives channel 1 a stored threshold of 247, while the list above expects 255 to
    // be sent for it. Channel 2, with resolution 5, has 255 in both places.
    EXPECT_EQ(cam.GetTransformParam(2, 1, TRUE)->SaturationThreshold, 247);
    EXPECT_EQ(cam.GetTransformParam(2, 2, TRUE)->SaturationThreshold, 255);
    // Arguments out of range yield an existing entry, not null: 9 and -4 end at 3 and 1, and equal
    // pointers show it is the same object.
    EXPECT_EQ(cam.GetTransformParam(9, -4, FALSE), cam.GetTransformParam(3, 1, FALSE));
    // The owner is local to this test and dies before the fixture's wrapper, so the pointer is
    // taken back first.
    cam.SetOwner(nullptr);
}
