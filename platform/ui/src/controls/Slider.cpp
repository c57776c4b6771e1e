// Track bars ("msctls_trackbar32").
#include "ControlKit.h"

#include <QSlider>
#include <QMouseEvent>

namespace ui::detail {

namespace {

// Reports user moves of a QSlider as track bar scroll codes. Two signals work as a pair:
// actionTriggered remembers what the user did, and valueChanged, which Qt raises afterwards, sends
// it with the new value. The position itself is kept by the QSlider, and SliderMessage reads and
// writes it there.
class SliderWidget final : public QSlider {
public:
    SliderWidget(WindowData& data, QWidget* parent, bool vertical)
        : QSlider(vertical ? Qt::Vertical : Qt::Horizontal, parent), m_hwnd(data.hwnd)
    {
        // The platform's vertical track bar has its minimum at the top.
        setInvertedAppearance(vertical);
        // Keys and the wheel must follow the flipped drawing: Down now raises the value, which
        // moves the thumb down.
        setInvertedControls(vertical);
        setRange(0, 100);
        connect(this, &QAbstractSlider::actionTriggered, this, [this](int action) { m_action = action; });
        connect(this, &QAbstractSlider::valueChanged, this, [this](int value) {
            if (quiet || m_action < 0)
                return;
            const int code = ScrollCode(m_action, true);
            SendScroll(m_hwnd, orientation() == Qt::Vertical, code, value);
            // A drag stays open until sliderReleased sends TB_THUMBPOSITION and TB_ENDTRACK; other
            // actions are complete at once and end here.
            if (code != TB_THUMBTRACK)
                SendScroll(m_hwnd, orientation() == Qt::Vertical, TB_ENDTRACK, 0);
            m_action = -1;
        });
        connect(this, &QAbstractSlider::sliderReleased, this, [this] {
            SendScroll(m_hwnd, orientation() == Qt::Vertical, TB_THUMBPOSITION, value());
            SendScroll(m_hwnd, orientation() == Qt::Vertical, TB_ENDTRACK, 0);
        });
    }
    // While set, value changes go unreported. Checking m_action is not enough: a step up at the
    // maximum changes no value, so m_action stays set and a later TBM_SETPOS would look like that
    // step.
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this, e] { QSlider::paintEvent(e); });
    }
    // The track bar lets the mouse go after a drag of the thumb or a click on the channel alike,
    // and tells its parent so.
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // The base class runs first, so the messages from sliderReleased reach the parent before
        // NM_RELEASEDCAPTURE.
        QSlider::mouseReleaseEvent(e);
        if (e->button() != Qt::LeftButton)
            return;
        NMHDR nm{m_hwnd, static_cast<UINT_PTR>(::GetDlgCtrlID(m_hwnd)), NM_RELEASEDCAPTURE};
        ::SendMessage(::GetParent(m_hwnd), WM_NOTIFY, nm.idFrom, reinterpret_cast<LPARAM>(&nm));
    }

private:
    HWND m_hwnd;
    int m_action = -1;
};

bool SliderMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* s = static_cast<SliderWidget*>(d.widget.data());
    // Covers the range messages as well as TBM_SETPOS, because narrowing the range can move the
    // value and raise valueChanged.
    QuietScope<SliderWidget> quiet(s);
    switch (msg) {
    case TBM_GETPOS: r = s->value(); return true;
    case TBM_SETPOS:
        s->setValue(static_cast<int>(l));
        r = 0;
        return true;
    case TBM_SETRANGE:
        // Both ends are signed 16-bit halves of l, so the casts to short keep a range such as
        // -10..10 intact.
        s->setRange(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        r = 0;
        return true;
    case TBM_SETRANGEMIN:
        s->setMinimum(static_cast<int>(l));
        r = 0;
        return true;
    case TBM_SETRANGEMAX:
        s->setMaximum(static_cast<int>(l));
        r = 0;
        return true;
    case TBM_GETRANGEMIN: r = s->minimum(); return true;
    case TBM_GETRANGEMAX: r = s->maximum(); return true;
    case TBM_SETTICFREQ:
        s->setTickInterval(static_cast<int>(w));
        // A QSlider draws no ticks by default, so an interval alone would show nothing.
        s->setTickPosition(QSlider::TicksBelow);
        r = 0;
        return true;
    case TBM_SETPAGESIZE:
        // Read first, because the reply is the previous page size; TBM_SETLINESIZE does the same
        // for the line size.
        r = s->pageStep();
        s->setPageStep(static_cast<int>(l));
        return true;
    case TBM_SETLINESIZE:
        r = s->singleStep();
        s->setSingleStep(static_cast<int>(l));
        return true;
    default: return false;
    }
}

QWidget* Create(WindowData& data, const CREATESTRUCT& cs, QWidget* parentWidget)
{
    return new SliderWidget(data, parentWidget, (static_cast<DWORD>(cs.style) & TBS_VERT) != 0);
}

const ControlRegistration kRegistration{
    {TRACKBAR_CLASS, Kind::Slider, &Create, &SliderMessage, nullptr, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
