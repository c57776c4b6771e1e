/*
 * Tests the manual stack export, first its rule functions on plain values and then the real dialog
 * with its worker. ManRun posts itself a message when the dialog opens; the handler runs the
 * test's function, which sets controls, presses buttons and waits for the worker while DoModal is
 * still active. After that the test checks the message texts, the TIFF files and the index.
 * HeldIndex can stop the worker inside the index so that a running export can be examined.
 * SaveBusyState goes from 0 to 1 when a save starts, to 2 when a stop is asked for, and back to 0
 * at the end.
 */
#include "ManualStackDlg.h"
#include "ManualStackRules.h"

#include "AppMessages.h"
#include "NameTables.h"
#include "OutsideTools.h"
#include "PathUtil.h"
#include "RecordingServices.h"
#include "Settings.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "model/ExperimentDoc.h"
#include "model/IcsImageFile.h"
#include "res/ManualStackResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>
#include <tiffio.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <regex>

namespace fs = std::filesystem;

namespace {

// Lies in the WM_APP range, which Windows leaves to applications, so it can't be mistaken for a
// system message.
constexpr UINT WM_TEST_START = WM_APP + 78;
constexpr int kRounds = 10;
// Has to match the Z stacks in SetUp: the step that each record already has plus the two added
// there.
constexpr int kPlanes = 3;

// Error output is merged into the returned text so that a failure message shows it. The exit code
// is the raw status from pclose: 0 means success, an exit code of 1 arrives as 256, and a pipe
// that couldn't be opened gives -1 with empty text.
std::string RunTool(const std::string& command, int* exitCode = nullptr)
{
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    std::string out;
    char buffer[4096];
    std::size_t n = 0;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    const int status = pipe ? pclose(pipe) : -1;
    if (exitCode)
        *exitCode = status;
    return out;
}

// The error code form makes a missing folder an empty list instead of an exception. Sorting is
// needed because directory order is unspecified, and callers look at the first and last names.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Distinct per point, channel, plane and round, so a file with the wrong frame shows; 12-bit
// camera levels in the top bits, as the camera delivers them.
std::uint16_t FrameSample(int point, int channel, int plane, int round, int x)
{
    // Each step is larger than everything after it can add up to, so no two frames share a value.
    // Point 2, channel 2, plane 3, round 6 at x = 63 gives 2000 + 600 + 180 + 30 + 3 = 2813,
    // stored as 45008. The highest level used, 2833, still fits 12 bits.
    return static_cast<std::uint16_t>((point * 1000 + channel * 300 + plane * 60 + round * 5 + x % 4) << 4);
}

// The first row is enough, since the frames written in SetUp vary with x and repeat on every row.
// The result is empty unless the file opens and has 16 bits, and bits stays as the caller set it
// when the open fails.
std::vector<std::uint16_t> ReadRow16(const std::string& path, int& bits)
{
    std::vector<std::uint16_t> row;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    if (!tif)
        return row;
    std::uint32_t w = 0;
    std::uint16_t b = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &b);
    bits = b;
    if (b == 16) {
        row.resize(w);
        TIFFReadScanline(tif, row.data(), 0);
    }
    TIFFClose(tif);
    return row;
}

// The index's file with its writing held at the first image element until the test opens the gate.
struct HeldIndex {
    std::FILE* real = nullptr;
    // Guards open, which the test thread sets and the worker waits for.
    std::mutex mutex;
    std::condition_variable gate;
    bool open = false;
    // Set by the worker and polled by the test without the mutex, hence atomic. It also limits the
    // hold to the first image element.
    std::atomic<bool> entered{false};

