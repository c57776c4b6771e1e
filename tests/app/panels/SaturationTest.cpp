// The saturation list (runs of saturated rounds per point, image and plane, and how a row reads)
// and the ratio setting (thresholds, previews, range, Fit, what OK and Cancel keep).
#include "PanelHost.h"
#include "RatioSettingDlg.h"
#include "SaturationAlertDlg.h"
#include "SaturationRules.h"

#include "NameTables.h"
#include "RoiImageWnd.h"
#include "Settings.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/DialogResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <utility>
#include <string>
#include <vector>

namespace {

using panelstest::ActInModalLoop;

// Checks how saturated rounds become list rows, and how the ratio dialog turns typed text, slider
// moves and two pixel frames into thresholds and limits. The rule tests call plain functions,
// while the SaturationAlert tests show a dialog filled from a document. The RatioSetting tests run
// a modal dialog: Run queues the checks, DoModal blocks, and the checks drive the controls by
// messages before ending the dialog. They share the global settings, which the fixture presets
// before a test and puts back afterwards.
std::string TextOf(CWnd& dlg, int id)
{
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
}

// SetDlgItemText moves no focus, so the kill-focus notification that a user leaving the edit would
// cause is sent by hand. SendMessage returns after the dialog's handler has run, so callers can
// check the outcome on the next line.
void TypeAndLeave(CWnd& dlg, int id, const std::string& text)
{
    dlg.SetDlgItemText(id, text.c_str());
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

void Click(CWnd& dlg, int id)
{
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

std::time_t Local(int year, int month, int day, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // With -1, mktime works out itself whether daylight saving applies on that date, so the hour
    // passed in is taken as the local wall-clock hour.
    t.tm_isdst = -1;
    return std::mktime(&t);
}

// Rounds of one point with one image; `planes` saturation flags per round (empty: no Z-stack) and
// the image's own flag per round. A round of `missing` has no point entry.
CRoundInfoArray MakeRounds(const std::vector<std::vector<int>>& planes, const std::vector<int>& imageFlags,
                           int missing = -1)
{
    CRoundInfoArray rounds;
    for (std::size_t r = 0; r < imageFlags.size(); ++r) {
        CRoundInfo round;
        // A missing round is still added below, just without a point, so the rounds after it keep
        // their indices. The default of -1 matches no index.
        if (static_cast<int>(r) != missing) {
            CRoundImage image;
            image.condition.objective = 2;
            image.condition.filter = 2;
            image.condition.pointZ = 1000;
            image.condition.zstack_registration = 1;
            // An empty outer vector has nothing to index by round. When it is filled, it needs an
            // entry for each round that has a point; the entries may differ in length.
            if (!planes.empty())
                for (std::size_t z = 0; z < planes[r].size(); ++z) {
                    // Planes lie 50 pulses apart from 900 upwards, so a stack of three is at 900,
                    // 950 and 1000. The heights expected in the row test come from these numbers
                    // and from pointZ.
                    CZStackEntry entry(900 + 50 * static_cast<int>(z));
                    entry.saturation = planes[r][z];
                    image.condition.zStack.Add(entry);
                }
            image.saturation = imageFlags[r];
            // Rounds are one minute apart: index 2 is taken at 10:02:00.
            image.time = Local(2026, 3, 4, 10, 0, 0) + 60 * static_cast<std::time_t>(r);
            CRoundPoint point;
            point.images.Add(image);
            round.points.Add(point);
        }
        rounds.Add(round);
    }
    return rounds;
}

// A SaturationRun without its point and image, which never vary here because MakeRounds builds one
// of each. Rounds count from 0 and `last` belongs to the run; plane -1 stands for the image's own
// flag. The defaulted comparison lets whole vectors be compared in one EXPECT_EQ.
struct PlaneRun {
    int plane, first, last;
    bool operator==(const PlaneRun&) const = default;
};
std::vector<PlaneRun> Runs(const CRoundInfoArray& rounds)
{
    std::vector<PlaneRun> runs;
    for (const SaturationRun& r : FindSaturationRuns(rounds))
        runs.push_back({r.plane, r.first, r.last});
    return runs;
}

TEST(SaturationRuns, FollowPlanesThenTheImagesOwnFlag)
{
    // In the first case plane 1 is saturated at indices 1, 2 and 4, which gives the runs 1 to 2
    // and 4 to 4. A round without the point, or with too few planes, breaks a run even if the
    // saturation goes on after it. The image's own flag counts where there is no stack, and also
    // where no plane of the stack is saturated.
    const struct {
        const char* name;
        std::vector<std::vector<int>> planes;
        std::vector<int> imageFlags;
        int missing;
        std::vector<PlaneRun> runs;
    } cases[] = {
        {"plane in rounds 2, 3 and 5",
         {{0, 0}, {0, 1}, {0, 1}, {0, 0}, {0, 1}},
         {0, 0, 0, 0, 0},
         -1,
         {{1, 1, 2}, {1, 4, 4}}},
        {"two planes", {{1, 0}, {1, 1}, {0, 1}}, {0, 0, 0}, -1, {{0, 0, 1}, {1, 1, 2}}},
        {"Z-stack without a saturated plane", {{0, 0}, {0, 0}, {0, 0}}, {1, 1, 0}, -1, {{-1, 0, 1}}},
        {"no Z-stack", {}, {0, 1, 1}, -1, {{-1, 1, 2}}},
        {"saturated to the last round", {}, {1, 0, 1, 1}, -1, {{-1, 0, 0}, {-1, 2, 3}}},
        {"a round without the point ends a run", {}, {1, 1, 1, 1}, 2, {{-1, 0, 1}, {-1, 3, 3}}},
        {"a round with fewer planes ends a run", {{0, 1}, {0}, {0, 1}}, {0, 0, 0}, -1, {{1, 0, 0}, {1, 2, 2}}},
        {"nothing saturated", {}, {0, 0}, -1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Runs(MakeRounds(c.planes, c.imageFlags, c.missing)), c.runs);
    }
    EXPECT_TRUE(FindSaturationRuns(CRoundInfoArray()).empty());
    // The second round is saturated and has the point, yet no run is expected: a point absent from
    // the first round is not followed into later ones.
    EXPECT_TRUE(FindSaturationRuns(MakeRounds({}, {1, 1}, 0)).empty()) << "the first round has no point";
}

TEST(SaturationRows, ReadAsTheListShowsThem)
{
    CExperimentDoc doc;
    // The rounds use filter 2 and the name is expected from slot 1, so the slot is one below the
    // filter number.
    doc.filterSettings.name[1] = "GFP";
    doc.nosepieceType = 0;
    const CRoundInfoArray rounds = MakeRounds({{0, 0, 1}, {1, 0, 1}, {0, 1, 0}}, {0, 1, 0});
    const double rate = PulsesToMicronsZ(1);
    // Expected heights are computed with the current conversion rate instead of being typed in. A
    // negative offset brings its own minus sign, while a positive one needs the plus in the
    // format.
    auto microns = [&](int pulses, const char* format) {
        char text[64];
        std::snprintf(text, sizeof text, format, pulses * rate);
        return std::string(text);
    };
    const struct {
        const char* name;
        // After the point and image come the plane and the first and last round. Offsets are
        // measured from the middle plane at 950, so plane 0 at 900 reads -50 and plane 1 shows no
        // offset. Plane -1 and plane 7, which the stack lacks, both read 1000 without an offset.
        // Rounds 0 to 1 are shown counted from 1, as "1 - 2", and their date is written once.
        SaturationRun run;
        std::string z, round, time;
    } cases[] = {
        {"a plane under the reference",
         {0, 0, 0, 1, 1},
         microns(900, "%.2lf") + microns(-50, "(%.2lf)"),
         "2",
         "2026/03/04 10:01:00"},
        {"the reference plane", {0, 0, 1, 2, 2}, microns(950, "%.2lf"), "3", "2026/03/04 10:02:00"},
        {"a plane over the reference",
         {0, 0, 2, 0, 1},
         microns(1000, "%.2lf") + microns(50, "(+%.2lf)"),
         "1 - 2",
         "2026/03/04 10:00:00 - 10:01:00"},
        {"the whole image", {0, 0, -1, 1, 1}, microns(1000, "%.2lf"), "2", "2026/03/04 10:01:00"},
        {"a plane out of range", {0, 0, 7, 1, 1}, microns(1000, "%.2lf"), "2", "2026/03/04 10:01:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SaturationRowText row = FormatSaturationRow(doc, rounds, c.run);
        EXPECT_EQ(row.point, doc.GetPointName(0, true));
        EXPECT_EQ(row.magnification, GetObjectiveName(2, 0));
        EXPECT_EQ(row.filter, "GFP");
        EXPECT_EQ(row.z, c.z);
        EXPECT_EQ(row.round, c.round);
        EXPECT_EQ(row.time, c.time);
    }
    EXPECT_EQ(microns(50, "(+%.2lf)"), "(+2.50)") << "50 pulses are 2.5 micrometres at the default rate";
}

TEST(RatioRules, PaletteLimitsAndFit)
{
    // A 12-bit threshold is brought to the 256 palette entries by whole division by 16. So 15
    // gives 0 and leaves all entries grey, 1024 gives 64, 1040 gives 65, and 4095 gives 255, where
    // the last entry alone is grey. Entries below the cut keep their blue and lose green and red.
    for (int threshold : {0, 15, 16, 1024, 1040, 4095}) {
        SCOPED_TRACE(threshold);
        const auto palette = ThresholdPalette(threshold);
        for (int i = 0; i < 256; ++i) {
            const bool grey = i >= threshold / 16;
            ASSERT_EQ(palette[i].rgbBlue, i);
            ASSERT_EQ(palette[i].rgbGreen, grey ? i : 0) << i;
            ASSERT_EQ(palette[i].rgbRed, grey ? i : 0) << i;
        }
    }
    // Limits are held between 1/4096 and 4096. Zero and negative input ends at the small positive
    // bound, so a limit can't become 0.
    const std::pair<double, double> limits[] = {{0, 1.0 / 4096}, {-3, 1.0 / 4096}, {1.0 / 4096, 1.0 / 4096},
                                                {0.5, 0.5},      {4095.9, 4095.9}, {4096, 4096},
                                                {1e9, 4096}};
    for (const auto& [in, out] : limits) {
        SCOPED_TRACE(in);
        EXPECT_DOUBLE_EQ(ClampRatioLimit(in), out);
    }

    double lower = 0.25, upper = 4.0;
    // Pixels are taken in whole sixteenths, so 15 / 16 is 0 and none of these yields a ratio, even
    // with both thresholds at 0. A failed fit must leave the caller's limits as they were.
    const std::uint16_t dim[] = {15, 10, 0, 15};
    EXPECT_FALSE(FitRatioRange(dim, dim, 4, 0, 0, lower, upper)) << "every pixel at or below 15";
    EXPECT_EQ(lower, 0.25);
    EXPECT_EQ(upper, 4.0);
    // Ratios of the sixteenths: 2/1, 1/2, 3/3, 1/10.
    const std::uint16_t num[] = {32, 16, 48, 17};
    const std::uint16_t den[] = {16, 32, 48, 160};
    EXPECT_TRUE(FitRatioRange(num, den, 4, 1, 1, lower, upper));
    EXPECT_DOUBLE_EQ(lower, 1.0 / 10);
    EXPECT_DOUBLE_EQ(upper, 2.0);
    lower = 0.25, upper = 4.0;
    // The numerators in sixteenths are 2, 1, 3 and 1. A threshold of 2 drops the second and fourth
    // pixel, which leaves 2/1 and 3/3 and so a range from 1 to 2. The limits are reset first
    // because the fit before has overwritten them.
    EXPECT_TRUE(FitRatioRange(num, den, 4, 2, 1, lower, upper)) << "numerators under 2 sixteenths stay out";
    EXPECT_DOUBLE_EQ(lower, 1.0);
    EXPECT_DOUBLE_EQ(upper, 2.0);
    lower = 0.25, upper = 4.0;
    EXPECT_FALSE(FitRatioRange(num, den, 1, 0, 0, lower, upper)) << "one ratio is no range";
    EXPECT_EQ(lower, 0.25);
}

// The host and the document are declared before the dialog and so are destroyed after it, which
// matters because the dialog holds pointers to both. Open sets these pointers before it creates
// the window. It returns void because gtest's ASSERT macros need that.
class SaturationAlert : public ::testing::Test {
protected:
    void Open()
    {
        dlg.m_pMainDlg = &host.services;
        dlg.m_pDocument = &doc;
        ASSERT_TRUE(dlg.Create(IDD_SATURATION_ALERT, &host.main));
        dlg.ShowWindow(SW_SHOW);
    }
    std::string Cell(int item, int sub) { return std::string(dlg.List().GetItemText(item, sub)); }

    panelstest::PanelHost host;
    CExperimentDoc doc;
    SaturationAlertDlg dlg;
};

TEST_F(SaturationAlert, ListIsRebuiltFromTheDocument)
{
    doc.filterSettings.name[1] = "GFP";
    {
        // The braces end the life of what Lists() returned before the panel reads the same
        // document.
        auto lists = doc.Lists();
        lists->rounds = MakeRounds({{0, 1}, {0, 1}, {0, 0}, {0, 1}}, {0, 0, 0, 0});
        CPointInfo point;
        lists->points.Add(point);
    }
    Open();
    dlg.OnShowPanel();
    // Plane 1 is saturated at indices 0, 1 and 3, which makes two runs and so two rows. The count
    // is asserted because the cell checks below need both rows.
    ASSERT_EQ(dlg.List().GetItemCount(), 2);
    EXPECT_EQ(Cell(0, 4), "1 - 2");
    EXPECT_EQ(Cell(1, 4), "4");
    EXPECT_EQ(Cell(0, 2), "GFP");
    EXPECT_EQ(Cell(0, 0), doc.GetPointName(0, true));
    ASSERT_NE(dlg.List().GetHeaderCtrl(), nullptr);
    EXPECT_TRUE(dlg.List().GetHeaderCtrl()->IsWindowVisible());
    const char* headings[] = {"Point", "Mag.", "Filter", "Z", "Round", "Time"};
    for (int i = 0; i < 6; ++i) {
        char text[32] = {};
        LVCOLUMN column{};
        column.mask = LVCF_TEXT;
        // With LVCF_TEXT the control copies the heading into the caller's buffer, so both the
        // pointer and its size must be set before GetColumn.
        column.pszText = text;
        column.cchTextMax = sizeof text;
        ASSERT_TRUE(dlg.List().GetColumn(i, &column));
        EXPECT_STREQ(text, headings[i]);
    }
    CRect client, window;
    dlg.GetClientRect(client);
    EXPECT_EQ(client.Size(), CSize(527, 273));
    dlg.GetWindowRect(window);
    EXPECT_EQ(window.TopLeft(), CPoint(741, 461));
    ui::test::Flush();
    panelstest::SaveScreenshot(dlg.m_hWnd, "saturation-alert");

    // A later refill starts over: the image is no longer saturated anywhere.
    {
        auto lists = doc.Lists();
        lists->rounds = MakeRounds({}, {0, 0});
    }
    dlg.OnShowPanel();
    EXPECT_EQ(dlg.List().GetItemCount(), 0);
}

// A dialog normally turns Enter into the IDOK command, and IDOK hides this one. The test therefore
// presses Enter in the list first and expects the window to stay, then sends IDOK itself.
TEST_F(SaturationAlert, CloseAndEscapeHideItAndEnterDoesNot)
{
    Open();
    ui::test::Flush();
    ui::test::KeyPress(dlg.List().m_hWnd, VK_RETURN);
    ui::test::Flush();
    EXPECT_TRUE(dlg.IsWindowVisible());
    Click(dlg, IDOK);
    EXPECT_FALSE(dlg.IsWindowVisible());
    // The click has just hidden the window. Without showing it again the Escape check would pass
    // whatever the key did.
    dlg.ShowWindow(SW_SHOW);
    ui::test::KeyPress(dlg.List().m_hWnd, VK_ESCAPE);
    ui::test::Flush();
    EXPECT_FALSE(dlg.IsWindowVisible());
}

// The viewer as the ratio dialog reads it: two frames of 16-bit values.
class FakeViewer : public RatioSettingViewer {
public:
    // The high bytes are 0x40 = 64 and 0x20 = 32, the levels seen in the previews. In 12 bits the
    // same pixels are 1024 and 512, the scale of the thresholds.
    FakeViewer() : fl1(kWidth * kHeight, 0x4000), fl2(kWidth * kHeight, 0x2000)
    {
        doc.filterSettings.name[1] = "CFP";
        doc.filterSettings.name[2] = "YFP";
    }
    const CExperimentDoc* GetRatioDocument() override { return &doc; }
    int GetRatioDirection() override { return direction; }
    BOOL GetImageGeometry(CSize& frameSize, int& width, int& height, const std::uint16_t*& a,
                          const std::uint16_t*& b) override
    {
        frameSize = CSize(kWidth, kHeight);
        width = kWidth;
        height = kHeight;
        // A missing frame is reported as a null pointer while the size stays valid and the call
        // succeeds, so the dialog has to check the pointers themselves.
        a = withFl1 ? fl1.data() : nullptr;
        b = fl2.data();
        return TRUE;
    }
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 120;
    CExperimentDoc doc;
    int direction = 1;
    bool withFl1 = true;
    // GetImageGeometry hands out the storage of these vectors. A test may change a pixel in place,
    // but resizing them would leave a dialog with dangling pointers.
    std::vector<std::uint16_t> fl1, fl2;
};

// Copies the global settings before each test and puts them back after it, so that an OK in one
// test doesn't reach the next. Tests act on the dialog inside Run, whose callback has to end the
// modal loop or DoModal would not return.
class RatioSetting : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = *g_settings.Snapshot();
        Preset();
    }
    void Preset()
    {
        g_settings.Change([](AppSettings& s) {
            s.RATIO_MIN = 0.5;
            s.RATIO_MAX = 3.25;
            s.RATIO_THRESHOLD1 = 1024;
            // Above the 12-bit maximum of 4095 on purpose: the dialog has to show 4095, while
            // Cancel has to leave 5000 in the settings.
            s.RATIO_THRESHOLD2 = 5000;
        });
    }
    void TearDown() override { g_settings.Replace(saved); }
    // Runs the dialog with `act` inside its modal loop; the act ends it.
    INT_PTR Run(RatioSettingDlg& dlg, std::function<void()> act)
    {
        // Queued before DoModal, which blocks until the dialog ends. The callback may capture the
        // test's locals by reference because they outlive that call.
        ActInModalLoop([act] {
            ui::test::Flush();
            act();
        });
        return dlg.DoModal();
    }
    // The colour of the preview's middle pixel as painted.
    COLORREF MiddleOf(RatioSettingDlg& dlg, int channel)
    {
        CRoiImageWnd* preview = dlg.PreviewWindow(channel);
        // A changed palette merely invalidates the window. Painting is forced here so that the
        // grab doesn't catch the old colours.
        preview->UpdateWindow();
        ui::test::Flush();
        const ui::test::Picture picture = ui::test::Grab(preview->m_hWnd);
        return picture.Pixel(picture.Width() / 2, picture.Height() / 2);
    }

    panelstest::PanelHost host;
    FakeViewer viewer;
    AppSettings saved;
};

TEST_F(RatioSetting, StartsFromTheViewerAndTheSettings)
{
    RatioSettingDlg dlg(&host.main, &viewer);
    Run(dlg, [&] {
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL1_NAME), "CFP");
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL2_NAME), "YFP");
        auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_RATIO_DIRECTION));
        ASSERT_EQ(combo->GetCount(), 2);
        CString item;
        combo->GetLBText(0, item);
        EXPECT_EQ(std::string(item), "CFP/YFP");
        combo->GetLBText(1, item);
        EXPECT_EQ(std::string(item), "YFP/CFP");
        EXPECT_EQ(combo->GetCurSel(), 1);
        EXPECT_EQ(dlg.m_nRatioDirection, 1);
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_LOWER), "0.50");
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_UPPER), "3.25");
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL1_THRESHOLD), "1024");
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL2_THRESHOLD), "4095") << "limited to 12 bits";
        EXPECT_EQ(static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_RATIO_FL2_SLIDER))->GetPos(), 4095);
        EXPECT_EQ(dlg.PixelCount(), FakeViewer::kWidth * FakeViewer::kHeight);
        ASSERT_NE(dlg.PreviewImage(1), nullptr);
        ASSERT_NE(dlg.PreviewImage(2), nullptr);
        EXPECT_FALSE(dlg.PreviewWindow(1)->m_bEditRoi);
        CRect client;
        dlg.GetClientRect(client);
        EXPECT_EQ(client.Size(), CSize(652, 454));
        CRect frame;
        dlg.GetDlgItem(IDC_RATIO_FL2_FRAME)->GetWindowRect(frame);
        EXPECT_EQ(frame.Size(), CSize(304, 228));
        // FL1 (high byte 0x40 = 64) stays grey at 1024 = 64 x 16; FL2 (32) is tinted under 4095.
        EXPECT_EQ(MiddleOf(dlg, 1), RGB(64, 64, 64));
        EXPECT_EQ(MiddleOf(dlg, 2), RGB(0, 0, 32));
        panelstest::SaveScreenshot(dlg.m_hWnd, "ratio-setting");
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(RatioSetting, ThresholdsMoveTheSlidersAndRepaintThePreviews)
{
    RatioSettingDlg dlg(&host.main, &viewer);
    Run(dlg, [&] {
        // 64 x 16 = 1024 keeps the FL1 pixels (64) grey, one more sixteenth tints them.
        const struct {
            // 1039 / 16 is still 64 and 1040 / 16 is 65, so the tint begins exactly there. The
            // last case returns from 4095 to 17, which shows that a tinted preview becomes grey
            // again.
            int value;
            COLORREF middle;
        } cases[] = {{0, RGB(64, 64, 64)},  {1024, RGB(64, 64, 64)}, {1039, RGB(64, 64, 64)},
                     {1040, RGB(0, 0, 64)}, {4095, RGB(0, 0, 64)},   {17, RGB(64, 64, 64)}};
        auto* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_RATIO_FL1_SLIDER));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value);
            TypeAndLeave(dlg, IDC_RATIO_FL1_THRESHOLD, std::to_string(c.value));
            EXPECT_EQ(dlg.m_nThreshold1, c.value);
            EXPECT_EQ(slider->GetPos(), c.value);
            EXPECT_EQ(MiddleOf(dlg, 1), c.middle);
        }
        EXPECT_EQ(MiddleOf(dlg, 2), RGB(0, 0, 32)) << "the other preview stays";
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(RatioSetting, AThresholdOutOfRangeIsRefusedAndThePreviousReturns)
{
    ui::ScopedTestAnswerer answerer;
    RatioSettingDlg dlg(&host.main, &viewer);
    Run(dlg, [&] {
        // An accepted value other than the preset 1024, so the checks can tell a return to the
        // last good value from a return to the stored setting.
        TypeAndLeave(dlg, IDC_RATIO_FL1_THRESHOLD, "2000");
        for (const char* bad : {"5000", "-1", "4096"}) {
            SCOPED_TRACE(bad);
            // Earlier refusals are forgotten, so the count of one applies to this value alone.
            answerer->Clear();
            TypeAndLeave(dlg, IDC_RATIO_FL1_THRESHOLD, bad);
            EXPECT_EQ(answerer->MessageTexts().size(), 1u) << "the refusal is told";
            EXPECT_EQ(dlg.m_nThreshold1, 2000);
            EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL1_THRESHOLD), "2000");
            EXPECT_EQ(static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_RATIO_FL1_SLIDER))->GetPos(), 2000);
        }
        dlg.EndDialog(IDCANCEL);
    });
}

