/*
 * Drives the image printing path end to end and in parts. The first two tests open a viewer on a
 * built experiment, answer the box-choice dialog from a zero-delay timer and the print dialog from
 * a scripted answerer, then inspect the resulting PDF with outside tools. The others skip the
 * dialogs: they fill a PrintViewState by hand and check what CollectPrintPages returns and asks of
 * the recording services, or check the text lines of a page. Timers and answers must be set up
 * before the printing call, because that call blocks in its modal loops.
 */
#include "PrintImages.h"

#include "PrintLayout.h"
#include "Settings.h"

#include "OutsideTools.h"
#include "RecordingServices.h"
#include "TestSandbox.h"
#include "ViewerFixture.h"

#include "model/ExperimentDoc.h"
#include "res/DialogResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Sends the output and errors of the command to one sandbox file and returns its text. Each call
// overwrites the file, and the exit status is dropped, so callers judge success by the text alone.
std::string RunTool(const std::string& command)
{
    const std::string out = tevok::test::SandboxDir() + "/print-images-tool.out";
    std::system((command + " >'" + out + "' 2>&1").c_str());
    return tevok::test::ReadFileText(out);
}

// Returns the text from the first occurrence of the key up to, but without, the line end; an
// absent key gives an empty string.
std::string PdfInfoLine(const std::string& info, const std::string& key)
{
    const std::size_t at = info.find(key);
    if (at == std::string::npos)
        return "";
    // On a last line without a newline, find gives npos and the count becomes huge; substr clamps
    // it to the end of the text.
    return info.substr(at, info.find('\n', at) - at);
}

