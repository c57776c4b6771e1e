// The small editors: detailed gain, the two filter editors, the assignment colour and the
// superpose percentage, driven through their controls offscreen.
#include "PanelServicesDouble.h"

#include "AssignmentColorDlg.h"
#include "CameraControl.h"
#include "DetailedGainDlg.h"
#include "FilterSettingsDlg.h"
#include "Settings.h"
#include "SuperposePercentDlg.h"
#include "res/ResourceTables.h"

#include "model/FilterBlock.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// Drives the small editors through the messages their controls would send, then compares the text
// shown and the members left behind. The fixture starts the toolkit, installs the dialog
// resources, creates a host window and fills a services double with a camera and one filter block.
// A test sets a dialog's inputs first, then calls Create, plays the user through the free helpers,
// and destroys the window. The table-driven tests build a new dialog for each row, so nothing
// typed in one row reaches the next.
class Host : public CWnd { };

std::string TextOf(CWnd& dlg, int id)
{
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
}

// Puts a text into a box and leaves it.
void TypeAndLeave(CWnd& dlg, int id, const std::string& text)
{
    HWND edit = dlg.GetDlgItem(id)->GetSafeHwnd();
    dlg.SetDlgItemText(id, text.c_str());
    // Setting the text does not move the focus, so the notification of leaving the box is sent by
    // hand. SendMessage returns after the dialog has handled it, so the caller can read the
    // corrected text at once.
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, EN_KILLFOCUS), reinterpret_cast<LPARAM>(edit));
}

// Sends the notification an up-down control gives before it moves. What the sign means is up to
// the dialog: +3 takes the gain from 1.00 to 1.03, while +1 takes a wavelength from 500 to 499.
void Spin(CWnd& dlg, int spinId, int delta)
{
    NMUPDOWN n{};
    n.hdr.hwndFrom = dlg.GetDlgItem(spinId)->GetSafeHwnd();
    n.hdr.idFrom = static_cast<UINT_PTR>(spinId);
    n.hdr.code = UDN_DELTAPOS;
    n.iDelta = delta;
    dlg.SendMessage(WM_NOTIFY, static_cast<WPARAM>(spinId), reinterpret_cast<LPARAM>(&n));
}

// Reaches the dialog's handler as a click would, but goes past the button itself, so no automatic
// check mark changes. A mark seen afterwards was set by the dialog or by the test.
void Click(CWnd& dlg, int id)
{
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

void Shoot(CWnd& dlg, const std::string& name)
{
    ui::test::Flush();
    const ui::test::Picture shot = ui::test::Grab(dlg.GetSafeHwnd());
    // A failed ASSERT leaves only this helper; the calling test goes on and still destroys its
    // dialog.
    ASSERT_FALSE(shot.IsNull());
    std::filesystem::create_directories(PANELS_SCREENSHOT_DIR);
    EXPECT_TRUE(shot.SavePng(std::string(PANELS_SCREENSHOT_DIR) + "/" + name + ".png"));
}

class FilterDialogsTest : public testing::Test {
protected:
    void SetUp() override
    {
        ui::test::StartToolkit();
        ui::InstallResources(&ProgramResources());
        // The host is visible because IsWindowVisible also looks at a window's parents, and the
        // colour test asks it about a control.
        ASSERT_TRUE(
            host.CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 0, 0, 400, 400, nullptr, 0));
        services.camera = &camera;
        CFilterBlock gfp;
        gfp.name = "GFP";
        gfp.colorIndex = 2;
        gfp.ex = 470;
        gfp.dm = 0; // not set in the table
        gfp.ba = 525;
        services.filterBlocks = {gfp};
    }
    void TearDown() override
    {
        if (host.GetSafeHwnd())
            host.DestroyWindow();
    }
    Host host;
    PanelServicesDouble services;
    CameraControl camera;
    ui::ScopedTestAnswerer answerer;
};

} // namespace

