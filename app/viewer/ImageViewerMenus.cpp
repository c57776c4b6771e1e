// The viewer's context menus on its channel, point and stimulate buttons, and their commands:
// filter settings of FL1 and FL2, a slot's assignment colour.
#include "ImageViewerDlg.h"

#include "ImageViewerButtons.h"

#include "Settings.h"
#include "ViewerDialogs.h"

#include "model/ExperimentDoc.h"
#include "res/ViewerResourceIds.h"

#include <cstdlib>

namespace {

// Serves a right click from hit test to command. OnContextMenu has ChooseContextTarget find the
// button under the pointer and keeps the result in m_contextKind and m_contextChannel, which first
// choose the popup and later tell the command what to act on. OnMenuCommand passes the chosen item
// to its handler. The handlers let m_pDialogs edit a copy of the values and write back only after
// it is accepted, to the document's filterSettings or to m_slotColour.
constexpr UINT kColorMenu = 130;
constexpr UINT kFluoMenu = 133;
constexpr UINT kStimulateMenu = 136;
constexpr int kFilterSettings = 32771;
constexpr int kAssignColor = 32772;

// A wavelength box's text as stored: below 300 none (0), from 900 on 900.
int StoredWavelength(const std::string& text)
{
    // Text without a leading number counts as 0 and so as none; "250" also gives 0, "525" stays
    // 525 and "1200" becomes 900.
    const int value = std::atoi(text.c_str());
    if (value < 300)
        return 0;
    return value >= 900 ? 900 : value;
}

} // namespace

int ViewerStoredWavelength(const std::string& text) { return StoredWavelength(text); }

// The first row that applies and contains the point wins. Without a match the kind stays 0 and the
// channel -1, which opens no menu.
void CImageViewerDlg::ChooseContextTarget(CPoint screen)
{
    m_contextKind = 0;
    m_contextChannel = -1;
    const bool channels = m_viewMode == 1;
    struct Candidate {
        int id;
        bool applies;
        int kind;
        int channel;
    };
    // The fallback to 3 does no harm, since the row using it applies only when the enlarged
    // channel is 2 or 3.
    const int nameChannel = m_enlargedChannel == 2 ? 2 : 3;
    // Kinds 1 to 4 lead to the filter menu, 7 to 10 stand for slots 0 to 3, and 14 is the
    // stimulate button; 11 to 13 are recognised but open no menu. An id may appear twice with
    // different conditions, so the same button can yield another kind in another view.
    const Candidate candidates[] = {
        {IDC_FL1_P, true, 1, 2},
        {IDC_FL2_P, true, 1, 3},
        {IDC_FL1_C, true, 2, 2},
        {IDC_FL2_C, true, 2, 3},
        {IDC_CHANNEL_NAME1, true, 4, 2},
        {IDC_CHANNEL_NAME2, true, 4, 3},
        {IDC_FL1_L, true, 3, 2},
        {IDC_FL2_L, true, 3, 3},
        {IDC_CHANNEL_NAME0, channels && (m_enlargedChannel == 2 || m_enlargedChannel == 3), 3, nameChannel},
        {IDC_POINT_BUTTON0, true, 7, -1},
        {IDC_POINT_BUTTON0 + 1, true, 8, -1},
        {IDC_POINT_BUTTON0 + 2, true, 9, -1},
        {IDC_POINT_BUTTON0 + 3, true, 10, -1},
        {IDC_PH_P, !channels, 12, -1},
        {IDC_PH_L, !channels, 13, -1},
        {IDC_PH_C, channels, 11, -1},
        {IDC_CHANNEL_NAME0, channels && m_enlargedPane < 0, 12, -1},
        {IDC_PH_L, channels && (m_enlargedChannel == 1 || m_enlargedChannel == 4), 13, -1},
        {IDC_STIMULATE_MARK, true, 14, -1},
    };
    for (const Candidate& c : candidates) {
        if (!c.applies)
            continue;
        CWnd* button = GetDlgItem(c.id);
        // The rows share places: a hidden button is not the one clicked.
        if (!button || !button->IsWindowEnabled() || !button->IsWindowVisible())
            continue;
        CRect rect;
        // GetWindowRect gives screen coordinates, the same system as the clicked point, so nothing
        // is converted.
        button->GetWindowRect(rect);
        if (!rect.PtInRect(screen))
            continue;
        m_contextKind = c.kind;
        m_contextChannel = c.channel;
        return;
    }
}

