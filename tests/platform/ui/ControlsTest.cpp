/*
 * Drives the controls of a test dialog with simulated mouse and key input and checks what their
 * parent is told. Host logs commands, notifications and scrolls, and answers the list's requests
 * for text and drawing. The Controls fixture builds it anew for each test and clears the log once
 * it is shown. A test acts, lets pending work run with Flush where needed, then reads the log and
 * the control. Further tests cover the input helpers that work by handle, and a control class
 * registered by the test itself.
 */
#include "UiTestSupport.h"

#include "LayerCore.h"
#include "ui/TestDriver.h"

#include <QAbstractSlider>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

namespace {

using namespace uitest;

// Notes the state of each drawing and fills the button blue when pressed and green otherwise, so a
// picture of it shows which state was drawn.
class RecordingButton : public CButton {
public:
    std::vector<UINT> states;
    void DrawItem(LPDRAWITEMSTRUCT dis) override
    {
        // Other state bits, such as focus, are masked away so that the test can compare whole
        // values.
        states.push_back(dis->itemState & (ODS_SELECTED | ODS_DISABLED));
        CDC* dc = CDC::FromHandle(dis->hDC);
        dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 255) : RGB(0, 200, 0));
    }
};

// The parent records what its controls report.
class Host : public CDialog {
public:
    Host() : CDialog(IDD_TEST) { }
    std::vector<std::pair<int, UINT>> commands;
    std::vector<std::pair<int, UINT>> notifies;
    std::vector<std::pair<UINT, int>> scrolls;
    // A set, because a repaint may ask for the same cell again and only whether it was asked for
    // matters.
    std::set<std::pair<int, int>> textRequests;
    // Row and column of the one cell that the parent paints itself.
    std::pair<int, int> paintRed{1, 1};
    NMITEMACTIVATE lastClick{};
    BOOL vetoSpin = FALSE;

    BOOL OnCommand(WPARAM w, LPARAM l) override
    {
        // The low word is the control's id and the high word its notification code. They are
        // logged before the base class runs, so the entry does not depend on whether the command
        // is handled.
        commands.emplace_back(LOWORD(w), HIWORD(w));
        return CDialog::OnCommand(w, l);
    }
    BOOL OnNotify(WPARAM w, LPARAM l, LRESULT* result) override
    {
        auto* nm = reinterpret_cast<NMHDR*>(l);
        // These two come with the painting of the list and would fill the log with entries no user
        // caused.
        if (nm->code != NM_CUSTOMDRAW && nm->code != LVN_GETDISPINFO)
            notifies.emplace_back(static_cast<int>(nm->idFrom), nm->code);
        switch (nm->code) {
        case LVN_GETDISPINFO: {
            auto* info = reinterpret_cast<NMLVDISPINFO*>(l);
            textRequests.emplace(info->item.iItem, info->item.iSubItem);
            CString text;
            text.Format("r%dc%d", info->item.iItem, info->item.iSubItem);
            // The text goes into the list's own buffer and is cut to the room it states.
            std::snprintf(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), "%s", text.c_str());
            return TRUE;
        }
        case NM_CUSTOMDRAW: {
            auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(l);
            // Custom drawing goes down in stages, and each answer asks for the next: the whole
            // list, then an item, then a cell. Without the first two answers the cell stage would
            // not be sent.
            if (cd->nmcd.dwDrawStage == CDDS_PREPAINT)
                *result = CDRF_NOTIFYITEMDRAW;
            else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT)
                *result = CDRF_NOTIFYSUBITEMDRAW;
            else if (cd->nmcd.dwDrawStage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM) &&
                     std::pair(static_cast<int>(cd->nmcd.dwItemSpec), cd->iSubItem) == paintRed) {
                // The cell is finished here. CDRF_SKIPDEFAULT tells the list not to draw it, so it
                // has no need to ask for the text either.
                CDC::FromHandle(cd->nmcd.hdc)->FillSolidRect(&cd->nmcd.rc, RGB(255, 0, 0));
                *result = CDRF_SKIPDEFAULT;
            } else {
                *result = CDRF_DODEFAULT;
            }
            return TRUE;
        }
        // Goes on to the base class, unlike the cases that return an answer of their own.
        case NM_CLICK: lastClick = *reinterpret_cast<NMITEMACTIVATE*>(l); break;
        // A result other than zero refuses the step.
        case UDN_DELTAPOS: *result = vetoSpin; return TRUE;
        default: break;
        }
        return CDialog::OnNotify(w, l, result);
    }
    // Only the message and its code are recorded and the bar is not moved, which the scroll bar
    // test relies on.
    void OnVScroll(UINT code, UINT, CScrollBar*) { scrolls.emplace_back(WM_VSCROLL, static_cast<int>(code)); }
    void OnHScroll(UINT code, UINT, CScrollBar*) { scrolls.emplace_back(WM_HSCROLL, static_cast<int>(code)); }
    bool Saw(int id, UINT code) const
    {
        return std::find(commands.begin(), commands.end(), std::pair(id, code)) != commands.end();
    }
    // Leaves textRequests and lastClick alone; the list test clears the requests itself.
    void Clear()
    {
        commands.clear();
        notifies.clear();
        scrolls.clear();
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Host, CDialog)
ON_WM_VSCROLL()
ON_WM_HSCROLL()
END_MESSAGE_MAP()

