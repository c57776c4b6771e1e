// Device information (rows from the simulated servers through the wrappers, and which rows a
// failed reading leaves out), error information, preferences (layout and members) and the print
// choice.
#include "DeviceSimulationFixture.h"

#include "CameraControl.h"
#include "DeviceDialogs.h"
#include "DeviceInfoRules.h"
#include "MicroscopeControl.h"
#include "PanelHost.h"

#include "model/ExperimentDoc.h"
#include "res/DialogResourceIds.h"
#include "win/Clock.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using panelstest::ActInModalLoop;

std::string TextOf(CWnd& dlg, int id)
{
    CString text;
    dlg.GetDlgItemText(id, text);
    return text;
}

// Sends the dialog the notification of a click without any mouse input. The button's own check
// state is not turned over by it, so callers that need a new state set it with BM_SETCHECK first.
// SendMessage returns only after the handler has run, so the result can be read on the next line.
void Click(CWnd& dlg, int id)
{
    dlg.SendMessage(WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                    reinterpret_cast<LPARAM>(dlg.GetDlgItem(id)->GetSafeHwnd()));
}

// These helpers use the result of GetDlgItem directly, so the id must belong to a control of the
// dialog.
bool Checked(CWnd& dlg, int id) { return dlg.GetDlgItem(id)->SendMessage(BM_GETCHECK) == BST_CHECKED; }
// IsWindowVisible also needs every parent to be visible, so the answer means something only while
// the dialog is on screen, inside the modal loop.
bool Visible(CWnd& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowVisible() != FALSE; }
bool Enabled(CWnd& dlg, int id) { return dlg.GetDlgItem(id)->IsWindowEnabled() != FALSE; }

// The rectangle is converted from screen to the dialog's client coordinates, so places measured in
// different runs can be compared wherever the window opened.
CRect RectIn(CWnd& dlg, int id)
{
    CRect rect;
    dlg.GetDlgItem(id)->GetWindowRect(rect);
    dlg.ScreenToClient(rect);
    return rect;
}

using Rows = std::vector<DeviceInfoRow>;
// A row of four empty cells, the spacer between the blocks of the list.
const DeviceInfoRow kEmpty{};

// Readings with every optional value present, from which the tests take one away at a time. The
// filter cover is not set here, and its default shows as "Close".
DeviceInfoReadings AllAnswered()
{
    DeviceInfoReadings r;
    r.microscopeConnected = true;
    r.ergoMounted = true;
    r.mainVersion = "M100";
    r.temperatureVersion = "T200";
    r.fiberVersion = "F300";
    r.fourCompartmentChamber = true;
    r.chamberCoverOpen = true;
    r.errorText = "None";
    r.cameraConnected = true;
    r.controllerName = "CTRL";
    r.cameraName = "HEAD";
    r.cameraVersion = "1.02";
    return r;
}