void CImageViewerDlg::OnContextMenu(CWnd*, CPoint screen)
{
    // Leaving before the hit test also keeps the previous context target unchanged during
    // playback.
    if (m_playback && m_playback->IsPlaying())
        return;
    ChooseContextTarget(screen);
    UINT menuId = 0;
    if (m_contextKind >= 7 && m_contextKind <= 10)
        menuId = kColorMenu;
    else if (m_contextKind >= 1 && m_contextKind <= 4)
        menuId = kFluoMenu;
    else if (m_contextKind == 14)
        menuId = kStimulateMenu;
    if (menuId == 0)
        return;
    CMenu menu;
    if (!menu.LoadMenu(menuId))
        return;
    CMenu* popup = menu.GetSubMenu(0);
    if (!popup)
        return;
    // The setting is used as a zero-based position in the popup, so 2 checks the third entry; a
    // value outside 0 to 4 checks nothing.
    const int key = g_settings->KEY_STIMULATE;
    if (menuId == kStimulateMenu && key >= 0 && key <= 4)
        popup->CheckMenuItem(static_cast<UINT>(key), MF_BYPOSITION | MF_CHECKED);
    popup->TrackPopupMenu(TPM_RIGHTBUTTON, screen.x, screen.y, this);
}

void CImageViewerDlg::OnFilterSettings()
{
    const int c = m_contextChannel;
    if ((c != 2 && c != 3) || !m_pDocument || !m_pDialogs)
        return;
    CFilterSettings& filters = m_pDocument->filterSettings;
    // The filter arrays are indexed by channel minus one: channel 2 uses entry 1, channel 3 entry
    // 2.
    const int k = c - 1;
    FilterDialogFields fields;
    fields.channel = c;
    fields.name = filters.name[k];
    // The second argument selects the wavelength: 1 excitation, 0 dichroic, 2 barrier.
    fields.excitation = filters.GetWavelengthText(c, 1, false);
    fields.dichroic = filters.GetWavelengthText(c, 0, false);
    fields.barrier = filters.GetWavelengthText(c, 2, false);
    fields.colorCode = filters.color[k];
    fields.custom = filters.useCustom[k];
    fields.customColor = filters.colorCustom[k];
    if (!m_pDialogs->RunFilterSettings(this, fields))
        return;
    filters.name[k] = fields.name;
    filters.ex[k] = StoredWavelength(fields.excitation);
    filters.dm[k] = StoredWavelength(fields.dichroic);
    filters.ba[k] = StoredWavelength(fields.barrier);
    const int other = c == 2 ? 2 : 1;
    // FL1 and FL2 never share a colour code: the other channel takes this one's former colour.
    if (fields.colorCode == filters.color[other]) {
        // With colours 0 and 1, giving the first channel colour 1 hands 0 to the other. This needs
        // the former values, so it must run before entry k is overwritten below.
        filters.color[other] = filters.color[k];
        filters.useCustom[other] = filters.useCustom[k];
        filters.colorCustom[other] = filters.colorCustom[k];
    }
    filters.color[k] = fields.colorCode;
    filters.useCustom[k] = fields.custom;
    filters.colorCustom[k] = fields.customColor;
    UpdateChannelButtons();
    RefreshSame(-1);
}

void CImageViewerDlg::OnAssignColor()
{
    if (!m_pDialogs)
        return;
    // An enlarged pane takes precedence over the clicked button. Otherwise kind 9, for instance,
    // gives slot 2, while a kind outside 7 to 10 falls out of range and is rejected.
    const int slot = m_enlargedPane >= 0 ? m_enlargedPane : m_contextKind - 7;
    if (slot < 0 || slot > 3)
        return;
    const int former = m_slotColour[static_cast<std::size_t>(slot)];
    int code = former;
    // The dialog changes code in place; a cancel or a code outside 0 to 3 leaves the slot's colour
    // as it was.
    if (!m_pDialogs->RunAssignmentColor(this, code) || code < 0 || code > 3)
        return;
    m_slotColour[static_cast<std::size_t>(slot)] = code;
    SwapSlotColour(slot, former);
    const UINT bitmap = viewer_buttons::PointButtonBitmap(code);
    if (CBitmapCheckButton* button = CheckButton(IDC_POINT_BUTTON0 + slot)) {
        // The second image is taken from the id right after the first, so each colour's bitmap ids
        // must come in such pairs.
        button->LoadBitmaps(bitmap, bitmap + 1, bitmap);
        button->Invalidate();
    }
    if (m_enlargedPane >= 0)
        if (CBitmapCheckButton* large = CheckButton(IDC_POINT_BUTTON_LARGE)) {
            large->LoadBitmaps(bitmap, bitmap, bitmap);
            large->Invalidate();
        }
}

// False tells the caller that the id does not belong to these menus.
bool CImageViewerDlg::OnMenuCommand(int id)
{
    switch (id) {
    case kFilterSettings: OnFilterSettings(); return true;
    case kAssignColor: OnAssignColor(); return true;
    default: return false;
    }
}
