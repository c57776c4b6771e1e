/*
 * Shows the chamber, water and outside temperatures and lets the user change the chamber and water
 * set points. Values are whole tenths of a degree throughout and become text only for display. A
 * set point reaches the microscope in two ways: Spin stores it and OnTimer sends it after a pause,
 * while LeaveEdit sends a typed value at once. Both then call ShowHeldSetPoint, so the edit shows
 * what the microscope state holds and not what was asked for. OnShowPanel refreshes the pane and
 * sets m_bControlsEnabled, on which the input handlers and the warning depend.
 */
#include "TemperatureDlg.h"

#include "MainWindowServices.h"
#include "MicroscopeControl.h"
#include "PathUtil.h"
#include "Settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr COLORREF kValueGround = RGB(230, 230, 230);
constexpr UINT kSetPointDelayMs = 1000;

// Limits of the safe band, tenths of a degree.
constexpr int kOutsideHigh = 280;
// Both limits belong to the band: 18.0 and 28.0 degrees outside give no warning.
constexpr int kOutsideLow = 180;
constexpr int kChamberAboveOutside = 90;

// The format must contain exactly one %s and nothing else that takes an argument. Longer results
// are cut to fit the buffer.
std::string Formatted(const char* format, const std::string& a)
{
    char text[256];
    std::snprintf(text, sizeof text, format, a.c_str());
    return text;
}

} // namespace

// Turns typed degrees into tenths: "37.24" gives 372.4 and so 372. Text that is no number, such as
// "----", reads as 0.
int ReadSetPointTenths(const std::string& text)
{
    // nearbyint rounds in the current mode, which is to nearest with ties to even.
    const double value = std::nearbyint(std::strtod(text.c_str(), nullptr) * 10.0);
    // Written as a negated range test so that NaN, which fails every comparison, is caught too.
    // Converting such a value or a huge one to int would be undefined.
    if (!(value > -1e9 && value < 1e9))
        return 0;
    return static_cast<int>(value);
}

// Returns the first warning that applies, or an empty string. The chamber rule is reached only
// while the outside temperature is within its band: at 250 outside the chamber needs 340, so a set
// point of 330 warns and 340 does not.
std::string TemperatureWarningText(int outside, int chamberSetPoint)
{
    if (outside > kOutsideHigh)
        return Formatted("Outside temperature is over %s.", FormatPositiveTenths(kOutsideHigh));
    if (outside < kOutsideLow)
        return Formatted("Outside temperature is under %s.", FormatPositiveTenths(kOutsideLow));
    if (chamberSetPoint < outside + kChamberAboveOutside)
        return Formatted("Please set the chamber temperature to %s or more.",
                         FormatPositiveTenths(outside + kChamberAboveOutside));
    return {};
}

BEGIN_MESSAGE_MAP(TemperatureDlg, CBaseDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_TEMPERATURE_LOG_BUTTON, OnTemperatureLog)
ON_BN_CLICKED(IDC_TEMPERATURE_WARNING, OnWarning)
ON_EN_KILLFOCUS(IDC_CHAMBER_SET_POINT, OnChamberKillFocus)
ON_EN_KILLFOCUS(IDC_WATER_SET_POINT, OnWaterKillFocus)
ON_NOTIFY(UDN_DELTAPOS, IDC_CHAMBER_SPIN, OnChamberSpin)
ON_NOTIFY(UDN_DELTAPOS, IDC_WATER_SPIN, OnWaterSpin)
ON_WM_TIMER()
ON_WM_ERASEBKGND()
END_MESSAGE_MAP()

TemperatureDlg::TemperatureDlg(CWnd* parent) : CBaseDialog(IDD_TEMPERATURE_PANEL, parent)
{
    // The bitmaps live as long as the dialog object, since the picture controls and the background
    // drawing use their handles.
    m_background.LoadBitmap(306);
    m_stableBitmap.LoadBitmap(437);
    m_unstableBitmap.LoadBitmap(623);
    m_font.CreatePointFont(80, "Arial");
}

TemperatureDlg::~TemperatureDlg() = default;

// Null as long as no main dialog is set or it has no microscope, so callers test the result.
MicroscopeControl* TemperatureDlg::Microscope() { return m_pMainDlg ? m_pMainDlg->GetMicroscope() : nullptr; }

