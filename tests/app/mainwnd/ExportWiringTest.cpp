// Saving from the acquired-images panel of the main window: its Save button opens the chooser, the
// chooser the dialog of each button, as a user goes through them; the rounds written are those of
// the chosen time range around the round the viewer shows.
#include "MainWindowSupport.h"

#include "AcquiredPanelDlg.h"
#include "ExportFirstPage.h"
#include "ExportSavePage.h"
#include "IcsSaveDlg.h"
#include "ManualStackDlg.h"
#include "ImageViewerDlg.h"
#include "SaveImageDlg.h"
#include "ViewerFixture.h"

#include "TestSandbox.h"

#include "res/ExportWizardResourceIds.h"
#include "res/ManualStackResourceIds.h"
#include "res/SaveResourceIds.h"

#include <QTimer>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <set>

namespace fs = std::filesystem;

namespace mainwndtest {
namespace {

// Presses Save in the acquired panel, lets a driver answer the dialogs that open, and compares the
// files written with the rounds expected. The fixture builds an experiment of nine rounds and puts
// the viewer on round 5. SaveThrough creates the DialogDriver and then sends the click, which
// blocks while the nested dialogs run; the driver's timer keeps firing inside their loops and
// notes each action in steps. The tests check those steps, the messages and then the files. The
// viewer's index counts from 0, the expected round sets from 1.
constexpr int kRounds = 9;
constexpr int kShownRound = 4; // 0-based: round 5

// Binary mode keeps the bytes and the size exact. A file that cannot be opened gives an empty
// string, which then fails the comparison of the caller.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Acts on whichever dialog is active, once per dialog and state, as the user would: the chooser's
// button, the time range and Next of a wizard's first page, Save of a save page, Finish once the
// save is done. A dialog found again where it was (a refusal) is left with Cancel or Back, so every
// path ends.
class DialogDriver {
public:
    // An interval of 0 makes the timer fire on each pass of whichever event loop is running,
    // including that of a modal dialog. The driver must exist before the first dialog opens, since
    // the click that opens it does not return until it closes.
    DialogDriver(int chooserButton, int rangeButton, std::string icsFolder)
        : m_chooserButton(chooserButton), m_rangeButton(rangeButton), m_icsFolder(std::move(icsFolder))
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Step(); });
        m_timer.start();
    }
    // Actions in the order they were decided. The tests compare the whole list, so a refused
    // dialog shows up as an extra "again" entry.
    std::vector<std::string> steps;
    // Set when a click is queued and cleared when a click's SendMessage returns. Clicks can nest,
    // and the return of an inner one clears it too.
    bool Acting() const { return m_acting; }

