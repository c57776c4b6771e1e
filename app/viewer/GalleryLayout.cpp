/*
 * Converts between cell counts and pixel sizes for the thumbnail grid, in whole pixels and without
 * touching a window. Snapping subtracts the same frame parts that the window sizes add, so an
 * outer size computed for 2 or more cells snaps back to exactly that count.
 */
#include "GalleryLayout.h"

#include <algorithm>

GalleryCells GalleryCellsForClient(int clientWidth, int clientHeight, const GalleryFrameMetrics& m)
{
    const int columns = (clientWidth - 2 * m.cxEdge - m.cxVScroll - 1) / kGalleryCell;
    const int rows = (clientHeight - 2 * m.cyEdge - 1) / kGalleryCell;
    return {std::max(1, columns), std::max(1, rows)};
}

int GalleryRows(int images, int columns)
{
    if (columns <= 0 || images <= 0)
        return 0;
    return images / columns + (images % columns ? 1 : 0);
}

namespace {

int Snap(int extent)
{
    if (extent / kGalleryCell < 2)
        return 2;
    // Half of 145 is 72 in integer division: an extent of 507 is 3 cells with 72 over and stays 3,
    // while 508 leaves 73 and becomes 4.
    return extent / kGalleryCell + (extent % kGalleryCell > kGalleryCell / 2 ? 1 : 0);
}

int WidthParts(const GalleryFrameMetrics& m) { return 2 * m.cxFrame + 2 * m.cxEdge + m.cxVScroll + 60; }
int HeightParts(const GalleryFrameMetrics& m) { return 2 * m.cyFrame + m.cyCaption + 2 * m.cyEdge + 17; }

} // namespace

GalleryCells SnapGalleryCells(int draggedWidth, int draggedHeight, const GalleryFrameMetrics& m)
{
    return {Snap(draggedWidth - WidthParts(m)), Snap(draggedHeight - HeightParts(m))};
}

int GalleryWindowWidth(int columns, const GalleryFrameMetrics& m) { return kGalleryCell * columns + WidthParts(m); }

int GalleryWindowHeight(int rows, const GalleryFrameMetrics& m) { return kGalleryCell * rows + HeightParts(m); }

int GalleryMinTrackWidth(const GalleryFrameMetrics& m) { return m.cxVScroll + 2 * (m.cxEdge + m.cxFrame) + 205; }

int GalleryMinTrackHeight(const GalleryFrameMetrics& m) { return m.cyCaption + 2 * (m.cyEdge + m.cyFrame) + 162; }
