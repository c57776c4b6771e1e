/*
 * Edits the name, the three wavelengths and the display colour of a filter channel. One dialog
 * class serves two templates, which differ in their layout table and in how a zero wavelength is
 * written. EditChannelFilterSettings fills the dialog's members from the settings, runs it and
 * stores them after OK. Inside the dialog, UpdateData moves texts between members and controls, so
 * handlers read the controls before they change a member and write them back afterwards. Two
 * helpers find the channel button under a point and show the channel menu.
 */
#include "FilterSettingsDlg.h"

#include "ConditionPanelDlg.h"
#include "ConditionRules.h"
#include "FilterBlock.h"
#include "MainWindowServices.h"
#include "PathUtil.h"
#include "Settings.h"
#include "WaitUtil.h"

#include "ui/CMenu.h"
#include "ui/DialogService.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr UINT kWmHelp = 0x0053;
enum : int {
    IDC_COLOR_BUTTON = 1013,
    IDC_CUSTOM_CHECK = 1064,
    IDC_NAME = 1118,
    IDC_BARRIER = 1144,
    IDC_DICHROIC = 1149,
    IDC_EXCITATION = 1154,
    IDC_COLOR_1 = 1268,
    IDC_COLOR_2 = 1269,
    IDC_COLOR_3 = 1270,
    IDC_BARRIER_SPIN = 1356,
    IDC_DICHROIC_SPIN = 1358,
    IDC_EXCITATION_SPIN = 1362,
    IDC_COLOR_LABEL = 1407,
    IDC_CHANNEL = 1429,
    IDC_FILTER_LABEL = 1430,
    IDC_NAME_LABEL = 1472,
    IDC_WAVELENGTH_LABEL = 1529,
};

constexpr int kMinWavelength = 300;
constexpr int kMaxWavelength = 900;

// The values are positional and must follow the member order of Layout. The triples at the end are
// the bitmap ids of the three colour buttons.
const FilterSettingsDlg::Layout kSettingsLayout = {
    22, 95, 159, 95, 152, 209, 161, 95, 180, 159, 224, 275, {{348, 349, 350}, {354, 355, 356}, {360, 361, 362}},
};
const FilterSettingsDlg::Layout kViewerLayout = {
    11, 84, 181, 84, 147, 210, 138, 84, 157, 181, 201, 252, {{489, 490, 491}, {492, 493, 494}, {495, 496, 497}},
};

void Place(CWnd* wnd, int x, int y)
{
    if (wnd)
        wnd->SetWindowPos(nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
}

} // namespace

// A COLORREF holds blue in the high byte and red in the low one, so 1 is blue, 2 green and 3 red.
// Any other index gives white.
COLORREF StandardFilterColor(int colorIndex)
{
    switch (colorIndex) {
    case 1: return 0xFF0000;
    case 2: return 0x00FF00;
    case 3: return 0x0000FF;
    default: return 0xFFFFFF;
    }
}

// The step is subtracted, so a delta of -1 turns 520 into 521. Empty or non-numeric text counts as
// 0 and lands on 300, and 899 with a delta of -5 stops at 900.
int SpunWavelength(const char* text, int delta)
{
    return std::clamp(std::atoi(text ? text : "") - delta, kMinWavelength, kMaxWavelength);
}

BEGIN_MESSAGE_MAP(FilterSettingsDlg, CBaseDialog)
ON_BN_CLICKED(IDC_COLOR_1, OnColour1)
ON_BN_CLICKED(IDC_COLOR_2, OnColour2)
ON_BN_CLICKED(IDC_COLOR_3, OnColour3)
ON_BN_CLICKED(IDC_CUSTOM_CHECK, OnCustomCheck)
ON_BN_CLICKED(IDC_COLOR_BUTTON, OnColourButton)
ON_CBN_SELCHANGE(IDC_NAME, OnNameChosen)
ON_EN_KILLFOCUS(IDC_DICHROIC, OnKillFocusDichroic)
ON_EN_KILLFOCUS(IDC_EXCITATION, OnKillFocusExcitation)
ON_EN_KILLFOCUS(IDC_BARRIER, OnKillFocusBarrier)
ON_NOTIFY(UDN_DELTAPOS, IDC_DICHROIC_SPIN, OnSpinDichroic)
ON_NOTIFY(UDN_DELTAPOS, IDC_EXCITATION_SPIN, OnSpinExcitation)
ON_NOTIFY(UDN_DELTAPOS, IDC_BARRIER_SPIN, OnSpinBarrier)
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