// Answers message boxes after letting something happen while one is up.
class ActingAnswerer : public ui::TestAnswerer {
public:
    std::function<void()> whileShown;
    int MessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type) override
    {
        // The action is taken out before it runs. If it raised another message box, the nested
        // call would find it empty and not run it again.
        if (auto act = std::exchange(whileShown, nullptr))
            act();
        return ui::TestAnswerer::MessageBox(owner, text, caption, type);
    }
};

TEST_F(RatioSetting, TheOtherThresholdLosingTheFocusDuringARefusalAsksNothingMore)
{
    auto answerer = std::make_shared<ActingAnswerer>();
    // The test keeps its own pointer to the answerer to read the messages later. The service
    // installed before is kept and put back at the end, since the installation is global.
    const auto previous = ui::InstallDialogService(answerer);
    RatioSettingDlg dlg(&host.main, &viewer);
    Run(dlg, [&] {
        answerer->whileShown = [&] {
            // The notification arrives while the refusal of the first edit is still on the screen.
            // The second edit holds 4095, which is in range, so a second message could only mean
            // that the first edit was checked again.
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_RATIO_FL2_THRESHOLD, EN_KILLFOCUS),
                            reinterpret_cast<LPARAM>(dlg.GetDlgItem(IDC_RATIO_FL2_THRESHOLD)->m_hWnd));
        };
        TypeAndLeave(dlg, IDC_RATIO_FL1_THRESHOLD, "5000");
        EXPECT_EQ(answerer->MessageTexts().size(), 1u);
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL1_THRESHOLD), "1024");
        dlg.EndDialog(IDCANCEL);
    });
    ui::InstallDialogService(previous);
}

