// Movies of a fixture experiment, written on a worker with COM through the real movie writer
// server (registered into the test's registry), read back with ffprobe and decoded with ffmpeg.
#include "MovieWriters.h"

#include "ImageWriters.h"
#include "Settings.h"

#include "ComRegistration.h"
#include "MessagePump.h"
#include "Ffprobe.h"
#include "RecordingServices.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "AnnotationFont.h"
#include "StatusMessageWnd.h"
#include "res/ResourceIds.h"
#include "res/ResourceTables.h"
#include "com/Com.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

namespace {

// The size of the movie's stream format chunk and the bit count in it.
struct StreamFormat {
    // Stays 0, as does the bit count, when no complete format chunk is found, so a broken file
    // fails the comparisons instead of stopping the reader.
    std::uint32_t size = 0;
    int bits = 0;
};

// Loads the whole file and takes the first "strf" tag in it. A RIFF chunk is a four-byte tag, a
// four-byte little-endian size, then the data, which for video begins with a BITMAPINFOHEADER.
StreamFormat ReadStreamFormat(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    StreamFormat f;
    const std::size_t at = bytes.find("strf");
    // The 8 bytes are the tag and the size, the 16 are the start of the header, just enough to
    // cover the bit count. A file that ends sooner gives the zeroed result.
    if (at == std::string::npos || at + 8 + 16 > bytes.size())
        return f;
    std::memcpy(&f.size, bytes.data() + at + 4, 4);
    std::uint16_t bits = 0;
    // The bit count is the two bytes at offset 14 of the header, so 22 bytes after the start of
    // the tag.
    std::memcpy(&bits, bytes.data() + at + 8 + 14, 2);
    f.bits = bits;
    return f;
}

// Cancels the export from inside, as the dialog's Cancel would, when the status text of the given
// round has been shown (the frames before it are written by then).
class CancellingServices : public RecordingServices {
public:
    CStatusMessageDlg* GetStatusWindow() override
    {
        // Each call counts as one round, the first being 1. The equality fires once per count, and
        // the default of -1 is not reached by a counter that climbs from 0.
        if (++m_shown == m_cancelAtRound)
            SaveBusyState = 2;
        // The call is still passed on, so that the base class handles it as in an export that is
        // not cancelled.
        return RecordingServices::GetStatusWindow();
    }
    void CancelAtRound(int round)
    {
        // Restarting the count lets a test cancel a later export on the same services, whatever
        // earlier exports have added to it.
        m_shown = 0;
        m_cancelAtRound = round;
    }

private:
    int m_cancelAtRound = -1;
    int m_shown = 0;
};

class MovieWritersTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        // A failed assertion here keeps the test body from running without the writer server.
        ASSERT_EQ(m_module.Result(), S_OK);
        services.answers["GetMode"] = kModeAcquired;
        services.acquired = &doc;
        // The settings are global, so they are set afresh for each test; this also undoes the
        // total time that one test switches on. The rate of 10 is what the frame rate checks
        // expect, and the colour bar is what widens the ratio movie.
        g_settings.Change([](AppSettings& s) {
            s.AVI_INPUT_TIME = 0;
            s.AVI_RATE = 10;
            s.AVI_TIME = 1;
            s.RATIO_COLOR_BAR = 1;
        });
    }
    // The annotation font outlives a test. Resetting it here also covers a test that stopped at an
    // assertion while the coloured font was loaded.
    void TearDown() override { ResetAnnotationFont(); }

    void Build(int rounds, int points = 1)
    {
        viewertest::ExperimentSpec spec;
        spec.name = "movie";
        spec.rounds = rounds;
        spec.points = points;
        viewertest::BuildExperiment(doc, spec);
        // FL1 with a tone stretch, so that it has a palette.
        auto lists = doc.Lists();
        // Tone settings are kept per point, so a stitched movie needs them on each of its points.
        for (int p = 0; p < points; ++p) {
            lists->points[p].tones[1].Histogram = 1;
            lists->points[p].tones[1].HistogramLow = 10;
            lists->points[p].tones[1].HistogramHigh = 200;
        }
    }

    // On a worker that has initialised COM, as the save dialogs run the writers, while this thread
    // serves the windows the worker calls.
    template <class Call> int OnWorker(Call call)
    {
        // Remains -1 if COM cannot be initialised, in which case the call is not made.
        int result = -1;
        std::atomic<bool> done{false};
        std::thread worker([&] {
            if (SUCCEEDED(CoInitialize(nullptr))) {
                result = call();
                CoUninitialize();
            }
            done = true;
        });
        // Joining straight away could deadlock: a message sent to a window of this thread waits
        // until this thread pumps it.
        const bool finished = tevok::test::PumpUntil([&] { return done.load(); }, std::chrono::seconds(120));
        // The worker holds references to locals of this function, so it must have ended before
        // they go. The join also makes its write to the result visible here.
        worker.join();
        EXPECT_TRUE(finished);
        return result;
    }

    // The flags hold one entry per round, in round order, and a nonzero entry selects the round.
    // The caller sets the view code and the other options afterwards.
    AviExportRequest Request(const std::string& name, std::vector<unsigned> flags)
    {
        AviExportRequest r;
        r.path = tevok::test::SandboxDir() + "/" + name;
        r.flags = std::move(flags);
        r.pointName = "Point 1";
        return r;
    }

    // The order of the members matters: the registration is made first and undone last, the
    // document outlives the services that point to it, and both writers are built from the
    // services.
    tevok::test::ScopedModuleRegistration m_module{TEVOK_AVI_MODULE};
    CExperimentDoc doc;
    CancellingServices services;
    MovieWriters movies{services};
    ImageWriters stills{services};
};

} // namespace