TEST(DeviceInfoRows, FollowTheReadingsInTheirOrder)
{
    // The cells are device, block, item and value. Device and block are named only on the first
    // row they apply to, and the error text stands in the item cell.
    const Rows full = {
        {"Microscope", "Status", "Main Controller", "Connected"},
        {"", "", "Ergo Controller", "Connected"},
        {"", "", "Fiber Illuminations", "Connected"},
        {"", "", "Chamber", "OV-QX-MC MOT"},
        kEmpty,
        {"", "", "Chamber Cover", "Open"},
        {"", "", "Filter Cover", "Close"},
        kEmpty,
        {"", "Version", "Main Controller", "M100"},
        {"", "", "Temperature Controller", "T200"},
        {"", "", "Fiber Illuminations", "F300"},
        kEmpty,
        {"", "Error", "None", ""},
        kEmpty,
        kEmpty,
        {"Camera", "Status", "Main Controller", "Connected"},
        {"", "", "Controller", "CTRL"},
        {"", "", "Camera Head", "HEAD"},
        kEmpty,
        {"", "Version", "Main Controller", "1.02"},
    };
    EXPECT_EQ(BuildDeviceInfoRows(AllAnswered()), full);

    DeviceInfoReadings r = AllAnswered();
    // This one missing value has two effects: the status row turns to "Not connected" and the
    // version row disappears. The missing ergo controller only changes its status text, so the
    // list is one row shorter, not two.
    r.fiberVersion.reset();
    r.ergoMounted = false;
    Rows rows = BuildDeviceInfoRows(r);
    ASSERT_EQ(rows.size(), full.size() - 1);
    EXPECT_EQ(rows[1], (DeviceInfoRow{"", "", "Ergo Controller", "Not connected"}));
    EXPECT_EQ(rows[2], (DeviceInfoRow{"", "", "Fiber Illuminations", "Not connected"}))
        << "an unreadable fibre controller follows the ergo row";
    // Nothing above the missing row has moved; the spacer that followed it is now at index 10.
    EXPECT_EQ(rows[9], (DeviceInfoRow{"", "", "Temperature Controller", "T200"}));
    EXPECT_EQ(rows[10], kEmpty) << "no fibre version row";

    // A version that reads empty makes no row, but the fibre controller answered.
    r = AllAnswered();
    r.fiberVersion = "";
    r.mainVersion.reset();
    rows = BuildDeviceInfoRows(r);
    EXPECT_EQ(rows[2][3], "Connected");
    // The block name "Version" belongs to the main controller's row and goes with it, so the
    // temperature row is now first at index 8 with that cell empty.
    EXPECT_EQ(rows[8], (DeviceInfoRow{"", "", "Temperature Controller", "T200"}));
    EXPECT_EQ(rows[9], kEmpty);

    r = AllAnswered();
    // The microscope's other readings are still filled in, but without a connection only its
    // status row and two spacers remain. For the camera, which stays connected, the missing name
    // and version each drop their own row.
    r.microscopeConnected = false;
    r.cameraName.reset();
    r.cameraVersion.reset();
    rows = BuildDeviceInfoRows(r);
    const Rows expected = {
        {"Microscope", "Status", "Main Controller", "Not connected"},
        kEmpty,
        kEmpty,
        {"Camera", "Status", "Main Controller", "Connected"},
        {"", "", "Controller", "CTRL"},
        kEmpty,
    };
    EXPECT_EQ(rows, expected);

    // The microscope is still disconnected from the step above, so its status and two spacers come
    // first and the camera's status is the fourth and last row.
    r.cameraConnected = false;
    rows = BuildDeviceInfoRows(r);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[3], (DeviceInfoRow{"Camera", "Status", "Main Controller", "Not connected"}));
}

// Creates both wrappers on the simulated devices but leaves connecting to the tests, since one of
// them needs wrappers that are not connected. Run shows the dialog and returns its rows, which the
// tests compare with rows they build or write out.
class DeviceInfoOnServers : public tevok::test::DeviceSimulationTest {
protected:
    void SetUp() override
    {
        DeviceSimulationTest::SetUp();
        m_camera = std::make_unique<CameraControl>();
        m_microscope = std::make_unique<MicroscopeControl>();
        ASSERT_EQ(m_microscope->Create(), S_OK);
        ASSERT_EQ(m_camera->Create(), S_OK);
    }
    void TearDown() override
    {
        // The wrappers are disconnected and released before the base class takes down its
        // simulation. This also runs when a test never connected them.
        m_camera->Disconnect();
        m_camera->Release();
        m_microscope->Disconnect();
        m_microscope->Release();
        DeviceSimulationTest::TearDown();
    }
    // Reads the list control back into the row type of BuildDeviceInfoRows, so that both can be
    // compared as a whole.
    Rows Shown(CListCtrl& list)
    {
        Rows rows;
        for (int i = 0; i < list.GetItemCount(); ++i) {
            DeviceInfoRow row;
            for (int sub = 0; sub < 4; ++sub)
                row[sub] = std::string(list.GetItemText(i, sub));
            rows.push_back(row);
        }
        return rows;
    }
    // Runs the dialog, takes its rows, and closes it with a click on the list.
    Rows Run(const char* screenshot)
    {
        DeviceInfoDlg dlg;
        dlg.m_pMainDlg = &host.services;
        Rows rows;
        CSize client;
        // The rows and the client size are taken before the click, because the click ends the
        // dialog and its controls go with it.
        ActInModalLoop([&] {
            ui::test::Flush();
            rows = Shown(dlg.List());
            CRect rect;
            dlg.GetClientRect(rect);
            client = rect.Size();
            panelstest::SaveScreenshot(dlg.m_hWnd, screenshot);
            CRect item;
            // The click goes to the middle of the first row, so the list must hold at least one; a
            // status row is there even without devices.
            dlg.List().GetItemRect(0, item, LVIR_BOUNDS);
            ui::test::Click(dlg.List().m_hWnd, item.CenterPoint());
        });
        EXPECT_EQ(dlg.DoModal(), IDOK) << "a click in the list closes it as OK";
        EXPECT_EQ(client, CSize(455, 320));
        return rows;
    }

