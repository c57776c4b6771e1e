// Scroll-bar controls ("ScrollBar").
#include "ControlKit.h"

#include <QScrollBar>

namespace ui::detail {

namespace {

// Turns Qt slider actions into scroll messages, while the SCROLLINFO in bars[SB_CTL] stays the
// authority on range and position. User input only proposes a move; when the owner answers with an
// SBM_ message, ScrollBarMessage updates that record and Apply copies it into Qt.
class ScrollBarWidget final : public QScrollBar {
public:
    ScrollBarWidget(WindowData& data, QWidget* parent, bool vertical)
        : QScrollBar(vertical ? Qt::Vertical : Qt::Horizontal, parent), m_hwnd(data.hwnd)
    {
        // Qt raises actionTriggered after moving the slider position but before committing it as
        // the value, so the handler can still put the thumb back. If the owner sets a new position
        // during SendScroll, that is the one Qt then commits.
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) {
            if (quiet)
                return;
            WindowData* d = Data(m_hwnd);
            if (!d)
                return;
            const int code = ScrollCode(action, false);
            if (code < 0)
                return;
            const bool vert = orientation() == Qt::Vertical;
            if (code == SB_THUMBTRACK) {
                // Stored before sending, so the owner can ask for SIF_TRACKPOS while it handles
                // the message.
                d->bars[SB_CTL].nTrackPos = sliderPosition();
                SendScroll(m_hwnd, vert, SB_THUMBTRACK, sliderPosition());
                return;
            }
            // The owner moves a scroll bar control; until it does, the thumb stays where it was.
            setSliderPosition(d->bars[SB_CTL].nPos);
            SendScroll(m_hwnd, vert, code, 0);
            SendScroll(m_hwnd, vert, SB_ENDSCROLL, 0);
        });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            WindowData* d = Data(m_hwnd);
            if (!d)
                return;
            const bool vert = orientation() == Qt::Vertical;
            // Read before the thumb goes back to nPos below, because this is the drop position the
            // owner must receive.
            const int track = sliderPosition();
            d->bars[SB_CTL].nTrackPos = track;
            // With tracking on, setSliderPosition raises actionTriggered again; quiet keeps that
            // from being handled as another user action.
            quiet = true;
            setSliderPosition(d->bars[SB_CTL].nPos);
            quiet = false;
            SendScroll(m_hwnd, vert, SB_THUMBPOSITION, track);
            SendScroll(m_hwnd, vert, SB_ENDSCROLL, 0);
        });
    }
    void Apply(const SCROLLINFO& s)
    {
        quiet = true;
        // The last reachable position leaves a full page in view: 0..99 with page 10 ends at 90,
        // and with page 0 or 1 at 99.
        const int maxPos = s.nMax - std::max(0, static_cast<int>(s.nPage) - 1);
        // The range goes in before the value, since setValue limits the value to the current
        // range. A page larger than the range leaves nMin as the one position.
        setRange(s.nMin, std::max(s.nMin, maxPos));
        setPageStep(std::max(1, static_cast<int>(s.nPage)));
        setValue(s.nPos);
        quiet = false;
    }
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this, e] { QScrollBar::paintEvent(e); });
    }

private:
    HWND m_hwnd;
};

bool ScrollBarMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* s = static_cast<ScrollBarWidget*>(d.widget.data());
    SCROLLINFO& info = d.bars[SB_CTL];
    switch (msg) {
    case SBM_SETSCROLLINFO: {
        const auto* in = reinterpret_cast<const SCROLLINFO*>(l);
        // Fields left out of fMask keep their stored values.
        if (in->fMask & SIF_RANGE) {
            info.nMin = in->nMin;
            info.nMax = in->nMax;
        }
        if (in->fMask & SIF_PAGE)
            info.nPage = in->nPage;
        if (in->fMask & SIF_POS)
            info.nPos = in->nPos;
        const int maxPos = info.nMax - std::max(0, static_cast<int>(info.nPage) - 1);
        // Clamped on every set, so a change of range or page alone can move the thumb: 95 in 0..99
        // becomes 90 once the page is 10. The inner max keeps the upper bound from falling below
        // nMin, which std::clamp requires when nMax is too small.
        info.nPos = std::clamp(info.nPos, info.nMin, std::max(info.nMin, maxPos));
        s->Apply(info);
        r = info.nPos;
        return true;
    }
    case SBM_GETSCROLLINFO: {
        auto* out = reinterpret_cast<SCROLLINFO*>(l);
        if (out->fMask & SIF_RANGE) {
            out->nMin = info.nMin;
            out->nMax = info.nMax;
        }
        if (out->fMask & SIF_PAGE)
            out->nPage = info.nPage;
        if (out->fMask & SIF_POS)
            out->nPos = info.nPos;
        if (out->fMask & SIF_TRACKPOS)
            out->nTrackPos = info.nTrackPos;
        r = TRUE;
        return true;
    }
    case SBM_SETPOS: {
        r = info.nPos;
        SCROLLINFO in{sizeof(SCROLLINFO), SIF_POS, 0, 0, 0, static_cast<int>(w), 0};
        LRESULT unused = 0;
        // The nested reply, the new position, goes to unused so that r keeps the old one.
        ScrollBarMessage(d, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&in), unused);
        return true;
    }
    case SBM_GETPOS: r = info.nPos; return true;
    case SBM_SETRANGE: {
        // With SIF_RANGE alone in the mask, the zero page and position are ignored.
        SCROLLINFO in{sizeof(SCROLLINFO), SIF_RANGE, static_cast<int>(w), static_cast<int>(l), 0, 0, 0};
        LRESULT unused = 0;
        ScrollBarMessage(d, SBM_SETSCROLLINFO, 0, reinterpret_cast<LPARAM>(&in), unused);
        r = TRUE;
        return true;
    }
    case SBM_GETRANGE:
        *reinterpret_cast<int*>(w) = info.nMin;
        *reinterpret_cast<int*>(l) = info.nMax;
        r = TRUE;
        return true;
    default: return false;
    }
}

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    auto* s = new ScrollBarWidget(data, parentWidget, (static_cast<DWORD>(cs.style) & SBS_VERT) != 0);
    // Replaces QScrollBar's default range with the stored one, so both agree from the start.
    s->Apply(data.bars[SB_CTL]);
    return s;
}

const ControlRegistration kRegistration{
    {WC_SCROLLBAR, Kind::ScrollBar, &Create, &ScrollBarMessage, nullptr, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