TEST_F(MovieWritersTest, MoviesAsOutsideReadersSeeThem)
{
    Build(8);
    // Selects rounds 1, 3, 4, 6, 7 and 8, hence six frames.
    const std::vector<unsigned> flags = {1, 0, 1, 1, 0, 1, 1, 1};
    struct Case {
        const char* name;
        int code;
        bool colour, tone, overlay, redText;
        int bits;
        std::uint32_t format; // bytes of the format block
        int width;
    };
    // A format block of 1064 bytes is the 40-byte header plus 256 palette entries of 4 bytes; at
    // 24 bits there is no palette and 40 remain. The ratio movie is 64 pixels of image plus 6 for
    // its colour bar.
    const Case cases[] = {
        {"tinted FL1, grey text: 8 bits with the tint table", 2, true, true, true, false, 8, 1064, 64},
        {"Ph with overlays in a coloured font: 24 bits", 1, false, true, true, true, 24, 40, 64},
        {"Ph + FL1 + FL2 mixed", 7, true, true, false, false, 24, 40, 64},
        {"ratio FL2/FL1 with its colour bar", 9, false, false, false, false, 24, 40, 64 + 0 + 6},
    };
    const std::string font = tevok::test::SandboxDir() + "/movie-font.ini";
    {
        // The inner scope closes the file, so its text is on disk before the font is loaded from
        // it. A colour of 255 is pure red, since a COLORREF keeps red in its low byte.
        std::ofstream f(font);
        f << "[FONT]\nNAME=DejaVu Sans\nSIZE=90\nCOLOR=255\n";
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.redText)
            LoadAnnotationFontAt(font, 96);
        else
            ResetAnnotationFont();
        // The code in the name keeps the movies apart, and the frame comparison below opens
        // code2.avi by that name.
        AviExportRequest r = Request("code" + std::to_string(c.code) + ".avi", flags);
        r.code = c.code;
        r.colour = c.colour;
        r.applyTone = c.tone;
        r.overlay = c.overlay;
        ASSERT_EQ(OnWorker([&] { return movies.ExportAvi(r); }), kExportWritten);
        auto probe = FfprobeVideo(r.path);
        EXPECT_EQ(probe["nb_read_frames"], "6");
        EXPECT_EQ(probe["width"], std::to_string(c.width));
        EXPECT_EQ(probe["height"], "48");
        EXPECT_EQ(probe["r_frame_rate"], "10/1");
        // The null output makes ffmpeg decode the entire movie without writing anything.
        avitest::RunTool("ffmpeg", "-nostdin -v error -i " + avitest::Quoted(r.path) + " -f null -");
        const StreamFormat format = ReadStreamFormat(r.path);
        EXPECT_EQ(format.size, c.format);
        EXPECT_EQ(format.bits, c.bits);
    }

    // The tinted movie's frames are the selected rounds in order, each as the still export of that
    // round shows it, overlays (here the scale bar) included.
    ResetAnnotationFont();
    const std::vector<std::string> frames = DecodedFrames(tevok::test::SandboxDir() + "/code2.avi", 64, 48);
    ASSERT_EQ(frames.size(), 6u);
    // Counts movie frames, not rounds: it moves on only for a selected round, so round 3 is
    // compared with frame 1.
    std::size_t k = 0;
    for (int round = 1; round <= 8; ++round) {
        if (!flags[static_cast<std::size_t>(round - 1)])
            continue;
        SCOPED_TRACE(testing::Message() << "round " << round);
        const std::string still = tevok::test::SandboxDir() + "/still.bmp";
        ASSERT_EQ(stills.ExportImage(still, CXIMAGE_FORMAT_BMP, 8, round, 1, 0, 1, 2, true, false, true, true),
                  kExportWritten);
        CxImage image;
        ASSERT_TRUE(image.Load(still.c_str(), CXIMAGE_FORMAT_BMP));
        const std::string& frame = frames[k++];
        for (long y = 0; y < 48; ++y)
            for (long x = 0; x < 64; ++x) {
                // CxImage counts rows from the bottom while the decoded frames start at the top,
                // so frame row 0 is image row 47.
                const RGBQUAD c = image.GetPixelColor(x, 47 - y);
                // Three bytes per pixel in blue, green, red order, without row padding: pixel (2,
                // 1) starts at (64 + 2) * 3 = 198.
                const std::size_t at = static_cast<std::size_t>((y * 64 + x) * 3);
                // The cast is needed where char is signed; a value of 200 would otherwise compare
                // as -56.
                ASSERT_EQ(static_cast<BYTE>(frame[at]), c.rgbBlue) << x << "," << y;
                ASSERT_EQ(static_cast<BYTE>(frame[at + 1]), c.rgbGreen) << x << "," << y;
                ASSERT_EQ(static_cast<BYTE>(frame[at + 2]), c.rgbRed) << x << "," << y;
            }
    }
}

