/*
 * Paints one image pane through an off-screen bitmap. PaintInto asks the viewer on each paint for
 * the pane's area, overlay state and image, so the pane keeps no copy that could go stale. With a
 * valid image it draws the picture, then the scale bar, border, ROIs and clip rectangle over it;
 * otherwise it draws a short text. Image and overlays share one scale and one centring, which
 * keeps the outlines on the pixels they mark.
 */
#include "ImagePaneWnd.h"

#include "ImageViewerDlg.h"
#include "NameTables.h"
#include "Settings.h"
#include "res/ViewerResourceIds.h"

#include "imaging/CxImage.h"
#include "model/ObCondition.h"

#include <algorithm>
#include <cmath>
#include <cstring>

BEGIN_MESSAGE_MAP(CImagePaneWnd, CStatic)
ON_WM_PAINT()
END_MESSAGE_MAP()

namespace {

constexpr COLORREF kBackground = 0xFDFCF7;
constexpr COLORREF kYellow = 0x00FFFF;

int Round(double v) { return static_cast<int>(std::lrint(v)); }

} // namespace

CImagePaneWnd::CImagePaneWnd()
{
    m_font8.CreatePointFont(80, "Arial");
    m_font10.CreatePointFont(100, "Arial");
    const auto settings = g_settings.Snapshot();
    // Index 0 holds the one-pixel pen and index 1 the two-pixel pen that marks the current ROI or
    // the selected clip. The colours are read here once, from a single settings snapshot.
    for (int w = 0; w < 2; ++w) {
        m_clipPen[w].CreatePen(PS_SOLID, w + 1, settings->CLIP_COL);
        m_roiPen[w].CreatePen(PS_SOLID, w + 1, settings->ROI_COL);
        m_calcRoiPen[w].CreatePen(PS_SOLID, w + 1, settings->CALC_ROI_COL);
    }
}

CImagePaneWnd::~CImagePaneWnd() = default;

void CImagePaneWnd::OnPaint()
{
    CPaintDC paint(this);
    CRect client;
    GetClientRect(client);
    CDC memory;
    memory.CreateCompatibleDC(&paint);
    CBitmap bitmap;
    bitmap.CreateCompatibleBitmap(&paint, client.Width(), client.Height());
    CBitmap* old = memory.SelectObject(&bitmap);
    PaintInto(memory, client);
    paint.BitBlt(0, 0, client.Width(), client.Height(), &memory, 0, 0, SRCCOPY);
    // The bitmap has to leave the memory context before both are destroyed at the end of the
    // function.
    memory.SelectObject(old);
}