FilterSettingsDlg::FilterSettingsDlg(CWnd* parent) : FilterSettingsDlg(IDD, parent, kSettingsLayout, false) { }

FilterSettingsDlg::FilterSettingsDlg(UINT templateId, CWnd* parent, const Layout& layout, bool zeroWavelengths)
    : CBaseDialog(templateId, parent), m_layout(layout), m_bZeroWavelengths(zeroWavelengths)
{ }

void FilterSettingsDlg::DoDataExchange(CDataExchange* dx)
{
    CBaseDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_COLOR_1, m_colourButtons[0]);
    DDX_Control(dx, IDC_COLOR_2, m_colourButtons[1]);
    DDX_Control(dx, IDC_COLOR_3, m_colourButtons[2]);
    DDX_Control(dx, IDC_COLOR_BUTTON, m_colourButton);
    DDX_Control(dx, IDC_NAME, m_nameList);
    // Shown one lower than the channel number, so channel 2 reads "Fl1"; below 1 the field is
    // empty. The text is a local variable, so nothing typed there could reach a member.
    CString channel = m_nChannel >= 1 ? CString("Fl" + std::to_string(m_nChannel - 1)) : CString();
    DDX_Text(dx, IDC_CHANNEL, channel);
    DDX_Text(dx, IDC_DICHROIC, m_strDichroic);
    // A DDV call checks the control of the DDX call just before it, so each pair must stay
    // together.
    DDV_MaxChars(dx, m_strDichroic, 3);
    DDX_Text(dx, IDC_EXCITATION, m_strExcitation);
    DDV_MaxChars(dx, m_strExcitation, 3);
    DDX_Text(dx, IDC_BARRIER, m_strBarrier);
    DDV_MaxChars(dx, m_strBarrier, 3);
    DDX_Check(dx, IDC_CUSTOM_CHECK, m_bCustom);
    DDX_CBString(dx, IDC_NAME, m_strName);
    DDV_MaxChars(dx, m_strName, 4);
}

BOOL FilterSettingsDlg::OnInitDialog()
{
    // The base class comes first because its data exchange attaches the button and list members
    // used below.
    CBaseDialog::OnInitDialog();
    const Layout& l = m_layout;
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    for (int i = 0; i < 3; ++i)
        m_colourButtons[i].LoadBitmaps(l.colourBitmaps[i][0], l.colourBitmaps[i][1], l.colourBitmaps[i][2]);

    Place(GetDlgItem(IDC_FILTER_LABEL), l.labelX, 20);
    if (CWnd* channel = GetDlgItem(IDC_CHANNEL))
        channel->MoveWindow(l.fieldX, 20, l.channelWidth, 18);
    Place(GetDlgItem(IDC_NAME_LABEL), l.labelX, 47);
    Place(&m_nameList, l.fieldX, 47);
    Place(GetDlgItem(IDC_WAVELENGTH_LABEL), l.labelX, 73);
    Place(GetDlgItem(IDC_EXCITATION), l.exX, 73);
    Place(GetDlgItem(IDC_DICHROIC), l.dmX, 73);
    Place(GetDlgItem(IDC_BARRIER), l.baX, 73);
    // Each spin sits right of its box.
    const struct {
        int box, spin;
    } pairs[] = {
        {IDC_EXCITATION, IDC_EXCITATION_SPIN}, {IDC_DICHROIC, IDC_DICHROIC_SPIN}, {IDC_BARRIER, IDC_BARRIER_SPIN}};
    for (const auto& p : pairs) {
        CWnd* box = GetDlgItem(p.box);
        CWnd* spin = GetDlgItem(p.spin);
        if (!box || !spin)
            continue;
        CRect r;
        // Measured after the boxes were placed, so the spins follow the layout and not the
        // template.
        box->GetWindowRect(r);
        ScreenToClient(r);
        spin->MoveWindow(r.right, r.top, 12, r.Height());
    }
    Place(GetDlgItem(IDC_COLOR_LABEL), l.labelX, 104);
    Place(&m_colourButtons[0], l.exX, 104);
    Place(&m_colourButtons[1], l.dmX, 104);
    Place(&m_colourButtons[2], l.baX, 104);
    Place(GetDlgItem(IDC_CUSTOM_CHECK), 20, l.checkY);
    m_colourButton.MoveWindow(l.colourButtonX, l.colourButtonY, l.colourButtonWidth, 24);
    Place(&m_ok, 20, l.okY);
    Place(&m_cancel, 162, l.okY);
    SetClientSize(*this, 304, l.clientHeight);

    UpdateData(FALSE);
    m_nameList.ResetContent();
    if (m_pMainDlg)
        for (std::size_t i = 0; i < m_pMainDlg->GetFilterBlocks().size(); ++i)
            m_nameList.SetItemData(m_nameList.AddString(m_pMainDlg->GetFilterBlocks()[i].name.c_str()),
                                   static_cast<DWORD_PTR>(i));
    // ResetContent also clears the edit part of the combo box, so the name written by UpdateData
    // has to be set again.
    SetDlgItemText(IDC_NAME, m_strName.c_str());
    // FALSE keeps a custom colour that was loaded with the channel.
    SetColour(m_nColorIndex, FALSE);
    return TRUE;
}

