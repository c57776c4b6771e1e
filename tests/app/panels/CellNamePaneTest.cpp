// The names page of the time-lapse panels and its two editors: what the lists show, when the dish
// part shows, how an edit reaches the document, and where the editors place their parts.
#include "CellNamePaneDlg.h"
#include "DimensionWnd.h"
#include "NameEditorDlg.h"
#include "PanelHost.h"

#include "model/ExperimentDoc.h"
#include "res/SetPanelResourceIds.h"
#include "ui/DialogService.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

using panelstest::ActInModalLoop;

// The pane with its editor runs observable: the act runs inside the editor's modal loop.
class TestPane : public CellNamePaneDlg {
public:
    using CellNamePaneDlg::CellNamePaneDlg;
    // Set by a test before it opens an editor; it works on the live dialog and is expected to end
    // it.
    std::function<void(NameEditorDlg&)> act;
    int editorRuns = 0;

protected:
    INT_PTR RunEditor(NameEditorDlg& editor) override
    {
        // Counts the runs, which lets a test tell an editor that stayed open from one that was
        // closed and opened again.
        ++editorRuns;
        ActInModalLoop([this, &editor] {
            if (act)
                act(editor);
        });
        return CellNamePaneDlg::RunEditor(editor);
    }
};

// Holds the pane, its document and a host that answers for the main window. SetUp fills just the
// document, so a test can still change it before Open creates the window. Quadrants 1 and 3 are
// left without a name on purpose, for the checks of empty names.
class NamesPane : public ::testing::Test {
protected:
    void SetUp() override
    {
        doc.info.experiment = "HeLa run";
        doc.info.cell = "HeLa";
        doc.info.experimenter = "Kato";
        doc.dividedDish.name[0] = "control";
        doc.dividedDish.name[2] = "drug";
        host.services.answers["GetMode"] = kModeSetting;
    }
    // An ASSERT that fails in here leaves this function and not the calling test, which then goes
    // on without a window.
    void Open()
    {
        pane.m_pMainDlg = &host.services;
        pane.m_pDocument = &doc;
        ASSERT_TRUE(pane.Create(IDD_CELL_NAME_PANE, &host.main));
        // A fixed size keeps row positions and the screenshot the same from run to run.
        pane.SetWindowPos(nullptr, 10, 10, 366, 164, SWP_NOZORDER);
        pane.ShowWindow(SW_SHOW);
        pane.OnShowPanel();
        ui::test::Flush();
    }
    std::string Cell(CCellListCtrl& list, int item, int sub) { return list.GetCellInfo(item, sub).text; }
    // Opens the editor of a list as a click on its first row does.
    void OpenEditorOf(CCellListCtrl& list)
    {
        // The rectangle is in the list's own coordinates, as the click needs. The click starts the
        // modal editor, so pane.act must be set before; when this function returns, the editor has
        // closed and its result can be checked.
        CRect row;
        list.GetSubItemRect(0, 1, LVIR_BOUNDS, row);
        ui::test::Click(list.m_hWnd, row.CenterPoint());
        ui::test::Flush();
    }

    // Members are destroyed in reverse order, so the pane goes first and the host and document it
    // points to are still there.
    panelstest::PanelHost host;
    CExperimentDoc doc;
    TestPane pane;
};

TEST_F(NamesPane, ListsShowTheDocumentsNamesAndEmptyQuadrants)
{
    // Enabled before Open, so the quadrant part is filled from the start.
    doc.dividedDish.enabled = 1;
    Open();
    const struct {
        CCellListCtrl* list;
        int item;
        const char* item_text;
        const char* name;
    } rows[] = {
        {&pane.NamesList(), 0, "Sample name", "HeLa run"}, {&pane.NamesList(), 1, "Cell name", "HeLa"},
        {&pane.NamesList(), 2, "User name", "Kato"},       {&pane.QuadrantList(), 0, "First quadrant", "control"},
        {&pane.QuadrantList(), 1, "Second quadrant", ""},  {&pane.QuadrantList(), 2, "Third quadrant", "drug"},
        {&pane.QuadrantList(), 3, "Fourth quadrant", ""},
    };
    for (CCellListCtrl* list : {&pane.NamesList(), &pane.QuadrantList()}) {
        ASSERT_NE(list->GetHeaderCtrl(), nullptr);
        EXPECT_FALSE(list->GetHeaderCtrl()->IsWindowVisible()) << "the lists have no column header";
    }
    EXPECT_EQ(pane.NamesList().GetItemCount(), 3);
    EXPECT_EQ(pane.QuadrantList().GetItemCount(), 4);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.item_text);
        EXPECT_EQ(Cell(*r.list, r.item, 0), r.item_text);
        EXPECT_EQ(Cell(*r.list, r.item, 1), r.name);
    }
}

