// The blur correction run of the acquired experiment on a drifting series written by the image-set
// writer: the "_blur" sets, the shift logs, the corrected experiment file, the refusals, and the
// reload of the original after a cancel or a failure.
#include "MainWindowSupport.h"

#include "BaseDialog.h"
#include "BlurProgressDlg.h"
#include "NameTables.h"
#include "OutsideTools.h"

#include "model/XmlFileReader.h"
#include "win/Clock.h"

#include "PlainLocale.h"

#include <gtest/gtest.h>
#include <libics.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <sstream>
#include <thread>

namespace mainwndtest {
namespace {

namespace fs = std::filesystem;

// The message that asks the main window to cancel a running correction.
constexpr UINT kBlurCancel = 0x591;
constexpr int kWidth = 640; // resolution code 4
constexpr int kHeight = 480;
// The margin the engine cuts from every side, so 640 x 480 becomes 632 x 472. The drifts below
// reach at most 3, so a crop moved by the drift still lies inside its frame.
constexpr int kMaxW = 4;
constexpr int kPlanes = 3;
constexpr int kRounds = 4;
constexpr int kMargin = 8; // the scene around the first frame, for the drift to move into
// Where the content has drifted to in each round, from round 1.
constexpr int kDriftX[kRounds] = {0, 2, 3, 1};
constexpr int kDriftY[kRounds] = {0, -1, 1, 2};

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, which the
// callers' checks on lines and sizes then catch.
std::string ReadFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A textured scene per channel and plane; frame (x, y) of round r shows scene (x - dx + m, y - dy + m).
class Scene {
public:
    // The generator's sequence is fixed by the standard, so a seed gives the same scene on every
    // run and platform.
    explicit Scene(unsigned seed)
    {
        std::mt19937 random(seed);
        m_pixels.resize(kSceneW * kSceneH);
        // Samples are 12-bit values in the upper bits: at most 3999, shifted left by 4 to 63984,
        // which still fits in 16 bits.
        for (auto& p : m_pixels)
            p = static_cast<std::uint16_t>((random() % 4000) << 4);
        // Smoothed a little so that the correlation has a clear peak but no flat ground.
        std::vector<std::uint16_t> out(m_pixels.size());
        // Results go to a second buffer, because smoothing in place would mix neighbours already
        // averaged into the next sums.
        for (int y = 0; y < kSceneH; ++y)
            for (int x = 0; x < kSceneW; ++x) {
                int sum = 0, n = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int xx = x + dx, yy = y + dy;
                        // Neighbours outside the scene are left out and not counted, so a corner
                        // averages 4 values instead of 9. The pixel itself is always counted, so n
                        // is never 0.
                        if (xx >= 0 && yy >= 0 && xx < kSceneW && yy < kSceneH) {
                            sum += m_pixels[yy * kSceneW + xx] >> 4;
                            ++n;
                        }
                    }
                out[y * kSceneW + x] = static_cast<std::uint16_t>((sum / n) << 4);
            }
        m_pixels = out;
    }
    // The round counts from 0 here. In round index 2 the drift is (3, 1), so frame pixel (10, 10)
    // reads scene (15, 17). Round index 0 showed that same spot at (7, 9): the content has moved
    // by exactly the drift.
    CIcsImageFile::Frame Frame(int round) const
    {
        CIcsImageFile::Frame frame(kWidth * kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                frame[y * kWidth + x] =
                    m_pixels[(y - kDriftY[round] + kMargin) * kSceneW + (x - kDriftX[round] + kMargin)];
        return frame;
    }

private:
    static constexpr int kSceneW = kWidth + 2 * kMargin;
    static constexpr int kSceneH = kHeight + 2 * kMargin;
    std::vector<std::uint16_t> m_pixels;
};

// Two points: point 1 at objectives 1 and 2, point 2 at objective 1; three channels, three planes,
// four drifting rounds at 640 x 480.
void WriteExperiment(const fs::path& cex)
{
    fs::create_directories(cex.parent_path());
    CExperimentDoc doc;
    doc.info.filePath = cex.string();
    const std::vector<std::pair<int, std::vector<int>>> points = {{1, {1, 2}}, {2, {1}}};
    {
        // The lists are held in this block only and are released before the image writer and the
        // save work on the document.
        auto lists = doc.Lists();
        for (const auto& [number, objectives] : points) {
            CPointInfo point;
            // Conditions are added by objective, then by channel. Point 1 therefore has indices 0
            // to 2 for objective 1 and 3 to 5 for objective 2, and point 2 has 0 to 2. The fixed
            // indices in the tests rely on this order.
            for (int objective : objectives)
                for (int channel = 1; channel <= 3; ++channel) {
                    CObCondition condition;
                    condition.objective = objective;
                    condition.filter = channel;
                    condition.resolution = 4;
                    for (int z = 0; z < kPlanes; ++z)
                        condition.zStack.Add(CZStackEntry(z * 10));
                    condition.zstack_registration = 1;
                    point.AddCondition(condition, TransformParam(), TransformParam());
                }
            lists->points.Add(point);
        }
        for (int r = 0; r < kRounds; ++r) {
            CRoundInfo round;
            for (int p = 0; p < lists->points.GetSize(); ++p) {
                CRoundPoint rp;
                // Images follow the order of the point's conditions, so an image index and a
                // condition index mean the same objective and channel.
                for (const CObCondition& c : lists->points[p].conditions) {
                    CRoundImage image;
                    image.condition = c;
                    image.filename = doc.GetImageBaseName(p + 1, c);
                    // Rounds lie 600 seconds apart and points 10 seconds, so every point of every
                    // round has its own time.
                    image.time = 1'700'000'000 + r * 600 + p * 10;
                    rp.images.Add(image);
                }
                round.points.Add(rp);
            }
            lists->rounds.Add(round);
        }
    }
    // The folder for the image files is made before the writer runs.
    fs::create_directories(cex.parent_path() / "exp");
    CIcsImageFile ics(&doc);
    // Scenes are kept by seed, so the costly random fill and smoothing are done once and reused in
    // all four rounds.
    std::map<unsigned, Scene> scenes;
    const auto scene = [&](unsigned seed) -> const Scene& {
        auto at = scenes.find(seed);
        // Looked up first, because emplace alone would build a whole scene as its argument even
        // when the seed is already present.
        if (at == scenes.end())
            at = scenes.emplace(seed, Scene(seed)).first;
        return at->second;
    };
    for (int r = 1; r <= kRounds; ++r)
        for (int p = 1; p <= 2; ++p)
            for (int z = 1; z <= kPlanes; ++z) {
                // All six slots are filled before the plane is written, also for point 2, which
                // has only objective 1. The seed of point 2, objective 1, channel 3, plane 2 is
                // 200 + 10 + 3 + 2000 = 2213. The round is not part of it, so rounds of one plane
                // differ by the drift alone.
                for (int objective = 1; objective <= 2; ++objective)
                    for (int channel = 1; channel <= 3; ++channel)
                        ics.GetBufferSlot(objective, channel) =
                            scene(static_cast<unsigned>(p * 100 + objective * 10 + channel + z * 1000)).Frame(r - 1);
                ASSERT_EQ(ics.WriteRound(r, p, z, 0), 1);
            }
    ASSERT_EQ(doc.SaveExperiment(cex.string(), 1), 1);
}

// Fixture that writes a new experiment for every test and offers the steps of a run: opening the
// experiment in the window, serving messages until the worker ends, and naming the sets the run
// writes.
class BlurRunTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_root = fs::path(::testing::TempDir()) / "blur-run";
        // Output of an earlier test must go first, since several tests check that no corrected
        // folder or file exists.
        fs::remove_all(m_root);
        m_cex = m_root / "exp.cex";
        ASSERT_NO_FATAL_FAILURE(WriteExperiment(m_cex));
    }

