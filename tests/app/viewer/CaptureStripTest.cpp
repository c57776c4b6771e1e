// The capture strip: its rules as plain functions, and the panel over a live document with a
// stand-in for the main window's stage and camera.
#include "CaptureStripDlg.h"
#include "CaptureStripRules.h"
#include "CapturedImagePopup.h"

#include "AnnotationFont.h"
#include "Settings.h"
#include "TestSandbox.h"

#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/CaptureStripResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Builds a record with the fields the rules compare and no frame. A merged code of 0 marks an
// ordinary capture, and any other value a merged image.
CCaptureImage Still(int channel, int x, int y, int z, int well, BYTE selected, int merged = 0)
{
    CCaptureImage still;
    still.condition.filter = channel;
    still.stageX = x;
    still.stageY = y;
    still.stageZ = z;
    still.well = well;
    still.selected = selected;
    still.mergedChannels = merged;
    return still;
}

TEST(CaptureStripRules, FrameSizeByResolutionCode)
{
    // Codes 2 to 5 have sizes of their own here, with 3 and 4 sharing one. The values around them,
    // including -1 and 6, must fall back to 800 x 600.
    const struct {
        int code, width, height;
    } cases[] = {{0, 800, 600}, {1, 800, 600},  {2, 1600, 1200}, {3, 640, 480},
                 {4, 640, 480}, {5, 1280, 960}, {6, 800, 600},   {-1, 800, 600}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const StillSize size = CaptureFrameSize(c.code);
        EXPECT_EQ(size.width, c.width);
        EXPECT_EQ(size.height, c.height);
    }
}

TEST(CaptureStripRules, MergeCodesAndSquarePadding)
{
    // The codes are a numbering, not a bit mask: single channels take 1 to 3, pairs 4 to 6 and all
    // three 7. The first and third together give 5, although the third alone is 3.
    EXPECT_EQ(MergeCode(true, false, false), 1);
    EXPECT_EQ(MergeCode(false, true, false), 2);
    EXPECT_EQ(MergeCode(false, false, true), 3);
    EXPECT_EQ(MergeCode(true, true, false), 4);
    EXPECT_EQ(MergeCode(true, false, true), 5);
    EXPECT_EQ(MergeCode(false, true, true), 6);
    EXPECT_EQ(MergeCode(true, true, true), 7);
    EXPECT_EQ(MergeCode(false, false, false), -1);

    // The missing rows are split between top and bottom, and an odd one goes to the bottom: 801 -
    // 600 = 201 gives 100 and 101. An image taller than wide gets no rows.
    const struct {
        int width, height, top, bottom;
    } pads[] = {
        {800, 600, 100, 100}, {1600, 1200, 200, 200}, {640, 480, 80, 80}, {801, 600, 100, 101}, {600, 800, 0, 0}};
    for (const auto& p : pads) {
        SCOPED_TRACE(testing::Message() << p.width << " x " << p.height);
        const SquarePad pad = PadToSquare(p.width, p.height);
        EXPECT_EQ(pad.top, p.top);
        EXPECT_EQ(pad.bottom, p.bottom);
    }
}