TEST_F(NamesPane, DishPartShowsOnlyForADividedDishOnTheNormalStage)
{
    // The window is opened once and then switched through the four combinations. Just one shows
    // the dish part: dish type 0 with the division enabled.
    Open();
    const struct {
        int dishType;
        int enabled;
        bool shown;
    } cases[] = {{0, 1, true}, {0, 0, false}, {1, 1, false}, {1, 0, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE("dishType " + std::to_string(c.dishType) + ", enabled " + std::to_string(c.enabled));
        doc.dishType = c.dishType;
        doc.dividedDish.enabled = c.enabled;
        pane.OnShowPanel();
        for (int id : {IDC_NAMES_SEPARATOR, IDC_DIMENSION_LABEL, IDC_QUADRANT_LIST, IDC_DIMENSION_FRAME})
            EXPECT_EQ(pane.GetDlgItem(id)->IsWindowVisible() != FALSE, c.shown) << "control " << id;
        // The drawing is reached through its own accessor and not by a control id, so it is
        // checked apart from the loop.
        ASSERT_NE(pane.Drawing(), nullptr);
        EXPECT_EQ(pane.Drawing()->IsWindowVisible() != FALSE, c.shown);
    }
}

TEST_F(NamesPane, ChangeAppliesTheNamesAndTellsTheAcquiredPanelInModeThree)
{
    // In the setting mode a change touches nothing but the document and the list. The other two
    // modes also abort the viewer's calculation and toggle its playback once, and the acquired
    // mode tells the acquired panel as well.
    const struct {
        int mode;
        bool viewerStopped;
        bool acquiredTold;
    } cases[] = {{kModeSetting, false, false}, {kModeInProcess, true, false}, {kModeAcquired, true, true}};
    Open();
    for (const auto& c : cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        host.services.answers["GetMode"] = c.mode;
        // Forgets the calls of the previous case; the mode answered above has to survive this.
        host.services.Clear();
        // The name differs from case to case, so a name left over from the case before cannot pass
        // the check.
        const std::string cell = "cell in mode " + std::to_string(c.mode);
        pane.act = [&](NameEditorDlg& editor) {
            editor.SetDlgItemText(IDC_CELL_NAME, cell.c_str());
            // This is the message a button sends to its dialog when clicked. It is handled before
            // SendMessage returns, so the text must be set first.
            editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANGE, BN_CLICKED),
                               reinterpret_cast<LPARAM>(editor.GetDlgItem(IDC_CHANGE)->m_hWnd));
        };
        OpenEditorOf(pane.NamesList());
        EXPECT_EQ(doc.info.cell, cell);
        EXPECT_EQ(doc.info.experiment, "HeLa run");
        EXPECT_EQ(Cell(pane.NamesList(), 1, 1), cell);
        EXPECT_EQ(host.services.CallsOf("ViewerAbortCalculation").size(), c.viewerStopped ? 1u : 0u);
        EXPECT_EQ(host.services.CallsOf("ViewerTogglePlayback").size(), c.viewerStopped ? 1u : 0u);
        EXPECT_EQ(host.services.CallsOf("SetAcquiredPanelNames").size(), c.acquiredTold ? 1u : 0u);
    }
}