// Once the choice dialog's loop runs: checks exactly the boxes given and presses "Print".
void ChooseInPrintDialog(std::vector<int> boxes, bool& seen)
{
    // The timer can fire only once an event loop runs, which is inside the dialog the caller opens
    // next. The boxes are copied because this function has returned by then; seen is held by
    // reference and must outlive the dialog.
    QTimer::singleShot(0, [boxes, &seen] {
        HWND active = ::GetActiveWindow();
        char title[64] = {};
        // Any window other than the one titled "Print" is left alone, and seen then stays false,
        // which the callers check.
        if (!active || ::GetWindowText(active, title, sizeof title) <= 0 || std::string(title) != "Print")
            return;
        seen = true;
        CWnd* dialog = CWnd::FromHandle(active);
        // Clears the whole id range first, so boxes the dialog checked by itself do not add pages.
        // The loop relies on the pane ids and the graph id being consecutive.
        for (int id = IDC_PRINT_PANE1; id <= IDC_PRINT_GRAPH; ++id)
            dialog->SendDlgItemMessage(id, BM_SETCHECK, BST_UNCHECKED);
        for (int id : boxes)
            dialog->SendDlgItemMessage(id, BM_SETCHECK, BST_CHECKED);
        ::PostMessage(active, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

class PrintImagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
    }
    void TearDown() override { ui::RemoveResources(&ProgramResources()); }

    // Takes the place of the user for toolkit dialogs: it records each request and hands out
    // scripted answers. The choice dialog does not appear among its requests.
    ui::ScopedTestAnswerer m_answers;
};

TEST_F(PrintImagesTest, PrintsTheChosenPanesAndTheGraphToThePrinter)
{
    CExperimentDoc doc;
    viewertest::BuildExperiment(doc, {"print", 1, 3});
    {
        // The inner scope ends the life of the object Lists() returned before the viewer opens the
        // document.
        auto lists = doc.Lists();
        lists->ratioValues.SetSize(3);
    }
    viewertest::ViewerHost host;
    host.Open(&doc);
    ASSERT_EQ(host.viewer->m_viewMode, 1) << "the Channels view";

    // Each checked box yields one page here: two panes and the graph make 3, the graph alone makes
    // 1.
    const struct {
        const char* name;
        std::vector<int> boxes;
        int pages;
    } cases[] = {
        {"Ph, Fluo1 and the graph", {IDC_PRINT_PANE1, IDC_PRINT_PANE1 + 1, IDC_PRINT_GRAPH}, 3},
        {"the graph alone", {IDC_PRINT_GRAPH}, 1},
    };
    ASSERT_TRUE(tevok::test::NeedTool("pdfinfo"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The page count makes the name differ between cases, giving print-3.pdf and print-1.pdf.
        const std::string pdf = tevok::test::SandboxDir() + "/print-" + std::to_string(c.pages) + ".pdf";
        // A PDF left by an earlier run would otherwise satisfy the checks below even if nothing
        // was printed.
        std::remove(pdf.c_str());
        // Drops the requests of the previous case, so that the count of one below belongs to this
        // case.
        m_answers->Clear();
        ui::TestAnswerer::Answer answer;
        answer.accept = true;
        answer.print.outputFile = pdf;
        m_answers->Script(answer);
        bool seen = false;
        // Must be queued before the printing call, which does not return until both dialogs are
        // done.
        ChooseInPrintDialog(c.boxes, seen);
        // 0 means printed; the cancel test below gets 1 for either dialog being given up.
        EXPECT_EQ(PrintViewerImages(host.services, &host.main, kModeAcquired, "Arial"), 0);
        EXPECT_TRUE(seen);
        ASSERT_EQ(m_answers->Requests().size(), 1u);
        EXPECT_EQ(m_answers->Requests()[0].kind, ui::DialogKind::Print);
        const std::string info = RunTool("pdfinfo '" + pdf + "'");
        // The padding is that of pdfinfo's own output, so the comparison covers the entire line.
        EXPECT_EQ(PdfInfoLine(info, "Pages:"), "Pages:           " + std::to_string(c.pages)) << info;
        EXPECT_NE(PdfInfoLine(info, "Page size:").find(" x "), std::string::npos) << info;
        // Page pictures are an extra for viewing: they are made only where pdftoppm is installed,
        // and nothing is checked on them.
        if (std::system("command -v pdftoppm >/dev/null 2>&1") == 0)
            RunTool("pdftoppm -r 20 -png '" + pdf + "' '" + tevok::test::SandboxDir() + "/print-page'");
    }
}

TEST_F(PrintImagesTest, ACancelledChoiceOrPrintDialogPrintsNothing)
{
    CExperimentDoc doc;
    viewertest::BuildExperiment(doc, {"printcancel", 1, 2});
    viewertest::ViewerHost host;
    host.Open(&doc);
    const std::string pdf = tevok::test::SandboxDir() + "/print-cancel.pdf";
    std::remove(pdf.c_str());

    // No box checked: the print dialog is not shown.
    bool seen = false;
    // With an empty list every box is cleared and "Print" is still pressed, so the result of 1
    // comes from having nothing to print.
    ChooseInPrintDialog({}, seen);
    EXPECT_EQ(PrintViewerImages(host.services, &host.main, kModeAcquired, "Arial"), 1);
    EXPECT_TRUE(seen);
    EXPECT_TRUE(m_answers->Requests().empty());

    // The print dialog cancelled (unscripted).
    seen = false;
    ChooseInPrintDialog({IDC_PRINT_PANE1}, seen);
    EXPECT_EQ(PrintViewerImages(host.services, &host.main, kModeAcquired, "Arial"), 1);
    EXPECT_TRUE(seen);
    // The first half left no request, so this single one is the print dialog of the second run.
    ASSERT_EQ(m_answers->Requests().size(), 1u);
    EXPECT_FALSE(tevok::test::FileExists(pdf));
}

// A point entry with Ph taken twice on objective 1 besides FL1 and FL2.
CExperimentDoc& DocWithRepeatedChannel(CExperimentDoc& doc)
{
    // Filter numbers in the records count from 1 while this array counts from 0: filter 2 is
    // name[1], "GFP".
    doc.filterSettings.name[0] = "Ph";
    doc.filterSettings.name[1] = "GFP";
    doc.filterSettings.name[2] = "RFP";
    auto lists = doc.Lists();
    CPointInfo point;
    point.selected = 1;
    point.pointX = 1000;
    point.pointY = 2000;
    lists->points.Add(point);
    CRoundInfo round;
    CRoundPoint entry;
    entry.pointX = 1000;
    entry.pointY = 2000;
    // The images end up at indices 0 to 3 with filters 1, 1, 2 and 3; the tests below rely on this
    // order.
    for (int channel : {1, 1, 2, 3}) {
        CRoundImage record;
        record.condition.objective = 1;
        record.condition.filter = channel;
        entry.images.Add(record);
    }
    round.points.Add(entry);
    lists->rounds.Add(round);
    return doc;
}

// Three channels are switched on but four records exist. The repeated Ph record keeps a page of
// its own, so the pages follow the records 1, 1, 2, 3 rather than the distinct channels.
TEST_F(PrintImagesTest, TheChannelsViewMakesNoImagePagePastFour)
{
    CExperimentDoc doc;
    DocWithRepeatedChannel(doc);
    RecordingServices services;
    CxImage pane;
    ASSERT_TRUE(pane.Create(8, 6, 24));
    PrintViewState view;
    view.channelsView = true;
    view.ph = view.fl1 = view.fl2 = true;
    // All panes point to the same image, which must live until the pages have been collected.
    for (auto& image : view.panes)
        image = &pane;
    const bool boxes[5] = {true, true, true, true, false};
    const std::vector<PrintPage> pages = CollectPrintPages(services, doc, view, boxes);
    ASSERT_EQ(pages.size(), static_cast<std::size_t>(kPrintImagePages));
    const int filters[] = {1, 1, 2, 3};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(pages[i].records.size(), 1u);
        EXPECT_EQ(pages[i].records[0].condition.filter, filters[i]);
        EXPECT_TRUE(pages[i].image.IsValid());
    }
}

// Plane 0 means the focus image and real planes count from 1, whereas zstack_focus counts from 0.
// A focus of 1 is therefore the viewer's plane 2, the value that separates the "focus plane shown"
// cases from "another plane shown".
TEST_F(PrintImagesTest, APagesPlaneFollowsTheViewerAndTheCurrentRoi)
{
    CExperimentDoc doc;
    DocWithRepeatedChannel(doc);
    {
        auto lists = doc.Lists();
        for (CRoundImage& record : lists->rounds[0].points[0].images)
            record.condition.zstack_focus = 1;
    }
    CxImage pane;
    ASSERT_TRUE(pane.Create(8, 6, 24));
    const struct {
        const char* name;
        int viewerZ;
        int roiPlane; // the ratio request's plane: 0 the focus image
        int plane; // asked of the Z position
    } cases[] = {
        {"the focus plane shown, the ROI on the focus image", 2, 0, 0},
        {"another plane shown", 3, 0, 3},
        {"the focus plane shown, the ROI on a plane", 2, 2, 2},
        {"the focus image shown, the ROI on it", 0, 0, 0},
        {"the focus image shown, the ROI on a plane", 0, 3, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.ratioRequest.zPlane = c.roiPlane;
        // A fresh recorder for each case keeps the call count below at one.
        RecordingServices services;
        // An arbitrary canned height: finding it in the page shows that z comes from this service
        // call.
        services.answers["GetChannelIndexValue"] = 1234;
        PrintViewState view;
        view.z = c.viewerZ;
        view.panes[1] = &pane;
        const bool boxes[5] = {false, true, false, false, false};
        const std::vector<PrintPage> pages = CollectPrintPages(services, doc, view, boxes);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_TRUE(pages[0].hasZ);
        EXPECT_EQ(pages[0].z, 1234);
        const auto calls = services.CallsOf("GetChannelIndexValue");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].args, std::vector<long long>{c.plane});
    }
}

TEST_F(PrintImagesTest, TheMultiChannelPageCarriesTheColourBarOnlyForTheRatioAlone)
{
    CExperimentDoc doc;
    DocWithRepeatedChannel(doc);
    CxImage pane;
    ASSERT_TRUE(pane.Create(100, 60, 24));
    // g_settings is shared by the whole program, so the previous value is kept to be put back at
    // the end.
    const int previous = g_settings->RATIO_COLOR_BAR;
    g_settings.Change([](AppSettings& s) { s.RATIO_COLOR_BAR = 1; });
    const struct {
        const char* name;
        bool fl1;
        bool bar;
    } cases[] = {
        {"the ratio alone", false, true},
        {"the ratio over FL1", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServices services;
        PrintViewState view;
        view.ratio = true;
        view.fl1 = c.fl1;
        // Index 3 is the multi-channel pane, matched by the fourth box below.
        view.panes[3] = &pane;
        const bool boxes[5] = {false, false, false, true, false};
        const std::vector<PrintPage> pages = CollectPrintPages(services, doc, view, boxes);
        ASSERT_EQ(pages.size(), 1u);
        EXPECT_EQ(pages[0].direction, 0);
        const auto calls = services.CallsOf("AppendColorBar");
        ASSERT_EQ(calls.size(), c.bar ? 1u : 0u);
        if (c.bar) {
            EXPECT_EQ(calls[0].args, std::vector<long long>{0xFFFFFF}) << "on white";
        }
        // The bar is added beside the picture, so a page with it is wider than the 100 pixels of
        // the pane.
        EXPECT_EQ(pages[0].image.GetWidth() > pane.GetWidth(), c.bar);
        // The ratio brings no image record of its own; only FL1 adds one.
        EXPECT_EQ(pages[0].records.size(), c.fl1 ? 1u : 0u);
    }
    g_settings.Change([previous](AppSettings& s) { s.RATIO_COLOR_BAR = previous; });
}

TEST_F(PrintImagesTest, PageLinesNameThePointTheSettingsAndTheRound)
{
    CExperimentDoc doc;
    DocWithRepeatedChannel(doc);
    doc.info.experiment = "HeLa";
    // An empty experimenter gets no line at all, which is why the right side has five lines and
    // the blank one comes straight after the sample.
    doc.info.experimenter = "";
    const auto settings = g_settings.Snapshot();

    PrintPage single;
    single.point = 0;
    {
        auto lists = doc.Lists();
        single.entry = lists->rounds[0].points[0];
        // Index 2 is the record with filter 2, hence "GFP" in the filter line.
        single.records = {single.entry.images[2]};
    }
    single.hasZ = true;
    // A height of zero is still a height: hasZ decides whether Z is printed, so "Z=0.00um" must
    // appear.
    single.z = 0;
    const std::vector<std::string> left = PrintLeftLines(doc, single);
    ASSERT_GE(left.size(), 3u);
    // rfind with position 0 succeeds only at the start, which makes it a prefix test; the
    // coordinates that follow are left open.
    EXPECT_EQ(left[0].rfind("Point " + doc.GetPointName(0, true) + " : X=", 0), 0u) << left[0];
    EXPECT_NE(left[0].find(", Z=0.00um"), std::string::npos) << left[0];
    EXPECT_EQ(left[1], "");
    EXPECT_EQ(left[2], settings->TITLE_FILTER + " : GFP");

    PrintPage ratioOnly = single;
    ratioOnly.records.clear();
    ratioOnly.hasZ = false;
    // Without records the filter line names the ratio instead. Direction 1 puts the second
    // fluorescence over the first, giving RFP/GFP.
    ratioOnly.direction = 1;
    const std::vector<std::string> bare = PrintLeftLines(doc, ratioOnly);
    ASSERT_EQ(bare.size(), 3u);
    EXPECT_EQ(bare[0].find(", Z="), std::string::npos);
    EXPECT_EQ(bare[2], settings->TITLE_FILTER + " : Ratio(RFP/GFP)");

    // Indices count from 0, but the printed round counts from 1: "1 / 1".
    const std::vector<std::string> right = PrintRightLines(doc, 0, 0);
    ASSERT_EQ(right.size(), 5u);
    EXPECT_EQ(right[0], settings->TITLE_SAMPLE + " : HeLa");
    EXPECT_EQ(right[1], "") << "a blank line after the names";
    EXPECT_EQ(right[2], settings->TITLE_ROUND + " : 1 / 1");
    EXPECT_EQ(right[3].rfind(settings->TITLE_DATE + " : ", 0), 0u);
    EXPECT_EQ(right[4].rfind(settings->TITLE_TIME + " : ", 0), 0u);
}

} // namespace
