/*
 * Runs the real advanced save dialog modally and operates it from inside its own message loop,
 * then compares the global settings and the annotation font with what each button should leave
 * behind. The fixture's Run takes a function that acts on the open dialog; it starts through a
 * posted message and has to close the dialog itself, or DoModal would not return. Settings and
 * font are global, so the fixture sets a known start for both. Two further tests check the size
 * parser and the code page table without a dialog.
 */
#include "SaveAdvancedDlg.h"

#include "AnnotationFont.h"
#include "Settings.h"

#include "res/ExportWizardResourceIds.h"
#include "res/ResourceTables.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>

namespace {

constexpr UINT WM_TEST_START = WM_APP + 77;

// The dialog under test with a hook that runs once it is up, plus short forms for reaching its
// controls.
class AdvancedRun : public CSaveAdvancedDlg {
public:
    std::function<void(AdvancedRun&)> onStart;

    BOOL OnInitDialog() override
    {
        CSaveAdvancedDlg::OnInitDialog();
        // Posted, not sent: the message waits until the modal loop runs, when initialisation is
        // complete and a button press can end the dialog.
        PostMessage(WM_TEST_START);
        return TRUE;
    }
    LRESULT OnStart(WPARAM, LPARAM)
    {
        // An empty function would throw here, so onStart must be set before DoModal.
        onStart(*this);
        return 0;
    }
    // Sends only the click notification and waits for its handler. It does not toggle a check box,
    // so the tests call Check first and then Press.
    void Press(int id) { SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    bool Enabled(int id) { return GetDlgItem(id)->IsWindowEnabled() != FALSE; }
    bool Checked(int id) { return static_cast<CButton*>(GetDlgItem(id))->GetCheck() == BST_CHECKED; }
    // Sets the state without telling the dialog; anything that depends on the box is updated by a
    // following Press.
    void Check(int id, bool on) { static_cast<CButton*>(GetDlgItem(id))->SetCheck(on ? BST_CHECKED : BST_UNCHECKED); }
    CComboBox* Combo(int id) { return static_cast<CComboBox*>(GetDlgItem(id)); }
    void Choose(int id, int item) { ui::test::ChooseComboItem(Combo(id)->GetSafeHwnd(), item); }
    std::string Text(int id)
    {
        CString text;
        GetDlgItemText(id, text);
        return std::string(text);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(AdvancedRun, CSaveAdvancedDlg)
ON_MESSAGE(WM_TEST_START, OnStart)
END_MESSAGE_MAP()

class SaveAdvancedDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // A copy of the complete settings, which TearDown writes back whatever the test changed.
        saved = *g_settings.Snapshot();
        g_settings.Change([](AppSettings& s) {
            s.APPLY_TONE_CURVE = s.WRITE_ROI_TO_IMAGE = s.RATIO_COLOR_BAR = s.WRITE_SETTING_OVERLAY = 1;
            for (int g = 0; g < 4; ++g) {
                s.WRITE_SETTING_USE[g] = 1;
                // Group g starts in corner g, so each of the four corners is taken exactly once.
                s.WRITE_SETTING_POS[g] = g;
            }
        });
        // The default font is the first face the dialog lists.
        AdvancedRun probe;
        // A first run of the dialog serves only to read its font list. With an empty list
        // firstFace stays empty, and the tests that need a face stop on that.
        probe.onStart = [this](AdvancedRun& d) {
            CString face;
            if (d.Combo(IDC_ADV_FONT_NAME)->GetCount() > 0)
                d.Combo(IDC_ADV_FONT_NAME)->GetLBText(0, face);
            firstFace = std::string(face);
            d.Press(IDCANCEL);
        };
        probe.DoModal();
        LOGFONT font{};
        std::snprintf(font.lfFaceName, sizeof font.lfFaceName, "%s", firstFace.c_str());
        // 12 pixels at 96 dpi are 12 * 72 / 96 = 9 points, so the default size is 90 in tenths of
        // a point, the value the unused-font case expects.
        font.lfHeight = -12;
        InitAnnotationFontFrom(font, 96);
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = saved; });
        ui::RemoveResources(&ProgramResources());
    }
    INT_PTR Run(const std::function<void(AdvancedRun&)>& act, int stitched = 0)
    {
        AdvancedRun dlg;
        dlg.StitchedMode = stitched;
        dlg.onStart = act;
        return dlg.DoModal();
    }

    AppSettings saved;
    std::string firstFace;
    ui::ScopedTestAnswerer answerer;
};

} // namespace