class Controls : public ::testing::Test {
protected:
    void SetUp() override
    {
        App();
        ASSERT_TRUE(host.Create(IDD_TEST));
        host.ShowWindow(SW_SHOW);
        Flush();
        // Creating and showing the dialog may already cause notifications, so the log starts empty
        // only after them.
        host.Clear();
    }
    void TearDown() override { host.DestroyWindow(); }
    QWidget* Item(int id) { return WidgetOf(::GetDlgItem(host.m_hWnd, id)); }
    // Declared before the host, so the resources are there before the dialog is made from them and
    // outlive it.
    ScopedTestResources resources;
    Host host;
};

TEST_F(Controls, ButtonsReportClicksAndKeepTheirCheckStates)
{
    QTest::mouseClick(Item(IDOK), Qt::LeftButton);
    Flush();
    EXPECT_TRUE(host.Saw(IDOK, BN_CLICKED));

    host.Clear();
    QTest::mouseClick(Item(IDC_CHECK), Qt::LeftButton);
    Flush();
    EXPECT_TRUE(host.Saw(IDC_CHECK, BN_CLICKED));
    EXPECT_EQ(host.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_CHECKED));
    QTest::mouseClick(Item(IDC_CHECK), Qt::LeftButton);
    Flush();
    EXPECT_EQ(host.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_UNCHECKED));

    host.Clear();
    host.CheckDlgButton(IDC_CHECK, BST_CHECKED);
    Flush();
    EXPECT_TRUE(host.commands.empty()) << "setting the state is not a click";
    EXPECT_EQ(host.IsDlgButtonChecked(IDC_CHECK), static_cast<UINT>(BST_CHECKED));

    // Set by the program first, so that the click on the second button has a checked neighbour to
    // clear.
    host.CheckDlgButton(uitest::IDC_RADIO1, BST_CHECKED);
    QTest::mouseClick(Item(IDC_RADIO2), Qt::LeftButton);
    Flush();
    EXPECT_EQ(host.IsDlgButtonChecked(IDC_RADIO2), static_cast<UINT>(BST_CHECKED));
    EXPECT_EQ(host.IsDlgButtonChecked(IDC_RADIO1), static_cast<UINT>(BST_UNCHECKED)) << "one radio of a group";
}

TEST_F(Controls, OwnerDrawButtonDrawsByItemState)
{
    RecordingButton button;
    ASSERT_TRUE(button.SubclassDlgItem(IDC_PICTURE, &host));
    QWidget* w = Item(IDC_PICTURE);
    w->repaint();
    // Grabbing the widget draws it, so one drawing falls between pressing and letting go. The
    // states therefore run from 0 through ODS_SELECTED to ODS_DISABLED.
    button.SetState(TRUE);
    const QImage pressed = w->grab().toImage();
    button.SetState(FALSE);
    button.EnableWindow(FALSE);
    w->repaint();
    ASSERT_GE(button.states.size(), 3u);
    EXPECT_EQ(button.states.front(), 0u);
    EXPECT_NE(std::find(button.states.begin(), button.states.end(), ODS_SELECTED), button.states.end());
    EXPECT_EQ(button.states.back(), ODS_DISABLED);
    EXPECT_EQ(QColor(pressed.pixel(w->width() / 2, w->height() / 2)), QColor(0, 0, 255));
    // The button object is local and the dialog's control lives on, so the two are parted before
    // the object ends.
    button.UnsubclassWindow();
}