TEST_F(RatioSetting, ReleasingOrDraggingASliderTakesItsPosition)
{
    RatioSettingDlg dlg(&host.main, &viewer);
    Run(dlg, [&] {
        auto* slider = static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_RATIO_FL2_SLIDER));
        // A click on the channel near the left end lets the mouse go there.
        CRect track;
        slider->GetClientRect(track);
        ui::test::Click(slider->m_hWnd, CPoint(track.left + 3, track.CenterPoint().y));
        ui::test::Flush();
        EXPECT_LT(dlg.m_nThreshold2, 4095);
        // Compared with the slider's own position because the value under the mouse depends on the
        // width of the control.
        EXPECT_EQ(dlg.m_nThreshold2, slider->GetPos());
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL2_THRESHOLD), std::to_string(slider->GetPos()));

        // A drag reports the thumb's track; a page step alone changes nothing here.
        slider->SetPos(300);
        // SetPos sends no notification, so the slider stands at 300 while the threshold keeps its
        // old value. The page step must not pick that position up; the thumb track below must.
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_PAGEDOWN, 0), reinterpret_cast<LPARAM>(slider->m_hWnd));
        EXPECT_NE(dlg.m_nThreshold2, 300);
        dlg.SendMessage(WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 300), reinterpret_cast<LPARAM>(slider->m_hWnd));
        EXPECT_EQ(dlg.m_nThreshold2, 300);
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_FL2_THRESHOLD), "300");
        // 300 / 16 is 18, and the pixels at 32 are above it, so the tint from 4095 is gone.
        EXPECT_EQ(MiddleOf(dlg, 2), RGB(32, 32, 32));
        dlg.EndDialog(IDCANCEL);
    });
}