// Bundles what Spin, OnTimer and LeaveEdit need for one side, so the same code serves chamber and
// water. The timer and pending entries refer to the members themselves: a value stored through one
// temporary bundle is read back through the next.
TemperatureDlg::SetPointSide TemperatureDlg::Chamber()
{
    return {m_chamberEdit,     m_chamberSpin,       kChamberTimer,       m_nChamberTimer,
            m_nChamberPending, kChamberSetPointMin, kChamberSetPointMax, true};
}

TemperatureDlg::SetPointSide TemperatureDlg::Water()
{
    return {m_waterEdit,     m_waterSpin,       kWaterTimer,       m_nWaterTimer,
            m_nWaterPending, kWaterSetPointMin, kWaterSetPointMax, false};
}

BOOL TemperatureDlg::OnInitDialog()
{
    CBaseDialog::OnInitDialog();
    m_logButton.SubclassDlgItem(IDC_TEMPERATURE_LOG_BUTTON, this);
    m_logButton.LoadBitmaps(621, 622, 621, 621);
    m_logButton.SetToolTipText("Temperature log");
    m_logButton.SetWindowPos(nullptr, 7, 9, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_warningButton.SubclassDlgItem(IDC_TEMPERATURE_WARNING, this);
    m_warningButton.LoadBitmaps(767, 767, 767, 767);
    m_warningButton.SetToolTipText("Warning");
    m_warningButton.SetWindowPos(nullptr, 170, 35, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    const struct {
        CColorStatic& label;
        int id;
        int x, y;
    } labels[] = {
        {m_chamber, IDC_CHAMBER_TEMPERATURE, 130, 11},
        {m_water, IDC_WATER_TEMPERATURE, 284, 11},
        {m_outside, IDC_OUTSIDE_TEMPERATURE, 130, 35},
    };
    for (const auto& l : labels) {
        l.label.SubclassDlgItem(l.id, this);
        l.label.SetBkColor(kValueGround);
        l.label.MoveWindow(l.x, l.y, 35, 18);
    }
    m_chamberEdit.SubclassDlgItem(IDC_CHAMBER_SET_POINT, this);
    m_chamberEdit.MoveWindow(168, 11, 35, 18);
    m_chamberSpin.SubclassDlgItem(IDC_CHAMBER_SPIN, this);
    m_chamberSpin.MoveWindow(203, 11, 17, 18);
    // With the lower limit first, the up arrow gives a positive delta, which Spin adds.
    m_chamberSpin.SetRange32(kChamberSetPointMin, kChamberSetPointMax);
    m_waterEdit.SubclassDlgItem(IDC_WATER_SET_POINT, this);
    m_waterEdit.MoveWindow(322, 11, 35, 18);
    m_waterSpin.SubclassDlgItem(IDC_WATER_SPIN, this);
    m_waterSpin.MoveWindow(357, 11, 17, 18);
    m_waterSpin.SetRange32(kWaterSetPointMin, kWaterSetPointMax);

    // Both pictures are placed on the same spot; OnShowPanel shows one and hides the other.
    for (const auto& [id, bitmap] :
         {std::pair{IDC_TEMPERATURE_STABLE, &m_stableBitmap}, std::pair{IDC_TEMPERATURE_UNSTABLE, &m_unstableBitmap}}) {
        auto* picture = static_cast<CStatic*>(GetDlgItem(id));
        picture->SetBitmap(static_cast<HBITMAP>(bitmap->GetSafeHandle()));
        picture->SetWindowPos(nullptr, 284, 36, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    }
    return TRUE;
}

BOOL TemperatureDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter in a set-point edit commits it as leaving the edit would.
        if (msg->hwnd == m_chamberEdit.GetSafeHwnd())
            LeaveEdit(Chamber());
        else if (msg->hwnd == m_waterEdit.GetSafeHwnd())
            LeaveEdit(Water());
        // Enter is consumed wherever the focus is, and Escape below as well, so neither reaches
        // the default handling that would end a dialog.
        return TRUE;
    }
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE)
        return TRUE;
    return CBaseDialog::PreTranslateMessage(msg);
}

// Stops a running delay before the window goes. A spin value still waiting is dropped, not sent.
void TemperatureDlg::OnDestroy()
{
    for (UINT_PTR* timer : {&m_nChamberTimer, &m_nWaterTimer})
        if (*timer) {
            KillTimer(*timer);
            *timer = 0;
        }
    CBaseDialog::OnDestroy();
}

