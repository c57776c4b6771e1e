/*
 * Shows one still at zoom 100 in a dialog whose two scroll bars pan it. The image and caption must
 * be set before the dialog opens, because OnInitDialog reads them once to lay out the view, bars
 * and window. After that, Scroll keeps each bar's position and the view's pan in step.
 */
#include "CapturedImagePopup.h"

#include "CaptureStripRules.h"
#include "WaitUtil.h"

#include "res/CaptureStripResourceIds.h"

#include <algorithm>

namespace {

constexpr int kBar = 18;
constexpr int kPanLimit = 50;

} // namespace

CSize PopupViewSize(int imageWidth, int imageHeight)
{
    // A 1600 x 1200 image gets an 800 x 600 view, and a 320 x 240 one gets 640 x 480.
    return CSize(std::clamp(imageWidth, 640, 800), std::clamp(imageHeight, 480, 600));
}

BEGIN_MESSAGE_MAP(CImagePopupDlg, CDialog)
ON_WM_HSCROLL()
ON_WM_VSCROLL()
ON_WM_DESTROY()
END_MESSAGE_MAP()

CImagePopupDlg::CImagePopupDlg() : CDialog(IDD_IMAGE_POPUP, nullptr) { }

CImagePopupDlg::~CImagePopupDlg() = default;

void CImagePopupDlg::SetImage(const CxImage& image) { m_image = image; }

void CImagePopupDlg::SetPositionText(int well, int x, int y, int z) { m_caption = CapturePositionText(well, x, y, z); }

BOOL CImagePopupDlg::OnInitDialog()
{
    CDialog::OnInitDialog();
    m_view.SubclassDlgItem(IDC_POPUP_VIEW, this);
    m_hBar.SubclassDlgItem(IDC_POPUP_HSCROLL, this);
    m_vBar.SubclassDlgItem(IDC_POPUP_VSCROLL, this);
    for (CScrollBar* bar : {&m_hBar, &m_vBar}) {
        bar->SetScrollRange(-kPanLimit, kPanLimit, FALSE);
        bar->SetScrollPos(0, FALSE);
    }
    const int width = static_cast<int>(m_image.GetWidth());
    const int height = static_cast<int>(m_image.GetHeight());
    const CSize view = PopupViewSize(width, height);
    m_view.MoveWindow(0, 0, view.cx, view.cy);
    m_vBar.MoveWindow(view.cx, 0, kBar, view.cy);
    m_hBar.MoveWindow(0, view.cy, view.cx, kBar);
    SetClientSize(*this, view.cx + kBar, view.cy + kBar);
    SetWindowText(m_caption.c_str());
    m_view.m_nZoom = 100;
    m_view.m_nPanX = 0;
    m_view.m_nPanY = 0;
    // The view borrows the dialog's own image, so the pointer must not outlive it.
    m_view.m_pImage = m_image.IsValid() ? &m_image : nullptr;
    // A bar works only where the image exceeds the view: 1280 x 960 enables both, 800 x 600
    // neither.
    m_vBar.EnableWindow(height > view.cy);
    m_hBar.EnableWindow(width > view.cx);
    return TRUE;
}

void CImagePopupDlg::Scroll(CScrollBar& bar, UINT code, UINT pos, bool vertical)
{
    int position = bar.GetScrollPos();
    switch (code) {
    // The left and right codes equal the up and down ones, so these cases serve both bars.
    case SB_LINELEFT: position -= 1; break;
    case SB_LINERIGHT: position += 1; break;
    case SB_PAGELEFT: position -= 10; break;
    case SB_PAGERIGHT: position += 10; break;
    case SB_THUMBTRACK:
    // The message carries 16 bits of position, so -50 arrives as 65486 and the cast restores its
    // sign.
    case SB_THUMBPOSITION: position = static_cast<short>(pos); break;
    default: return;
    }
    position = std::clamp(position, -kPanLimit, kPanLimit);
    // Windows does not move the thumb by itself, so the new position must be set here.
    bar.SetScrollPos(position);
    // The top of the vertical bar shows the top of the image.
    if (vertical)
        m_view.m_nPanY = -position;
    else
        m_view.m_nPanX = position;
    m_view.Invalidate(FALSE);
}

void CImagePopupDlg::OnHScroll(UINT code, UINT pos, CScrollBar*) { Scroll(m_hBar, code, pos, false); }

void CImagePopupDlg::OnVScroll(UINT code, UINT pos, CScrollBar*) { Scroll(m_vBar, code, pos, true); }

void CImagePopupDlg::OnDestroy()
{
    // The view lets go of the image before its pixels are freed.
    m_view.m_pImage = nullptr;
    m_image.Destroy();
    CDialog::OnDestroy();
}