TEST_F(MovieWritersTest, AGivenTotalTimeSetsTheRate)
{
    Build(30);
    // With a total time given, the rate follows from the frame count: 30 frames in 10 seconds make
    // 3 per second, and the rate of 10 from the setup must not show.
    g_settings.Change([](AppSettings& s) {
        s.AVI_INPUT_TIME = 1;
        s.AVI_TIME = 10;
    });
    // The parentheses matter: braces would make a list of the two values 30 and 1.
    AviExportRequest r = Request("timed.avi", std::vector<unsigned>(30, 1));
    r.code = 1;
    ASSERT_EQ(OnWorker([&] { return movies.ExportAvi(r); }), kExportWritten);
    auto probe = FfprobeVideo(r.path);
    EXPECT_EQ(probe["nb_read_frames"], "30");
    EXPECT_EQ(probe["r_frame_rate"], "3/1");
    EXPECT_EQ(probe["duration"].substr(0, 4), "10.0");
}

TEST_F(MovieWritersTest, CancellingAfterFiveFramesKeepsThem)
{
    Build(8);
    services.CancelAtRound(5);
    AviExportRequest r = Request("cancelled.avi", std::vector<unsigned>(8, 1));
    r.code = 2;
    ASSERT_EQ(OnWorker([&] { return movies.ExportAvi(r); }), kExportSaveFailed);
    auto probe = FfprobeVideo(r.path);
    // The cancel is raised while round 5 is being announced, and that round's frame is still
    // expected in the movie.
    EXPECT_EQ(probe["nb_read_frames"], "5");
    avitest::RunTool("ffmpeg", "-nostdin -v error -i " + avitest::Quoted(r.path) + " -f null -");
}