private:
    // BM_SETCHECK does not clear the other radio buttons of a group, so every button is set
    // explicitly, the chosen one on and the rest off.
    void ChooseRange(CWnd* dialog)
    {
        for (int id : {IDC_RANGE_ALL, IDC_RANGE_ONE_SHOT, IDC_RANGE_NEIGHBORS, IDC_RANGE_MARKS, IDC_RANGE_INPUT})
            dialog->SendDlgItemMessage(id, BM_SETCHECK, id == m_rangeButton ? BST_CHECKED : BST_UNCHECKED);
    }
    // Asking also marks the dialog as seen: a second call for the same handle answers false.
    bool FirstVisit(HWND hwnd) { return m_seen.insert(hwnd).second; }
    // Cancel, Back and Finish are given once: the dialog ends with them.
    void End(CWnd* dialog, int id, std::string step)
    {
        // A dialog that stays active for some more ticks after its ending click gets no second
        // one.
        if (m_ended.insert(dialog->m_hWnd).second)
            Click(dialog, id, std::move(step));
    }
    // The click from an event of its own: the dialog it opens runs its loop there while this
    // driver's timer goes on.
    void Click(CWnd* dialog, int id, std::string step)
    {
        // The step is noted and the flag raised before the click is sent, so the next tick already
        // finds the dialog busy.
        steps.push_back(std::move(step));
        m_acting = true;
        const HWND hwnd = dialog->m_hWnd;
        // The handle is captured instead of the CWnd pointer, because the dialog may be gone when
        // the event runs; IsWindow checks for that.
        QTimer::singleShot(0, [this, hwnd, id] {
            if (::IsWindow(hwnd))
                ::SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            m_acting = false;
        });
    }

    void Step()
    {
        const HWND active = ::GetActiveWindow();
        CWnd* window = active ? CWnd::FromHandle(active) : nullptr;
        // Only the dialog whose click is under way is left alone. When the chooser's click opens a
        // wizard, the active window changes and the driver goes on there although the chooser's
        // SendMessage has not returned.
        if (!window || (m_acting && active == m_actingOn))
            return;
        // A dialog that has ended only waits for its loop to return.
        if (auto* dialog = dynamic_cast<CDialog*>(window); dialog && dialog->m_nModalResult != -1)
            return;
        // Set before the branches, so that the check above can compare the next tick with the
        // dialog acted on here.
        m_actingOn = active;
        // A window of any other type matches no branch and is left alone.
        if (auto* chooser = dynamic_cast<CSaveImageDlg*>(window)) {
            CWnd* button = chooser->GetDlgItem(m_chooserButton);
            // FirstVisit comes first in the condition, so a missing or hidden button also uses up
            // the visit and the chooser is cancelled at once.
            if (FirstVisit(active) && button && button->IsWindowVisible())
                Click(chooser, m_chooserButton, "chooser");
            else
                End(chooser, IDCANCEL, "chooser again: cancel");
        } else if (auto* first = dynamic_cast<CExportFirstPage*>(window)) {
            // This page is met twice in a good run: first for Next, then again after the save page
            // has closed, when IsFinished decides between Finish and Cancel.
            if (FirstVisit(active)) {
                ChooseRange(first);
                Click(first, IDC_WIZARD_NEXT, "first page: next");
            } else if (first->IsFinished()) {
                End(first, IDOK, "first page: finish");
            } else {
                End(first, IDCANCEL, "first page again: cancel");
            }
        } else if (auto* save = dynamic_cast<CExportSavePage*>(window)) {
            // The page stays active while its worker saves. Returning before FirstVisit keeps
            // those ticks from counting as a second visit, which would send Back in the middle of
            // the save.
            if (save->IsWorkerRunning())
                return;
            if (FirstVisit(active))
                Click(save, IDC_EXPORT_SAVE, "save page: save");
            else
                End(save, IDCANCEL, "save page again: back");
        } else if (auto* ics = dynamic_cast<CIcsSaveDlg*>(window)) {
            if (ics->IsWorkerRunning())
                return;
            if (FirstVisit(active)) {
                // Range, folder and file name are all filled in before Save is clicked. The folder
                // is typed here because the test sets none in the settings.
                ChooseRange(ics);
                ics->SetDlgItemText(IDC_SAVE_FOLDER, m_icsFolder.c_str());
                ics->SetDlgItemText(IDC_SAVE_FILENAME, "copy");
                Click(ics, IDC_SAVE_START, "ics: save");
            } else {
                End(ics, IDCANCEL, "ics again: back");
            }
        } else if (auto* man = dynamic_cast<CManExportDlg*>(window)) {
            if (man->IsWorkerRunning())
                return;
            if (FirstVisit(active)) {
                // Only the range and the name are entered; the folder is the MAN setting made by
                // the test.
                ChooseRange(man);
                man->SetDlgItemText(IDC_MAN_FILENAME, "stack");
                Click(man, IDC_MAN_SAVE, "manual stack: save");
            } else {
                End(man, IDCANCEL, "manual stack again: back");
            }
        }
    }

    QTimer m_timer;
    int m_chooserButton;
    int m_rangeButton;
    std::string m_icsFolder;
    // Both sets hold window handles: m_seen those that had their first action, m_ended those that
    // were given their ending click.
    std::set<HWND> m_seen;
    std::set<HWND> m_ended;
    bool m_acting = false;
    // The window of the last action, used for comparison only.
    HWND m_actingOn = nullptr;
};