TEST(CaptureStripRules, WhichSelectionsMerge)
{
    // The sources are the selected stills that fit with the first selected one: same X, Y and
    // well, and a channel not yet taken. Z is ignored. At least two are needed for a merge.
    const struct {
        const char* what;
        std::vector<CCaptureImage> stills;
        bool allowed;
        std::vector<int> sources;
    } cases[] = {
        {"Ph and FL1 at one place", {Still(1, 10, 20, 0, 1, 1), Still(2, 10, 20, 0, 1, 1)}, true, {0, 1}},
        {"only Z differs", {Still(1, 10, 20, 0, 1, 1), Still(3, 10, 20, 500, 1, 1)}, true, {0, 1}},
        {"a channel twice", {Still(1, 10, 20, 0, 1, 1), Still(1, 10, 20, 0, 1, 1)}, false, {0}},
        {"a merged image selected",
         {Still(1, 10, 20, 0, 1, 1), Still(2, 10, 20, 0, 1, 1), Still(0, 10, 20, 0, 1, 1, 4)},
         false,
         {0, 1}},
        {"another X", {Still(1, 10, 20, 0, 1, 1), Still(2, 11, 20, 0, 1, 1)}, false, {0}},
        {"another well", {Still(1, 10, 20, 0, 1, 1), Still(2, 10, 20, 0, 2, 1)}, false, {0}},
        {"one selected", {Still(1, 10, 20, 0, 1, 1), Still(2, 10, 20, 0, 1, 0)}, false, {0}},
        {"unselected ones do not count",
         {Still(2, 99, 99, 0, 1, 0), Still(1, 10, 20, 0, 1, 1), Still(2, 10, 20, 0, 1, 1)},
         true,
         {1, 2}},
        {"all three", {Still(3, 1, 2, 0, 0, 1), Still(1, 1, 2, 0, 0, 1), Still(2, 1, 2, 9, 0, 1)}, true, {0, 1, 2}},
    };
    // Permission and sources are checked apart because they can disagree: with a merged image in
    // the selection two sources still fit, yet the merge is refused.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        CCaptureImageArray images;
        for (const CCaptureImage& still : c.stills)
            images.Add(still);
        EXPECT_EQ(IsMergeAllowed(images), c.allowed);
        EXPECT_EQ(MergeSources(images), c.sources);
    }
}

TEST(CaptureStripRules, CaptionAndLabelTexts)
{
    // rfind with position 0 can match at the very start alone, so it tests the prefix. Well 0
    // stands for no well and must leave the well text out.
    EXPECT_EQ(CapturePositionText(0, 0, 0, 0).rfind("X=", 0), 0u);
    EXPECT_EQ(CapturePositionText(2, 0, 0, 0).rfind("Well=2, X=", 0), 0u);
    EXPECT_NE(CapturePositionText(0, 0, 0, 0).find("um, Y="), std::string::npos);
    EXPECT_EQ(PositionLabel(0, 0), "(0.00, 0.00)");
}

// What the strip asked of the main window.
class StripHost : public CaptureStripHost {
public:
    // Hands out the fields that a test set beforehand, so changing x, y, z or well affects the
    // next capture and not the stills already stored.
    void GetCapturePlace(int& px, int& py, int& pz, int& pwell) override
    {
        px = x;
        py = y;
        pz = z;
        pwell = well;
    }
    CObCondition GetLiveCondition() override { return condition; }
    // RGBQUAD lists blue, green, red, so entry 200 has green 200 and red 0, which the capture test
    // looks for in the record.
    void GetLivePalette(RGBQUAD palette[256]) override
    {
        // A green ramp, so the record shows whose palette it took.
        for (int i = 0; i < 256; ++i)
            palette[i] = RGBQUAD{0, static_cast<BYTE>(i), 0, 0};
    }
    void MoveToDishPosition(int pwell, int px, int py, int pz, int flags) override
    {
        // Stored as well, X, Y, Z, flags; the click test compares a whole move in this order.
        moves.push_back({pwell, px, py, pz, flags});
    }
    void AnnotateStill(CxImage&, const CCaptureImage& still) override { annotated.push_back(still.mergedChannels); }
    void OpenFolder(const std::string& folder) override { opened.push_back(folder); }
    std::vector<int> annotated;
    std::vector<std::string> opened;
    int x = 1000, y = 2000, z = -300, well = 0;
    CObCondition condition;
    std::vector<std::vector<int>> moves;
};