    // The wrappers' settle waits (polling off, connect) pass in test time.
    win::ScopedClock m_clock{std::make_shared<win::AcceleratedClock>(20.0)};
    panelstest::PanelHost host;
    std::unique_ptr<CameraControl> m_camera;
    std::unique_ptr<MicroscopeControl> m_microscope;
};

TEST_F(DeviceInfoOnServers, ConnectedServersAnswerEveryRow)
{
    ASSERT_EQ(m_microscope->Connect(), S_OK);
    ASSERT_EQ(m_camera->Connect(), S_OK);
    // The panel services get plain pointers; the fixture keeps ownership of both wrappers.
    host.services.microscope = m_microscope.get();
    host.services.camera = m_camera.get();
    // Reads the same wrappers directly, apart from the dialog, so the shown versions can be
    // compared without writing their text into the test.
    const DeviceInfoReadings readings = ReadDeviceInfo(m_microscope.get(), m_camera.get());
    // The dialog and this reading could agree while both lack a value, so the values themselves
    // are required first.
    ASSERT_TRUE(readings.mainVersion.has_value());
    ASSERT_TRUE(readings.temperatureVersion.has_value());
    ASSERT_TRUE(readings.fiberVersion.has_value());
    ASSERT_TRUE(readings.controllerName.has_value());
    ASSERT_TRUE(readings.cameraVersion.has_value());
    const Rows rows = Run("device-info");
    EXPECT_EQ(rows, BuildDeviceInfoRows(readings));
    // Makes sure the fixed indices below exist before they are used.
    ASSERT_GE(rows.size(), 16u);
    EXPECT_EQ(rows[0][3], "Connected");
    EXPECT_EQ(rows[3][3], "Normal") << "the simulated stand has a single dish";
    EXPECT_FALSE(rows[8][3].empty()) << "the main controller's version";
    EXPECT_EQ(rows.back()[1], "Version");
    EXPECT_FALSE(rows.back()[3].empty());
}