TEST_F(Controls, ItemsFoundByIdAreObjectsOfTheirControlClass)
{
    // None of these items was subclassed, so the type found is the one GetDlgItem chose for the
    // control's class.
    const struct {
        int id;
        bool (*is)(CWnd*);
    } cases[] = {
        {IDC_EDIT, [](CWnd* w) { return dynamic_cast<CEdit*>(w) != nullptr; }},
        {IDC_CHECK, [](CWnd* w) { return dynamic_cast<CButton*>(w) != nullptr; }},
        {IDC_LABEL, [](CWnd* w) { return dynamic_cast<CStatic*>(w) != nullptr; }},
        {IDC_COMBO, [](CWnd* w) { return dynamic_cast<CComboBox*>(w) != nullptr; }},
        {IDC_SLIDER, [](CWnd* w) { return dynamic_cast<CSliderCtrl*>(w) != nullptr; }},
        {IDC_LIST, [](CWnd* w) { return dynamic_cast<CListCtrl*>(w) != nullptr; }},
        {IDC_PROGRESS, [](CWnd* w) { return dynamic_cast<CProgressCtrl*>(w) != nullptr; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_TRUE(c.is(host.GetDlgItem(c.id)));
    }
    auto* list = dynamic_cast<CListCtrl*>(host.GetDlgItem(IDC_LIST));
    ASSERT_NE(list, nullptr);
    EXPECT_NE(dynamic_cast<CHeaderCtrl*>(list->GetHeaderCtrl()), nullptr);
}

TEST_F(Controls, ComboReportsOnlyTheUsersSelection)
{
    CComboBox* combo = static_cast<CComboBox*>(host.GetDlgItem(IDC_COMBO));
    for (const char* s : {"10x", "20x", "40x"})
        combo->AddString(s);
    // The data is attached to the last entry, which the Down key will reach from index 1. Reading
    // it back after the key shows that it stayed with its item.
    combo->SetItemData(2, 0xBEEF);
    combo->SetCurSel(1);
    Flush();
    EXPECT_FALSE(host.Saw(IDC_COMBO, CBN_SELCHANGE)) << "a selection by the program is not reported";
    QTest::keyClick(Item(IDC_COMBO), Qt::Key_Down);
    Flush();
    EXPECT_TRUE(host.Saw(IDC_COMBO, CBN_SELCHANGE));
    EXPECT_EQ(combo->GetCurSel(), 2);
    EXPECT_EQ(combo->GetItemData(combo->GetCurSel()), 0xBEEFu);
    CString text;
    combo->GetLBText(0, text);
    EXPECT_EQ(text, "10x");
    // The exact search covers the whole text but ignores case, and -1 starts it at the first
    // entry: "20X" finds "20x" at index 1.
    EXPECT_EQ(combo->FindStringExact(-1, "20X"), 1);
    EXPECT_EQ(combo->GetLBTextLen(7), CB_ERR);
}

TEST_F(Controls, EditReportsChangesByTypingAndByText)
{
    QTest::keyClicks(Item(IDC_EDIT), "ab");
    Flush();
    // One report for each typed character.
    EXPECT_EQ(std::count(host.commands.begin(), host.commands.end(), std::pair(IDC_EDIT, EN_CHANGE)), 2);
    host.Clear();
    // Unlike a button's state or a combo's selection, text set by the program is reported too, and
    // before any Flush.
    host.SetDlgItemText(IDC_EDIT, "well 2");
    EXPECT_TRUE(host.Saw(IDC_EDIT, EN_CHANGE));
    CString text;
    host.GetDlgItemText(IDC_EDIT, text);
    EXPECT_EQ(text, "well 2");
}

TEST_F(Controls, OwnerDataListAsksItsParentAndLetsItDrawCells)
{
    CListCtrl* list = static_cast<CListCtrl*>(host.GetDlgItem(IDC_LIST));
    list->InsertColumn(0, "Point", LVCFMT_LEFT, 80);
    list->InsertColumn(1, "Z", LVCFMT_RIGHT, 80);
    list->SetExtendedStyle(LVS_EX_FULLROWSELECT);
    // The list is given a number of rows and no text; each text comes from the parent on request.
    list->SetItemCount(3);
    // Requests made while the list was being set up are dropped, so those left come from the grab
    // below.
    host.textRequests.clear();
    QWidget* w = Item(IDC_LIST);
    const QImage shot = w->grab().toImage();

    EXPECT_TRUE(host.textRequests.count({0, 0}));
    EXPECT_TRUE(host.textRequests.count({2, 1}));
    EXPECT_FALSE(host.textRequests.count({1, 1})) << "a cell the parent drew itself needs no text";
    CRect cell;
    ASSERT_TRUE(list->GetSubItemRect(1, 1, LVIR_LABEL, cell));
    EXPECT_EQ(QColor(shot.pixel(cell.CenterPoint().x, cell.CenterPoint().y)), QColor(255, 0, 0));
    // One cell height further up is the same column in row 0, which must have kept its normal
    // drawing.
    EXPECT_NE(QColor(shot.pixel(cell.CenterPoint().x, cell.CenterPoint().y - cell.Height())), QColor(255, 0, 0));

    LVHITTESTINFO hit{};
    hit.pt = cell.CenterPoint();
    EXPECT_EQ(list->SubItemHitTest(&hit), 1);
    EXPECT_EQ(hit.iSubItem, 1);

    CRect row2;
    ASSERT_TRUE(list->GetSubItemRect(2, 0, LVIR_LABEL, row2));
    auto* view = qobject_cast<QTableView*>(w);
    ASSERT_NE(view, nullptr);
    // The cell rectangle counts from the list's corner, but the click goes to the viewport inside
    // it, so the viewport's offset is taken off.
    const QPoint inViewport = QPoint(row2.CenterPoint().x, row2.CenterPoint().y) - view->viewport()->pos();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, inViewport);
    Flush();
    EXPECT_EQ(host.lastClick.iItem, 2);
    EXPECT_EQ(host.lastClick.iSubItem, 0);
    EXPECT_EQ(list->GetNextItem(-1, LVNI_SELECTED), 2);
    EXPECT_NE(std::find(host.notifies.begin(), host.notifies.end(), std::pair(IDC_LIST, LVN_ITEMCHANGED)),
              host.notifies.end());
    // Reading a text also goes through the parent, since the list holds none itself.
    EXPECT_EQ(list->GetItemText(2, 1), "r2c1");
}

TEST_F(Controls, ToolTipShowsTheToolsTextWhileActive)
{
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&host));
    CWnd* ok = host.GetDlgItem(IDOK);
    tip.AddTool(ok, "Close the dialog");
    EXPECT_EQ(tip.GetToolCount(), 1);
    // The window in the message tells the tip which tool the mouse is over.
    MSG move{ok->m_hWnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 3), 0, {0, 0}};
    tip.RelayEvent(&move);
    EXPECT_EQ(tip.GetShownText(), "Close the dialog");
    tip.UpdateTipText("Save and close", ok);
    // The tip is relayed a move after each change, so what is shown is read after a fresh look at
    // the tool.
    tip.RelayEvent(&move);
    EXPECT_EQ(tip.GetShownText(), "Save and close");
    tip.Activate(FALSE);
    tip.RelayEvent(&move);
    EXPECT_EQ(tip.GetShownText(), "");
}