TEST_F(RatioSetting, RangeEditsAreLimitedAndFitTakesTheImages)
{
    RatioSettingDlg dlg(&host.main, &viewer);
    Run(dlg, [&] {
        // The rows build on each other. A typed 0 is raised to 1/4096, about 0.0002, which two
        // decimals show as 0.00. The last two rows leave the lower limit at 7.5 above an upper one
        // of 1.23, and the dialog accepts that.
        const struct {
            int id;
            const char* typed;
            const char* shown;
        } edits[] = {{IDC_RATIO_UPPER, "5000", "4096.00"},
                     {IDC_RATIO_LOWER, "0", "0.00"},
                     {IDC_RATIO_LOWER, "abc", "0.00"},
                     {IDC_RATIO_LOWER, "7.5", "7.50"},
                     {IDC_RATIO_UPPER, "1.234", "1.23"}};
        for (const auto& e : edits) {
            SCOPED_TRACE(e.typed);
            TypeAndLeave(dlg, e.id, e.typed);
            EXPECT_EQ(TextOf(dlg, e.id), e.shown);
        }
        EXPECT_EQ(dlg.m_dRatioLower, 7.5) << "the lower value is not checked against the upper";

        // FL2 / FL1 (direction 1) of 0x2000 / 0x4000 everywhere but one pixel of 0x3000 / 0x1000.
        viewer.fl1[5] = 0x1000;
        viewer.fl2[5] = 0x3000;
        // Both thresholds go to 0 so that no pixel is left out; at 4095 the second frame, 512 in
        // 12 bits, would be below its threshold. The ratios are then 0x2000 / 0x4000 = 0.5 and
        // 0x3000 / 0x1000 = 3.
        TypeAndLeave(dlg, IDC_RATIO_FL1_THRESHOLD, "0");
        TypeAndLeave(dlg, IDC_RATIO_FL2_THRESHOLD, "0");
        Click(dlg, IDC_RATIO_FIT);
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_LOWER), "0.50");
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_UPPER), "3.00");
        // The other direction after a choice in the combo box.
        ui::test::ChooseComboItem(dlg.GetDlgItem(IDC_RATIO_DIRECTION)->m_hWnd, 0);
        EXPECT_EQ(dlg.m_nRatioDirection, 0);
        Click(dlg, IDC_RATIO_FIT);
        // The ratios are now the inverse ones: 0x1000 / 0x3000 = 0.33 and 0x4000 / 0x2000 = 2.
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_LOWER), "0.33");
        EXPECT_EQ(TextOf(dlg, IDC_RATIO_UPPER), "2.00");
        dlg.EndDialog(IDCANCEL);
    });

    // Without both frames Fit has nothing to work on.
    viewer.withFl1 = false;
    RatioSettingDlg single(&host.main, &viewer);
    Run(single, [&] {
        // The viewer still reports 160 x 120 and a second frame, but one frame alone counts as no
        // pixels. Fit then leaves the preset lower limit, which the cancelled dialog before did
        // not store.
        EXPECT_EQ(single.PixelCount(), 0);
        EXPECT_EQ(single.PreviewImage(1), nullptr);
        Click(single, IDC_RATIO_FIT);
        EXPECT_EQ(TextOf(single, IDC_RATIO_LOWER), "0.50");
        single.EndDialog(IDCANCEL);
    });
}

