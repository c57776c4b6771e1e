/*
 * Edits one tone curve on private copies of the settings and the image. The setters store both,
 * OnInitDialog builds the preview and the curve editor inside placeholder controls, and the editor
 * reaches m_param through the ToneCurveOwner calls. ApplyTone turns m_param into a palette for the
 * image copy and repaints the preview, while m_applied remembers the values last applied. Closing
 * the window frees the image and both child windows, but m_param stays for the caller.
 */
#include "ToneCurveDlg.h"

#include "RoiImageWnd.h"
#include "WaitUtil.h"

#include "imaging/CxImage.h"
#include "res/EditorResourceIds.h"

namespace editors {

bool SameDisplayValues(const TransformParam& a, const TransformParam& b)
{
    // Pseudo and PseudoColor are not compared, so a change in only those two needs a forced
    // ApplyTone.
    return a.Screening == b.Screening && a.ScreeningLow == b.ScreeningLow && a.ScreeningHigh == b.ScreeningHigh &&
        a.Histogram == b.Histogram && a.HistogramLow == b.HistogramLow && a.HistogramHigh == b.HistogramHigh &&
        a.HistogramMin == b.HistogramMin && a.HistogramMax == b.HistogramMax;
}

CWnd* PlaceControl(CWnd& dialog, int id, int x, int y, int cx, int cy)
{
    CWnd* wnd = dialog.GetDlgItem(id);
    if (wnd)
        wnd->MoveWindow(x, y, cx, cy);
    return wnd;
}

bool IsEnterKeyDown(const MSG* msg) { return msg->message == WM_KEYDOWN && msg->wParam == VK_RETURN; }

} // namespace editors

BEGIN_MESSAGE_MAP(CToneCurveDlg, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_EDITOR_ENABLE, OnEnableClicked)
END_MESSAGE_MAP()

CToneCurveDlg::CToneCurveDlg(CWnd* parent) : CDialog(IDD_TONE_CURVE, parent) { }

CToneCurveDlg::~CToneCurveDlg() = default;

void CToneCurveDlg::SetToneRange(const TransformParam& p)
{
    m_param.Histogram = p.Histogram;
    m_param.HistogramLow = p.HistogramLow;
    m_param.HistogramHigh = p.HistogramHigh;
    m_param.HistogramMin = p.HistogramMin;
    m_param.HistogramMax = p.HistogramMax;
    m_param.Pseudo = p.Pseudo;
    m_param.PseudoColor = p.PseudoColor;
}

void CToneCurveDlg::SetImage(const CxImage* image, const SIZE* frameSize)
{
    // A null or invalid image also drops the old copy, but m_frameSize keeps its value.
    if (!image || !image->IsValid()) {
        m_image.reset();
        return;
    }
    m_image = std::make_unique<CxImage>(*image);
    if (frameSize)
        m_frameSize = *frameSize;
    else
        m_frameSize = CSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()));
}

void CToneCurveDlg::SetImageY8(int width, int height, const BYTE* pixels)
{
    auto image = std::make_unique<CxImage>();
    if (width <= 0 || height <= 0 || !pixels ||
        !image->CreateFromY8BottomToTop(static_cast<DWORD>(width), static_cast<DWORD>(height), pixels)) {
        m_image.reset();
        return;
    }
    m_image = std::move(image);
    m_frameSize = CSize(width, height);
}

void CToneCurveDlg::SetFrameSize(int width, int height)
{
    m_frameSize = CSize(width, height);
    if (m_preview && m_preview->m_hWnd && m_image)
        m_preview->SetImage(m_frameSize, m_image.get(), &m_param);
}

void CToneCurveDlg::DoDataExchange(CDataExchange* dx)
{
    CDialog::DoDataExchange(dx);
    DDX_Control(dx, IDOK, m_ok);
    DDX_Control(dx, IDCANCEL, m_cancel);
}