// Sizes are returned in tenths of a point, "10.5" being 105. One decimal digit is the limit, a
// missing leading digit is accepted, and -1 marks whatever is refused, zero and a decimal comma
// included.
TEST(SaveAdvancedRules, TypedSizes)
{
    const std::pair<const char*, int> cases[] = {
        {"10.5", 105}, {"10", 100}, {".5", 5},   {"36", 360}, {"10.25", -1}, {"-1", -1},
        {"abc", -1},   {"0", -1},   {"0.0", -1}, {"", -1},    {"1.2.3", -1}, {"1,5", -1},
    };
    for (const auto& [text, tenths] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseAnnotationSize(text), tenths);
    }
}

TEST(SaveAdvancedRules, CharacterSetOfTheCodePage)
{
    const std::pair<int, int> cases[] = {{874, 222},  {932, 128},  {936, 134},  {949, 129},  {950, 136},
                                         {1250, 238}, {1253, 161}, {1254, 162}, {1255, 177}, {1256, 178},
                                         {1257, 186}, {1252, 0},   {65001, 0}};
    for (const auto& [page, set] : cases) {
        SCOPED_TRACE(page);
        EXPECT_EQ(CharSetOfCodePage(page), set);
    }
}

TEST_F(SaveAdvancedDlgTest, ACornerTakenMovesTheGroupThereAndCancelKeepsCorners)
{
    ASSERT_FALSE(firstFace.empty()) << "no font face listed";
    // Group 3 is moved into corner 0, which group 0 holds, so group 0 has to give way. The
    // settings change while the dialog is still open, and Cancel does not take that back.
    const INT_PTR result = Run([](AdvancedRun& d) {
        EXPECT_EQ(d.Combo(IDC_ADV_POS1 + 3)->GetCurSel(), 3);
        // Round information to left-upper, where the observation settings are.
        d.Choose(IDC_ADV_POS1 + 3, 0);
        for (int g = 0; g < 4; ++g) {
            SCOPED_TRACE(g);
            // The corner is read from the item data of the selected entry, and must agree with the
            // stored setting for all four groups, the displaced one included.
            EXPECT_EQ(static_cast<int>(d.Combo(IDC_ADV_POS1 + g)->GetItemData(d.Combo(IDC_ADV_POS1 + g)->GetCurSel())),
                      g_settings->WRITE_SETTING_POS[g]);
        }
        d.Press(IDCANCEL);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(g_settings->WRITE_SETTING_POS[3], 0);
    EXPECT_NE(g_settings->WRITE_SETTING_POS[0], 0);
    // Sorted, the corners must be 0 to 3 again: none lost and none used twice. The vector is a
    // copy, so the settings keep their order.
    std::vector<int> corners(g_settings->WRITE_SETTING_POS, g_settings->WRITE_SETTING_POS + 4);
    std::sort(corners.begin(), corners.end());
    EXPECT_EQ(corners, (std::vector<int>{0, 1, 2, 3}));
}

TEST_F(SaveAdvancedDlgTest, FontSizesAreValidatedOnOk)
{
    ASSERT_FALSE(firstFace.empty()) << "no font face listed";
    struct Case {
        const char* size;
        bool accepted;
        int tenths;
    };
    const Case cases[] = {{"12", true, 120}, {"0", false, 0}, {"abc", false, 0}, {"-1", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        answerer->Clear();
        // Each size starts from the default font, so one accepted earlier cannot show through.
        ResetAnnotationFont();
        bool open = false;
        Run([&](AdvancedRun& d) {
            d.Check(IDC_ADV_USE_FONT, true);
            d.Press(IDC_ADV_USE_FONT);
            EXPECT_TRUE(d.Enabled(IDC_ADV_FONT_SIZE));
            d.SetDlgItemText(IDC_ADV_FONT_SIZE, c.size);
            d.Press(IDOK);
            // A modal result of -1 means the dialog is still running, that is, OK refused the
            // size. Cancel then has to end it, or the loop would go on.
            open = d.m_nModalResult == -1;
            if (open)
                d.Press(IDCANCEL);
        });
        EXPECT_EQ(open, !c.accepted);
        // A refused size shows no message box; staying open is the only sign.
        EXPECT_TRUE(answerer->MessageTexts().empty());
        if (c.accepted) {
            EXPECT_EQ(GetAnnotationFontSize(), c.tenths);
            EXPECT_EQ(std::string(GetAnnotationFont().lfFaceName), firstFace);
        }
    }
}

TEST_F(SaveAdvancedDlgTest, CancelRestoresTheFontAndUnusedFontIsTheDefault)
{
    ASSERT_FALSE(firstFace.empty()) << "no font face listed";
    LOGFONT changed = GetAnnotationFont();
    SetAnnotationFont(changed, RGB(255, 0, 0), 140);
    struct Case {
        const char* name;
        bool useFont;
        int button;
        COLORREF colour;
        int size;
    };
    // Cancel brings back the red 14 point font even after the default was chosen in the dialog. OK
    // with the font box cleared goes to the default instead: white, 9 points.
    const Case cases[] = {
        {"Cancel after Set Default", true, IDCANCEL, RGB(255, 0, 0), 140},
        {"OK without the font setting", false, IDOK, RGB(255, 255, 255), 90},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set again for each case, because the buttons pressed change the global font.
        SetAnnotationFont(changed, RGB(255, 0, 0), 140);
        Run([&](AdvancedRun& d) {
            EXPECT_TRUE(d.Checked(IDC_ADV_USE_FONT)) << "a font of one's own";
            if (c.useFont) {
                d.Press(IDC_ADV_DEFAULT);
                EXPECT_FALSE(d.Checked(IDC_ADV_USE_FONT));
            } else {
                d.Check(IDC_ADV_USE_FONT, false);
                d.Press(IDC_ADV_USE_FONT);
                EXPECT_FALSE(d.Enabled(IDC_ADV_FONT_NAME));
            }
            d.Press(c.button);
        });
        EXPECT_EQ(GetAnnotationColor(), c.colour);
        EXPECT_EQ(GetAnnotationFontSize(), c.size);
    }
}

TEST_F(SaveAdvancedDlgTest, ChecksAreStoredOnOkOnlyAndStitchedModeKeepsItsFour)
{
    struct Case {
        const char* name;
        int stitched, button;
        int tone, roi, bar, overlay, use2;
    };
    // The last five numbers are the values expected afterwards. Every setting starts at 1 and
    // every box is cleared, so 0 means stored and 1 means kept. In stitched mode only the overlay
    // is stored.
    const Case cases[] = {
        {"plain OK", 0, IDOK, 0, 0, 0, 0, 0},
        {"plain Cancel", 0, IDCANCEL, 1, 1, 1, 1, 1},
        {"stitched OK", 1, IDOK, 1, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_settings.Change([](AppSettings& s) {
            s.APPLY_TONE_CURVE = s.WRITE_ROI_TO_IMAGE = s.RATIO_COLOR_BAR = s.WRITE_SETTING_OVERLAY = 1;
            s.WRITE_SETTING_USE[1] = 1;
        });
        Run(
            [&](AdvancedRun& d) {
                // These are the four controls stitched mode disables; the overlay box is not among
                // them.
                for (int id : {IDC_ADV_TONE, IDC_ADV_ROI, IDC_ADV_COLOR_BAR, IDC_ADV_USE1 + 1})
                    EXPECT_EQ(d.Enabled(id), !c.stitched) << id;
                EXPECT_EQ(d.Enabled(IDC_ADV_POS1 + 1), !c.stitched);
                if (c.stitched) {
                    // The picture is taken before the boxes are cleared, so it shows the dialog as
                    // it opens.
                    std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
                    EXPECT_TRUE(ui::test::Grab(d.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) +
                                                                 "/export-advanced-stitched.png"));
                } else if (c.button == IDOK) {
                    std::filesystem::create_directories(EXPORT_SCREENSHOT_DIR);
                    EXPECT_TRUE(
                        ui::test::Grab(d.m_hWnd).SavePng(std::string(EXPORT_SCREENSHOT_DIR) + "/export-advanced.png"));
                }
                // Clearing works on disabled boxes too. The stitched case therefore shows that OK
                // ignores them, not merely that they could not be changed.
                for (int id : {IDC_ADV_TONE, IDC_ADV_ROI, IDC_ADV_COLOR_BAR, IDC_ADV_OVERLAY, IDC_ADV_USE1 + 1})
                    d.Check(id, false);
                d.Check(IDC_ADV_USE_FONT, false);
                d.Press(c.button);
            },
            c.stitched);
        EXPECT_EQ(g_settings->APPLY_TONE_CURVE, c.tone);
        EXPECT_EQ(g_settings->WRITE_ROI_TO_IMAGE, c.roi);
        EXPECT_EQ(g_settings->RATIO_COLOR_BAR, c.bar);
        EXPECT_EQ(g_settings->WRITE_SETTING_OVERLAY, c.overlay);
        EXPECT_EQ(g_settings->WRITE_SETTING_USE[1], c.use2);
    }
}