// The settings are global and the tests change them, so the fixture copies them after the base
// SetUp and puts them back before the base TearDown.
class ExportFromTheAcquiredPanel : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        m_saved = *g_settings.Snapshot();
        m_folder = tevok::test::SandboxDir() + "/exportwiring-out/";
    }
    void TearDown() override
    {
        g_settings.Change([this](AppSettings& s) { s = m_saved; });
        MainWindowTest::TearDown();
    }

    // A finished experiment of nine rounds in the acquired view, the viewer on round 5.
    TevokDlg& StartOnRoundFive()
    {
        TevokDlg& window = Start({1});
        // The experiment is built before the change of mode, so the acquired view opens on a
        // complete document.
        viewertest::BuildExperiment(window.m_docAcquired, {"exportwiring", 1, kRounds, {{1, 2, 3}}, 0, -1});
        window.m_docAcquired.currentRound = kRounds;
        window.ChangeMode(kModeAcquired, 0);
        EXPECT_EQ(window.GetMode(), kModeAcquired);
        // The round is set through the viewer's own message and read back from the window, since
        // the one-shot and neighbor ranges are centered on it.
        window.GetImageViewer()->SendMessage(WM_TEVOK_GOTO_TIME, kShownRound, 0);
        EXPECT_EQ(window.GetViewerCurrentRound(), kShownRound);
        return window;
    }
    // Save of the acquired panel, driven through the chooser's button and the dialogs it opens.
    std::vector<std::string> SaveThrough(TevokDlg& window, int chooserButton, int rangeButton)
    {
        DialogDriver driver(chooserButton, rangeButton, m_folder + "ics");
        AcquiredPanelDlg* panel = window.GetAcquiredPanel();
        EXPECT_NE(panel, nullptr);
        // ASSERT_NE cannot be used in a function that returns a value, so a missing panel is
        // reported and then left by hand.
        if (!panel)
            return {};
        CWnd* save = panel->GetDlgItem(IDC_ACQ_SAVE);
        panel->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_ACQ_SAVE, BN_CLICKED), reinterpret_cast<LPARAM>(save->m_hWnd));
        // A queued click holds a pointer to the driver, so the driver must not go out of scope
        // before that click has run.
        EXPECT_TRUE(ui::test::WaitUntil([&] { return !driver.Acting(); }));
        return driver.steps;
    }
    // The 1-based round numbers in the names of the image files under the folder.
    static std::set<int> RoundsInNames(const std::string& folder)
    {
        std::set<int> rounds;
        // Takes the five digits between an underscore and a lower-case extension at the end of the
        // name: "_00005.tif" gives 5. Names without such a number are skipped.
        const std::regex number("_([0-9]{5})\\.[a-z]+$");
        // With the error code, a folder that does not exist gives an empty set instead of an
        // exception.
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(folder, error)) {
            std::smatch m;
            const std::string name = entry.path().filename().string();
            if (std::regex_search(name, m, number))
                rounds.insert(std::stoi(m[1]));
        }
        return rounds;
    }

    AppSettings m_saved;
    std::string m_folder;
};

struct RangeCase {
    const char* name;
    int button;
    std::set<int> rounds; // 1-based
};
// The neighbor set relies on NEIGHBORS being 1 in the tests: round 5 with one round on either side
// gives 4, 5 and 6.
const RangeCase kRanges[] = {
    {"one shot of current time", IDC_RANGE_ONE_SHOT, {5}},
    {"neighbors of current time", IDC_RANGE_NEIGHBORS, {4, 5, 6}},
};

TEST_F(ExportFromTheAcquiredPanel, TheWizardsWriteTheRoundsAroundTheOneTheViewerShows)
{
    TevokDlg& window = StartOnRoundFive();
    const struct {
        const char* name;
        int button;
    } wizards[] = {
        {"single point", IDC_CHOOSER_SINGLE},
        {"multi points", IDC_CHOOSER_MULTI},
        {"large image", IDC_CHOOSER_LARGE},
    };
    for (const auto& w : wizards) {
        for (const RangeCase& r : kRanges) {
            SCOPED_TRACE(std::string(w.name) + ", " + r.name);
            // All six runs write into the same folder, so it is emptied first and the names found
            // belong to this run alone.
            fs::remove_all(m_folder);
            g_settings.Change([this](AppSettings& s) {
                s.EXPORT = m_folder;
                s.FILE_DEFAULT_EXPORT = 0;
                s.NEIGHBORS = 1;
                s.WRITE_SETTING_OVERLAY = 0;
            });
            m_answers->Clear();
            const std::vector<std::string> steps = SaveThrough(window, w.button, r.button);
            // The exact list also shows that no dialog refused and that the save page closed
            // without Back.
            EXPECT_EQ(
                steps,
                (std::vector<std::string>{"chooser", "first page: next", "save page: save", "first page: finish"}));
            EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"Save succeeded."});
            // Several files may carry the same round number; the set counts each round once.
            EXPECT_EQ(RoundsInNames(m_folder), r.rounds);
        }
    }
}