    // Write callback of the cookie stream, called on the worker's thread. The blank in the
    // searched text matters: the enclosing <Images> tag would match without it and the hold would
    // come too early.
    static ssize_t Write(void* cookie, const char* data, std::size_t size)
    {
        auto* self = static_cast<HeldIndex*>(cookie);
        if (std::string(data, size).find("<Image ") != std::string::npos && !self->entered) {
            self->entered = true;
            std::unique_lock lock(self->mutex);
            // The predicate covers wake-ups without cause and a Release() that came before the
            // wait began; in that case the worker passes straight through.
            self->gate.wait(lock, [self] { return self->open; });
        }
        // The held text is passed on after the gate opens, so the first image element still
        // reaches the real file.
        return static_cast<ssize_t>(std::fwrite(data, 1, size, self->real));
    }
    static int Close(void* cookie) { return std::fclose(static_cast<HeldIndex*>(cookie)->real); }
    void Release()
    {
        // Changing open under the mutex closes the gap between the worker's test of the predicate
        // and its going to sleep, in which the notification could be lost.
        std::lock_guard lock(mutex);
        open = true;
        gate.notify_all();
    }
};

class ManRun : public CManExportDlg {
public:
    // Runs inside the modal loop, before DoModal returns, so it may capture the test's locals by
    // reference.
    std::function<void(ManRun&)> onStart;
    // Not owned. The test creates it before the dialog and must keep it until the index is closed.
    HeldIndex* held = nullptr;
    bool fullDisk = false;

