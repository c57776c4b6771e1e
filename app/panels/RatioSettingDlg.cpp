/*
 * Lets the user set the ratio's direction and limits and one threshold per fluorescence channel,
 * with a preview of each channel. The members are the working copy: edits and sliders write to
 * them, and each threshold change recolours its preview through a new palette instead of
 * converting the pixels again. Thresholds pass through the dialog's data exchange, while the two
 * limits are read and written by hand. The stored settings change when OnOK has validated the
 * thresholds, so closing any other way leaves them as they were.
 */
#include "RatioSettingDlg.h"

#include "SaturationRules.h"
#include "Settings.h"
#include "WaitUtil.h"

#include "RoiImageWnd.h"
#include "imaging/CxImage.h"
#include "model/ExperimentDoc.h"
#include "res/DialogResourceIds.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr UINT kWmHelp = 0x0053;

std::string TwoDecimals(double value)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.2lf", value);
    return text;
}

} // namespace

BEGIN_MESSAGE_MAP(RatioSettingDlg, CDialog)
ON_WM_DESTROY()
ON_COMMAND(IDC_RATIO_FIT, OnFit)
ON_EN_KILLFOCUS(IDC_RATIO_UPPER, OnKillFocusUpper)
ON_EN_KILLFOCUS(IDC_RATIO_LOWER, OnKillFocusLower)
ON_EN_KILLFOCUS(IDC_RATIO_FL1_THRESHOLD, OnKillFocusThreshold1)
ON_EN_KILLFOCUS(IDC_RATIO_FL2_THRESHOLD, OnKillFocusThreshold2)
ON_CBN_SELCHANGE(IDC_RATIO_DIRECTION, OnSelChangeDirection)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RATIO_FL1_SLIDER, OnReleasedSlider1)
ON_NOTIFY(NM_RELEASEDCAPTURE, IDC_RATIO_FL2_SLIDER, OnReleasedSlider2)
ON_WM_HSCROLL()
ON_MESSAGE(kWmHelp, OnHelpRequest)
END_MESSAGE_MAP()

RatioSettingDlg::RatioSettingDlg(CWnd* parent, RatioSettingViewer* viewer)
    : CDialog(IDD_RATIO_SETTING, parent), m_viewer(viewer)
{ }

RatioSettingDlg::~RatioSettingDlg() = default;

void RatioSettingDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    // The first exchange, made by the base OnInitDialog, attaches these objects to their controls;
    // the code after that call depends on it.
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
    DDX_Control(dx, IDC_RATIO_FL1_SLIDER, m_slider1);
    DDX_Control(dx, IDC_RATIO_FL2_SLIDER, m_slider2);
    DDX_CBIndex(dx, IDC_RATIO_DIRECTION, m_nRatioDirection);
    DDX_Text(dx, IDC_RATIO_FL1_THRESHOLD, m_nThreshold1);
    // Each range check directly follows the exchange of its own edit, because a refusal is
    // reported against the control exchanged last. A refusal also ends the exchange, so a bad
    // first threshold leaves the second unread.
    DDV_MinMaxInt(dx, m_nThreshold1, 0, kRatioThresholdMax);
    DDX_Text(dx, IDC_RATIO_FL2_THRESHOLD, m_nThreshold2);
    DDV_MinMaxInt(dx, m_nThreshold2, 0, kRatioThresholdMax);
}