void FilterSettingsDlg::ShowColourButton()
{
    m_colourButton.SetColors(0, m_customColor);
    m_colourButton.ShowWindow(m_bCustom ? SW_SHOW : SW_HIDE);
}

// Selects one of the standard colours. With apply set, for a user's click, it also ends the custom
// colour; without it, for loading, a custom colour in use survives and only the button marks
// change.
void FilterSettingsDlg::SetColour(int colorIndex, BOOL apply)
{
    // Must come before m_bCustom is cleared, since it reads the check box back into that member.
    // It also saves texts typed so far.
    if (apply)
        UpdateData(TRUE);
    m_nColorIndex = colorIndex;
    // Button 0 stands for colour 1; an index outside 1 to 3 unticks all three.
    for (int i = 0; i < 3; ++i)
        m_colourButtons[i].SetCheck(i + 1 == colorIndex ? BST_CHECKED : BST_UNCHECKED);
    if (apply) {
        m_bCustom = 0;
        m_customColor = StandardFilterColor(colorIndex);
    } else if (!m_bCustom) {
        m_customColor = StandardFilterColor(colorIndex);
    }
    ShowColourButton();
    CheckDlgButton(IDC_CUSTOM_CHECK, m_bCustom ? BST_CHECKED : BST_UNCHECKED);
}

void FilterSettingsDlg::OnColourRadio(int n)
{
    if (n == m_nColorIndex) {
        // A click on the current colour only restores its tick and leaves a custom colour in use.
        m_colourButtons[n - 1].SetCheck(BST_CHECKED);
        return;
    }
    SetColour(n, TRUE);
}

void FilterSettingsDlg::OnColour1() { OnColourRadio(1); }
void FilterSettingsDlg::OnColour2() { OnColourRadio(2); }
void FilterSettingsDlg::OnColour3() { OnColourRadio(3); }

// Ticking the box reveals the button with m_customColor, which is the standard colour until
// another one is picked. The colour index stays unchanged either way.
void FilterSettingsDlg::OnCustomCheck()
{
    UpdateData(TRUE);
    ShowColourButton();
}

void FilterSettingsDlg::OnColourButton()
{
    COLORREF colour = m_customColor;
    if (ui::Dialogs()->ColorDialog(GetSafeHwnd(), colour)) {
        m_customColor = colour;
        ShowColourButton();
    }
}