TEST_F(DeviceInfoOnServers, ServersNotConnectedShowOnlyTheirStatus)
{
    const struct {
        const char* name;
        bool withWrappers;
    } cases[] = {{"wrappers not connected", true}, {"no wrappers", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing wrapper and one that is not connected must give the same four rows, hence the
        // single expected list for both cases.
        host.services.microscope = c.withWrappers ? m_microscope.get() : nullptr;
        host.services.camera = c.withWrappers ? m_camera.get() : nullptr;
        const Rows expected = {
            {"Microscope", "Status", "Main Controller", "Not connected"},
            kEmpty,
            kEmpty,
            {"Camera", "Status", "Main Controller", "Not connected"},
        };
        EXPECT_EQ(Run("device-info-not-connected"), expected);
    }
}

TEST(ErrorInfo, BitsAreCheckedAndCaptionsCarryTheBytes)
{
    panelstest::PanelHost host;
    // Each set bit stands for one check. 0x24 has two bits and checks two ids; 0x23, 0x5B and 0x1F
    // have 3, 5 and 5 bits and check thirteen. The last row sets just the bits the others leave
    // clear, and none of them checks anything. The first two rows differ only in the chamber flag:
    // 1065 is checked in both, even where it is hidden.
    const struct {
        BYTE error, init, run;
        BOOL fourReam;
        std::vector<int> checked;
    } cases[] = {
        {0x00, 0x24, 0x00, TRUE, {1105, 1065}},
        {0x00, 0x24, 0x00, FALSE, {1105, 1065}},
        {0x23, 0x5B, 0x1F, FALSE, {1080, 1063, 1098, 1103, 1104, 1085, 1071, 1099, 1070, 1077, 1100, 1078, 1083}},
        {0xDC, 0x80, 0xE0, TRUE, {}},
    };
    // All fifteen checks are looked at in every case, so one that is set without its bit is
    // noticed as well.
    const int all[] = {1080, 1063, 1098, 1103, 1104, 1105, 1085, 1071, 1065, 1099, 1070, 1077, 1100, 1078, 1083};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.error) + "/" + std::to_string(c.init) + "/" + std::to_string(c.run) +
                     (c.fourReam ? " four-compartment" : ""));
        ErrorInfoDlg dlg(&host.main);
        dlg.m_errorStatus = c.error;
        dlg.m_initErrorStatus = c.init;
        dlg.m_runErrorStatus = c.run;
        dlg.m_bFourReam = c.fourReam;
        ActInModalLoop([&] {
            for (int id : all) {
                const bool wanted = std::find(c.checked.begin(), c.checked.end(), id) != c.checked.end();
                EXPECT_EQ(Checked(dlg, id), wanted) << id;
                // The checks only display the state, so they stay disabled whether set or not.
                EXPECT_FALSE(Enabled(dlg, id)) << id;
            }
            EXPECT_EQ(Visible(dlg, 1065), c.fourReam != FALSE);
            EXPECT_EQ(Visible(dlg, IDC_FOUR_REAM_ERROR_LABEL), c.fourReam != FALSE);
            char text[64];
            // The status is written with two hexadecimal digits, so a zero byte reads 0x00.
            std::snprintf(text, sizeof text, "Initialize error (Status=0x%02X)", c.init);
            EXPECT_EQ(TextOf(dlg, IDC_INIT_ERROR_GROUP), text);
            std::snprintf(text, sizeof text, "Error (Status=0x%02X)", c.error);
            EXPECT_EQ(TextOf(dlg, IDC_ERROR_GROUP), text);
            std::snprintf(text, sizeof text, "Running error (Status=0x%02X)", c.run);
            EXPECT_EQ(TextOf(dlg, IDC_RUN_ERROR_GROUP), text);
            if (c.init == 0x24 && c.fourReam)
                panelstest::SaveScreenshot(dlg.m_hWnd, "error-info");
            // Escape closes the dialog as Cancel and so lets DoModal return.
            ui::test::KeyPress(dlg.m_hWnd, VK_ESCAPE);
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// Starts each test from fixed settings and a document with the divided dish enabled. Run shows the
// dialog, measures it, lets a test work in it and closes it with a given button; the tests then
// compare layouts, enabled checks or the dialog's members.
class Preferences : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = *g_settings.Snapshot();
        // The later expectations rest on these values. HEATER_ON 0, for example, appears as the
        // "off" button and as m_nHeater 1, because that member counts the buttons and "on" is the
        // first.
        g_settings.Change([](AppSettings& s) {
            s.DRAW_SETTING_LIVE = 1;
            s.SHOW_CAPTURE_FOLDER = 0;
            s.SHOW_EXPORT_FOLDER = 1;
            s.UNIT_EXPOSURE = 1;
            s.UNIT_EPI_LAMP = 0;
            s.HEATER_ON = 0;
            s.HEATER_ENABLE = 1;
            s.AF_MODE = 1;
            s.MARK_WINDOW = 0;
        });
        doc.dividedDish.enabled = 1;
        // The services double answers mode 0, the one in which the AF check can be used.
        host.services.answers["GetMode"] = 0;
    }
    void TearDown() override { g_settings.Replace(saved); }
    // The rectangles are in client coordinates and the texts and visibility are read before the
    // test acts, so they describe the dialog as it opened.
    struct Layout {
        CRect ok, dish, heater, afMode, markWindow;
        int clientHeight = 0;
        std::map<int, bool> shown;
        std::string dishCaption;
    };
    // Runs the dialog, measures it, lets `act` work in it and ends it with `button`.
    Layout Run(PreferencesDlg& dlg, int button, const std::function<void()>& act = {}, const char* shot = nullptr)
    {
        dlg.m_pMainDlg = &host.services;
        dlg.m_pDocument = &doc;
        Layout layout;
        ActInModalLoop([&] {
            // Lets waiting messages be handled before anything is measured.
            ui::test::Flush();
            layout.ok = RectIn(dlg, IDOK);
            layout.dish = RectIn(dlg, IDC_PREF_DISH_GROUP);
            layout.heater = RectIn(dlg, IDC_PREF_HEATER_GROUP);
            layout.afMode = RectIn(dlg, IDC_PREF_AF_MODE);
            layout.markWindow = RectIn(dlg, IDC_PREF_MARK_WINDOW);
            CRect client;
            dlg.GetClientRect(client);
            layout.clientHeight = client.Height();
            layout.dishCaption = TextOf(dlg, IDC_PREF_DISH_GROUP);
            // Only these ids are recorded; asking the map for another one with at() throws.
            for (int id : {IDC_PREF_DISH_GROUP, IDC_PREF_DISH_TYPE_LABEL, IDC_PREF_DISH_NORMAL, IDC_PREF_DISH_DIVIDED,
                           IDC_PREF_AF_MODE, IDC_PREF_MARK_WINDOW, IDC_PREF_HEATER_GROUP, IDC_PREF_HEATER_LABEL,
                           IDC_PREF_HEATER_ON, IDC_PREF_HEATER_OFF})
                layout.shown[id] = Visible(dlg, id);
            if (shot)
                panelstest::SaveScreenshot(dlg.m_hWnd, shot);
            if (act)
                act();
            // The click ends the modal loop, and DoModal must return the id of that same button.
            Click(dlg, button);
        });
        EXPECT_EQ(dlg.DoModal(), button);
        return layout;
    }

    panelstest::PanelHost host;
    CExperimentDoc doc;
    AppSettings saved;
};