BOOL RatioSettingDlg::OnInitDialog()
{
    // The template's controls are bound and filled at the end, once the members hold their values.
    CDialog::OnInitDialog();

    const struct {
        int id, x, y, cx, cy;
    } places[] = {
        {IDC_RATIO_CHANNEL_LABEL, 16, 12, 84, 24},  {IDC_RATIO_DIRECTION, 108, 12, 112, 96},
        {IDC_RATIO_RANGE_LABEL, 16, 42, 84, 24},    {IDC_RATIO_LOWER, 108, 42, 112, 24},
        {IDC_RATIO_DASH, 224, 42, 24, 24},          {IDC_RATIO_UPPER, 252, 42, 112, 24},
        {IDC_RATIO_FIT, 372, 42, 60, 24},           {IDC_RATIO_THRESHOLD_GROUP, 8, 80, 636, 318},
        {IDC_RATIO_FL1_NAME, 16, 100, 65, 24},      {IDC_RATIO_FL2_NAME, 332, 100, 65, 24},
        {IDC_RATIO_FL1_FRAME, 16, 124, 304, 228},   {IDC_RATIO_FL2_FRAME, 332, 124, 304, 228},
        {IDC_RATIO_FL1_THRESHOLD, 16, 359, 70, 24}, {IDC_RATIO_FL2_THRESHOLD, 332, 359, 70, 24},
        {IDC_RATIO_FL1_SLIDER, 90, 359, 230, 24},   {IDC_RATIO_FL2_SLIDER, 406, 359, 230, 24},
    };
    for (const auto& p : places)
        if (CWnd* wnd = GetDlgItem(p.id))
            wnd->MoveWindow(p.x, p.y, p.cx, p.cy);
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    m_ok.SetWindowPos(nullptr, 109, 411, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 425, 411, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 652, 454);

    // The fluorescence channels are numbered one below their filters: FL1 takes the name of filter
    // 2 and FL2 that of filter 3. Without a viewer or document the names stay empty.
    const CExperimentDoc* document = m_viewer ? m_viewer->GetRatioDocument() : nullptr;
    const std::string fl1 = document ? document->filterSettings.GetName(2) : std::string();
    const std::string fl2 = document ? document->filterSettings.GetName(3) : std::string();
    SetDlgItemText(IDC_RATIO_FL1_NAME, fl1.c_str());
    SetDlgItemText(IDC_RATIO_FL2_NAME, fl2.c_str());

    m_dRatioLower = g_settings->RATIO_MIN;
    m_dRatioUpper = g_settings->RATIO_MAX;
    SetDlgItemText(IDC_RATIO_LOWER, TwoDecimals(m_dRatioLower).c_str());
    SetDlgItemText(IDC_RATIO_UPPER, TwoDecimals(m_dRatioUpper).c_str());

    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_RATIO_DIRECTION));
    combo->ResetContent();
    // The order of these two entries gives m_nRatioDirection its meaning: 0 is FL1 over FL2, 1 is
    // FL2 over FL1. OnFit relies on it.
    combo->AddString((fl1 + "/" + fl2).c_str());
    combo->AddString((fl2 + "/" + fl1).c_str());
    m_nRatioDirection = m_viewer ? m_viewer->GetRatioDirection() : 0;
    combo->SetCurSel(m_nRatioDirection);
    // Read back because the combo box refuses an index outside its entries and then has no
    // selection, which gives -1.
    m_nRatioDirection = combo->GetCurSel();

    // A stored value above the maximum is lowered first, so the edit, the slider and the later
    // range check agree.
    m_nThreshold1 = std::min<int>(g_settings->RATIO_THRESHOLD1, kRatioThresholdMax);
    m_nThreshold2 = std::min<int>(g_settings->RATIO_THRESHOLD2, kRatioThresholdMax);
    m_slider1.SetRange(0, kRatioThresholdMax);
    m_slider2.SetRange(0, kRatioThresholdMax);
    m_slider1.SetPos(m_nThreshold1);
    m_slider2.SetPos(m_nThreshold2);

    int width = 0;
    int height = 0;
    // The dialog keeps plain pointers to the two frames and never frees them, so they must stay
    // valid while it is open: OnFit reads the pixels again.
    if (m_viewer && m_viewer->GetImageGeometry(m_frameSize, width, height, m_fl1, m_fl2)) {
        for (int channel : {1, 2}) {
            const std::uint16_t* frame = channel == 1 ? m_fl1 : m_fl2;
            if (!frame)
                continue;
            auto image = std::make_unique<CxImage>();
            // A channel whose frame is missing or cannot be converted is skipped, and its preview
            // is given no image.
            if (!image->CreateFromY16TopToBottom(width, height, frame))
                continue;
            const auto palette = ThresholdPalette(Threshold(channel));
            image->SetPalette(palette.data(), 256);
            (channel == 1 ? m_fl1Image : m_fl2Image) = std::move(image);
        }
        // Set when both channels have an image, and left at 0 otherwise, which is how OnFit knows
        // it has nothing to work on. Two 512 by 512 frames give 262144.
        if (m_fl1Image && m_fl2Image)
            m_pixelCount = width * height;
    }

    for (int channel : {1, 2}) {
        const int id = channel == 1 ? IDC_RATIO_FL1_FRAME : IDC_RATIO_FL2_FRAME;
        CWnd* frame = GetDlgItem(id);
        CRect client;
        // Taken after the controls were moved, so the preview fills the frame at its final size.
        // The frame is also the parent, so its client rectangle can be used as it is.
        frame->GetClientRect(client);
        auto preview = std::make_unique<CRoiImageWnd>(this);
        if (!preview->Create(channel == 1 ? "FL1Image" : "FL2Image", client, frame, id))
            return FALSE;
        preview->m_bEditRoi = FALSE;
        // The preview receives a bare pointer while the dialog keeps ownership of the image;
        // OnDestroy has to respect that.
        preview->SetImage(m_frameSize, PreviewImage(channel), nullptr);
        (channel == 1 ? m_fl1Wnd : m_fl2Wnd) = std::move(preview);
    }

    // Shows the thresholds assigned above; the exchange in the base call ran before they were
    // loaded.
    UpdateData(FALSE);
    return TRUE;
}