TEST_F(Controls, ScrollBarAndSliderReportTheUsersMoves)
{
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(SBS_VERT | WS_VISIBLE, CRect(300, 10, 317, 110), &host, 3001));
    SCROLLINFO si{sizeof(si), SIF_ALL, 0, 99, 10, 5, 0};
    bar.SetScrollInfo(&si);
    // Acts as the user's click below the thumb. The host just notes the request, so the position
    // stays at 5 and does not grow by a page.
    static_cast<QAbstractSlider*>(WidgetOf(bar.m_hWnd))->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_NE(std::find(host.scrolls.begin(), host.scrolls.end(), std::pair(WM_VSCROLL, SB_PAGEDOWN)),
              host.scrolls.end());
    EXPECT_EQ(bar.GetScrollPos(), 5) << "the owner moves the bar";
    bar.SetScrollPos(95);
    // With a range up to 99 and a page of 10 the last position is 99 - 10 + 1 = 90.
    EXPECT_EQ(bar.GetScrollPos(), 90) << "clamped to the last page";

    host.Clear();
    CSliderCtrl* slider = static_cast<CSliderCtrl*>(host.GetDlgItem(IDC_SLIDER));
    slider->SetRange(0, 10);
    slider->SetPos(4);
    EXPECT_TRUE(host.scrolls.empty());
    // A slider moves by itself and then reports, unlike the bar above: one step takes it from 4 to
    // 5.
    static_cast<QAbstractSlider*>(Item(IDC_SLIDER))->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_NE(std::find(host.scrolls.begin(), host.scrolls.end(), std::pair(WM_HSCROLL, TB_LINEDOWN)),
              host.scrolls.end());
    EXPECT_EQ(slider->GetPos(), 5);
}