TEST_F(Preferences, LayoutShrinksByTheMeasuredGroupHeights)
{
    // The four-compartment chamber with the heater shown removes nothing: the template's own places.
    doc.dishType = 1;
    PreferencesDlg whole;
    whole.m_bDevicesConnected = TRUE;
    const Layout base = Run(whole, IDCANCEL, {}, "preferences-chamber");
    EXPECT_EQ(base.shown.at(IDC_PREF_AF_MODE), true);
    EXPECT_EQ(base.shown.at(IDC_PREF_DISH_NORMAL), false);
    EXPECT_EQ(base.dishCaption, "OV-QX-MC MOT chamber");

    // The heights come from the full layout instead of fixed numbers, so they hold for any font or
    // scaling. h1 runs from the dish group's bottom to the heater group's and so includes the gap
    // between them. h2Dish is the distance from one check to the next, and h2None spans the whole
    // dish group with its gap.
    const int h1 = base.heater.bottom - base.dish.bottom;
    const int h2Dish = base.markWindow.top - base.afMode.top;
    const int h2None = base.heater.top - base.dish.top;
    // With a distance of zero the cases below would pass although nothing had moved.
    ASSERT_GT(h1, 0);
    ASSERT_GT(h2Dish, 0);
    // The removed height is the sum of the hidden parts. A dish loses the AF line, h2Dish, and a
    // hidden heater adds h1. Without devices both groups go, h1 + h2None, even though the heater
    // is enabled in the settings.
    const struct {
        const char* name;
        BOOL connected;
        int heaterEnable;
        int dishType;
        int removed;
        bool dishShown, typeShown, heaterShown;
        const char* shot;
    } cases[] = {
        {"dish, heater shown", TRUE, 1, 0, h2Dish, true, true, true, "preferences-with-heater"},
        {"dish, heater hidden", TRUE, 0, 0, h1 + h2Dish, true, true, false, "preferences-without-heater"},
        {"chamber, heater hidden", TRUE, 0, 1, h1, true, false, false, nullptr},
        {"no devices", FALSE, 1, 0, h1 + h2None, false, false, false, "preferences-no-devices"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Setting and dish type are in place before the dialog is built and shown, so its first
        // layout already follows them.
        g_settings.Change([&](AppSettings& s) { s.HEATER_ENABLE = c.heaterEnable; });
        doc.dishType = c.dishType;
        PreferencesDlg dlg;
        dlg.m_bDevicesConnected = c.connected;
        const Layout l = Run(dlg, IDCANCEL, {}, c.shot);
        // The OK button moves up by as much as the client area shrinks, which keeps the margin
        // below it.
        EXPECT_EQ(l.ok.top, base.ok.top - c.removed);
        EXPECT_EQ(l.clientHeight, base.clientHeight - c.removed);
        EXPECT_EQ(l.shown.at(IDC_PREF_DISH_GROUP), c.dishShown);
        // Without devices the whole group is hidden, so its caption is not compared.
        if (c.connected) {
            EXPECT_EQ(l.dishCaption, c.dishType == 1 ? "OV-QX-MC MOT chamber" : "Dish");
        }
        EXPECT_EQ(l.shown.at(IDC_PREF_DISH_NORMAL), c.typeShown);
        EXPECT_EQ(l.shown.at(IDC_PREF_DISH_TYPE_LABEL), c.typeShown);
        EXPECT_EQ(l.shown.at(IDC_PREF_AF_MODE), c.connected && c.dishType == 1);
        for (int id : {IDC_PREF_HEATER_GROUP, IDC_PREF_HEATER_LABEL, IDC_PREF_HEATER_ON, IDC_PREF_HEATER_OFF})
            EXPECT_EQ(l.shown.at(id), c.heaterShown) << id;
        // For a dish the group itself gets shorter by the AF line and the heater group follows it.
        // This holds for the hidden heater group too, since the case without a heater also comes
        // through here.
        if (c.connected && c.dishType == 0) {
            EXPECT_EQ(l.dish.Height(), base.dish.Height() - h2Dish);
            EXPECT_EQ(l.heater.top, base.heater.top - h2Dish) << "the heater group moves up with the dish";
        }
    }
}

TEST_F(Preferences, AfChecksFollowTheModeAndTheFirstCheck)
{
    doc.dishType = 1;
    // A mode other than 0 disables both checks whatever the setting. In mode 0 the first check can
    // be used, and the second only while the first is set.
    const struct {
        int mode;
        bool afOn;
        bool afEnabled, markEnabled;
    } cases[] = {{0, true, true, true}, {0, false, true, false}, {1, true, false, false}, {3, true, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.afOn ? ", AF on" : ", AF off"));
        host.services.answers["GetMode"] = c.mode;
        g_settings.Change([&](AppSettings& s) { s.AF_MODE = c.afOn ? 1 : 0; });
        PreferencesDlg dlg;
        dlg.m_bDevicesConnected = TRUE;
        bool afEnabled = false, markEnabled = false, markAfterClick = false;
        Run(dlg, IDCANCEL, [&] {
            afEnabled = Enabled(dlg, IDC_PREF_AF_MODE);
            markEnabled = Enabled(dlg, IDC_PREF_MARK_WINDOW);
            // A click on the first check turns it over and brings the second in line.
            dlg.GetDlgItem(IDC_PREF_AF_MODE)->SendMessage(BM_SETCHECK, c.afOn ? BST_UNCHECKED : BST_CHECKED);
            // The state was set by message just before, so this click only tells the dialog to
            // react to it.
            Click(dlg, IDC_PREF_AF_MODE);
            markAfterClick = Enabled(dlg, IDC_PREF_MARK_WINDOW);
        });
        EXPECT_EQ(afEnabled, c.afEnabled);
        EXPECT_EQ(markEnabled, c.markEnabled);
        // After the turn the second check is enabled only where the first was clear before and the
        // mode is 0, which is the second case alone.
        EXPECT_EQ(markAfterClick, c.mode == 0 && !c.afOn);
    }
}