TEST_F(NamesPane, TooLongANameIsRefusedAndCloseDiscardsEveryEdit)
{
    // Answers the message box of the refusal; without it the box would wait for a user and the
    // test would hang.
    ui::ScopedTestAnswerer answerer;
    Open();
    const std::string tooLong(kNameMaxChars + 1, 'x');
    bool stayedOpen = false;
    CString typed;
    pane.act = [&](NameEditorDlg& editor) {
        // Typing stops at the limit.
        CWnd* edit = editor.GetDlgItem(IDC_CELL_NAME);
        edit->SetWindowText("");
        edit->SetFocus();
        ui::test::Type(edit->m_hWnd, tooLong);
        edit->GetWindowText(typed);
        // A longer text that gets past the edit is refused by the check.
        edit->SendMessage(EM_LIMITTEXT, 1000, 0);
        editor.SetDlgItemText(IDC_CELL_NAME, tooLong.c_str());
        // A valid edit beside the refused one: the experimenter must stay "Kato", since a refusal
        // applies nothing and closing discards both.
        editor.SetDlgItemText(IDC_USER_NAME, "someone else");
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANGE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(editor.GetDlgItem(IDC_CHANGE)->m_hWnd));
        ui::test::Flush();
        // Noted while the dialog is still alive. A modal result of -1 means that nothing has ended
        // the loop yet.
        stayedOpen = editor.m_nModalResult == -1 && editor.IsWindowVisible();
        // IDOK is the Close button of this editor, and it leaves without applying the edits.
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                           reinterpret_cast<LPARAM>(editor.GetDlgItem(IDOK)->m_hWnd));
    };
    OpenEditorOf(pane.NamesList());
    EXPECT_EQ(pane.editorRuns, 1);
    EXPECT_EQ(typed.size(), static_cast<std::size_t>(kNameMaxChars));
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(answerer->MessageTexts().size(), 1u) << "the refusal is told";
    EXPECT_EQ(doc.info.cell, "HeLa");
    EXPECT_EQ(doc.info.experimenter, "Kato");
}

TEST_F(NamesPane, QuadrantEditorReplacesTheFourNames)
{
    doc.dividedDish.enabled = 1;
    Open();
    // The four edits have consecutive ids, counted from the first. The second name is set to an
    // empty text, which must be stored as it is and not skipped.
    pane.act = [](NameEditorDlg& editor) {
        const char* names[] = {"a", "", "c", "d"};
        for (int i = 0; i < 4; ++i)
            editor.SetDlgItemText(IDC_QUADRANT_NAME_FIRST + i, names[i]);
        editor.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_CHANGE, BN_CLICKED),
                           reinterpret_cast<LPARAM>(editor.GetDlgItem(IDC_CHANGE)->m_hWnd));
    };
    OpenEditorOf(pane.QuadrantList());
    EXPECT_EQ(doc.dividedDish.name[0], "a");
    EXPECT_EQ(doc.dividedDish.name[1], "");
    EXPECT_EQ(doc.dividedDish.name[2], "c");
    EXPECT_EQ(doc.dividedDish.name[3], "d");
    EXPECT_EQ(doc.dividedDish.GetQuadrantName(1), "II") << "drawn as its numeral";
}

