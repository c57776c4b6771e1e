// Tab controls ("SysTabControl32").
#include "ControlKit.h"

#include <QTabBar>

namespace ui::detail {

namespace {

// Turns clicks on a QTabBar into tab notifications and answers TCM_ messages by editing that bar.
// A click first asks the parent through TCN_SELCHANGING; a nonzero answer leaves the old index in
// m_veto, and the change that follows is put back instead of being reported with TCN_SELCHANGE.
// The quiet flag keeps changes made by code from being reported.
class TabWidget final : public QTabBar {
public:
    TabWidget(WindowData& data, QWidget* parent) : QTabBar(parent), m_hwnd(data.hwnd)
    {
        setDrawBase(true);
        setExpanding(false);
        connect(this, &QTabBar::tabBarClicked, this, [this](int index) {
            // An index of -1 means the click missed the tabs, and a click on the current tab
            // changes nothing, so neither asks the parent.
            if (index < 0 || index == currentIndex())
                return;
            NMHDR nm{};
            nm.code = TCN_SELCHANGING;
            if (NotifyParent(m_hwnd, nm))
                m_veto = currentIndex();
        });
        connect(this, &QTabBar::currentChanged, this, [this] {
            if (quiet)
                return;
            if (m_veto >= 0) {
                // m_veto is emptied first, so the next change starts without a refusal; quiet
                // stops the nested currentChanged from reporting the way back.
                const int back = std::exchange(m_veto, -1);
                quiet = true;
                setCurrentIndex(back);
                quiet = false;
                return;
            }
            NMHDR nm{};
            nm.code = TCN_SELCHANGE;
            NotifyParent(m_hwnd, nm);
        });
    }
    bool quiet = false;

protected:
    void paintEvent(QPaintEvent* e) override
    {
        DispatchPaint(this, e, [this, e] { QTabBar::paintEvent(e); });
    }

private:
    HWND m_hwnd;
    int m_veto = -1;
};

bool TabMessage(WindowData& d, UINT msg, WPARAM w, LPARAM l, LRESULT& r)
{
    auto* t = static_cast<TabWidget*>(d.widget.data());
    QuietScope<TabWidget> quiet(t);
    switch (msg) {
    case TCM_INSERTITEM: {
        const auto* item = reinterpret_cast<const TCITEM*>(l);
        // Without TCIF_TEXT pszText is not read and the tab gets an empty label.
        r = t->insertTab(static_cast<int>(w),
                         item && (item->mask & TCIF_TEXT) ? TextArg(reinterpret_cast<LPARAM>(item->pszText))
                                                          : QString());
        return true;
    }
    case TCM_DELETEITEM:
        t->removeTab(static_cast<int>(w));
        r = TRUE;
        return true;
    case TCM_DELETEALLITEMS:
        while (t->count())
            t->removeTab(0);
        r = TRUE;
        return true;
    case TCM_GETITEMCOUNT: r = t->count(); return true;
    case TCM_GETCURSEL: r = t->currentIndex(); return true;
    case TCM_SETCURSEL:
        // The old index is the result, so it is read before the change.
        r = t->currentIndex();
        t->setCurrentIndex(static_cast<int>(w));
        return true;
    default: return false;
    }
}

QWidget* Create(WindowData& data, const CREATESTRUCT&, QWidget* parentWidget)
{
    return new TabWidget(data, parentWidget);
}

const ControlRegistration kRegistration{{WC_TABCONTROL, Kind::Tab, &Create, &TabMessage, nullptr, nullptr, nullptr}};

} // namespace

} // namespace ui::detail
