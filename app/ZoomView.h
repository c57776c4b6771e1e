// The part of an image a zoom view shows: source rectangle for a zoom (percent) and pan (percent,
// 0 centred, 50 at the right or upper edge), in bitmap coordinates with rows counted from the bottom.
#pragma once

struct ZoomSource {
    int x;
    int y;
    int width;
    int height;
    bool larger; // the image at this zoom is larger than the view: only the part is shown
};

ZoomSource ComputeZoomSource(int imageWidth, int imageHeight, int viewWidth, int viewHeight, int zoom, int panX,
                             int panY);