    // The window in mode 3 with the experiment open, the engine's margin made small.
    TevokDlg& OpenExperiment()
    {
        TevokDlg& window = Start({1}, [](const std::string& ini) {
            WritePrivateProfileString("BLUR_CORRECTION", "MAX_W", std::to_string(kMaxW).c_str(), ini.c_str());
        });
        window.OpenAcquiredFile(m_cex.string());
        return window;
    }
    // Serves the window's messages until the worker ended (bounded), calling `meanwhile` between rounds
    // of messages.
    static bool WaitForRun(TevokDlg& window, const std::function<void()>& meanwhile = {})
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        // The run is over only when the state is back at 0 and the progress window is hidden. The
        // wait ends on success, failure and cancel alike, so the callers must check the outcome
        // themselves.
        while (window.m_nBlurState.load() != 0 || window.GetBlurProgress()->IsWindowVisible()) {
            if (std::chrono::steady_clock::now() > until)
                return false;
            MSG msg;
            // This thread owns the windows, so what the worker sends or posts to them is handled
            // only while messages are served here. A plain sleep would leave the run unfinished.
            while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
            if (meanwhile)
                meanwhile();
            std::this_thread::yield();
        }
        return true;
    }
    // Path without extension: point 2 at magnification 10, for instance, gives
    // exp_blur/exp_blur_2_10. The tests add .csv, .ids or .ics.
    std::string BlurBase(int point, int magnification) const
    {
        return (m_root / "exp_blur" / ("exp_blur_" + std::to_string(point) + "_" + std::to_string(magnification)))
            .string();
    }

    fs::path m_root;
    fs::path m_cex;
};

