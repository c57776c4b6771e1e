// Closing the main window: the refusals, the question about unsaved stills, and what a close
// saves and parks.
#include "MainWindowSupport.h"
#include "SplashWnd.h"

#include "PanelHost.h"

#include "model/CaptureImage.h"

#include <gtest/gtest.h>

namespace mainwndtest {
namespace {

// Asks the main window to close, through RequestClose or by ending its modal loop, and checks the
// messages, the default button and what is left behind. m_answers plays the user: it is scripted
// before a request and read afterwards. AddStill writes straight into the list of m_docRun, so a
// still with nothing but its saved flag is enough for the question. The tests of the modal loop
// create the window themselves and queue their actions before DoModal, which returns only after
// EndDialog.
void AddStill(TevokDlg& window, int saved)
{
    CCaptureImage still;
    still.saved = saved;
    auto lists = window.m_docRun.Lists();
    lists->captureImages.Add(still);
}

TEST_F(MainWindowTest, CloseIsRefusedWhileWorkRuns)
{
    struct Case {
        const char* name;
        std::function<void(TevokDlg&)> busy;
        const char* text;
    };
    const Case cases[] = {
        {"blur correction", [](TevokDlg& w) { w.m_nBlurState = 1; }, "The blur correction has not finished."},
        {"time-lapse", [](TevokDlg& w) { w.m_docRun.statusRunning = 1; }, "Time-lapse is running."},
    };
    TevokDlg& window = Start({0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_answers->Clear();
        // The cases share one window, so both flags are reset first; otherwise the blur state of
        // the first case would still be set in the time-lapse case.
        window.m_nBlurState = 0;
        window.m_docRun.statusRunning = 0;
        c.busy(window);
        EXPECT_FALSE(window.RequestClose());
        ASSERT_EQ(m_answers->MessageTexts().size(), 1u) << "the refusal only, no question";
        EXPECT_EQ(m_answers->MessageTexts()[0], c.text);
        // The mask strips the icon and default-button bits, leaving only the set of buttons to
        // compare.
        EXPECT_EQ(m_answers->Requests()[0].type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    }
}

TEST_F(MainWindowTest, CloseAsksAboutUnsavedStillsWithNoAsDefault)
{
    struct Case {
        const char* name;
        int saved;
        int answer;
        const char* text;
        bool noIsDefault;
        BOOL closes;
    };
    const Case cases[] = {
        {"unsaved, No", 0, IDNO, "Not saved images remains. Close Olvanis QX ?", true, FALSE},
        {"unsaved, Yes", 0, IDYES, "Not saved images remains. Close Olvanis QX ?", true, TRUE},
        {"all saved, No", 1, IDNO, "Close Olvanis QX ?", false, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TevokDlg& window = Start({0});
        AddStill(window, 1);
        // The first still is always saved, so in the unsaved cases a single unsaved still out of
        // two must bring the warning.
        AddStill(window, c.saved);
        m_answers->Clear();
        m_answers->ScriptButton(c.answer);
        EXPECT_EQ(window.RequestClose(), c.closes);
        ASSERT_EQ(m_answers->Requests().size(), 1u);
        const ui::DialogRequest asked = m_answers->Requests()[0];
        EXPECT_EQ(asked.text, c.text);
        EXPECT_EQ(asked.type & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
        EXPECT_EQ(ui::DefaultButton(asked.type), c.noIsDefault ? IDNO : IDYES);
        // An accepted close uses the window up, so each case starts its own and stops it here.
        Stop();
    }
}

TEST_F(MainWindowTest, AcceptedCloseParksTheFourWellDishAndKeepsThePlanUnderSimulation)
{
    // A null key deletes the whole PLAN section, so a CELL entry found at the end could only have
    // been written later.
    TevokDlg& window =
        Start({1, 0}, [](const std::string& ini) { WritePrivateProfileString("PLAN", nullptr, nullptr, ini.c_str()); });
    ASSERT_TRUE(window.IsMicroscopeConnected());
    window.m_docRun.info.cell = "written only on a real station";
    m_answers->ScriptButton(IDYES);
    ASSERT_TRUE(window.RequestClose());

    CComPtr<IDish> dish;
    ASSERT_EQ(window.m_microscope.m_pMicroscope->get_Dish(&dish), S_OK);
    // Starting from 0 keeps an untouched variable from passing as position 5.
    LONG position = 0;
    ASSERT_EQ(dish->get__Position(&position), S_OK);
    EXPECT_EQ(position, 5);

    char cell[64] = {};
    // A missing key yields the empty default, so the empty string means that the cell name set
    // above did not reach the file.
    GetPrivateProfileString("PLAN", "CELL", "", cell, sizeof cell, GetIniFilePath().c_str());
    EXPECT_STREQ(cell, "");
}

TEST_F(MainWindowTest, EnterAndEscapeDoNotEndTheMainWindow)
{
    Configure({0});
    TevokDlg window;
    bool stillRunning = false;
    panelstest::ActInModalLoop([&] {
        ui::test::KeyPress(window.m_hWnd, VK_ESCAPE);
        ui::test::KeyPress(window.m_hWnd, VK_RETURN);
        ui::test::Flush();
        stillRunning = window.IsWindowVisible() != FALSE;
        // IDABORT differs from the IDOK and IDCANCEL that Enter and Escape give, so the result of
        // DoModal tells what ended the loop.
        window.EndDialog(IDABORT);
    });
    EXPECT_EQ(window.DoModal(), IDABORT);
    EXPECT_TRUE(stillRunning);
    window.DestroyWindow();
}

// The splash shows first and goes with the main window when the user never dismissed it.
TEST_F(MainWindowTest, TheSplashShowsFirstAndGoesWithTheMainWindow)
{
    Configure({0});
    auto window = std::make_unique<TevokDlg>();
    bool shown = false;
    panelstest::ActInModalLoop([&] {
        // The splash is looked up inside the loop, while the main window is still running; the
        // result is checked after the loop has ended.
        shown = SplashWnd::Current() != nullptr;
        window->EndDialog(IDABORT);
    });
    EXPECT_EQ(window->DoModal(), IDABORT);
    window->DestroyWindow();
    window.reset();
    // Pending events run first, so a removal of the splash that was put off still counts.
    ui::test::Flush();
    EXPECT_TRUE(shown);
    EXPECT_EQ(SplashWnd::Current(), nullptr);
}

} // namespace
} // namespace mainwndtest