TEST(NameEditors, PlaceTheirPartsAndLineUpWithTheParent)
{
    panelstest::PanelHost host;
    CExperimentDoc doc;
    doc.info.experiment = "run";
    CWnd parent;
    ASSERT_TRUE(
        parent.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 200, 150, 366, 164, nullptr, 0));
    // Holds a factory instead of a dialog, so that each case builds its own editor and can set it
    // up before it runs.
    struct Case {
        const char* name;
        std::function<std::unique_ptr<NameEditorDlg>()> make;
        CSize client;
        int buttonsY;
        BOOL readOnly;
    };
    // The dimension editor is 30 higher and its buttons sit 30 lower, so in both editors they
    // start 43 above the bottom edge: 171 - 128 and 201 - 158.
    const Case cases[] = {
        {"names", [&] { return std::make_unique<CellNameDlg>(&parent); }, CSize(394, 171), 128, FALSE},
        {"dimension", [&] { return std::make_unique<DimensionDlg>(&parent); }, CSize(394, 201), 158, FALSE},
        {"names, read-only", [&] { return std::make_unique<CellNameDlg>(&parent); }, CSize(394, 171), 128, TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto editor = c.make();
        editor->m_pMainDlg = &host.services;
        editor->m_pDocument = &doc;
        editor->m_readOnly = c.readOnly;
        CRect client, window, parentRect, change, close;
        BOOL changeShown = FALSE;
        std::string sample;
        // The windows exist only during DoModal, so everything is measured inside the loop into
        // local variables and compared afterwards.
        ActInModalLoop([&] {
            editor->GetClientRect(&client);
            editor->GetWindowRect(&window);
            parent.GetWindowRect(&parentRect);
            editor->GetDlgItem(IDC_CHANGE)->GetWindowRect(&change);
            editor->GetDlgItem(IDOK)->GetWindowRect(&close);
            // The button rectangles come in screen coordinates and are converted to the editor's
            // own, which makes the expected positions independent of where the editor stands.
            editor->ScreenToClient(&change);
            editor->ScreenToClient(&close);
            changeShown = editor->GetDlgItem(IDC_CHANGE)->IsWindowVisible();
            CString text;
            editor->GetDlgItemText(IDC_SAMPLE_NAME, text);
            sample = text;
            // The read-only case would write to the same file name as the editable names editor,
            // so it takes no screenshot.
            if (!c.readOnly)
                panelstest::SaveScreenshot(editor->m_hWnd,
                                           std::string("names-editor-") + (c.client.cy == 171 ? "names" : "dimension"));
            editor->EndDialog(IDCANCEL);
        });
        editor->DoModal();
        EXPECT_EQ(client.Size(), c.client);
        EXPECT_EQ(window.right, parentRect.right);
        EXPECT_EQ(window.top, parentRect.top);
        EXPECT_EQ(change.TopLeft(), CPoint(8, c.buttonsY));
        EXPECT_EQ(close.TopLeft(), CPoint(264, c.buttonsY));
        EXPECT_EQ(changeShown != FALSE, !c.readOnly);
        // The client height tells the two editors apart; the sample name is checked in the names
        // editor.
        if (c.client.cy == 171) {
            EXPECT_EQ(sample, "run");
        }
    }
    parent.DestroyWindow();
}

// Half of the smaller side sets the scale: the circle's radius is 10 less and the cross arm 5
// less. For 118x111 the half is 55, in whole numbers, which gives 45 and 50; for 200x100 it is 50,
// which gives 40 and 45.
TEST(DimensionDrawing, GeometryFollowsTheSmallerSide)
{
    const struct {
        CRect client;
        CPoint centre;
        int c; // circle radius
        int d; // cross half-length
    } cases[] = {
        {CRect(0, 0, 118, 111), CPoint(59, 55), 45, 50},
        {CRect(0, 0, 200, 100), CPoint(100, 50), 40, 45},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::to_string(k.client.Width()) + "x" + std::to_string(k.client.Height()));
        const DimensionGeometry g = ComputeDimensionGeometry(k.client);
        const int cx = k.centre.x, cy = k.centre.y;
        EXPECT_EQ(g.centre, k.centre);
        EXPECT_EQ(g.circle, CRect(cx - k.c, cy - k.c, cx + k.c, cy + k.c));
        EXPECT_EQ(g.crossFrom[0], CPoint(cx - k.d, cy));
        EXPECT_EQ(g.crossTo[0], CPoint(cx + k.d, cy));
        EXPECT_EQ(g.crossFrom[1], CPoint(cx, cy - k.d));
        EXPECT_EQ(g.crossTo[1], CPoint(cx, cy + k.d));
        // Upper right, upper left, lower left, lower right; each c wide, 20 high, centred on c/2.
        const CPoint corners[4] = {
            {cx + 5, cy - k.c / 2}, {cx - k.d, cy - k.c / 2}, {cx - k.d, cy + k.c / 2}, {cx + 5, cy + k.c / 2}};
        // For the first case the upper right name starts at x = 59 + 5 = 64 and is centred on y =
        // 55 - 22 = 33. The left names run from 9 to 54, so they keep the same distance of 5 from
        // the vertical line.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(g.names[i].left, corners[i].x) << "quadrant " << i + 1;
            EXPECT_EQ(g.names[i].CenterPoint().y, corners[i].y) << "quadrant " << i + 1;
            EXPECT_EQ(g.names[i].Size(), CSize(k.c, 20)) << "quadrant " << i + 1;
        }
    }
}

TEST_F(NamesPane, Screenshot)
{
    doc.dividedDish.enabled = 1;
    Open();
    // Paints the drawing at once, so the screenshot does not catch it before its first paint.
    pane.Drawing()->UpdateWindow();
    EXPECT_TRUE(panelstest::SaveScreenshot(pane.m_hWnd, "names-pane"));
}

} // namespace