// The viewer's dialog writes the plain number, so 0 reads "0"; the other one leaves the text to
// FormatWavelength.
CString FilterSettingsDlg::FormatWavelengthText(int value) const
{
    return m_bZeroWavelengths ? CString(std::to_string(value)) : CString(FormatWavelength(value, false));
}

// Copies name, wavelengths and colour of the chosen filter block over the current entries. Nothing
// changes without a selection, a main window or a valid block index.
void FilterSettingsDlg::OnNameChosen()
{
    const int sel = m_nameList.GetCurSel();
    if (sel < 0 || !m_pMainDlg)
        return;
    const int index = static_cast<int>(m_nameList.GetItemData(sel));
    const std::vector<CFilterBlock>& blocks = m_pMainDlg->GetFilterBlocks();
    if (index < 0 || index >= static_cast<int>(blocks.size()))
        return;
    const CFilterBlock block = blocks[static_cast<std::size_t>(index)];
    m_strName = block.name;
    m_strDichroic = FormatWavelengthText(block.dm);
    m_strExcitation = FormatWavelengthText(block.ex);
    m_strBarrier = FormatWavelengthText(block.ba);
    // Runs before the block's custom values are taken over: while no custom colour is in use,
    // SetColour overwrites m_customColor and would lose the block's own. The custom check box, set
    // here from the old flag, is corrected by UpdateData at the end.
    SetColour(block.colorIndex, FALSE);
    m_bCustom = block.useCustom;
    m_customColor = block.colorCustom;
    ShowColourButton();
    UpdateData(FALSE);
}

// The argument is one of the dialog's own strings, so UpdateData(TRUE) may change it; the copy
// restores it when validation fails. Otherwise the text is reduced to its leading number, so "52x"
// is formatted as 52.
void FilterSettingsDlg::LeaveWavelength(CString& member)
{
    const CString previous = member;
    if (UpdateData(TRUE))
        member = FormatWavelength(std::atoi(member.c_str()), false);
    else
        member = previous;
    UpdateData(FALSE);
}

void FilterSettingsDlg::OnKillFocusDichroic() { LeaveWavelength(m_strDichroic); }
void FilterSettingsDlg::OnKillFocusExcitation() { LeaveWavelength(m_strExcitation); }
void FilterSettingsDlg::OnKillFocusBarrier() { LeaveWavelength(m_strBarrier); }

void FilterSettingsDlg::SpinWavelength(CString& member, const NMHDR* header, LRESULT* result)
{
    *result = 0;
    // Fetches text that was typed but not yet left, so the step starts from what the box shows.
    if (!UpdateData(TRUE))
        return;
    const auto* updown = reinterpret_cast<const NMUPDOWN*>(header);
    member = std::to_string(SpunWavelength(member.c_str(), updown->iDelta));
    UpdateData(FALSE);
}

void FilterSettingsDlg::OnSpinDichroic(NMHDR* header, LRESULT* result)
{
    SpinWavelength(m_strDichroic, header, result);
}
void FilterSettingsDlg::OnSpinExcitation(NMHDR* header, LRESULT* result)
{
    SpinWavelength(m_strExcitation, header, result);
}
void FilterSettingsDlg::OnSpinBarrier(NMHDR* header, LRESULT* result) { SpinWavelength(m_strBarrier, header, result); }

ViewerFilterSettingsDlg::ViewerFilterSettingsDlg(CWnd* parent) : FilterSettingsDlg(IDD, parent, kViewerLayout, true) { }

