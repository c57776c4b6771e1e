// Progress bars ("msctls_progress32").
#include "ControlKit.h"

#include <QProgressBar>

namespace ui::detail {

namespace {

// Shows a progress bar whose whole state lives in the widget: Qt holds the range and position, and
// step holds the increment that ProgressMessage reads and replaces.
class ProgressWidget final : public QProgressBar {
public:
    ProgressWidget(QWidget* parent) : QProgressBar(parent)
    {
        setTextVisible(false);
        setRange(0, 100);
        // A new QProgressBar starts in its reset state, below the minimum, so without this the
        // first position read back would be -1.
        setValue(0);
    }
    int step = 10;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this, e] { QProgressBar::paintEvent(e); });
    }
};

bool ProgressMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* p = static_cast<ProgressWidget*>(d.widget.data());
    switch (msg) {
    case PBM_SETRANGE:
        // Packed before setRange runs, because the reply is the old range.
        r = MAKELONG(static_cast<WORD>(p->minimum()), static_cast<WORD>(p->maximum()));
        p->setRange(static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)));
        return true;
    case PBM_SETRANGE32:
        r = 0;
        p->setRange(static_cast<int>(w), static_cast<int>(l));
        return true;
    case PBM_SETPOS:
        r = p->value();
        // QProgressBar ignores a value outside its range; clamping makes 150 in 0..100 land on 100
        // instead of leaving the bar unmoved.
        p->setValue(std::clamp(static_cast<int>(w), p->minimum(), p->maximum()));
        return true;
    case PBM_DELTAPOS:
        r = p->value();
        p->setValue(std::clamp(p->value() + static_cast<int>(w), p->minimum(), p->maximum()));
        return true;
    case PBM_SETSTEP:
        r = p->step;
        p->step = static_cast<int>(w);
        return true;
    case PBM_STEPIT: {
        r = p->value();
        int next = p->value() + p->step;
        // Past the end, the overshoot carries on from the minimum: in 0..100 with step 10, 95
        // gives 105 and then 5. Landing exactly on 100 does not wrap.
        if (next > p->maximum())
            next = p->minimum() + (next - p->maximum());
        p->setValue(next);
        return true;
    }
    case PBM_GETPOS: r = p->value(); return true;
    default: return false;
    }
}

QWidget* Create(WindowData&, const CREATESTRUCT&, QWidget* parentWidget) { return new ProgressWidget(parentWidget); }

const ControlRegistration kRegistration{
    {PROGRESS_CLASS, Kind::Progress, &Create, &ProgressMessage, nullptr, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