// Needs both a microscope and a window, otherwise the pane stays as it is. The order matters: held
// set points are written first and then overwritten with dashes when the heater is off, and
// UpdateWarning comes last because it reads m_bControlsEnabled.
void TemperatureDlg::OnShowPanel()
{
    MicroscopeControl* mic = Microscope();
    if (!mic || !GetSafeHwnd())
        return;
    m_chamber.SetWindowText(FormatPositiveTenths(mic->m_state.chamberTemperatureA).c_str());
    m_water.SetWindowText(FormatPositiveTenths(mic->m_state.waterTemperature).c_str());
    m_outside.SetWindowText(FormatPositiveTenths(mic->m_state.outsideTemperature).c_str());
    ShowHeldSetPoint(Chamber());
    ShowHeldSetPoint(Water());

    const bool heaterOn = g_settings->HEATER_ON != 0;
    // A stable reading counts only while the heater is on; with the heater off the unstable
    // picture shows.
    const bool stable = mic->m_state.temperatureStable == 1 && heaterOn;
    GetDlgItem(IDC_TEMPERATURE_STABLE)->ShowWindow(stable ? SW_SHOW : SW_HIDE);
    GetDlgItem(IDC_TEMPERATURE_UNSTABLE)->ShowWindow(stable ? SW_HIDE : SW_SHOW);

    m_bControlsEnabled = mic->m_bConnected && mic->m_state.temperatureMounted == 1 ? 1 : 0;
    m_logButton.EnableWindow(m_bControlsEnabled);
    // The log button needs just a connected microscope with the temperature unit mounted; the
    // edits and spins need the heater on as well.
    const BOOL editable = heaterOn && m_bControlsEnabled ? TRUE : FALSE;
    if (!heaterOn) {
        m_chamberEdit.SetWindowText("----");
        m_waterEdit.SetWindowText("----");
    }
    for (CWnd* control : {static_cast<CWnd*>(&m_chamberEdit), static_cast<CWnd*>(&m_waterEdit),
                          static_cast<CWnd*>(&m_chamberSpin), static_cast<CWnd*>(&m_waterSpin)})
        control->EnableWindow(editable);
    UpdateWarning();
}

// Reads the set point from the shared microscope state, or 0 without a microscope.
int TemperatureDlg::HeldSetPoint(const SetPointSide& side)
{
    MicroscopeControl* mic = Microscope();
    if (!mic)
        return 0;
    return side.chamber ? mic->m_state.chamberSetPoint.load() : mic->m_state.waterSetPoint.load();
}

// The wrapper reports a failed write itself and keeps the set point it held.
void TemperatureDlg::Send(const SetPointSide& side, int tenths)
{
    if (MicroscopeControl* mic = Microscope())
        side.chamber ? mic->SendChamber(tenths) : mic->SendWater(tenths);
}

// Sets the edit and the spin together so that they cannot drift apart. After a failed write this
// brings the former value back.
void TemperatureDlg::ShowHeldSetPoint(const SetPointSide& side)
{
    const int held = HeldSetPoint(side);
    side.edit.SetWindowText(FormatPositiveTenths(held).c_str());
    side.spin.SetPos(held);
}

void TemperatureDlg::UpdateWarning()
{
    MicroscopeControl* mic = Microscope();
    // The button appears only if the set points can take effect: microscope usable, heater on and
    // a warning text to show.
    const bool show = mic && m_bControlsEnabled && g_settings->HEATER_ON != 0 &&
        !TemperatureWarningText(mic->m_state.outsideTemperature, mic->m_state.chamberSetPoint).empty();
    m_warningButton.ShowWindow(show ? SW_SHOW : SW_HIDE);
}

void TemperatureDlg::OnTemperatureLog()
{
    if (m_pMainDlg)
        m_pMainDlg->ShowTemperatureLog(-1);
}

void TemperatureDlg::OnWarning()
{
    MicroscopeControl* mic = Microscope();
    if (!mic)
        return;
    // The text is worked out again at the click, as the temperatures may have moved since the
    // button appeared. If the reason is gone, no box opens.
    const std::string text = TemperatureWarningText(mic->m_state.outsideTemperature, mic->m_state.chamberSetPoint);
    if (!text.empty())
        ::MessageBox(m_hWnd, text.c_str(), nullptr, MB_OK);
}

void TemperatureDlg::OnChamberSpin(NMHDR* header, LRESULT* result)
{
    Spin(Chamber(), reinterpret_cast<const NMUPDOWN*>(header));
    *result = 0;
}

void TemperatureDlg::OnWaterSpin(NMHDR* header, LRESULT* result)
{
    Spin(Water(), reinterpret_cast<const NMUPDOWN*>(header));
    *result = 0;
}