// Fails the bitmaps of chosen captures and keeps the popups it was asked to show.
class TestStrip : public CCaptureStripDlg {
public:
    using CCaptureStripDlg::CCaptureStripDlg;
    // Counts the calls from 0, so a 1 in failBitmaps fails the second bitmap made.
    int bitmapsMade = 0;
    std::vector<int> failBitmaps;
    std::vector<std::string> popupCaptions;
    std::vector<CSize> popupSizes;

protected:
    // The call is counted before the failure check, so a failed bitmap uses up its number and the
    // later ones keep theirs.
    bool MakeThumbnailBitmap(const CxImage& thumbnail, CBitmap& bitmap) override
    {
        const int n = bitmapsMade++;
        for (int f : failBitmaps)
            if (f == n)
                return false;
        return CCaptureStripDlg::MakeThumbnailBitmap(thumbnail, bitmap);
    }
    // Overridden so that no popup is shown and no test waits for someone to close it; the caption
    // is enough to prove the request.
    void RunPopup(CImagePopupDlg& popup) override { popupCaptions.push_back(popup.GetPositionText()); }
};

// A frame whose sample values run with the column.
std::vector<std::uint16_t> Frame(int width, int height, int shift = 0)
{
    // Each 16-bit sample holds the column, modulo 256, in its high byte. Column 300 wraps to 44
    // and is stored as 44 * 256 = 11264.
    std::vector<std::uint16_t> frame(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            frame[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint16_t>(((x + shift) % 256) << 8);
    return frame;
}

class CaptureStrip : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the toolkit comes first, and the program's resources must be
        // installed before the strip is created from its dialog template.
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        ASSERT_TRUE(
            m_window.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 0, 0, 860, 200, nullptr, 0));
        m_strip = std::make_unique<TestStrip>(&m_window);
        // Document and host are set before Create, so that code running during creation finds
        // them.
        m_strip->m_pDocument = &m_doc;
        m_strip->m_pHost = &m_host;
        ASSERT_TRUE(m_strip->Create(IDD_CAPTURE_STRIP, &m_window));
        m_strip->ShowWindow(SW_SHOW);
    }
    void TearDown() override
    {
        // The child window goes before its parent. The checks also cover a SetUp that stopped
        // halfway, with no strip or no window yet.
        if (m_strip && m_strip->m_hWnd)
            m_strip->DestroyWindow();
        m_strip.reset();
        m_window.DestroyWindow();
    }
    // Overwrites the filter in the host's condition and leaves its other fields, so a test can set
    // objective or resolution first. The byte count is twice the sample count, as samples are 16
    // bits wide.
    void Capture(int width, int height, int channel = 1)
    {
        m_host.condition.filter = channel;
        const std::vector<std::uint16_t> frame = Frame(width, height);
        m_strip->AddCapturedImage(width, height, frame.data(), frame.size() * 2);
    }
    int Records()
    {
        auto lists = m_doc.Lists();
        return lists->captureImages.GetSize();
    }
    // Returns a copy, so the caller can compare it at leisure without holding the document's
    // lists.
    CCaptureImage Record(int i)
    {
        auto lists = m_doc.Lists();
        return lists->captureImages[i];
    }
    // Writes the marks straight into the document and leaves existing ones set. The strip is not
    // told, so a test that checks buttons afterwards has to call the strip's update itself.
    void Select(std::initializer_list<int> indices)
    {
        auto lists = m_doc.Lists();
        for (int i : indices)
            lists->captureImages[i].selected = 1;
    }
    // Column n, image-list entry n and record n describe one still.
    void ExpectAligned(int count)
    {
        EXPECT_EQ(Records(), count);
        EXPECT_EQ(m_strip->ColumnCount(), count);
        EXPECT_EQ(m_strip->Images().GetImageCount(), count);
    }
    bool Enabled(int id) { return m_strip->GetDlgItem(id)->IsWindowEnabled() != FALSE; }

    CWnd m_window;
    CExperimentDoc m_doc;
    StripHost m_host;
    std::unique_ptr<TestStrip> m_strip;
    ui::ScopedTestAnswerer m_answers;
};