TEST_F(MovieWritersTest, NothingToWrite)
{
    Build(3);
    struct Case {
        const char* name;
        std::vector<unsigned> flags;
        int code;
    };
    const Case cases[] = {
        {"no round selected", {0, 0, 0}, 1},
        {"flags of another round count", {1, 1}, 1},
        {"no such code", {1, 1, 1}, 24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AviExportRequest r = Request("none.avi", c.flags);
        r.code = c.code;
        EXPECT_EQ(OnWorker([&] { return movies.ExportAvi(r); }), kExportNothing);
        // The cases share one file name, so a movie left behind by any of them would fail this
        // check.
        EXPECT_FALSE(std::filesystem::exists(r.path));
    }
}

TEST_F(MovieWritersTest, AWriterThatCannotBeMadeEndsAtOnce)
{
    Build(3);
    AviExportRequest r = Request("unregistered.avi", {1, 1, 1});
    ASSERT_EQ(tevok::test::RegisterModuleInProcess(TEVOK_AVI_MODULE, true), S_OK);
    const int result = OnWorker([&] { return movies.ExportAvi(r); });
    // Registered again before the result is checked, because the second half needs the module
    // available: there, only the missing COM initialisation may stop the export.
    ASSERT_EQ(tevok::test::RegisterModuleInProcess(TEVOK_AVI_MODULE), S_OK);
    EXPECT_EQ(result, kExportNothing);
    EXPECT_FALSE(std::filesystem::exists(r.path));
    EXPECT_TRUE(services.CallsOf("GetStatusWindow").empty()) << "no round was begun";

    // A worker without COM cannot make it either.
    int withoutCom = -1;
    // Started directly, since OnWorker would initialise COM. It can be joined without pumping
    // because the export is expected to end before it reaches a window.
    std::thread worker([&] { withoutCom = movies.ExportAvi(r); });
    worker.join();
    EXPECT_EQ(withoutCom, kExportNothing);
    EXPECT_FALSE(std::filesystem::exists(r.path));
}

TEST_F(MovieWritersTest, AFrameOfAnotherSizeIsAFailedWriterCall)
{
    Build(5);
    // Round 3 captured at half the size (a changed resolution mid-run).
    {
        auto lists = doc.Lists();
        // The list of rounds counts from 0, so index 2 is the round that is written as number 3
        // below.
        for (CRoundImage& image : lists->rounds[2].points[0].images) {
            image.condition.width = 32;
            image.condition.height = 24;
        }
    }
    {
        CIcsImageFile ics(&doc);
        for (int ch = 1; ch <= 3; ++ch)
            ics.GetBufferSlot(1, ch) = CIcsImageFile::Frame(32 * 24, static_cast<std::uint16_t>(ch * 4000));
        ASSERT_EQ(ics.WriteRound(3, 1, 1, 0), 1);
        // A second object reads the round back, so the width of 32 comes from the stored file and
        // not from the buffers just filled.
        CIcsImageFile check(&doc);
        ASSERT_TRUE(check.ReadBlock(3, 1, 0, 1, true));
        ASSERT_EQ(check.GetFrameWidth(1, 2), 32);
    }
    AviExportRequest r = Request("sizes.avi", std::vector<unsigned>(5, 1));
    r.code = 2;
    // This result does not mean that there is no file: the movie exists and holds the four frames
    // of full size.
    EXPECT_EQ(OnWorker([&] { return movies.ExportAvi(r); }), kExportNothing);
    auto probe = FfprobeVideo(r.path);
    EXPECT_EQ(probe["nb_read_frames"], "4") << "the other rounds stay in the movie";
    EXPECT_EQ(probe["width"], "64");
    avitest::RunTool("ffmpeg", "-nostdin -v error -i " + avitest::Quoted(r.path) + " -f null -");
}

TEST_F(MovieWritersTest, StitchedMovieFramesAreTheStitchedStills)
{
    Build(3, 6);
    LargeAviExportRequest r;
    r.path = tevok::test::SandboxDir() + "/grid.avi";
    r.points = {0, 1, 2, 3, 4, 5};
    r.columns = 3;
    r.rows = 2;
    r.planeZero = false;
    r.code = 5;
    r.flags = {1, 0, 1};
    r.pointName = "Area";
    ASSERT_EQ(OnWorker([&] { return movies.ExportLargeAvi(r); }), kExportWritten);
    auto probe = FfprobeVideo(r.path);
    EXPECT_EQ(probe["nb_read_frames"], "2");
    // Three tiles of 21 pixels across and two of 16 down, each a 64 by 48 image at a third of its
    // size in whole pixels.
    EXPECT_EQ(probe["width"], "63");
    EXPECT_EQ(probe["height"], "32");
    const std::vector<std::string> frames = DecodedFrames(r.path, 63, 32);
    ASSERT_EQ(frames.size(), 2u);
    // The rounds selected by the flags 1, 0, 1, in the order of their frames.
    const int rounds[] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(testing::Message() << "round " << rounds[k]);
        const std::string still = tevok::test::SandboxDir() + "/grid.bmp";
        ASSERT_EQ(stills.ExportLargeMultiChannelImage(still, CXIMAGE_FORMAT_BMP, rounds[k], 6, r.points.data(), 3, 2,
                                                      false, 1, 5, false, false, false),
                  kExportWritten);
        CxImage image;
        ASSERT_TRUE(image.Load(still.c_str(), CXIMAGE_FORMAT_BMP));
        for (long y = 0; y < 32; ++y)
            for (long x = 0; x < 63; ++x) {
                const RGBQUAD c = image.GetPixelColor(x, 31 - y);
                const std::size_t at = static_cast<std::size_t>((y * 63 + x) * 3);
                ASSERT_EQ(static_cast<BYTE>(frames[static_cast<std::size_t>(k)][at + 2]), c.rgbRed) << x << "," << y;
                ASSERT_EQ(static_cast<BYTE>(frames[static_cast<std::size_t>(k)][at + 1]), c.rgbGreen) << x << "," << y;
            }
    }

    // Cancelled while the second frame's tiles are read: the first frame stays.
    services.CancelAtRound(2);
    r.path = tevok::test::SandboxDir() + "/grid-cancelled.avi";
    // With every round selected, the second round announced is also the second frame. Unlike in
    // the single-view movie, the round being announced is not kept.
    r.flags = {1, 1, 1};
    ASSERT_EQ(OnWorker([&] { return movies.ExportLargeAvi(r); }), kExportSaveFailed);
    EXPECT_EQ(FfprobeVideo(r.path)["nb_read_frames"], "1");
}