BOOL RatioSettingDlg::PreTranslateMessage(MSG* msg)
{
    if (msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN) {
        // Enter in a threshold takes the value as leaving the edit would; it never closes the dialog.
        if (CWnd* edit = GetDlgItem(IDC_RATIO_FL1_THRESHOLD); edit && msg->hwnd == edit->m_hWnd)
            ThresholdEdited(1);
        else if (CWnd* edit2 = GetDlgItem(IDC_RATIO_FL2_THRESHOLD); edit2 && msg->hwnd == edit2->m_hWnd)
            ThresholdEdited(2);
        return TRUE;
    }
    return CDialog::PreTranslateMessage(msg);
}

void RatioSettingDlg::OnDestroy()
{
    // The windows go first, then their objects, and the images last, because the previews were
    // handed pointers to those images.
    if (m_fl1Wnd && m_fl1Wnd->m_hWnd)
        m_fl1Wnd->DestroyWindow();
    if (m_fl2Wnd && m_fl2Wnd->m_hWnd)
        m_fl2Wnd->DestroyWindow();
    m_fl1Wnd.reset();
    m_fl2Wnd.reset();
    m_fl1Image.reset();
    m_fl2Image.reset();
    CDialog::OnDestroy();
}

void RatioSettingDlg::ApplyThreshold(int channel)
{
    // A channel without an image still has its window invalidated; one without a window still gets
    // its palette.
    CxImage* image = PreviewImage(channel);
    if (image && image->IsValid()) {
        const auto palette = ThresholdPalette(Threshold(channel));
        image->SetPalette(palette.data(), 256);
    }
    if (CRoiImageWnd* preview = PreviewWindow(channel); preview && preview->m_hWnd)
        preview->Invalidate(FALSE);
}

void RatioSettingDlg::ThresholdEdited(int channel)
{
    // The refusal's message box and the focus going back to the edit make other edits lose the
    // focus meanwhile; they wait until this check is over.
    if (m_bChecking)
        return;
    m_bChecking = true;
    // The exchange stores a number before checking its range. If 100 was kept and -5 is typed, the
    // member already holds -5 when the check refuses it, so 100 is put back and shown again. Both
    // are saved because each exchange covers both edits.
    const int previous1 = m_nThreshold1;
    const int previous2 = m_nThreshold2;
    const BOOL read = UpdateData(TRUE);
    m_bChecking = false;
    if (!read) {
        m_nThreshold1 = previous1;
        m_nThreshold2 = previous2;
        SetDlgItemInt(IDC_RATIO_FL1_THRESHOLD, static_cast<UINT>(m_nThreshold1));
        SetDlgItemInt(IDC_RATIO_FL2_THRESHOLD, static_cast<UINT>(m_nThreshold2));
        return;
    }
    (channel == 1 ? m_slider1 : m_slider2).SetPos(Threshold(channel));
    ApplyThreshold(channel);
}

void RatioSettingDlg::TakeSlider(int channel)
{
    const int position = std::min((channel == 1 ? m_slider1 : m_slider2).GetPos(), kRatioThresholdMax);
    // Threshold gives access to the member itself, so this assignment is what the palette, OnFit
    // and OnOK see next.
    Threshold(channel) = position;
    SetDlgItemInt(channel == 1 ? IDC_RATIO_FL1_THRESHOLD : IDC_RATIO_FL2_THRESHOLD, static_cast<UINT>(position));
    ApplyThreshold(channel);
}