TEST_F(CaptureStrip, ACaptureStoresTheWholeFrameWithPlaceConditionAndPalette)
{
    m_host.condition.objective = 3;
    m_host.condition.resolution = 0;
    m_host.well = 2;
    Capture(800, 600, 2);
    ExpectAligned(1);
    const CCaptureImage still = Record(0);
    // 800 * 600 pixels at two bytes each.
    EXPECT_EQ(still.frame.size(), 960000u);
    EXPECT_EQ(still.bytesPerPixel, kStillGrey16);
    EXPECT_EQ(still.width, 800);
    EXPECT_EQ(still.height, 600);
    EXPECT_EQ(still.stageX, 1000);
    EXPECT_EQ(still.stageY, 2000);
    EXPECT_EQ(still.stageZ, -300);
    EXPECT_EQ(still.well, 2);
    EXPECT_EQ(still.condition.objective, 3);
    EXPECT_EQ(still.condition.filter, 2);
    EXPECT_EQ(still.palette[200].rgbGreen, 200);
    // A grey palette would have 200 here as well; zero proves that the host's green ramp was
    // stored.
    EXPECT_EQ(still.palette[200].rgbRed, 0);
    EXPECT_EQ(still.selected, 0);
    EXPECT_EQ(still.mergedChannels, 0);

    Capture(1600, 1200);
    ExpectAligned(2);
    EXPECT_EQ(Record(1).frame.size(), 1600u * 1200u * 2u);
    // The gallery needs just one still, whereas saving and deleting need a selected one, and a
    // fresh capture is unselected.
    EXPECT_TRUE(Enabled(IDC_STRIP_GALLERY));
    EXPECT_FALSE(Enabled(IDC_STRIP_SAVE));
    EXPECT_FALSE(Enabled(IDC_STRIP_TRASHBOX));
}

