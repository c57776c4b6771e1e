// Drives the filter settings dialog as the panels and the viewer of the main window open it: a right
// click on a channel button, "&Filter settings" from its menu, and a block of the main window's
// table chosen by name in the dialog.
#pragma once

#include "ConditionPanelDlg.h"
#include "FilterBlock.h"
#include "PanelHost.h"

#include "ui/CMenu.h"
#include "ui/TestDriver.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace mainwndtest {

inline constexpr int kChannelText = 1429;
inline constexpr int kNameList = 1118;

// What the filter dialog showed, and the block of the main window's table chosen in it.
struct FilterDialogSeen {
    bool opened = false;
    std::string channel;
    int listed = -1;
};

// A block of the table whose three wavelengths are shown as they are (300..900) and whose name is
// not `current`, so that choosing it changes every field.
inline std::optional<CFilterBlock> ChangingBlock(const std::vector<CFilterBlock>& blocks, const std::string& current)
{
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
        const auto shown = [](int nm) { return nm >= 300 && nm <= 900; };
        if (it->name != current && shown(it->dm) && shown(it->ex) && shown(it->ba))
            return *it;
    }
    return std::nullopt;
}

// Runs `act` on the dialog titled `title` once it is the active window; until then it is posted
// again (a menu command that opens the dialog may still be queued), at most `tries` times.
inline void ActInDialog(const std::string& title, std::function<void(CWnd&)> act, int tries = 200)
{
    panelstest::ActInModalLoop([title, act = std::move(act), tries]() mutable {
        CWnd* active = CWnd::GetActiveWindow();
        CString text;
        if (active)
            active->GetWindowText(text);
        if (!active || std::string(text.c_str()) != title) {
            if (tries > 0)
                ActInDialog(title, std::move(act), tries - 1);
            return;
        }
        act(*active);
    });
}

// Acts in the filter settings as the user would: reads the channel text and the list, chooses
// `block` by its name and presses OK (Cancel when it is not listed).
inline void ChooseBlockInNextDialog(FilterDialogSeen& seen, const std::string& block)
{
    ActInDialog("Filter settings", [&seen, block](CWnd& dlg) {
        seen.opened = true;
        CString text;
        dlg.GetDlgItemText(kChannelText, text);
        seen.channel = text.c_str();
        auto* list = static_cast<CComboBox*>(dlg.GetDlgItem(kNameList));
        seen.listed = list->GetCount();
        const int item = list->FindStringExact(-1, block.c_str());
        if (item < 0) {
            dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
            return;
        }
        ui::test::ChooseComboItem(list->m_hWnd, item);
        dlg.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    });
}

// A right click on the button and "&Filter settings" chosen from the menu it opens.
inline void FilterSettingsFromMenu(CWnd& owner, CWnd& button)
{
    ui::SetPopupMenuChooser([](const std::vector<ui::MenuChoiceItem>&) { return ID_FILTER_SETTINGS; });
    CRect rect;
    button.GetWindowRect(rect);
    const CPoint at = rect.CenterPoint();
    owner.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(button.m_hWnd), MAKELPARAM(at.x, at.y));
    ui::test::Flush();
    ui::SetPopupMenuChooser(nullptr);
}

} // namespace mainwndtest