TEST_F(MovieWritersTest, TheStatusWindowNamesThePointAndTheRoundFromTheWorker)
{
    Build(8);
    ui::InstallResources(&ProgramResources());
    CWnd main;
    ASSERT_TRUE(main.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 800, 600, nullptr, 0));
    CStatusMessageDlg status{nullptr};
    ASSERT_TRUE(status.Create(IDD_STATUS_MESSAGE, &main));
    // The services only borrow this window, which is local to the test, so the pointer is cleared
    // below before the window is destroyed.
    services.status = &status;
    status.ShowMessage(5, -1, -1);

    // Every round is counted in the text, selected or not; the last one shows last.
    AviExportRequest r = Request("status.avi", {1, 0, 0, 1, 0, 0, 1, 0});
    r.pointName = "A1";
    // The worker changes the text of a window that belongs to this thread, which works because
    // OnWorker pumps messages meanwhile.
    EXPECT_EQ(OnWorker([&] { return movies.ExportAvi(r); }), kExportWritten);
    CString text;
    status.GetDlgItem(IDC_MESSAGE_LABEL)->GetWindowText(text);
    EXPECT_EQ(std::string(text), "Writing A1 (8/8)...");
    EXPECT_EQ(FfprobeVideo(r.path)["nb_read_frames"], "3");

    services.status = nullptr;
    status.DestroyWindow();
    main.DestroyWindow();
    ui::RemoveResources(&ProgramResources());
}