void RatioSettingDlg::OnKillFocusThreshold1() { ThresholdEdited(1); }
void RatioSettingDlg::OnKillFocusThreshold2() { ThresholdEdited(2); }

void RatioSettingDlg::OnReleasedSlider1(NMHDR*, LRESULT* result)
{
    TakeSlider(1);
    *result = 0;
}

void RatioSettingDlg::OnReleasedSlider2(NMHDR*, LRESULT* result)
{
    TakeSlider(2);
    *result = 0;
}

void RatioSettingDlg::OnHScroll(UINT code, UINT, CScrollBar* bar)
{
    // Just the dragging of the thumb is followed live; the release handlers take the final
    // position.
    if (code != SB_THUMBTRACK || !bar)
        return;
    for (int channel : {1, 2}) {
        CSliderCtrl& slider = channel == 1 ? m_slider1 : m_slider2;
        // Both sliders report here, so the window handle tells them apart. Comparing with the kept
        // threshold skips tracking messages that bring no new position and would rebuild the
        // palette for nothing.
        if (bar->m_hWnd == slider.m_hWnd && std::min(slider.GetPos(), kRatioThresholdMax) != Threshold(channel))
            TakeSlider(channel);
    }
}

void RatioSettingDlg::ReadRange(int editId, double& value)
{
    CString text;
    GetDlgItemText(editId, text);
    // Text that does not start with a number reads as 0 before the clamp. The result is written
    // back so the edit shows what was kept, rounded: 1.256, if the clamp leaves it alone, is held
    // in full but shown as 1.26, and leaving the edit again then reads 1.26.
    value = ClampRatioLimit(std::atof(text.c_str()));
    SetDlgItemText(editId, TwoDecimals(value).c_str());
}

void RatioSettingDlg::OnKillFocusUpper() { ReadRange(IDC_RATIO_UPPER, m_dRatioUpper); }
void RatioSettingDlg::OnKillFocusLower() { ReadRange(IDC_RATIO_LOWER, m_dRatioLower); }

void RatioSettingDlg::OnSelChangeDirection()
{
    m_nRatioDirection = static_cast<CComboBox*>(GetDlgItem(IDC_RATIO_DIRECTION))->GetCurSel();
}

void RatioSettingDlg::OnFit()
{
    // Also guards the pointers below, since a nonzero count means both frames were there.
    if (m_pixelCount == 0)
        return;
    CWaitCursor wait;
    // Each threshold travels with its frame: at direction 1, FL2 and the second threshold belong
    // to the numerator, FL1 and the first to the denominator.
    const bool fl1OverFl2 = m_nRatioDirection == 0;
    const std::uint16_t* numerator = fl1OverFl2 ? m_fl1 : m_fl2;
    const std::uint16_t* denominator = fl1OverFl2 ? m_fl2 : m_fl1;
    const int numeratorThreshold = fl1OverFl2 ? m_nThreshold1 : m_nThreshold2;
    const int denominatorThreshold = fl1OverFl2 ? m_nThreshold2 : m_nThreshold1;
    // When no range can be fitted, the edits keep the text they had.
    if (!FitRatioRange(numerator, denominator, static_cast<std::size_t>(m_pixelCount), numeratorThreshold,
                       denominatorThreshold, m_dRatioLower, m_dRatioUpper))
        return;
    SetDlgItemText(IDC_RATIO_LOWER, TwoDecimals(m_dRatioLower).c_str());
    SetDlgItemText(IDC_RATIO_UPPER, TwoDecimals(m_dRatioUpper).c_str());
}

void RatioSettingDlg::OnOK()
{
    // A threshold out of range keeps the dialog open with nothing stored. The limits are not part
    // of this exchange; they come from the members that ReadRange or OnFit last set.
    if (!UpdateData(TRUE))
        return;
    // All four values go in through one change. The direction is not among them and stays in
    // m_nRatioDirection.
    g_settings.Change([this](AppSettings& s) {
        s.RATIO_MIN = m_dRatioLower;
        s.RATIO_MAX = m_dRatioUpper;
        s.RATIO_THRESHOLD1 = static_cast<std::int16_t>(m_nThreshold1);
        s.RATIO_THRESHOLD2 = static_cast<std::int16_t>(m_nThreshold2);
    });
    EndDialog(IDOK);
}
