// Private helpers shared by the standard controls' units.
#pragma once

#include "LayerCore.h"

#include <QAbstractSlider>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace ui::detail {

// While the program itself changes a control, the control reports nothing to its parent.
template <class W> struct QuietScope {
    explicit QuietScope(W* w) : widget(w) { widget->quiet = true; }
    ~QuietScope() { widget->quiet = false; }
    QuietScope(const QuietScope&) = delete;
    QuietScope& operator=(const QuietScope&) = delete;
    W* widget;
};

inline DWORD Style(const WindowData& d) { return StyleOf(d.hwnd); }

// Copies UTF-8 text into a caller's buffer of `size` bytes (unbounded when 0), always terminated.
inline void CopyText(const QString& text, WPARAM size, LPARAM buffer)
{
    const QByteArray utf8 = text.toUtf8();
    if (!buffer)
        return;
    const size_t n = size ? std::min(static_cast<size_t>(utf8.size()), static_cast<size_t>(size) - 1)
                          : static_cast<size_t>(utf8.size());
    std::memcpy(reinterpret_cast<char*>(buffer), utf8.constData(), n);
    reinterpret_cast<char*>(buffer)[n] = '\0';
}

inline QString TextArg(LPARAM l) { return l ? QString::fromUtf8(reinterpret_cast<const char*>(l)) : QString(); }

// Where a string goes in a sorted list: after every item that does not sort after it.
inline int SortedIndex(const QStringList& items, const QString& text)
{
    int i = 0;
    while (i < items.size() && items[i].compare(text, Qt::CaseInsensitive) <= 0)
        ++i;
    return i;
}

// The scroll code of a slider action, for track bars (TB_) or scroll bars (SB_).
inline int ScrollCode(int action, bool slider)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: return slider ? TB_LINEDOWN : SB_LINEDOWN;
    case QAbstractSlider::SliderSingleStepSub: return slider ? TB_LINEUP : SB_LINEUP;
    case QAbstractSlider::SliderPageStepAdd: return slider ? TB_PAGEDOWN : SB_PAGEDOWN;
    case QAbstractSlider::SliderPageStepSub: return slider ? TB_PAGEUP : SB_PAGEUP;
    case QAbstractSlider::SliderToMinimum: return SB_TOP;
    case QAbstractSlider::SliderToMaximum: return SB_BOTTOM;
    case QAbstractSlider::SliderMove: return slider ? TB_THUMBTRACK : SB_THUMBTRACK;
    default: return -1;
    }
}

inline void SendScroll(HWND hwnd, bool vertical, int code, int pos)
{
    ::SendMessage(::GetParent(hwnd), vertical ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, pos),
                  reinterpret_cast<LPARAM>(hwnd));
}

} // namespace ui::detail
