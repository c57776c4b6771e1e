// Tooltip controls ("tooltips_class32"): tools, relayed mouse messages and the shown tip.
#include "ControlKit.h"

#include <QToolTip>

namespace ui::detail {

namespace {

// Keeps a list of tools for each tooltip window and decides from relayed mouse messages which
// tool's text QToolTip shows. Adding, changing and deleting tools edits d.tools; TTM_RELAYEVENT
// searches that list in order with PointInTool. d.shownTip remembers the text on screen, so that
// it can be hidden when the pointer leaves the tool or other input arrives.
bool PointInTool(const ToolRecord& tool, const MSG& msg)
{
    if (tool.flags & TTF_IDISHWND)
        return reinterpret_cast<HWND>(tool.id) == msg.hwnd;
    if (tool.hwnd != msg.hwnd)
        return false;
    const POINT pt{GET_X_LPARAM(msg.lParam), GET_Y_LPARAM(msg.lParam)};
    return PtInRect(&tool.rect, pt) != FALSE;
}

ToolRecord* FindTool(WindowData& d, HWND hwnd, UINT_PTR id)
{
    // The first match wins when a pair was added twice. The pointer leads into d.tools, so don't
    // keep it across an add or a delete.
    for (auto& t : d.tools)
        if (t.hwnd == hwnd && t.id == id)
            return &t;
    return nullptr;
}

bool ToolTipMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    switch (msg) {
    case TTM_ACTIVATE:
        d.tipActive = w != 0;
        if (!d.tipActive) {
            d.shownTip.clear();
            QToolTip::hideText();
        }
        r = 0;
        return true;
    case TTM_ADDTOOL: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(l);
        ToolRecord tool;
        tool.hwnd = info->hwnd;
        tool.id = info->uId;
        tool.rect = info->rect;
        tool.flags = info->uFlags;
        // LPSTR_TEXTCALLBACK is a marker, not the address of a string, so it is tested before
        // lpszText is read as text.
        tool.callback = info->lpszText == LPSTR_TEXTCALLBACK;
        if (!tool.callback && info->lpszText)
            tool.text = info->lpszText;
        d.tools.push_back(tool);
        r = TRUE;
        return true;
    }
    case TTM_DELTOOL: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(l);
        // Removes each entry with this pair, where FindTool stops at the first.
        std::erase_if(d.tools, [&](const ToolRecord& t) { return t.hwnd == info->hwnd && t.id == info->uId; });
        r = 0;
        return true;
    }
    case TTM_UPDATETIPTEXT: {
        const auto* info = reinterpret_cast<const TOOLINFO*>(l);
        if (ToolRecord* tool = FindTool(d, info->hwnd, info->uId)) {
            tool->callback = info->lpszText == LPSTR_TEXTCALLBACK;
            tool->text = !tool->callback && info->lpszText ? info->lpszText : "";
        }
        r = 0;
        return true;
    }
    case TTM_GETTOOLCOUNT: r = static_cast<LRESULT>(d.tools.size()); return true;
    case TTM_SETMAXTIPWIDTH: r = -1; return true;
    case TTM_RELAYEVENT: {
        const auto* m = reinterpret_cast<const MSG*>(l);
        r = 0;
        if (!m)
            return true;
        if (m->message != WM_MOUSEMOVE) {
            if (IsInputMessage(m->message) && !d.shownTip.empty()) {
                d.shownTip.clear();
                QToolTip::hideText();
            }
            return true;
        }
        // The first tool under the pointer settles the outcome: if it has no text, or tips are
        // off, the search ends and the code after the loop hides the old tip, even if a later tool
        // overlaps this one.
        for (const ToolRecord& tool : d.tools) {
            if (!PointInTool(tool, *m))
                continue;
            if (!d.tipActive || tool.text.empty())
                break;
            d.shownTip = tool.text;
            // The tip sits 16 pixels right of and below the pointer: a screen position of (100,
            // 200) gives (116, 216).
            POINT pt{GET_X_LPARAM(m->lParam), GET_Y_LPARAM(m->lParam)};
            ::ClientToScreen(m->hwnd, &pt);
            QToolTip::showText(QPoint(pt.x + 16, pt.y + 16), FromUtf8(tool.text), WidgetOf(m->hwnd));
            return true;
        }
        if (!d.shownTip.empty()) {
            d.shownTip.clear();
            QToolTip::hideText();
        }
        return true;
    }
    default: return false;
    }
}

QWidget* Create(WindowData&, const CREATESTRUCT&, QWidget* parentWidget)
{
    auto* w = new QWidget(parentWidget);
    w->setAttribute(Qt::WA_DontShowOnScreen);
    w->hide();
    return w;
}

const ControlRegistration kRegistration{
    {TOOLTIPS_CLASS, Kind::ToolTip, &Create, &ToolTipMessage, nullptr, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