    BOOL OnInitDialog() override
    {
        CManExportDlg::OnInitDialog();
        // Posted, not sent: the message is handled once the modal loop is running and the dialog
        // is fully set up.
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        // The test's function runs here in full. A dialog that is then still open with no worker
        // gets IDCANCEL, since otherwise DoModal would never return; -1 is the modal result of a
        // dialog that has not been ended. Tests that need to know whether it stayed open must look
        // before this function returns.
        onStart(*this);
        if (m_nModalResult == -1 && !IsWorkerRunning())
            Press(IDCANCEL);
        return 0;
    }
    // Sends the command straight to the dialog, which handles it before this returns. It doesn't
    // go through the control, so it reaches the handler even when the button is disabled.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    bool Checked(int id) { return static_cast<CButton*>(GetDlgItem(id))->GetCheck() == BST_CHECKED; }
    void Check(int id, bool on) { static_cast<CButton*>(GetDlgItem(id))->SetCheck(on ? BST_CHECKED : BST_UNCHECKED); }
    void ChooseInputRounds(int from, int to)
    {
        // Marking the radio button sends no click notification, so the press that follows is what
        // makes the dialog react to the choice. The round numbers are filled in after that.
        CheckRadioButton(IDC_RANGE_ALL, IDC_RANGE_INPUT, IDC_RANGE_INPUT);
        Press(IDC_RANGE_INPUT);
        SetDlgItemText(IDC_ROUND_FROM, std::to_string(from).c_str());
        SetDlgItemText(IDC_ROUND_TO, std::to_string(to).c_str());
    }
    void ChooseItem(int data)
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MAN_POINT));
        for (int i = 0; i < list->GetCount(); ++i)
            if (static_cast<int>(list->GetItemData(i)) == data)
                ui::test::ChooseComboItem(list->GetSafeHwnd(), i);
    }
    std::vector<int> ItemData()
    {
        auto* list = static_cast<CComboBox*>(GetDlgItem(IDC_MAN_POINT));
        std::vector<int> data;
        for (int i = 0; i < list->GetCount(); ++i)
            data.push_back(static_cast<int>(list->GetItemData(i)));
        return data;
    }
    bool WaitIdle()
    {
        // The test's function runs inside a message handler, so the modal loop dispatches nothing
        // until it returns. Flushing on every poll lets the dialog handle its messages in the
        // meantime.
        return ui::test::WaitUntil([this] {
            ui::test::Flush();
            return !IsWorkerRunning();
        });
    }
    void Grab(const std::string& name)
    {
        fs::create_directories(EXPORT_SCREENSHOT_DIR);
        EXPECT_TRUE(ui::test::Grab(m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/" + name));
    }

protected:
    int ViewerObjective() override { return 1; }
    std::FILE* OpenIndex(const std::string& path) override
    {
        // On Linux /dev/full opens normally and fails writes with "no space left". With a buffered
        // stream the error may not show until a flush or the close. This choice takes precedence
        // over held.
        if (fullDisk)
            return std::fopen("/dev/full", "wb");
        if (!held)
            return CManExportDlg::OpenIndex(path);
        held->real = std::fopen(path.c_str(), "wb");
        if (!held->real)
            return nullptr;
        // The null entries leave the stream without read and seek. Its fclose calls
        // HeldIndex::Close, which closes the real file, so nothing else may close that one.
        std::FILE* file = fopencookie(held, "wb", {nullptr, &HeldIndex::Write, nullptr, &HeldIndex::Close});
        // Without a buffer the text reaches Write as the worker produces it. With one, the image
        // element could stay in memory and the worker would run on past the point where it should
        // be held.
        setvbuf(file, nullptr, _IONBF, 0);
        return file;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ManRun, CManExportDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

// Two points with Ph and FL1 in three planes on objective 1, ten rounds 600 s apart, and a third
// point taken only with objective 2.
class ManualStackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        viewertest::ExperimentSpec spec;
        spec.name = "manstack";
        spec.points = 3;
        spec.rounds = kRounds;
        spec.channels = {{1, 2}};
        // No ready-made frames: the loops below write every plane with values that FrameSample can
        // predict.
        spec.framesFor = 0;
        viewertest::BuildExperiment(doc, spec);
        {
            auto lists = doc.Lists();
            for (int p = 0; p < 3; ++p) {
                for (CObCondition& c : lists->points[p].conditions) {
                    c.zStack.Add(CZStackEntry(100));
                    c.zStack.Add(CZStackEntry(200));
                    c.objective = p == 2 ? 2 : 1;
                }
                for (int r = 0; r < kRounds; ++r)
                    for (CRoundImage& image : lists->rounds[r].points[p].images) {
                        // The round images repeat the Z steps and the objective of the point's
                        // conditions, so both records describe the same stack.
                        image.condition.zStack.Add(CZStackEntry(100));
                        image.condition.zStack.Add(CZStackEntry(200));
                        image.condition.objective = p == 2 ? 2 : 1;
                    }
            }
            // Round 5 therefore starts at 2400 s and round 3 at 1200 s, the two numbers behind the
            // index times checked later.
            for (int r = 0; r < kRounds; ++r)
                lists->rounds[r].roundStartTime = r * 600;
        }
        // Frames are written for points 1 and 2. Point 3 has just its records, which is enough
        // because it belongs to objective 2 and is not exported.
        for (int r = 1; r <= kRounds; ++r)
            for (int p = 1; p <= 2; ++p)
                for (int plane = 1; plane <= kPlanes; ++plane) {
                    CIcsImageFile ics(&doc);
                    for (int ch = 1; ch <= 2; ++ch) {
                        CIcsImageFile::Frame f(viewertest::kWidth * viewertest::kHeight);
                        for (int i = 0; i < viewertest::kWidth * viewertest::kHeight; ++i)
                            f[static_cast<std::size_t>(i)] = FrameSample(p, ch, plane, r, i % viewertest::kWidth);
                        ics.GetBufferSlot(1, ch) = f;
                    }
                    ASSERT_EQ(ics.WriteRound(r, p, plane, 0), 1);
                }
        services.answers["GetMode"] = kModeAcquired;
        services.acquired = &doc;
        folder = tevok::test::SandboxDir() + "/man-out/";
        fs::remove_all(folder);
        // The settings are global to the program, so a full copy is kept for TearDown. Without it
        // the folder set here would leak into later tests.
        saved = *g_settings.Snapshot();
        g_settings.Change([this](AppSettings& s) { s.MAN = folder; });
        objectiveName = GetObjectiveName(1, doc.nosepieceType);
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = saved; });
        ui::RemoveResources(&ProgramResources());
    }
    INT_PTR Run(ManRun& dlg, const std::function<void(ManRun&)>& act)
    {
        dlg.m_pDocument = &doc;
        dlg.m_pServices = &services;
        dlg.onStart = act;
        return dlg.DoModal();
    }
    // Name "stack", Ph and Fl1 of both points, rounds 3 to 6 of 10.
    void ChooseTheStack(ManRun& d)
    {
        d.ChooseInputRounds(3, 6);
        d.SetDlgItemText(IDC_MAN_FILENAME, "stack");
    }

    CExperimentDoc doc;
    RecordingServices services;
    // Answers the message boxes with scripted buttons and records their texts, so no box waits for
    // a user.
    ui::ScopedTestAnswerer answerer;
    std::string folder;
    std::string objectiveName;
    AppSettings saved;
};

} // namespace