TEST_F(Controls, SliderTellsItsParentWhenTheLeftButtonLetsGo)
{
    QWidget* slider = Item(IDC_SLIDER);
    const QPoint channel(3, slider->height() / 2);
    const std::pair<int, UINT> released(IDC_SLIDER, NM_RELEASEDCAPTURE);
    // The right button clicks the same spot first and must leave no release notice, so the one
    // found later comes from the left button.
    QTest::mouseClick(slider, Qt::RightButton, Qt::NoModifier, channel);
    Flush();
    EXPECT_EQ(std::find(host.notifies.begin(), host.notifies.end(), released), host.notifies.end());
    QTest::mouseClick(slider, Qt::LeftButton, Qt::NoModifier, channel);
    Flush();
    EXPECT_NE(std::find(host.notifies.begin(), host.notifies.end(), released), host.notifies.end());
}

TEST_F(Controls, SpinStepsItsBuddyUnlessTheParentRefuses)
{
    CSpinButtonCtrl spin;
    // UDS_SETBUDDYINT makes the spin write its position into the buddy as text, which is why the
    // field reads "4" after the step.
    ASSERT_TRUE(spin.Create(WS_VISIBLE | UDS_SETBUDDYINT, CRect(300, 10, 316, 34), &host, 3002));
    spin.SetBuddy(host.GetDlgItem(IDC_NUMBER));
    spin.SetRange(0, 10);
    spin.SetPos(3);
    QWidget* w = WidgetOf(spin.m_hWnd);
    // The control is 24 high: y = 3 hits the upper arrow and steps from 3 to 4.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(8, 3));
    Flush();
    EXPECT_EQ(spin.GetPos(), 4);
    CString text;
    host.GetDlgItemText(IDC_NUMBER, text);
    EXPECT_EQ(text, "4");
    host.vetoSpin = TRUE;
    // y = 20 hits the lower arrow. Without the refusal the position would fall to 3.
    QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, QPoint(8, 20));
    Flush();
    EXPECT_EQ(spin.GetPos(), 4);
}

} // namespace

namespace {

// A label that gives its own colours through the reflected colour request.
class ColourLabel : public CStatic {
public:
    // A member, because the handle is used for painting after CtlColor has returned and must stay
    // valid.
    CBrush brush{RGB(255, 255, 191)};
    // Runs for the label's own colour request, which its parent reflects back to it. The context
    // takes the text colours, and the returned brush fills the background.
    HBRUSH CtlColor(CDC* dc, UINT)
    {
        dc->SetTextColor(RGB(255, 0, 0));
        dc->SetBkColor(RGB(255, 255, 191));
        return static_cast<HBRUSH>(brush.m_hObject);
    }

protected:
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ColourLabel, CStatic)
ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

TEST_F(Controls, LabelPaintsWithTheColoursItAnswersToItsParentsRequest)
{
    ColourLabel label;
    ASSERT_TRUE(label.SubclassDlgItem(IDC_LABEL, &host));
    label.SetWindowText("MMMM");
    QWidget* w = Item(IDC_LABEL);
    const QImage shot = w->grab().toImage();
    // The last pixel lies away from the text, so it shows the background alone.
    EXPECT_EQ(QColor(shot.pixel(w->width() - 1, w->height() - 1)), QColor(255, 255, 191));
    bool redText = false;
    // Smoothed letters have few pixels of pure red, so a strong red with little green counts. The
    // background's green of 255 cannot pass.
    for (int y = 0; y < shot.height() && !redText; ++y)
        for (int x = 0; x < shot.width() && !redText; ++x)
            redText = qRed(shot.pixel(x, y)) > 200 && qGreen(shot.pixel(x, y)) < 80;
    EXPECT_TRUE(redText);
    label.UnsubclassWindow();
}

// The test helpers by handle act as the user does: the parent gets the notifications of a user's act.
TEST_F(Controls, TestDriverChoosesTypesAndClicksAsTheUserDoes)
{
    const HWND combo = ::GetDlgItem(host.m_hWnd, IDC_COMBO);
    ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Phase"));
    ::SendMessage(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Fluorescence"));
    // Selecting by message would not be reported, so the helper has to act through the control as
    // a user would.
    ui::test::ChooseComboItem(combo, 1);
    ui::test::Flush();
    EXPECT_EQ(::SendMessage(combo, CB_GETCURSEL, 0, 0), 1);
    EXPECT_TRUE(host.Saw(IDC_COMBO, CBN_SELCHANGE));

    CListBox list;
    // LBS_NOTIFY is needed for the list box to report selection changes to its parent.
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(220, 10, 300, 80), &host, 2050));
    list.AddString("one");
    list.AddString("two");
    host.Clear();
    ui::test::ChooseListItem(list.m_hWnd, 1);
    ui::test::Flush();
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_TRUE(host.Saw(2050, LBN_SELCHANGE));

