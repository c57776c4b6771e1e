/*
 * Chooses the image rectangle a zoomed view shows, or the whole image when that rectangle would
 * not fit inside it.
 */
#include "ZoomView.h"

ZoomSource ComputeZoomSource(int imageWidth, int imageHeight, int viewWidth, int viewHeight, int zoom, int panX,
                             int panY)
{
    if (zoom <= 0)
        return {0, 0, imageWidth, imageHeight, false};
    const int w = viewWidth * 100 / zoom;
    const int h = viewHeight * 100 / zoom;
    if (imageWidth >= w && imageHeight >= h) {
        const int spareX = imageWidth - w;
        const int spareY = imageHeight - h;
        // Image 1280, view 640, zoom 200: w is 320 and spareX 960, so panX 50 gives 480 + 480 =
        // 960, the right edge.
        return {spareX * panX / 100 + spareX / 2, spareY * panY / 100 + spareY / 2, w, h, true};
    }
    return {0, 0, imageWidth, imageHeight, false};
}