void CImagePaneWnd::PaintInto(CDC& dc, const CRect& client)
{
    dc.FillSolidRect(client, kBackground);
    if (!m_pViewer)
        return;
    CImageViewerDlg& viewer = *m_pViewer;
    const bool enlarged = viewer.m_enlargedPane >= 0;
    // The large pane paints the content of the pane shown enlarged.
    const int pane = enlarged ? viewer.m_enlargedPane : m_nPane;
    // Area 4 is the large pane; its content still comes from the pane number chosen above.
    const CRect area = viewer.GetPaneArea(enlarged ? 4 : pane);

    CRgn clip;
    clip.CreateRectRgnIndirect(area);
    // The context takes a copy of the region, so the local one may go. The clip stops images,
    // outlines and scale text from running past the pane's area.
    dc.SelectClipRgn(&clip);
    CFont* oldFont = dc.SelectObject(&m_font8);
    dc.SetTextColor(RGB(255, 255, 255));
    dc.SetBkMode(TRANSPARENT);

    const CImageViewerDlg::PaneOverlay o = viewer.GetPaneOverlay(pane);
    const int code = o.nominalCode < 0 ? 0 : o.nominalCode;
    const int w = GetResolutionWidth(code);
    const int h = GetResolutionHeight(code);
    const CRect dest = viewer.GetImageRect();
    // Screen pixels per image pixel, taken from the width and used for both directions: a
    // 1000-pixel nominal width shown 500 wide gives 0.5.
    const double s = static_cast<double>(dest.Width()) / w;
    dc.FillSolidRect(dest, RGB(0, 0, 0));

    const CxImage* image = viewer.GetPaneImage(pane);
    if (image && image->IsValid()) {
        const int iw = static_cast<int>(image->GetWidth());
        const int ih = static_cast<int>(image->GetHeight());
        if (iw == w && ih == h) {
            image->Draw2(dc.GetSafeHdc(), dest.left, dest.top, dest.Width(), dest.Height(), 0, 0, iw, ih);
        } else {
            // A cropped or differently sized frame keeps its scale, centred on the nominal frame.
            const int cw = Round(static_cast<double>(dest.Width()) * iw / w);
            const int ch = Round(static_cast<double>(dest.Height()) * ih / h);
            const int x = dest.left + Round(s * (w - iw) / 2);
            const int y = dest.top + Round(s * (h - ih) / 2);
            image->Draw2(dc.GetSafeHdc(), x, y, cw, ch, 0, 0, iw, ih);
        }

        // The scale buttons' ids must stay consecutive, panes from IDC_TOOL_SCALE up and the large
        // pane at + 4.
        const int scaleId = enlarged ? IDC_TOOL_SCALE + 4 : IDC_TOOL_SCALE + pane;
        if (viewer.IsChecked(scaleId)) {
            const int objective = std::clamp(viewer.m_objective, 1, 3);
            double fw = 0, fh = 0;
            ViewerFieldOfView(o.cameraKind, GetObjectiveMagnification(objective, o.nosepieceKind), fw, fh);
            if (fw > 0) {
                // The screen length of 10 um, with fw as the width of the field in um. For w =
                // 1000, fw = 200 and s = 0.5, 10 um cover 50 image pixels and the bar is 25 long.
                // A field width of 0 would divide by zero, so it draws no bar.
                const int bar = Round(w * 10 / fw * s);
                CPen white(PS_SOLID, 1, RGB(255, 255, 255));
                CPen* oldPen = dc.SelectObject(&white);
                const int x0 = area.left + 7;
                const int y0 = area.bottom - 7;
                dc.MoveTo(x0, y0);
                dc.LineTo(x0 + bar, y0);
                for (int x : {x0, x0 + bar}) {
                    dc.MoveTo(x, y0);
                    dc.LineTo(x, area.bottom - 15);
                }
                dc.MoveTo(x0 + bar / 2, y0);
                dc.LineTo(x0 + bar / 2, area.bottom - 12);
                const int textHeight = dc.GetTextExtent("0", 1).cy;
                const int ty = area.bottom - textHeight - 15;
                auto centred = [&](int x, const char* text) {
                    const int tw = dc.GetTextExtent(text, static_cast<int>(strlen(text))).cx;
                    dc.TextOut(x - tw / 2, ty, text, static_cast<int>(strlen(text)));
                    // Returns the right end of the text, which is where the unit is placed after
                    // "10".
                    return x - tw / 2 + tw;
                };
                centred(x0, "0");
                // On a bar shorter than 20 pixels the middle label would crowd the outer two.
                if (bar >= 20)
                    centred(x0 + bar / 2, "5");
                const int end = centred(x0 + bar, "10");
                dc.TextOut(end, ty, "um", 2);
                dc.SelectObject(oldPen);
            }
        }

        CPen black(PS_SOLID, 1, RGB(0, 0, 0));
        CPen* oldPen = dc.SelectObject(&black);
        // Rectangle fills with the selected brush; the null brush leaves the image visible inside
        // each outline.
        CGdiObject* oldBrush = dc.SelectStockObject(NULL_BRUSH);
        dc.Rectangle(area);
        // ROI and clip coordinates count from the image's own corner, so a smaller image needs its
        // centring offset added. With w = 1000, iw = 600 and s = 0.5, a left of 50 lies 0.5 * (200
        // + 50) = 125 pixels from dest.left.
        const int dx = (w - iw) / 2;
        const int dy = (h - ih) / 2;
        auto place = [&](const CObROI& r) {
            return CRect(dest.left + Round(s * (dx + r.left)), dest.top + Round(s * (dy + r.top)),
                         dest.left + Round(s * (dx + r.right)), dest.top + Round(s * (dy + r.bottom)));
        };
        if (o.drawRois)
            for (int i = 0; i < static_cast<int>(o.rois.size()); ++i) {
                const bool current = i == o.currentRoi;
                // calculatedRoi counts from 1 and currentRoi from 0, so a calculatedRoi of 0
                // matches no ROI.
                const bool calculated = o.calculatedRoi == i + 1;
                CPen& pen = calculated ? m_calcRoiPen[current ? 1 : 0] : m_roiPen[current ? 1 : 0];
                dc.SelectObject(&pen);
                dc.Rectangle(place(o.rois[static_cast<std::size_t>(i)]));
            }
        if (o.clipOn) {
            dc.SelectObject(&m_clipPen[o.clipSelected ? 1 : 0]);
            dc.Rectangle(place(o.clipRect));
        }
        dc.SelectObject(oldBrush);
        // The local black pen may still be selected when there are no outlines, so the old pen
        // goes back before it is destroyed.
        dc.SelectObject(oldPen);
    } else {
        const bool capturing = o.capturing;
        const char* text = capturing ? kCapturingText : kNoImageText;
        if (capturing) {
            dc.SelectObject(&m_font10);
            dc.SetTextColor(kYellow);
        }
        const int len = static_cast<int>(strlen(text));
        const CSize extent = dc.GetTextExtent(text, len);
        dc.TextOut((area.right - extent.cx - area.left) / 2, (area.bottom - extent.cy - area.top) / 2, text, len);
    }
    // oldFont was taken before either font was selected, so this one call undoes both choices.
    dc.SelectObject(oldFont);
    dc.SelectClipRgn(nullptr);
}