TEST_F(ExportFromTheAcquiredPanel, TheIcsCopyHoldsTheRoundsAroundTheOneTheViewerShows)
{
    TevokDlg& window = StartOnRoundFive();
    const std::string source = ReadBytes(viewertest::IdsPath(window.m_docAcquired, 0));
    // The bytes of one round. The size check below pins the source to exactly nine such blocks
    // with nothing around them, so round n starts at (n - 1) * block.
    const std::size_t block = std::size_t{viewertest::kWidth} * viewertest::kHeight * 3 * 2;
    ASSERT_EQ(source.size(), block * kRounds);
    for (const RangeCase& r : kRanges) {
        SCOPED_TRACE(r.name);
        fs::remove_all(m_folder);
        fs::create_directories(m_folder + "ics");
        g_settings.Change([](AppSettings& s) { s.NEIGHBORS = 1; });
        m_answers->Clear();
        const std::vector<std::string> steps = SaveThrough(window, IDC_CHOOSER_ICS, r.button);
        EXPECT_EQ(steps, (std::vector<std::string>{"chooser", "ics: save"}));
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"Save succeeded."});
        // Stays empty if no .ids file is found, and the size check then fails.
        std::string copy;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder + "ics", error))
            if (entry.path().extension() == ".ids")
                copy = ReadBytes(entry.path().string());
        // The set is ordered, so its first element is the lowest round: for 4, 5 and 6 this gives
        // 3, and the copy must equal the three blocks from 3 * block on.
        const std::size_t first = static_cast<std::size_t>(*r.rounds.begin() - 1);
        EXPECT_EQ(copy.size(), block * r.rounds.size());
        // Comparing inside EXPECT_TRUE keeps a failure from printing the raw image bytes.
        EXPECT_TRUE(copy == source.substr(first * block, block * r.rounds.size())) << "the planes of those rounds";
    }
}

TEST_F(ExportFromTheAcquiredPanel, TheManualStackHoldsTheRoundsAroundTheOneTheViewerShows)
{
    g_settings.Change([](AppSettings& s) { s.edition = 1; }); // the edition that offers it
    TevokDlg& window = StartOnRoundFive();
    {
        // Rounds started 10 r^2 seconds in, so that the times of the index tell the rounds apart.
        auto lists = window.m_docAcquired.Lists();
        for (int r = 0; r < kRounds; ++r)
            lists->rounds[r].roundStartTime = 10 * r * r;
    }
    // The neighbors have the indexes 3, 4 and 5, which start at 90, 160 and 250 seconds, hence 0,
    // 70 and 160 after the first. With evenly spaced rounds any three in a row would give the same
    // differences; the squares make each group distinct.
    const struct {
        const char* name;
        int button;
        std::set<std::string> times; // sequence - seconds after the first round written
    } cases[] = {
        {"one shot of current time", IDC_RANGE_ONE_SHOT, {"1 - 0"}},
        {"neighbors of current time", IDC_RANGE_NEIGHBORS, {"1 - 0", "2 - 70", "3 - 160"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_folder);
        g_settings.Change([this](AppSettings& s) {
            s.MAN = m_folder;
            s.NEIGHBORS = 1;
        });
        m_answers->Clear();
        const std::vector<std::string> steps = SaveThrough(window, IDC_CHOOSER_MAN, c.button);
        EXPECT_EQ(steps, (std::vector<std::string>{"chooser", "manual stack: save"}));
        EXPECT_EQ(m_answers->MessageTexts(), std::vector<std::string>{"Save succeeded."});
        std::string index;
        std::error_code error;
        for (const auto& entry : fs::recursive_directory_iterator(m_folder, error))
            if (entry.path().extension() == ".man")
                index = ReadBytes(entry.path().string());
        std::set<std::string> times;
        // Captures the value of each Time entry in the index; entries that repeat the same time
        // fall together in the set.
        const std::regex time("Name=\"Time\" Value=\"([^\"]*)\"");
        for (auto it = std::sregex_iterator(index.begin(), index.end(), time); it != std::sregex_iterator(); ++it)
            times.insert((*it)[1]);
        EXPECT_EQ(times, c.times);
        // Only the count is compared, because here the numbers in the names do not tell which
        // rounds of the experiment were written; the times above do that.
        EXPECT_EQ(RoundsInNames(m_folder).size(), c.times.size()) << "the files are numbered by the rounds written";
    }
}

} // namespace
} // namespace mainwndtest