TEST_F(CaptureStrip, AFrameShorterThanItsSizeAddsNothing)
{
    const std::vector<std::uint16_t> frame = Frame(800, 600);
    // The first case sits one byte below the 960000 needed. A 1600 x 1200 frame needs 3840000, so
    // accepting the same buffer would read far past its end.
    const struct {
        const char* what;
        int width, height;
        std::size_t bytes;
    } cases[] = {
        {"one byte short", 800, 600, 959999},
        {"rows of a larger frame", 1600, 1200, 960000},
        {"no size", 0, 600, 960000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        m_strip->AddCapturedImage(c.width, c.height, frame.data(), c.bytes);
        ExpectAligned(0);
    }
    // A matching size does not help when there is no data.
    m_strip->AddCapturedImage(800, 600, nullptr, 960000);
    ExpectAligned(0);
}

// A thumbnail's labels: the position along its bottom, the well along its top only inside a well.
TEST_F(CaptureStrip, ThumbnailLabelsThePositionAndOnlyARealWell)
{
    const struct {
        const char* name;
        bool labels;
        int well;
        bool bottom, top;
    } cases[] = {
        {"without labels", false, 2, false, false},
        {"outside a well", true, 0, true, false},
        {"in well 2", true, 2, true, true},
    };
    const LOGFONT font = GetAnnotationFont();
    // Zero samples give a black picture, so any light pixel found later must come from a label.
    const std::vector<BYTE> black(800 * 600 * 2, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CCaptureImage still = Still(1, 12345, -6789, 0, c.well, 0);
        still.SetFrame(800, 600, kStillGrey16, black.data());
        CxImage thumbnail;
        ASSERT_TRUE(MakeThumbnail(still, c.labels, &font, thumbnail));
        ASSERT_EQ(thumbnail.GetHeight(), 144u);
        // Rows counted from the top; the kit counts them from the bottom.
        auto lit = [&](int fromRow, int toRow) {
            for (int row = fromRow; row < toRow; ++row)
                for (int x = 0; x < 144; ++x) {
                    // Row 0 at the top is y 143 in the image. A pixel counts as lit when all three
                    // colours exceed 128, which accepts the softened edges of light text but no
                    // dark background.
                    const RGBQUAD p = thumbnail.GetPixelColor(x, 143 - row);
                    if (p.rgbRed > 128 && p.rgbGreen > 128 && p.rgbBlue > 128)
                        return true;
                }
            return false;
        };
        EXPECT_EQ(lit(120, 144), c.bottom) << "the position label ends on row 141";
        EXPECT_EQ(lit(0, 16), c.top) << "the well label ends on row 12";
        EXPECT_FALSE(lit(40, 100)) << "the black picture between";
    }
}

TEST_F(CaptureStrip, AThumbnailThatCannotBeMadeKeepsTheListsAligned)
{
    // The second of the three captures gets no bitmap. It must still take up a column and an
    // image-list entry, or every later index would point at the wrong still.
    m_strip->failBitmaps = {1};
    Capture(800, 600);
    Capture(800, 600);
    Capture(800, 600);
    ExpectAligned(3);
    // Deletes the very still whose bitmap failed, to check that the removal also keeps the three
    // lists in step.
    Select({1});
    m_strip->OnTrashBox();
    ExpectAligned(2);
}

TEST_F(CaptureStrip, MergeResamplesToTheReferenceAndKeepsTheSources)
{
    Capture(1600, 1200, 1);
    Capture(800, 600, 2);
    // Changed after the first two captures, so the merged record shows whose Z was taken: -300 is
    // that of the first still.
    m_host.z = 700; // another Z still merges
    Capture(640, 480, 3);
    Select({0, 1, 2});
    // Select went past the strip, so the button has to be evaluated by hand.
    m_strip->UpdateMergeButton();
    EXPECT_TRUE(Enabled(IDC_STRIP_MERGE));
    m_strip->MergeImages();
    ExpectAligned(4);
    const CCaptureImage merged = Record(3);
    EXPECT_EQ(merged.mergedChannels, 7);
    EXPECT_EQ(merged.bytesPerPixel, kStillColour24);
    EXPECT_EQ(merged.width, 1600);
    EXPECT_EQ(merged.height, 1200);
    // The merged frame has three bytes per pixel at the size of the first still; the 800 x 600 and
    // 640 x 480 sources are scaled up to it.
    EXPECT_EQ(merged.frame.size(), 1600u * 1200u * 3u);
    EXPECT_EQ(merged.stageZ, -300);
    EXPECT_EQ(merged.selected, 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Record(i).selected, 1) << i;
    // The merged image among the selection disables Merge.
    Select({3});
    // The three sources are still marked, so the added merged image is the sole reason for the
    // button to go off.
    m_strip->UpdateMergeButton();
    EXPECT_FALSE(Enabled(IDC_STRIP_MERGE));
}

TEST_F(CaptureStrip, DeletingAsksOnlyFromTheKey)
{
    Capture(800, 600);
    Capture(800, 600);
    Capture(800, 600);

    // TRUE asks for confirmation, but an empty selection ends the call before any question.
    m_strip->DeleteSelected(TRUE);
    EXPECT_TRUE(m_answers->MessageTexts().empty()) << "no selection: no question";
    ExpectAligned(3);

    Select({0});
    m_answers->ScriptButton(IDNO);
    m_strip->DeleteSelected(TRUE);
    ASSERT_EQ(m_answers->MessageTexts().size(), 1u);
    EXPECT_EQ(m_answers->MessageTexts()[0], "Delete captured image?");
    // The mask removes the icon and default-button flags, which leaves the kind of buttons to
    // compare.
    EXPECT_EQ(m_answers->Requests()[0].type & MB_TYPEMASK, MB_YESNO);
    ExpectAligned(3);

    // Clearing drops the earlier request, so the count below belongs to this call. The still
    // refused before is still selected and is the one deleted now.
    m_answers->Clear();
    m_answers->ScriptButton(IDYES);
    m_strip->DeleteSelected(TRUE);
    EXPECT_EQ(m_answers->MessageTexts().size(), 1u);
    ExpectAligned(2);

    m_answers->Clear();
    // After the deletion the two remaining stills have moved up to indexes 0 and 1.
    Select({0, 1});
    m_strip->OnTrashBox();
    EXPECT_TRUE(m_answers->MessageTexts().empty());
    ExpectAligned(0);
    EXPECT_FALSE(Enabled(IDC_STRIP_GALLERY));
}

// The Thumbnail menu on an unselected still: while it is open the still counts as selected; the
// "this image" commands act on it alone and give the others their marks back, the "selected" ones
// add it to the selection; closed without a choice, it is unselected again.
TEST_F(CaptureStrip, ThumbnailMenuActsOnTheStillOrAddsItToTheSelection)
{
    // A copy of the settings as they were; they are shared by the whole test program and are put
    // back at the end.
    const AppSettings settings = *g_settings.Snapshot();
    // Each case starts with stills at X 0, 100 and 200, the first one selected, and opens the menu
    // on the third. The X values tell which records survive: deleting the selected ones removes 0
    // and 200 and leaves 100.
    const struct {
        const char* name;
        UINT command;
        std::vector<int> placesAfter; // stage X of the records left
        std::vector<int> marksAfter;
        std::vector<int> savedAfter;
    } cases[] = {
        {"closed without a choice", 0, {0, 100, 200}, {1, 0, 0}, {0, 0, 0}},
        {"&Save this image", ID_THUMB_SAVE_THIS, {0, 100, 200}, {1, 0, 0}, {0, 0, 1}},
        {"Save selected image", ID_THUMB_SAVE_SELECTED, {0, 100, 200}, {1, 0, 1}, {1, 0, 1}},
        {"&Delete this image", ID_THUMB_DELETE_THIS, {0, 100}, {1, 0}, {0, 0}},
        {"Delete selected image", ID_THUMB_DELETE_SELECTED, {100}, {0}, {0}},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Empties the strip of the previous case's stills. FALSE suppresses the question, which
        // would otherwise use up an answer.
        m_strip->SelectAll();
        m_strip->DeleteSelected(FALSE);
        for (int x : {0, 100, 200}) {
            m_host.x = x;
            Capture(800, 600);
        }
        Select({0});
        m_strip->RefreshViews();
        const std::string folder = tevok::test::SandboxDir() + "/thumbnail_menu_" + std::to_string(n++) + "/";
        // Files from an earlier run would spoil the count at the end of the case.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        g_settings.Change([](AppSettings& s) {
            s.FILE_DEFAULT_CAPTURE = 2;
            s.DRAW_SETTING_LIVE = 0;
        });
        m_answers->Clear();
        // One scripted answer is enough for every case, even where saving the selection writes two
        // files.
        ui::TestAnswerer::Answer answer;
        answer.accept = true;
        answer.path = folder + "still";
        m_answers->Script(answer);

        std::vector<std::pair<UINT, bool>> offered;
        BYTE markWhileOpen = 0;
        // Stands in for the user: it runs while the menu is open, notes the offered items and the
        // still's mark at that moment, and returns the chosen command, or 0 for none.
        const auto previous = ui::SetPopupMenuChooser([&](const std::vector<ui::MenuChoiceItem>& items) -> UINT {
            for (const auto& item : items)
                offered.emplace_back(item.id, item.enabled);
            markWhileOpen = Record(2).selected;
            return c.command;
        });
        m_strip->ShowThumbnailMenu(2, CPoint(400, 300));
        ui::SetPopupMenuChooser(previous);
        EXPECT_EQ(Record(2).selected, 0) << "the mark goes back when the menu closes, before the command runs";
        // The chosen command is still queued when the menu call returns; this lets it run before
        // the results are read.
        ui::test::Flush();

        EXPECT_EQ(markWhileOpen, 1);
        for (UINT id : {ID_THUMB_SAVE_THIS, ID_THUMB_SAVE_SELECTED, ID_THUMB_DELETE_THIS, ID_THUMB_DELETE_SELECTED})
            EXPECT_NE(std::find(offered.begin(), offered.end(), std::make_pair(id, true)), offered.end()) << id;
        EXPECT_TRUE(m_answers->MessageTexts().empty()) << "the menu's deletions ask nothing";
        ExpectAligned(static_cast<int>(c.placesAfter.size()));
        std::vector<int> places, marks, saved;
        for (int i = 0; i < Records(); ++i) {
            places.push_back(Record(i).stageX);
            marks.push_back(Record(i).selected);
            saved.push_back(Record(i).saved);
        }
        EXPECT_EQ(places, c.placesAfter);
        EXPECT_EQ(marks, c.marksAfter);
        EXPECT_EQ(saved, c.savedAfter);
        int files = 0;
        for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
            ++files;
        // One file per record marked as saved, so no still is written twice and none is marked
        // without a file.
        EXPECT_EQ(files, std::count(c.savedAfter.begin(), c.savedAfter.end(), 1));
    }
    g_settings.Replace(settings);
}