    const HWND edit = ::GetDlgItem(host.m_hWnd, IDC_EDIT);
    ::SetFocus(edit);
    // Cleared after the focus moved, since that may report commands of its own.
    host.Clear();
    ui::test::Type(edit, "Ab 1");
    ui::test::Flush();
    char text[16] = {};
    ::GetWindowText(edit, text, sizeof(text));
    EXPECT_STREQ(text, "Ab 1");
    EXPECT_TRUE(host.Saw(IDC_EDIT, EN_CHANGE));

    const HWND check = ::GetDlgItem(host.m_hWnd, IDC_CHECK);
    host.Clear();
    ui::test::Click(check, {3, 3});
    ui::test::Flush();
    EXPECT_EQ(::SendMessage(check, BM_GETCHECK, 0, 0), BST_CHECKED);
    EXPECT_TRUE(host.Saw(IDC_CHECK, BN_CLICKED));
    const ui::test::Picture picture = ui::test::Grab(host.m_hWnd);
    EXPECT_FALSE(picture.IsNull());
    // Columns count from 0, so the width itself is the first one outside.
    EXPECT_EQ(picture.Pixel(picture.Width(), 0), CLR_INVALID) << "outside the picture";
}

// A control of the test's own, registered by class name from here as the layer's controls are from
// their units: the core makes its widget and passes it its messages without knowing it.
constexpr UINT MM_SETLEVEL = WM_APP + 40;
constexpr UINT MM_GETLEVEL = WM_APP + 41;

// One of these belongs to each meter window and is kept in that window's extra data.
struct MeterState {
    int level = 0;
};

// The state is stored before the widget is returned, so MeterMessage finds it from the first
// message on.
QWidget* CreateMeter(ui::detail::WindowData& data, const CREATESTRUCT&, QWidget* parent)
{
    data.extra = std::make_shared<MeterState>();
    return new QWidget(parent);
}

// True means that the message was handled and r holds its answer; false leaves it to others. The
// cast relies on CreateMeter having filled the extra data.
bool MeterMessage(ui::detail::WindowData& data, UINT msg, WPARAM w, LPARAM, LRESULT& r)
{
    auto& state = *static_cast<MeterState*>(data.extra.get());
    switch (msg) {
    // Answers with the level that was set before: the first setting returns 0 and stores 7.
    case MM_SETLEVEL: r = std::exchange(state.level, static_cast<int>(w)); return true;
    case MM_GETLEVEL: r = state.level; return true;
    default: return false;
    }
}

// Constructed with the other globals, before a test runs, so the class name is known by the time a
// window asks for it.
const ui::detail::ControlRegistration kMeter{{"TevokTestMeter", ui::detail::Kind::Other, &CreateMeter, &MeterMessage}};

TEST_F(Controls, AControlRegisteredByClassNameIsMadeAndServedByItsOwnUnit)
{
    // The name is written in small letters on purpose: class names are found without regard to
    // case, while GetClassName returns the spelling that was registered.
    HWND meter = ::CreateWindowEx(0, "tevoktestmeter", "", WS_CHILD | WS_VISIBLE, 5, 5, 60, 10, host.m_hWnd, nullptr,
                                  nullptr, nullptr);
    ASSERT_NE(meter, nullptr);
    EXPECT_EQ(::SendMessage(meter, MM_SETLEVEL, 7, 0), 0);
    EXPECT_EQ(::SendMessage(meter, MM_GETLEVEL, 0, 0), 7);
    char name[32] = {};
    ::GetClassName(meter, name, sizeof(name));
    EXPECT_STREQ(name, "TevokTestMeter");
    EXPECT_NE(WidgetOf(meter), nullptr);
    ::DestroyWindow(meter);
}

} // namespace