BOOL ViewerFilterSettingsDlg::OnInitDialog()
{
    POINT cursor{};
    // Puts the window's upper left corner at the mouse position; if the position cannot be read,
    // the window stays where it was created.
    if (::GetCursorPos(&cursor))
        SetWindowPos(nullptr, cursor.x, cursor.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    return FilterSettingsDlg::OnInitDialog();
}

// ---- The stage panels' FL1/FL2 menu ------------------------------------------------------------

int ChannelButtonAt(const CBitmapCheckButton* buttons, CPoint screenPoint)
{
    // Buttons 1 and 2 of the array stand for channels 2 and 3, and -1 means neither. The array
    // therefore needs at least three elements, and element 0 is not looked at. Hidden and disabled
    // buttons do not count as hit.
    int channel = -1;
    for (int i = 1; i < 3; ++i) {
        const CBitmapCheckButton& button = buttons[i];
        if (!button.GetSafeHwnd() || !button.IsWindowVisible() || !button.IsWindowEnabled())
            continue;
        CRect rect;
        button.GetWindowRect(rect);
        if (rect.PtInRect(screenPoint))
            channel = i + 1;
    }
    return channel;
}

void TrackChannelMenu(CWnd& owner, CPoint screenPoint)
{
    CMenu menu;
    if (!menu.LoadMenu(IDM_CHANNEL_MENU))
        return;
    // The first submenu is the popup to track; it belongs to the loaded menu and goes with it. The
    // chosen command reaches the owner as a message, not as a result of this call.
    if (CMenu* popup = menu.GetSubMenu(0))
        popup->TrackPopupMenu(TPM_RIGHTBUTTON, screenPoint.x, screenPoint.y, &owner);
}

// Channel 2 is stored as FL1 and channel 3 as FL2; other channels are refused. The caller's run
// function shows the dialog, and only IDOK stores the entries and returns true.
bool EditChannelFilterSettings(CBaseDialog& owner, int channel, const std::function<INT_PTR(CDialog&)>& run)
{
    if (channel != 2 && channel != 3)
        return false;
    const auto settings = g_settings.Snapshot();
    const bool first = channel == 2;
    FilterSettingsDlg dialog(&owner);
    dialog.m_pMainDlg = owner.m_pMainDlg;
    dialog.m_pDocument = owner.m_pDocument;
    dialog.m_nChannel = channel;
    dialog.m_strName = GetFilterName(channel).c_str();
    // The last argument picks the wavelength: 0 dichroic, 1 excitation, 2 barrier. The storing
    // calls below must use the same numbers.
    dialog.m_strDichroic = GetSettingsFilterWavelengthText(channel, 0).c_str();
    dialog.m_strExcitation = GetSettingsFilterWavelengthText(channel, 1).c_str();
    dialog.m_strBarrier = GetSettingsFilterWavelengthText(channel, 2).c_str();
    dialog.m_nColorIndex = first ? settings->FL1_COL : settings->FL2_COL;
    dialog.m_bCustom = first ? settings->FL1_CUSTOM_USE : settings->FL2_CUSTOM_USE;
    dialog.m_customColor = first ? settings->FL1_CUSTOM_COL : settings->FL2_CUSTOM_COL;
    if (run(dialog) != IDOK)
        return false;
    SetFilterName(channel, std::string(dialog.m_strName));
    SetSettingsFilterWavelength(channel, 0, TypedWavelength(std::string(dialog.m_strDichroic)));
    SetSettingsFilterWavelength(channel, 1, TypedWavelength(std::string(dialog.m_strExcitation)));
    SetSettingsFilterWavelength(channel, 2, TypedWavelength(std::string(dialog.m_strBarrier)));
    const ChannelColour chosen{dialog.m_nColorIndex, dialog.m_bCustom, dialog.m_customColor};
    g_settings.Change([&](AppSettings& s) {
        // Both colours are read from the settings being changed and not from the earlier snapshot,
        // so values changed while the dialog was open are not put back.
        ChannelColour fl1{s.FL1_COL, s.FL1_CUSTOM_USE, s.FL1_CUSTOM_COL};
        ChannelColour fl2{s.FL2_COL, s.FL2_CUSTOM_USE, s.FL2_CUSTOM_COL};
        if (first)
            ChooseChannelColour(fl1, fl2, chosen);
        else
            ChooseChannelColour(fl2, fl1, chosen);
        // Both channels are written back, so whatever ChooseChannelColour does to the other one is
        // kept as well.
        s.FL1_COL = fl1.index;
        s.FL1_CUSTOM_USE = fl1.custom;
        s.FL1_CUSTOM_COL = fl1.colour;
        s.FL2_COL = fl2.index;
        s.FL2_CUSTOM_USE = fl2.custom;
        s.FL2_CUSTOM_COL = fl2.colour;
    });
    return true;
}