// Applies a spin click to the number in the edit, so a typed value not yet committed is the base.
// With 37.0 in the edit and a delta of 1 the result is 371; at the upper limit the clamp keeps it
// there.
void TemperatureDlg::Spin(const SetPointSide& side, const NMUPDOWN* change)
{
    if (!m_bControlsEnabled)
        return;
    CString text;
    side.edit.GetWindowText(text);
    const int value = std::clamp(ReadSetPointTenths(text.c_str()) + change->iDelta, side.low, side.high);
    // OnTimer sends this stored value and does not read the edit again.
    side.pending = value;
    side.edit.SetWindowText(FormatPositiveTenths(value).c_str());
    side.spin.SetPos(value);
    // Each click restarts the wait, so the controller gets one write after the last click.
    if (side.timer)
        KillTimer(side.timer);
    side.timer = SetTimer(side.timerId, kSetPointDelayMs);
}

void TemperatureDlg::OnTimer(UINT_PTR id)
{
    // Timers other than the two set-point delays go to the base class.
    if (id != kChamberTimer && id != kWaterTimer) {
        CBaseDialog::OnTimer(id);
        return;
    }
    const SetPointSide side = id == kChamberTimer ? Chamber() : Water();
    // A window timer repeats until it is killed, so it is stopped first; this makes one delay lead
    // to one write. Clearing the member tells Spin that no wait is running.
    KillTimer(id);
    side.timer = 0;
    Send(side, side.pending);
    ShowHeldSetPoint(side);
    UpdateWarning();
}

void TemperatureDlg::OnChamberKillFocus() { LeaveEdit(Chamber()); }

void TemperatureDlg::OnWaterKillFocus() { LeaveEdit(Water()); }

// Commits typed text when the focus leaves the edit or Enter is pressed. A value outside the
// limits is not clamped as in Spin but refused with a message.
void TemperatureDlg::LeaveEdit(const SetPointSide& side)
{
    if (!m_bControlsEnabled)
        return;
    CString text;
    side.edit.GetWindowText(text);
    const int value = ReadSetPointTenths(text.c_str());
    const bool inRange = value >= side.low && value <= side.high;
    // Sending only a changed value keeps a mere pass of the focus through the edit from writing to
    // the controller.
    if (inRange && value != HeldSetPoint(side))
        Send(side, value);
    // This has to come before the message box. After Enter the box takes the focus from the edit
    // and LeaveEdit runs again; it then reads the held value instead of the refused one and does
    // not repeat the message.
    ShowHeldSetPoint(side);
    if (!inRange) {
        char message[128];
        std::snprintf(message, sizeof message, "The setting range is from %s to %s.",
                      FormatPositiveTenths(side.low).c_str(), FormatPositiveTenths(side.high).c_str());
        ::MessageBox(m_hWnd, message, nullptr, MB_OK);
    }
    UpdateWarning();
}

BOOL TemperatureDlg::OnEraseBkgnd(CDC* dc)
{
    CRect client;
    GetClientRect(&client);
    BITMAP info{};
    CDC memory;
    memory.CreateCompatibleDC(dc);
    if (m_background.GetSafeHandle() && m_background.GetBitmap(&info)) {
        CBitmap* old = memory.SelectObject(&m_background);
        // Copies the smaller of client area and bitmap in each direction, so the picture is cut
        // off but never stretched.
        dc->BitBlt(0, 0, std::min<int>(client.Width(), info.bmWidth), std::min<int>(client.Height(), info.bmHeight),
                   &memory, 0, 0, SRCCOPY);
        // The bitmap is taken out of the memory DC before that DC is destroyed, which leaves the
        // member free to be selected at the next erase.
        memory.SelectObject(old);
    }
    CFont* oldFont = dc->SelectObject(&m_font);
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    // The captions of the values; the artwork of the background is a plain rounded frame.
    const struct {
        const char* text;
        int right;
        int top;
    } captions[] = {{"Chamber", 126, 11}, {"Water", 280, 11}, {"Outside", 126, 35}};
    for (const auto& c : captions) {
        // Each caption gets a box 80 wide that ends just left of its value: "Chamber" runs from 46
        // to 126, the value starts at 130. The height of 18 equals that of the value fields, so
        // the texts line up.
        CRect box(c.right - 80, c.top, c.right, c.top + 18);
        dc->DrawText(c.text, -1, &box, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
    }
    CRect unit(276 - 120, 53 - 18, 276, 53);
    dc->DrawText("(unit:deg C)", -1, &unit, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE);
    dc->SelectObject(oldFont);
    // TRUE tells Windows that the background is done, so it does not erase over the captions.
    return TRUE;
}