// A plate has 8 rows of 12 columns, filled along the rows from index 0. For 95: 95 / 12 = 7 is row
// H, and 95 % 12 + 1 = 12 is the column. 96 is the first index without a place.
TEST(ManualStackRules, PlatePositionsRunAlongTheRowsUpTo96)
{
    const struct {
        int n;
        bool placed;
        char row;
        int column;
    } cases[] = {{0, true, 'A', 1}, {11, true, 'A', 12}, {12, true, 'B', 1}, {95, true, 'H', 12}, {96, false, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        char row = 0;
        int column = 0;
        ASSERT_EQ(ManualStackPlate(c.n, row, column), c.placed);
        if (c.placed) {
            EXPECT_EQ(row, c.row);
            EXPECT_EQ(column, c.column);
        }
    }
}

// Each triple is objective, channel, number of planes. The data make the points differ in all
// three, so a rule that looks at the channel but ignores the objective picks the wrong points.
TEST(ManualStackRules, PointsAndChannelChecksOfAnItem)
{
    using C = ManualStackCondition;
    // Point 1: Ph, FL1, FL2 (3 planes) on objective 1; point 2: Ph and FL1 on 1, FL2 on 2; point 3:
    // objective 2 only.
    const std::vector<std::vector<C>> points = {
        {{1, 1, 3}, {1, 2, 3}, {1, 3, 3}}, {{1, 1, 2}, {1, 2, 2}, {2, 3, 1}}, {{2, 1, 1}}};
    const struct {
        const char* name;
        // 0 stands for all points and other values are point numbers from 1, while the exported
        // indices count from 0. That is why the row with part 2 expects index 1.
        int part;
        int objective;
        bool checked[3];
        std::vector<int> exported; // indices
        std::vector<int> zCounts;
        bool checks[3];
        bool enabled[3];
    } cases[] = {
        {"all, Ph and Fl1", 0, 1, {true, true, false}, {0, 1}, {3, 2}, {true, true, false}, {true, true, true}},
        {"all, Fl2 only where taken", 0, 1, {false, false, true}, {0}, {3}, {true, true, false}, {true, true, true}},
        {"one point", 2, 1, {true, false, false}, {1}, {2}, {true, true, false}, {true, true, false}},
        {"objective 2", 0, 2, {true, false, false}, {2}, {1}, {false, false, false}, {true, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // With FL2 alone on objective 1, point 1 remains with 3 planes; point 2 has FL2 too, but
        // on objective 2, so it is dropped. The plane count is each point's own, as in {3, 2} for
        // the first row.
        const auto chosen = SelectManualStackPoints(points, c.part, c.objective, c.checked);
        std::vector<int> indices, zCounts;
        for (const auto& p : chosen) {
            indices.push_back(p.index);
            zCounts.push_back(p.zCount);
        }
        EXPECT_EQ(indices, c.exported);
        EXPECT_EQ(zCounts, c.zCounts);
        bool checks[3] = {}, enabled[3] = {};
        // A channel is enabled where a chosen point has it on this objective. For objective 2, FL2
        // comes from point 2 and Ph from point 3, and FL1 from none, which gives true, false,
        // true.
        ManualStackChannelChecks(points, c.part, c.objective, checks, enabled);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(checks[i], c.checks[i]) << "channel " << i + 1;
            EXPECT_EQ(enabled[i], c.enabled[i]) << "channel " << i + 1;
        }
    }
}

TEST(ManualStackRules, NamesAndEscapedValues)
{
    // Channel 2 is written as fl1, and the sequence number is padded to five digits, so sorting by
    // name keeps the rounds in order.
    EXPECT_EQ(ManualStackImagePath("/d/x_10x/", "x_10x", 13, 2, 3, 7), "/d/x_10x/x_10x_P13_fl1_z3_00007.tif");
    EXPECT_EQ(EscapeXmlAttribute("R&D <\"a\">"), "R&amp;D &lt;&quot;a&quot;&gt;");
    const auto lines = ManualStackImageLines("/a&b/x.tif", 'B', 1, 3, 3, 1200, 2);
    EXPECT_EQ(lines.front(), "        <Image Path=\"/a&amp;b/x.tif\">");
    EXPECT_EQ(lines[6], "            <Param Name=\"Time\" Value=\"3 - 1200\"/>");
}

TEST_F(ManualStackTest, ExportsEveryPlaneChannelAndRoundWithAnIndexTheReaderAccepts)
{
    ASSERT_TRUE(tevok::test::NeedTool("tiffinfo"));
    ASSERT_TRUE(tevok::test::NeedTool("xmllint"));
    // The second folder has an ampersand in its name. It must stay as it is on disk but be escaped
    // in the index, or xmllint would reject the file.
    const struct {
        const char* name;
        std::string folder;
    } cases[] = {{"plain folder", folder}, {"folder with an ampersand", folder + "R&D/"}};
    bool first = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        fs::remove_all(folder);
        g_settings.Change([&c](AppSettings& s) { s.MAN = c.folder; });
        ManRun dlg;
        const INT_PTR result = Run(dlg, [&](ManRun& d) {
            // The item data are point * 10 + objective: 11 and 21 are points 1 and 2 on objective
            // 1, and 32 is point 3 on objective 2. The final 1 has no point part and stands for
            // all points of objective 1.
            EXPECT_EQ(d.ItemData(), (std::vector<int>{11, 21, 32, 1})) << "all points of objective 1 only";
            EXPECT_TRUE(d.Checked(IDC_MAN_PH));
            EXPECT_TRUE(d.Checked(IDC_MAN_FL1));
            EXPECT_FALSE(d.Checked(IDC_MAN_FL2));
            EXPECT_FALSE(d.Enabled(IDC_MAN_FL2));
            ChooseTheStack(d);
            if (first)
                d.Grab("manual-stack-export.png");
            d.Press(IDC_MAN_SAVE);
            ASSERT_TRUE(d.WaitIdle());
        });
        first = false;
        EXPECT_EQ(result, IDOK) << "a completed export closes the dialog";
        EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save succeeded."});
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_EQ(g_settings->MAN, c.folder);

        const std::string name = "stack_" + objectiveName;
        const std::string target = c.folder + name + "/";
        const std::vector<std::string> files = FilesIn(target);
        // 2 points x 2 channels x 3 planes x 4 rounds make 48 images, and the index is the 49th
        // file.
        ASSERT_EQ(files.size(), 49u);
        // In byte order the dot comes before the underscore, so the index sorts first, and "fl1"
        // comes before "ph" among the images.
        EXPECT_EQ(files.front(), name + ".man");
        EXPECT_EQ(files[1], name + "_P1_fl1_z1_00001.tif");
        EXPECT_EQ(files.back(), name + "_P2_ph_z3_00004.tif");

        const std::string index = target + name + ".man";
        int exit = -1;
        const std::string lint = RunTool("xmllint --noout '" + index + "'", &exit);
        EXPECT_EQ(exit, 0) << lint;
        const std::string text = tevok::test::ReadFileText(index);
        // Finds a line feed whose preceding character is not a carriage return; one such line is
        // enough to fail the check.
        EXPECT_EQ(std::regex_search(text, std::regex("[^\r]\n")), false) << "CR LF lines";
        // 31 is the length of the two closing lines: 4 + 9 + 2 for the indented </Images> and 14 +
        // 2 for </ManualStack>. Comparing the very end shows that the index was finished.
        EXPECT_EQ(text.substr(text.size() - 31), "    </Images>\r\n</ManualStack>\r\n");
        std::vector<std::string> times, paths;
        const std::regex time("Name=\"Time\" Value=\"([^\"]*)\""), path("<Image Path=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(text.begin(), text.end(), time); it != std::sregex_iterator(); ++it)
            times.push_back((*it)[1]);
        for (auto it = std::sregex_iterator(text.begin(), text.end(), path); it != std::sregex_iterator(); ++it)
            paths.push_back((*it)[1]);
        ASSERT_EQ(times.size(), 48u);
        ASSERT_EQ(paths.size(), 48u);
        EXPECT_EQ(times[0], "1 - 0");
        // The number counts the exported rounds, and the time runs from the first of them: the
        // third is round 5, and 2400 - 1200 = 1200. Counted from the start of the experiment it
        // would be 2400.
        EXPECT_EQ(times[2], "3 - 1200");
        // Unlike the sorted file names, the index begins with Ph and runs through the rounds
        // before it changes plane or channel, so its third entry is sequence 3 of the same plane.
        EXPECT_EQ(paths[2], EscapeXmlAttribute(target + name + "_P1_ph_z1_00003.tif"));
        EXPECT_NE(text.find("<Param Name=\"Row\" Value=\"A\"/>"), std::string::npos);
        EXPECT_NE(text.find("<Param Name=\"Column\" Value=\"2\"/>"), std::string::npos) << "point 2 is A 2";

        EXPECT_NE(RunTool("tiffinfo '" + target + name + "_P2_fl1_z3_00004.tif'").find("Bits/Sample: 16"),
                  std::string::npos);
        // Sequence 4 of rounds 3..6 is round 6; the samples are the stored ones.
        const struct {
            const char* file;
            int point, channel, plane, round;
        } frames[] = {{"_P2_fl1_z3_00004.tif", 2, 2, 3, 6}, {"_P1_ph_z2_00001.tif", 1, 1, 2, 3}};
        for (const auto& f : frames) {
            SCOPED_TRACE(f.file);
            int bits = 0;
            const auto row = ReadRow16(target + name + f.file, bits);
            EXPECT_EQ(bits, 16);
            ASSERT_EQ(row.size(), static_cast<std::size_t>(viewertest::kWidth));
            for (int x : {0, 1, 2, 63})
                EXPECT_EQ(row[static_cast<std::size_t>(x)], FrameSample(f.point, f.channel, f.plane, f.round, x));
        }
    }
}

// Every refusal must leave the dialog open, the save button enabled, the busy state at 0 and no
// TIFF on disk. The messages are compared as a full list, so an extra question fails as well.
TEST_F(ManualStackTest, RefusalsWriteNoImage)
{
    struct Case {
        const char* name;
        // Runs after ChooseTheStack, so each case starts from a valid selection and spoils one
        // thing.
        std::function<void(ManRun&)> setUp;
        std::vector<std::string> texts;
        int answer; // scripted answer to the overwrite question, 0 none asked
    };
    const std::string index = folder + "stack_" + objectiveName + "/stack_" + objectiveName + ".man";
    const Case cases[] = {
        {"no channel",
         [](ManRun& d) {
             for (int id : {IDC_MAN_PH, IDC_MAN_FL1, IDC_MAN_FL2})
                 d.Check(id, false);
         },
         {"There is no object."},
         0},
        {"no point with Fl2", [](ManRun& d) { d.Check(IDC_MAN_FL2, true); }, {"There is no points."}, 0},
        {"empty name", [](ManRun& d) { d.SetDlgItemText(IDC_MAN_FILENAME, ""); }, {"Filename is null."}, 0},
        {"index exists, Cancel",
         [&](ManRun&) {
             fs::create_directories(fs::path(index).parent_path());
             tevok::test::WriteFileText(index, "old");
         },
         {"The file exists. Overwrite?"},
         IDCANCEL},
        {"index cannot be created",
         [&](ManRun&) { fs::create_directories(index); },
         {"The file exists. Overwrite?", "File write error."},
         IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        answerer->Clear();
        fs::remove_all(folder);
        // A button is scripted just for the cases that expect the overwrite question.
        if (c.answer)
            answerer->ScriptButton(c.answer);
        ManRun dlg;
        bool stillOpen = false;
        Run(dlg, [&](ManRun& d) {
            ChooseTheStack(d);
            c.setUp(d);
            d.Press(IDC_MAN_SAVE);
            ASSERT_TRUE(d.WaitIdle());
            // Has to be read here: once this function returns, OnStart cancels an idle dialog and
            // the result is no longer -1.
            stillOpen = d.m_nModalResult == -1;
            EXPECT_TRUE(d.Enabled(IDC_MAN_SAVE));
        });
        EXPECT_TRUE(stillOpen);
        EXPECT_EQ(answerer->MessageTexts(), c.texts);
        EXPECT_EQ(services.SaveBusyState, 0);
        std::size_t tiffs = 0;
        // The images would go to a subfolder, hence the recursive walk. Some cases never create
        // the folder, and the walk would throw without this test.
        if (fs::exists(folder))
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                tiffs += entry.path().extension() == ".tif";
        EXPECT_EQ(tiffs, 0u);
    }
    // The last case put a directory in the index's place, so it can't be opened as a file. Each
    // case clears the folder before it starts, not afterwards, so that directory is still there to
    // check.
    EXPECT_TRUE(fs::is_directory(index)) << "nothing replaced what was there";
}

TEST_F(ManualStackTest, AnEmptyFolderIsTheDocumentsFolderBeforeTheOverwriteQuestion)
{
    std::string documents;
    // Given an empty string, this fills in the default folder, which the dialog is expected to
    // arrive at as well.
    EnsureFolder(documents);
    ASSERT_FALSE(documents.empty());
    const std::string name = "stack_" + objectiveName;
    const std::string index = documents + name + "/" + name + ".man";
    fs::create_directories(documents + name);
    // An index that already exists in the default folder makes the question appear only if the
    // empty field was resolved before the file was looked for. Cancelling it keeps any export from
    // starting.
    tevok::test::WriteFileText(index, "old");
    answerer->ScriptButton(IDCANCEL);
    ManRun dlg;
    Run(dlg, [this](ManRun& d) {
        ChooseTheStack(d);
        d.SetDlgItemText(IDC_MAN_FOLDER, "");
        d.Press(IDC_MAN_SAVE);
        ASSERT_TRUE(d.WaitIdle());
        CString shown;
        d.GetDlgItemText(IDC_MAN_FOLDER, shown);
        // The resolved folder has to show up in both places, the edit field and the setting.
        EXPECT_EQ(std::string(shown), g_settings->MAN);
    });
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"The file exists. Overwrite?"});
    EXPECT_EQ(tevok::test::ReadFileText(index), "old");
    EXPECT_EQ(g_settings->MAN, documents);
    // SetUp clears just its own folder, so this test removes what it made in the default one.
    fs::remove_all(documents + name);
}

TEST_F(ManualStackTest, AWriteErrorOfTheIndexIsAFailedSave)
{
    ManRun dlg;
    dlg.fullDisk = true;
    const INT_PTR result = Run(dlg, [this](ManRun& d) {
        ChooseTheStack(d);
        d.Press(IDC_MAN_SAVE);
        ASSERT_TRUE(d.WaitIdle());
    });
    // IDCANCEL comes from OnStart, which presses it when the dialog is still open and idle. Had
    // the dialog closed itself as after a success, the result would be IDOK.
    EXPECT_EQ(result, IDCANCEL) << "stays open after a failure";
    EXPECT_EQ(answerer->MessageTexts(), (std::vector<std::string>{"File write error.", "Save failed."}));
    EXPECT_EQ(services.SaveBusyState, 0);
}

TEST_F(ManualStackTest, ARunningExportIsOnlyAskedToStopAndLeavesTheIndexOpen)
{
    // Declared before the dialog so that it outlives it; the worker's stream keeps a pointer to
    // it.
    HeldIndex held;
    ManRun dlg;
    dlg.held = &held;
    const INT_PTR result = Run(dlg, [&](ManRun& d) {
        ChooseTheStack(d);
        d.Press(IDC_MAN_SAVE);
        // Press returns after the handler has run, so the state can be checked at once. It must
        // already be 1 before the worker has got anywhere.
        EXPECT_EQ(services.SaveBusyState, 1);
        // From here on the worker is stopped inside the index and can't finish, so the checks
        // below don't depend on timing.
        ASSERT_TRUE(ui::test::WaitUntil([&] { return held.entered.load(); }));
        for (int id : {IDC_MAN_SAVE, IDC_MAN_POINT, IDC_MAN_PH, IDC_MAN_FOLDER, IDC_MAN_BROWSE, IDC_MAN_FILENAME,
                       IDC_RANGE_ALL, IDC_ROUND_FROM, IDCANCEL}) {
            SCOPED_TRACE(id);
            EXPECT_FALSE(d.Enabled(id));
        }
        // The identifiers are crossed: IDOK is the button that asks a running export to stop, and
        // IDCANCEL is the one that leaves the dialog, disabled for now.
        EXPECT_TRUE(d.Enabled(IDOK)) << "Cancel";
        d.Grab("manual-stack-running.png");
        struct Step {
            const char* name;
            std::function<void()> act;
        };
        const Step steps[] = {
            {"Cancel", [&] { d.Press(IDOK); }},
            {"Back", [&] { d.Press(IDCANCEL); }},
            {"close", [&] { d.SendMessage(WM_CLOSE); }},
            {"Save again", [&] { d.Press(IDC_MAN_SAVE); }},
        };
        // The first step moves the state to 2, and the others must leave it there. None of them
        // may close the dialog or end the worker, although Press reaches the handlers of disabled
        // buttons too.
        for (const Step& step : steps) {
            SCOPED_TRACE(step.name);
            step.act();
            EXPECT_EQ(d.m_nModalResult, -1);
            EXPECT_TRUE(d.IsWorkerRunning());
            EXPECT_EQ(services.SaveBusyState, 2);
            EXPECT_FALSE(d.Enabled(IDC_MAN_SAVE));
        }
        // Without this the worker would stay in its write and the wait below could not succeed.
        // Once released, it finds the stop request.
        held.Release();
        ASSERT_TRUE(d.WaitIdle());
        EXPECT_EQ(services.SaveBusyState, 0);
        EXPECT_TRUE(d.Enabled(IDC_MAN_SAVE));
        EXPECT_EQ(d.m_nModalResult, -1);
        d.Press(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(answerer->MessageTexts(), std::vector<std::string>{"Save canceled."});
    const std::string name = "stack_" + objectiveName;
    const std::string text = tevok::test::ReadFileText(folder + name + "/" + name + ".man");
    // The held element was written after the release, so the index has an image but neither
    // closing tag: a stopped export doesn't finish the file.
    EXPECT_NE(text.find("<Image "), std::string::npos);
    EXPECT_EQ(text.find("</Images>"), std::string::npos);
    EXPECT_EQ(text.find("</ManualStack>"), std::string::npos);
    // A complete export leaves 48 images and the index, so a smaller count shows that the worker
    // stopped early.
    EXPECT_LT(FilesIn(folder + name).size(), 49u);
}