TEST_F(Preferences, OkTakesTheControlsIntoTheMembersAndCancelDoesNot)
{
    // Both buttons end the same set of changes, so the members show whether the dialog took them
    // over.
    for (int button : {IDOK, IDCANCEL}) {
        SCOPED_TRACE(button == IDOK ? "OK" : "Cancel");
        PreferencesDlg dlg;
        dlg.m_bDevicesConnected = TRUE;
        dlg.m_bMsecAllowed = FALSE;
        bool msecEnabled = true;
        Run(dlg, button, [&] {
            // The millisecond button is disabled because m_bMsecAllowed is FALSE, but BM_SETCHECK
            // still works on a disabled control, so the test can select it below.
            msecEnabled = Enabled(dlg, IDC_PREF_UNIT_MSEC);
            EXPECT_TRUE(Checked(dlg, IDC_PREF_DATA_INPUT));
            EXPECT_TRUE(Checked(dlg, IDC_PREF_UNIT_FRACTIONAL));
            EXPECT_TRUE(Checked(dlg, IDC_PREF_DISH_DIVIDED));
            EXPECT_TRUE(Checked(dlg, IDC_PREF_HEATER_OFF)) << "HEATER_ON clear";
            // BM_SETCHECK sends no click notification, so each pair of option buttons needs two
            // calls: one clears the old button, the other sets the new one.
            auto set = [&](int id, bool on) {
                dlg.GetDlgItem(id)->SendMessage(BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED);
            };
            set(IDC_PREF_DATA_INPUT, false);
            set(IDC_PREF_EXPLORER_CAPTURE, true);
            set(IDC_PREF_UNIT_FRACTIONAL, false);
            set(IDC_PREF_UNIT_MSEC, true);
            set(IDC_PREF_EPI_TRANSMISSION, false);
            set(IDC_PREF_EPI_POSITION, true);
            set(IDC_PREF_DISH_DIVIDED, false);
            set(IDC_PREF_DISH_NORMAL, true);
            set(IDC_PREF_HEATER_OFF, false);
            set(IDC_PREF_HEATER_ON, true);
        });
        EXPECT_FALSE(msecEnabled);
        const bool ok = button == IDOK;
        // After Cancel the members still hold what SetUp put in the settings; after OK they hold
        // the opposite.
        EXPECT_EQ(dlg.m_bDataInput, ok ? 0 : 1);
        EXPECT_EQ(dlg.m_bExplorerCapture, ok ? 1 : 0);
        // No control for the export folder was touched, so this member is 1 either way.
        EXPECT_EQ(dlg.m_bExplorerExport, 1);
        // The option members count buttons from 0 in their pair: milliseconds is 0 and fractional
        // 1, and likewise normal dish 0 and divided 1.
        EXPECT_EQ(dlg.m_nExposureUnit, ok ? 0 : 1);
        EXPECT_EQ(dlg.m_nEpiLampUnit, ok ? 1 : 0);
        EXPECT_EQ(dlg.m_nDish, ok ? 0 : 1);
        EXPECT_EQ(dlg.m_nHeater, ok ? 0 : 1);
        EXPECT_EQ(dlg.m_bAFMode, 1);
        EXPECT_EQ(dlg.m_bMarkWindow, 0);
        EXPECT_EQ(doc.dividedDish.enabled, 1) << "the caller applies the members";
    }
}