TEST_F(CaptureStrip, AClickSelectsMovesTheStageOrOpensThePopup)
{
    m_host.well = 3;
    Capture(800, 600);
    // The place within the 144-pixel thumbnail decides: the middle toggles the selection, the
    // lower left corner moves the stage and the lower right corner opens the popup.
    m_strip->ClickThumbnail(0, 60, 60);
    EXPECT_EQ(Record(0).selected, 1);
    EXPECT_TRUE(Enabled(IDC_STRIP_SAVE));
    EXPECT_TRUE(Enabled(IDC_STRIP_TRASHBOX));
    m_strip->ClickThumbnail(0, 60, 60);
    EXPECT_EQ(Record(0).selected, 0);

    m_strip->ClickThumbnail(0, 20, 130);
    ASSERT_EQ(m_host.moves.size(), 1u);
    // The stage is sent to the place stored with the still: well 3 and the X, Y and Z at its
    // capture.
    EXPECT_EQ(m_host.moves[0], (std::vector<int>{3, 1000, 2000, -300, 0}));
    EXPECT_EQ(Record(0).selected, 0);

    m_strip->ClickThumbnail(0, 130, 130);
    ASSERT_EQ(m_strip->popupCaptions.size(), 1u);
    EXPECT_EQ(m_strip->popupCaptions[0].rfind("Well=3, X=", 0), 0u);
    EXPECT_EQ(m_host.moves.size(), 1u);

    // Columns run from 0 to 143, so 144 is the first one outside. Neither this click nor the one
    // on a missing still may change a mark.
    m_strip->ClickThumbnail(0, 144, 60); // beside the image
    m_strip->ClickThumbnail(1, 60, 60); // no such still
    EXPECT_EQ(Record(0).selected, 0);
}

