// The ratio colour bar is painted through a memory device context so that the scale's labels, which
// only the user-interface layer can render, land on the same bitmap as the bar.
#include "ColorUtil.h"
#include "SmallControls.h"

#include "imaging/CxImage.h"
#include "ui/Afx.h"

void CColorUtil::CreateColorBarImage(CDC* dc, CxImage* image, int width, int height, bool withScale)
{
    if (!dc || !dc->GetSafeHdc() || !image)
        return;
    CDC mem;
    if (!mem.CreateCompatibleDC(dc))
        return;
    CBitmap bitmap;
    if (!bitmap.CreateCompatibleBitmap(dc, width, height))
        return;
    CBitmap* old = mem.SelectObject(&bitmap);
    for (int i = 0; i < height; ++i)
        mem.FillSolidRect(0, height - 1 - i, width, 1, GetRatioPaletteColor(i, 0, height - 1));
    if (withScale) {
        // Never created as a window: it only lends its labels and drawing.
        CRatioScaleWnd scale;
        scale.SetSize(width, height);
        scale.UpdateLabels(FALSE);
        scale.DrawLabels(mem);
    }
    mem.SelectObject(old);
    image->CreateFromHBITMAP(bitmap.GetSafeHandle());
}