std::vector<std::uint16_t> ReadSamples(const fs::path& path)
{
    const std::string bytes = ReadFile(path);
    // Two bytes make one sample, taken in the machine's own byte order.
    std::vector<std::uint16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

TEST_F(BlurRunTest, CorrectsEverySetLogsTheShiftsAndSavesTheCorrectedExperiment)
{
    TevokDlg& window = OpenExperiment();
    std::vector<std::string> inputs;
    int magnifications[2] = {};
    {
        // The lists are released at the end of this block. Held any longer, they would keep the
        // worker waiting for the document while this thread waits for the worker.
        auto lists = window.m_docAcquired.Lists();
        ASSERT_EQ(lists->rounds.GetSize(), kRounds);
        // Pairs of point index and image index: the first channel of point 1 at objective 1, of
        // point 1 at objective 2 and of point 2. One file holds all three channels, so one image
        // per set is enough. The paths are taken now because the run replaces the stored names.
        for (const auto& [p, image] : {std::pair{0, 0}, std::pair{0, 3}, std::pair{1, 0}}) {
            std::string path;
            ASSERT_TRUE(window.m_docAcquired.ResolveStoredName(
                lists->rounds[0].points[p].images[image].GetIdsFileName(), path));
            inputs.push_back(path);
        }
    }
    magnifications[0] = GetObjectiveMagnification(1, window.m_docAcquired.nosepieceType);
    magnifications[1] = GetObjectiveMagnification(2, window.m_docAcquired.nosepieceType);
    m_answers->Clear();
    window.StartBlurCorrection();
    ASSERT_TRUE(WaitForRun(window));
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    const std::string saved = (m_root / "exp_blur.cex").string();
    EXPECT_EQ(m_answers->MessageTexts()[0], "Blur correction is finished.\n\nFile path = " + saved);
    EXPECT_EQ(window.m_docAcquired.statusBlurCorrection, 1);
    EXPECT_EQ(window.m_docAcquired.info.filePath, saved);

    // The same order as the inputs, since both are read with the index s below.
    const std::string sets[] = {BlurBase(1, magnifications[0]), BlurBase(1, magnifications[1]),
                                BlurBase(2, magnifications[0])};
    constexpr int outW = kWidth - 2 * kMaxW;
    constexpr int outH = kHeight - 2 * kMaxW;
    for (int s = 0; s < 3; ++s) {
        SCOPED_TRACE(sets[s]);
        // The shift log holds the known drift.
        std::istringstream csv(ReadFile(sets[s] + ".csv"));
        std::string line;
        std::getline(csv, line);
        EXPECT_EQ(line, "No,Time,X,Y");
        std::vector<std::pair<int, int>> shifts;
        for (int r = 0; r < kRounds; ++r) {
            ASSERT_TRUE(std::getline(csv, line));
            int no = 0, x = 0, y = 0;
            char time[32] = {};
            // The width limit keeps the time within its buffer, and the result of 4 means that
            // number, time and both shifts were all present.
            ASSERT_EQ(std::sscanf(line.c_str(), "%d,%14[0-9],%d,%d", &no, time, &x, &y), 4) << line;
            EXPECT_EQ(no, r + 1);
            EXPECT_EQ(x, kDriftX[r]) << line;
            EXPECT_EQ(y, kDriftY[r]) << line;
            shifts.emplace_back(x, y);
        }
        // Every output frame is its input frame cropped at the margin plus the logged shift.
        const auto in = ReadSamples(inputs[s]);
        const auto out = ReadSamples(sets[s] + ".ids");
        // 4 rounds x 3 planes x 640 x 480 x 3 channels is 11059200 samples; the cropped output has
        // 10738944. The sizes are asserted before any sample is indexed.
        ASSERT_EQ(in.size(), std::size_t(kRounds) * kPlanes * kWidth * kHeight * 3);
        ASSERT_EQ(out.size(), std::size_t(kRounds) * kPlanes * outW * outH * 3);
        // Differences are counted and checked once per set, which spares an expectation for each
        // of some ten million samples.
        int mismatches = 0;
        for (int r = 0; r < kRounds; ++r)
            for (int z = 0; z < kPlanes; ++z)
                for (int y = 0; y < outH; ++y)
                    for (int x = 0; x < outW; ++x)
                        for (int c = 0; c < 3; ++c) {
                            // In the file the channel runs fastest, then x, y, plane and round.
                            const std::size_t o = ((std::size_t(r * kPlanes + z) * outH + y) * outW + x) * 3 + c;
                            // With the margin of 4 and the shift (2, -1) of round 2, output pixel
                            // (0, 0) must equal input pixel (6, 3).
                            const int sx = x + kMaxW + shifts[r].first, sy = y + kMaxW + shifts[r].second;
                            const std::size_t i = ((std::size_t(r * kPlanes + z) * kHeight + sy) * kWidth + sx) * 3 + c;
                            mismatches += out[o] != in[i];
                        }
        EXPECT_EQ(mismatches, 0);
        // The image-set library reads the new header and data.
        const tevok::test::ScopedPlainLocale plainLocale;
        ICS* ip = nullptr;
        ASSERT_EQ(IcsOpen(&ip, (sets[s] + ".ics").c_str(), "r"), IcsErr_Ok);
        Ics_DataType type;
        int ndims = 0;
        std::size_t dims[ICS_MAXDIM];
        ASSERT_EQ(IcsGetLayout(ip, &type, &ndims, dims), IcsErr_Ok);
        EXPECT_EQ(type, Ics_uint16);
        ASSERT_GE(ndims, 3);
        // Dimension 0 is the interleaved channel, so width and height are dimensions 1 and 2.
        EXPECT_EQ(dims[1], std::size_t(outW));
        EXPECT_EQ(dims[2], std::size_t(outH));
        std::vector<std::uint16_t> data(IcsGetDataSize(ip) / 2);
        EXPECT_EQ(IcsGetData(ip, data.data(), data.size() * 2), IcsErr_Ok);
        IcsClose(ip);
    }

    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    const std::string command = tevok::test::FindTool("xmllint") + " --noout '" + saved + "' 2>/dev/null";
    // With --noout the tool only parses, and an exit code of 0 means the file is well-formed XML.
    EXPECT_EQ(std::system(command.c_str()), 0);
    // A separate document is loaded, so the values below come from the saved file and not from the
    // window's memory.
    CExperimentDoc reread;
    ASSERT_EQ(CXmlFileReader::LoadExperiment(saved, reread, 1), 1);
    EXPECT_EQ(reread.statusBlurCorrection, 1);
    auto lists = reread.Lists();
    ASSERT_EQ(lists->rounds.GetSize(), kRounds);
    // Round 3, point 1, image index 4: objective 2, channel 2. Its stored name must therefore
    // carry the second magnification.
    const CRoundImage& image = lists->rounds[2].points[0].images[4];
    EXPECT_EQ(image.condition.width, outW);
    EXPECT_EQ(image.condition.height, outH);
    EXPECT_EQ(image.filename, "exp_blur\\exp_blur_1_" + std::to_string(magnifications[1]));
}

// The panels that show the acquired experiment refresh from it on the interface thread while the
// worker changes it; the run still ends as it does alone (under the thread checker: with no race).
TEST_F(BlurRunTest, PanelsRefreshingMeanwhileLeaveTheRunWhole)
{
    TevokDlg& window = OpenExperiment();
    m_answers->Clear();
    window.StartBlurCorrection();
    int refreshes = 0;
    // The refreshes run on this thread between batches of messages, while the worker is still busy
    // with the document.
    ASSERT_TRUE(WaitForRun(window, [&] {
        // A slot that holds no such panel gives a null pointer from the cast and is passed over.
        for (PanelSlot slot : {PanelSlot::Guide, PanelSlot::Acquired, PanelSlot::PointList})
            if (auto* panel = dynamic_cast<CBaseDialog*>(window.PanelWindow(slot))) {
                panel->OnShowPanel();
                // Paints at once, so the panel reads the document now and not when a later paint
                // message arrives.
                panel->UpdateWindow();
                ++refreshes;
            }
    }));
    // Without at least one refresh the test would have shown nothing about panels and worker
    // running together.
    EXPECT_GT(refreshes, 0);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    const std::string saved = (m_root / "exp_blur.cex").string();
    EXPECT_EQ(m_answers->MessageTexts()[0], "Blur correction is finished.\n\nFile path = " + saved);
    EXPECT_EQ(window.m_docAcquired.statusBlurCorrection, 1);
    EXPECT_EQ(window.m_docAcquired.info.filePath, saved);
    auto lists = window.m_docAcquired.Lists();
    // The last image of the last point in the last round, so the new width of 632 has reached the
    // end of the lists.
    EXPECT_EQ(lists->rounds[3].points[1].images[2].condition.width, kWidth - 2 * kMaxW);
}

TEST_F(BlurRunTest, RefusalsSayWhyAndStartNothing)
{
    TevokDlg& window = OpenExperiment();
    struct Case {
        const char* name;
        std::function<void(CExperimentDoc&)> change;
        const char* text;
    };
    // Each change is undone by the next case's; the last one removes rounds for good.
    const Case cases[] = {
        {"already corrected", [](CExperimentDoc& doc) { doc.statusBlurCorrection = 1; },
         "The blur correction has already executed it."},
        {"clipped",
         [](CExperimentDoc& doc) {
             doc.statusBlurCorrection = 0;
             auto lists = doc.Lists();
             // A width other than 0 marks the condition as clipped. It is set on the last
             // condition of the last point, so a check of the first one alone would miss it.
             lists->points[1].conditions[2].width = 320;
         },
         "It is not possible to execute it by data that the clipping is done."},
        {"one round",
         [](CExperimentDoc& doc) {
             auto lists = doc.Lists();
             lists->points[1].conditions[2].width = 0;
             // Rounds are taken from the end until only the first is left, which has nothing to be
             // compared with.
             while (lists->rounds.GetSize() > 1)
                 lists->rounds.RemoveAt(lists->rounds.GetSize() - 1);
         },
         "The data of the second round or more is necessary."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change(window.m_docAcquired);
        m_answers->Clear();
        window.StartBlurCorrection();
        ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
        EXPECT_EQ(m_answers->MessageTexts()[0], c.text);
        EXPECT_EQ(window.m_nBlurState.load(), 0);
        EXPECT_FALSE(window.GetBlurProgress()->IsWindowVisible());
        // A refused run must not even create its output folder.
        EXPECT_FALSE(fs::exists(m_root / "exp_blur"));
    }
}

TEST_F(BlurRunTest, CancelAndFailuresReloadTheOriginal)
{
    TevokDlg& window = OpenExperiment();
    // Must run while the experiment still has its original names. It uses EXPECT because a fatal
    // assertion cannot be used in a function that returns a value.
    const auto stored = [&](int point, int image) {
        std::string path;
        auto lists = window.m_docAcquired.Lists();
        EXPECT_TRUE(window.m_docAcquired.ResolveStoredName(
            lists->rounds[0].points[point].images[image].GetIdsFileName(), path));
        return path;
    };
    struct Case {
        const char* name;
        bool cancel;
        std::function<void()> change; // made on the open experiment (its file stays whole)
    };
    const Case cases[] = {
        {"cancelled", true, [] {}},
        {"truncated input of point 2", false,
         [&] {
             const std::string path = stored(1, 0);
             // Cuts 100 bytes off the end, so the header promises more data than the file holds.
             fs::resize_file(path, fs::file_size(path) - 100);
         }},
        {"round 3 lacks an image of point 1", false,
         [&] {
             auto lists = window.m_docAcquired.Lists();
             // Index 5 is objective 2, channel 3. It goes missing in round 3 alone, so the rounds
             // no longer match.
             lists->rounds[2].points[0].images.RemoveAt(5);
         }},
        {"round 4 lacks point 2", false,
         [&] {
             auto lists = window.m_docAcquired.Lists();
             lists->rounds[3].points.RemoveAt(1);
         }},
        {"a stored name leading outside the folder", false,
         [&] {
             auto lists = window.m_docAcquired.Lists();
             // The name climbs out of the folder with two dots. The run must end without a result,
             // and the last check below makes sure that no such folder was made.
             lists->rounds[0].points[1].images[0].filename = "..\\elsewhere\\exp_2";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Opened again for every case, so that changes to the lists do not carry over.
        window.OpenAcquiredFile(m_cex.string());
        c.change();
        m_answers->Clear();
        {
            // The worker waits for the document while this thread holds it: the cancel comes before
            // its first set.
            auto held = window.m_docAcquired.Lists();
            window.StartBlurCorrection();
            // The state is 1 as soon as the start returns, although the worker cannot get at the
            // document yet.
            EXPECT_EQ(window.m_nBlurState.load(), 1);
            // SendMessage returns only after the window has handled the message, so the cancel is
            // in place before the lists are released.
            if (c.cancel)
                window.SendMessage(kBlurCancel, 0, 0);
        }
        // Must stand outside the block above, since the worker cannot finish while the lists are
        // held.
        ASSERT_TRUE(WaitForRun(window));
        // Neither a cancel nor a failure opens a message box.
        EXPECT_TRUE(m_answers->MessageTexts().empty());
        EXPECT_EQ(window.m_docAcquired.statusBlurCorrection, 0);
        EXPECT_EQ(window.m_docAcquired.info.filePath, m_cex.string());
        auto lists = window.m_docAcquired.Lists();
        // Rounds, points and images are back in full, and width 0 with the old names shows that no
        // corrected set is left in the document.
        ASSERT_EQ(lists->rounds.GetSize(), kRounds);
        ASSERT_EQ(lists->rounds[3].points.GetSize(), 2) << "the original, read again";
        EXPECT_EQ(lists->rounds[2].points[0].images.GetSize(), 6);
        EXPECT_EQ(lists->rounds[0].points[0].images[0].condition.width, 0);
        EXPECT_EQ(lists->rounds[0].points[0].images[0].filename.find("_blur"), std::string::npos);
        EXPECT_FALSE(fs::exists(m_root / "exp_blur.cex"));
        EXPECT_FALSE(fs::exists(m_root / "elsewhere"));
    }
}

TEST_F(BlurRunTest, ProgressWindowScreenshot)
{
    TevokDlg& window = OpenExperiment();
    BlurProgressDlg* progress = window.GetBlurProgress();
    ASSERT_NE(progress, nullptr);
    progress->Start(24);
    progress->Progress().SetPos(9);
    progress->ShowWindow(SW_SHOW);
    fs::create_directories(PANELS_SCREENSHOT_DIR);
    const ui::test::Picture shot = ui::test::Grab(progress->GetSafeHwnd());
    ASSERT_FALSE(shot.IsNull());
    EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/blur_progress.png"));
    struct Case {
        int code;
        const char* caption;
    };
    // Code 0 fills the bar to its end, 24; codes 1 and 2 put it back to 0.
    for (const Case& c : {Case{0, "Succeeded blur correction."}, Case{1, "Failed blur correction."},
                          Case{2, "Canceled blur correction."}}) {
        SCOPED_TRACE(c.caption);
        // Started anew for every code, so the caption and bar position of the result before cannot
        // pass for this one's.
        progress->Start(24);
        progress->SetResult(c.code);
        EXPECT_EQ(Title(*progress), c.caption);
        EXPECT_EQ(Title(*progress->GetDlgItem(IDCANCEL)), "Close");
        EXPECT_EQ(progress->Progress().GetPos(), c.code == 0 ? 24 : 0);
    }
    // After a result the same button only hides the window, as there is no run left to cancel.
    progress->OnCancel();
    EXPECT_FALSE(progress->IsWindowVisible()) << "a finished window closes";
}

} // namespace
} // namespace mainwndtest