TEST_F(RatioSetting, OkStoresTheFourSettingsAndCancelNone)
{
    const struct {
        const char* name;
        int button;
        double lower, upper;
        int t1, t2;
    } cases[] = {{"OK", IDOK, 0.75, 2.5, 100, 200}, {"Cancel", IDCANCEL, 0.5, 3.25, 1024, 5000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The OK case has stored its values, so the Cancel case needs the preset again.
        Preset();
        RatioSettingDlg dlg(&host.main, &viewer);
        const INT_PTR result = Run(dlg, [&] {
            TypeAndLeave(dlg, IDC_RATIO_LOWER, "0.75");
            TypeAndLeave(dlg, IDC_RATIO_UPPER, "2.5");
            TypeAndLeave(dlg, IDC_RATIO_FL1_THRESHOLD, "100");
            TypeAndLeave(dlg, IDC_RATIO_FL2_THRESHOLD, "200");
            Click(dlg, c.button);
        });
        EXPECT_EQ(result, c.button);
        // Exact comparison works because 0.5, 0.75, 2.5 and 3.25 have exact binary forms.
        EXPECT_EQ(g_settings->RATIO_MIN, c.lower);
        EXPECT_EQ(g_settings->RATIO_MAX, c.upper);
        EXPECT_EQ(g_settings->RATIO_THRESHOLD1, c.t1);
        EXPECT_EQ(g_settings->RATIO_THRESHOLD2, c.t2);
    }
}

TEST_F(RatioSetting, OkWithAThresholdOutOfRangeStaysOpen)
{
    ui::ScopedTestAnswerer answerer;
    RatioSettingDlg dlg(&host.main, &viewer);
    bool stayed = false;
    Run(dlg, [&] {
        // The text is set without a kill-focus message, so the OK button itself has to find the
        // bad value.
        dlg.SetDlgItemText(IDC_RATIO_FL1_THRESHOLD, "9999");
        Click(dlg, IDOK);
        // Read before EndDialog, which changes the result; -1 here means that no result has been
        // set yet.
        stayed = dlg.IsWindowVisible() && dlg.m_nModalResult == -1;
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(stayed);
    EXPECT_EQ(g_settings->RATIO_THRESHOLD1, 1024);
}

TEST_F(RatioSetting, EnterInAThresholdTakesItAndNeverCloses)
{
    RatioSettingDlg dlg(&host.main, &viewer);
    bool open = false;
    Run(dlg, [&] {
        CWnd* edit = dlg.GetDlgItem(IDC_RATIO_FL2_THRESHOLD);
        edit->SetFocus();
        edit->SetWindowText("640");
        ui::test::KeyPress(edit->m_hWnd, VK_RETURN);
        ui::test::Flush();
        // Noted while the loop runs, because the dialog is gone by the time Run returns. The
        // threshold must also have been taken from the key alone, as the edit never lost the
        // focus.
        open = dlg.IsWindowVisible() != FALSE;
        EXPECT_EQ(dlg.m_nThreshold2, 640);
        EXPECT_EQ(static_cast<CSliderCtrl*>(dlg.GetDlgItem(IDC_RATIO_FL2_SLIDER))->GetPos(), 640);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_TRUE(open);
}

} // namespace