BOOL CToneCurveDlg::OnInitDialog()
{
    // The base call runs DoDataExchange, which attaches m_ok and m_cancel to their buttons, so it
    // has to come before their bitmaps and tooltips are set.
    CDialog::OnInitDialog();
    m_ok.LoadBitmaps(610, 611, 610, 610);
    m_cancel.LoadBitmaps(606, 607, 606, 606);
    m_ok.SetToolTipText("Change");
    m_cancel.SetToolTipText("Close");
    editors::PlaceControl(*this, IDC_EDITOR_ENABLE, 511, 6, 210, 18);
    CWnd* previewHolder = editors::PlaceControl(*this, IDC_TONE_PREVIEW, 8, 30, 400, 300);
    CWnd* editorHolder = editors::PlaceControl(*this, IDC_TONE_HISTOGRAM, 416, 30, 308, 300);
    if (!previewHolder || !editorHolder)
        return FALSE;
    m_ok.SetWindowPos(nullptr, 147, 342, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    m_cancel.SetWindowPos(nullptr, 461, 342, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetClientSize(*this, 730, 385);
    CheckDlgButton(IDC_EDITOR_ENABLE, m_param.Histogram == 1 ? BST_CHECKED : BST_UNCHECKED);

    m_preview = std::make_unique<CRoiImageWnd>(this);
    if (!m_preview->Create("HistogramImage", CRect(0, 0, 400, 300), previewHolder, IDC_TONE_PREVIEW))
        return FALSE;
    m_preview->m_bEditRoi = FALSE;
    // The preview gets a pointer while m_image keeps ownership. ApplyTone later changes the
    // palette of this same object and only invalidates the window.
    m_preview->SetImage(m_frameSize, m_image.get(), &m_param);

    m_editor = std::make_unique<CToneCurveCtrl>(static_cast<ToneCurveOwner&>(*this));
    if (!m_editor->Create(CRect(0, 0, 308, 300), editorHolder, IDC_TONE_HISTOGRAM))
        return FALSE;

    // Forced, because m_param may still equal the default m_applied and the first palette would
    // then be skipped. It must follow the creation of m_preview, without which ApplyTone returns
    // early.
    ApplyTone(TRUE);
    ComputeHistogram();
    return TRUE;
}

BOOL CToneCurveDlg::PreTranslateMessage(MSG* msg)
{
    // Reporting the key as handled keeps it from the dialog manager, which would otherwise press
    // the default button.
    if (editors::IsEnterKeyDown(msg))
        return TRUE;
    return CDialog::PreTranslateMessage(msg);
}

void CToneCurveDlg::OnDestroy()
{
    // A parent receives WM_DESTROY before its children, so both windows still exist here and can
    // be destroyed ahead of their C++ objects. The image goes last because the preview was given
    // its address.
    if (m_preview && m_preview->m_hWnd)
        m_preview->DestroyWindow();
    if (m_editor && m_editor->m_hWnd)
        m_editor->DestroyWindow();
    m_preview.reset();
    m_editor.reset();
    m_image.reset();
    CDialog::OnDestroy();
}

void CToneCurveDlg::ComputeHistogram()
{
    m_histogramMax = CountLevels(m_image.get(), nullptr, m_histogram);
    if (m_editor && m_editor->m_hWnd)
        m_editor->Invalidate(FALSE);
}

void CToneCurveDlg::ApplyTone(BOOL force)
{
    // Returns before m_applied is touched, so values that could not be applied yet still count as
    // changed later.
    if (!m_image || !m_preview)
        return;
    if (!force && editors::SameDisplayValues(m_param, m_applied))
        return;
    m_applied = m_param;
    m_image->SetPalette(EditorPalette(m_param), 256);
    if (m_preview->m_hWnd)
        m_preview->Invalidate(FALSE);
}

void CToneCurveDlg::OnEnableClicked()
{
    m_param.Histogram = IsDlgButtonChecked(IDC_EDITOR_ENABLE) == BST_CHECKED ? 1 : 0;
    if (m_editor && m_editor->m_hWnd)
        m_editor->Invalidate(FALSE);
    ApplyTone(FALSE);
}

void CToneCurveDlg::EnableToneCurve()
{
    if (IsDlgButtonChecked(IDC_EDITOR_ENABLE) == BST_CHECKED)
        return;
    // CheckDlgButton sends no click notification, so the handler is called directly to carry the
    // new state into m_param and the palette.
    CheckDlgButton(IDC_EDITOR_ENABLE, BST_CHECKED);
    OnEnableClicked();
}