// The member holds hundredths, so 250 shows as 2.50. A typed value outside the range moves to the
// nearest limit: 0.5 becomes 1.00, and 50 becomes 45.99 on model 8 but 46.00 on models 12 and 13.
TEST_F(FilterDialogsTest, DetailedGainIsReadInHundredthsAndKeptWithinTheCamerasRange)
{
    const struct {
        const char* what;
        int model;
        const char* typed;
        int spin;
        const char* shown;
    } cases[] = {
        {"50 on an uncooled camera", 8, "50", 0, "45.99"},
        {"50 on a cooled camera", 12, "50", 0, "46.00"},
        {"50 on the other cooled camera", 13, "50", 0, "46.00"},
        {"0.5", 8, "0.5", 0, "1.00"},
        {"2.345 rounds", 8, "2.345", 0, "2.35"},
        {"spinning below 1.00", 8, "1", -1, "1.00"},
        {"spinning up", 8, "1", 3, "1.03"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        camera.m_state.cameraModel = c.model;
        DetailedGainDlg dlg(&host);
        dlg.m_pMainDlg = &services;
        dlg.m_nValue = 250;
        ASSERT_TRUE(dlg.Create(DetailedGainDlg::IDD, &host));
        EXPECT_EQ(TextOf(dlg, 1150), "2.50");
        TypeAndLeave(dlg, 1150, c.typed);
        // The box has been left by now, so the spin starts from the corrected value: 1.00 and
        // three steps give 1.03, and one step down stays at 1.00.
        if (c.spin)
            Spin(dlg, 1359, c.spin);
        EXPECT_EQ(TextOf(dlg, 1150), c.shown);
        dlg.DestroyWindow();
    }
}

// Typing and spinning treat the limits differently. A typed 250 is emptied, while a spin is held
// at the limit: 900 with -5 stays 900, and an empty box goes to 300. A negative delta raises the
// value here.
TEST_F(FilterDialogsTest, WavelengthBoxesKeepTo300To900)
{
    const struct {
        const char* what;
        const char* typed;
        int spin;
        const char* shown;
    } cases[] = {
        // The box takes 3 characters: typing 1200 leaves 120.
        {"120: empty on leaving", "120", 0, ""}, {"250 typed: empty", "250", 0, ""},
        {"488 typed", "488", 0, "488"},          {"spin from an empty box", "", -1, "300"},
        {"spin above 900", "900", -5, "900"},    {"spin down from 500", "500", 1, "499"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FilterSettingsDlg dlg(&host);
        dlg.m_pMainDlg = &services;
        dlg.m_nChannel = 2;
        ASSERT_TRUE(dlg.Create(FilterSettingsDlg::IDD, &host));
        // Channel 2 carries the heading Fl1, so the number in the heading is not the channel
        // number.
        EXPECT_EQ(TextOf(dlg, 1429), "Fl1");
        TypeAndLeave(dlg, 1154, c.typed);
        if (c.spin)
            Spin(dlg, 1362, c.spin);
        EXPECT_EQ(TextOf(dlg, 1154), c.shown);
        dlg.DestroyWindow();
    }
}

TEST_F(FilterDialogsTest, AColourRadioClearsTheCustomColourAndTheChosenOneStaysChecked)
{
    FilterSettingsDlg dlg(&host);
    dlg.m_pMainDlg = &services;
    dlg.m_nColorIndex = 1;
    dlg.m_bCustom = 1;
    dlg.m_customColor = RGB(12, 34, 56);
    ASSERT_TRUE(dlg.Create(FilterSettingsDlg::IDD, &host));
    dlg.ShowWindow(SW_SHOW);
    EXPECT_TRUE(dlg.GetDlgItem(1013)->IsWindowVisible());
    EXPECT_EQ(dlg.m_customColor, RGB(12, 34, 56)) << "kept while the custom flag is set";

    Click(dlg, 1270);
    EXPECT_EQ(dlg.m_nColorIndex, 3);
    EXPECT_EQ(dlg.m_bCustom, 0);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1064), 0u);
    EXPECT_FALSE(dlg.GetDlgItem(1013)->IsWindowVisible());
    EXPECT_EQ(dlg.m_customColor, StandardFilterColor(3));
    // A COLORREF keeps red in its lowest byte, so this value is pure red.
    EXPECT_EQ(StandardFilterColor(3), 0x0000FFu);

    Click(dlg, 1270);
    EXPECT_EQ(dlg.IsDlgButtonChecked(1270), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(dlg.m_nColorIndex, 3);

    // The colour button asks for a colour.
    dlg.CheckDlgButton(1064, BST_CHECKED);
    // Click does not toggle the box, so the line above sets the mark a real click would have left
    // before its command arrived.
    Click(dlg, 1064);
    ASSERT_EQ(dlg.m_bCustom, 1);
    EXPECT_TRUE(dlg.GetDlgItem(1013)->IsWindowVisible());
    ui::TestAnswerer::Answer pick;
    pick.accept = true;
    pick.color = RGB(1, 2, 3);
    // The answer must be waiting before the click, because the colour is asked for while the click
    // is handled.
    answerer->Script(pick);
    Click(dlg, 1013);
    EXPECT_EQ(dlg.m_customColor, RGB(1, 2, 3));
    Shoot(dlg, "filter_settings");
    dlg.DestroyWindow();
}

TEST_F(FilterDialogsTest, ChoosingANameCopiesTheTableEntryAndTheViewerShowsZeroWavelengths)
{
    const struct {
        const char* what;
        bool viewer;
        const char* dichroic;
    } cases[] = {{"setting editor", false, ""}, {"viewer editor", true, "0"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both branches end as a pointer to the common base, so the same steps run on either
        // editor; the template number still has to be picked separately for Create.
        std::unique_ptr<FilterSettingsDlg> dlg =
            c.viewer ? std::make_unique<ViewerFilterSettingsDlg>(&host) : std::make_unique<FilterSettingsDlg>(&host);
        dlg->m_pMainDlg = &services;
        ASSERT_TRUE(dlg->Create(c.viewer ? ViewerFilterSettingsDlg::IDD : FilterSettingsDlg::IDD, &host));
        ui::test::ChooseComboItem(dlg->GetDlgItem(1118)->GetSafeHwnd(), 0);
        EXPECT_EQ(dlg->m_strName, "GFP");
        EXPECT_EQ(dlg->m_strExcitation, "470");
        EXPECT_EQ(dlg->m_strBarrier, "525");
        EXPECT_EQ(dlg->m_strDichroic, c.dichroic);
        EXPECT_EQ(TextOf(*dlg, 1149), c.dichroic);
        EXPECT_EQ(dlg->m_nColorIndex, 2);
        // In this dialog 1269 stands for index 2 and 1270 for index 3. The assignment dialog
        // counts from 1268 + 0, so there 1270 is choice 2.
        EXPECT_EQ(dlg->IsDlgButtonChecked(1269), static_cast<UINT>(BST_CHECKED));
        if (c.viewer)
            Shoot(*dlg, "viewer_filter_settings");
        dlg->DestroyWindow();
    }
}

TEST_F(FilterDialogsTest, AssignmentColourKeepsExactlyOneChoice)
{
    AssignmentColorDlg dlg(&host);
    dlg.m_nInitialChoice = 2;
    ASSERT_TRUE(dlg.Create(AssignmentColorDlg::IDD, &host));
    dlg.ShowWindow(SW_SHOW);
    // Gathers all the checked indexes instead of the first one, so two marks at once, or none,
    // fail the comparison.
    auto checked = [&] {
        std::vector<int> on;
        for (int i = 0; i < 4; ++i)
            if (dlg.IsDlgButtonChecked(1268 + i) == BST_CHECKED)
                on.push_back(i);
        return on;
    };
    EXPECT_EQ(checked(), std::vector<int>{2});
    // This click goes to the button's own window at 5,5, not to the dialog as a command, so the
    // control's own checking takes part in the test.
    ui::test::Click(dlg.GetDlgItem(1268 + 2)->GetSafeHwnd(), {5, 5});
    ui::test::Flush();
    EXPECT_EQ(checked(), std::vector<int>{2}) << "the chosen one stays checked";
    ui::test::Click(dlg.GetDlgItem(1268 + 3)->GetSafeHwnd(), {5, 5});
    ui::test::Flush();
    EXPECT_EQ(checked(), std::vector<int>{3});
    EXPECT_EQ(dlg.m_nChoice, 3);
    Shoot(dlg, "assignment_color");
    dlg.DestroyWindow();
}

// Out-of-range input moves to the nearest limit: 0 gives 1 and 250 gives 100. A negative delta
// raises the value, so 100 with -1 stays 100, and 2 with +1 gives 1.
TEST_F(FilterDialogsTest, SuperposePercentStaysWithin1To100)
{
    // The dialog takes its starting value from the settings, so the 40 has to be there before
    // Create.
    g_settings.Change([](AppSettings& s) { s.MIXED_PERCENT = 40; });
    const struct {
        const char* typed;
        int spin;
        int want;
    } cases[] = {{"0", 0, 1}, {"250", 0, 100}, {"55", 0, 55}, {"100", -1, 100}, {"2", 1, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        SuperposePercentDlg dlg(&host);
        ASSERT_TRUE(dlg.Create(SuperposePercentDlg::IDD, &host));
        EXPECT_EQ(dlg.m_nValue, 40);
        TypeAndLeave(dlg, 1170, c.typed);
        if (c.spin)
            Spin(dlg, 1365, c.spin);
        EXPECT_EQ(dlg.m_nValue, c.want);
        EXPECT_EQ(TextOf(dlg, 1170), std::to_string(c.want));
        dlg.DestroyWindow();
    }
}