// Stands in for the viewer with a mode and four pane states the test can set. Panes are numbered
// from 1 while the array starts at 0, and a number outside 1 to 4 reports no image.
class PrintViewer : public PrintChannelViewer {
public:
    int GetPrintViewMode() override { return mode; }
    bool HasValidPaneImage(int pane) override { return pane >= 1 && pane <= 4 && panes[pane - 1]; }
    int mode = kViewPoints;
    bool panes[4] = {true, false, false, false};
};

TEST(PrintChoice, OffersTheViewersPanesAndTheGraph)
{
    panelstest::PanelHost host;
    CExperimentDoc doc;
    doc.filterSettings.name[0] = "Ph";
    doc.filterSettings.name[1] = "GFP";
    doc.filterSettings.name[2] = "RFP";
    {
        // Only the points at index 1 and 3 are selected, so in the points view they fill the first
        // two panes and leave the other two without text.
        auto lists = doc.Lists();
        for (int i = 0; i < 4; ++i) {
            CPointInfo point;
            point.selected = i == 1 || i == 3;
            lists->points.Add(point);
        }
    }
    PrintViewer viewer;
    // Text and availability are separate: in the channels view the second pane is named GFP
    // although it has no image and must be disabled. The graph depends on the ratio values alone,
    // not on the view.
    const struct {
        const char* name;
        int mode;
        std::vector<bool> panes;
        bool ratios;
        std::vector<std::string> texts;
    } cases[] = {
        {"points view",
         kViewPoints,
         {true, true, false, false},
         false,
         {"Point " + doc.GetPointName(1, true), "Point " + doc.GetPointName(3, true), "", ""}},
        {"channels view", kViewChannels, {true, false, true, true}, true, {"Ph", "GFP", "RFP", "Multi ch"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The viewer and the document serve both cases, so mode, panes and ratio values are all
        // set again here.
        viewer.mode = c.mode;
        for (int i = 0; i < 4; ++i)
            viewer.panes[i] = c.panes[i];
        {
            auto lists = doc.Lists();
            lists->ratioValues.SetSize(c.ratios ? 3 : 0);
        }
        PrintChannelDlg dlg(&host.main);
        dlg.m_pMainDlg = &host.services;
        dlg.m_pDocument = &doc;
        dlg.m_pViewer = &viewer;
        bool openAfterEnter = false;
        ActInModalLoop([&] {
            ui::test::Flush();
            for (int i = 0; i < 4; ++i) {
                EXPECT_EQ(TextOf(dlg, IDC_PRINT_PANE1 + i), c.texts[i]) << i;
                EXPECT_EQ(Enabled(dlg, IDC_PRINT_PANE1 + i), c.panes[i]) << i;
                EXPECT_EQ(Checked(dlg, IDC_PRINT_PANE1 + i), c.panes[i]) << i;
            }
            EXPECT_EQ(Enabled(dlg, IDC_PRINT_GRAPH), c.ratios);
            panelstest::SaveScreenshot(dlg.m_hWnd, std::string("print-choice-") + (c.mode ? "points" : "channels"));
            // Enter goes to a check, not to the OK button, and the window must still be open
            // afterwards.
            ui::test::KeyPress(dlg.GetDlgItem(IDC_PRINT_PANE1)->m_hWnd, VK_RETURN);
            ui::test::Flush();
            openAfterEnter = dlg.IsWindowVisible() != FALSE;
            // The first pane has an image in both cases and starts checked. Clearing it shows that
            // the flags follow the checks at the moment of OK, not the state at opening.
            dlg.GetDlgItem(IDC_PRINT_PANE1)->SendMessage(BM_SETCHECK, BST_UNCHECKED);
            Click(dlg, IDOK);
        });
        EXPECT_EQ(dlg.DoModal(), IDOK);
        EXPECT_TRUE(openAfterEnter) << "Enter does not print";
        EXPECT_EQ(dlg.m_nFlags[0], 0);
        for (int i = 1; i < 4; ++i)
            EXPECT_EQ(dlg.m_nFlags[i], c.panes[i] ? 1 : 0) << i;
        // The flags 0 to 3 belong to the panes and flag 4 to the graph, which starts checked when
        // there are ratio values.
        EXPECT_EQ(dlg.m_nFlags[4], c.ratios ? 1 : 0);
    }
}

} // namespace