TEST_F(CaptureStrip, SelectAllAndDeselectAllSetEveryMark)
{
    Capture(800, 600, 1);
    Capture(800, 600, 2);
    m_strip->SelectAll();
    EXPECT_EQ(Record(0).selected + Record(1).selected, 2);
    // Both stills were taken at the same place in different channels, so selecting them together
    // also permits a merge. Here the strip updates its buttons itself, unlike after a direct write
    // to the marks.
    EXPECT_TRUE(Enabled(IDC_STRIP_MERGE));
    m_strip->DeselectAll();
    EXPECT_EQ(Record(0).selected + Record(1).selected, 0);
    EXPECT_FALSE(Enabled(IDC_STRIP_MERGE));
    EXPECT_FALSE(Enabled(IDC_STRIP_SAVE));
}

TEST_F(CaptureStrip, ADocumentResetRebuildsAnEmptyRowOnShow)
{
    Capture(800, 600);
    Capture(800, 600);
    {
        auto lists = m_doc.Lists();
        // Empties the document's list without the strip knowing, so its columns and thumbnails are
        // now out of date.
        lists->captureImages.RemoveAll();
    }
    // The flag tells the strip that the list changed elsewhere. Showing the panel rebuilds the row
    // from the document and resets the flag, so the work is not repeated at the next show.
    m_doc.captureImagesChanged = 1;
    m_strip->OnShowPanel();
    ExpectAligned(0);
    EXPECT_EQ(m_doc.captureImagesChanged.load(), 0);
}

} // namespace
