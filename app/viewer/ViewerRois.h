// The geometry of ROIs and clippings on the viewer's panes: hit tests, the keyboard nudge, pane to
// image coordinates and the pan of a zoomed pane. Plain functions over image pixels.
#pragma once

#include "model/ObROI.h"

#include "ui/Afx.h"

#include <vector>

namespace viewer_rois {

// Hit parts.
constexpr int kHitNone = 0;
constexpr int kHitInside = 2;
constexpr int kHitTop = 3;
constexpr int kHitRight = 4;
constexpr int kHitLeft = 5;
constexpr int kHitBottom = 6;
constexpr int kHitTopRight = 7;
constexpr int kHitTopLeft = 8;
constexpr int kHitBottomRight = 9;
constexpr int kHitBottomLeft = 10;
// Squared reach of an edge or corner, in image pixels.
constexpr int kReach2 = 100;

int HitTest(const CObROI& r, POINT p);
// The first ROI in list order that the point hits; index -1 with kHitNone.
int HitTestList(const std::vector<CObROI>& rois, POINT p, int& index);
// Moves the rectangle by (dx, dy), cut so that it stays at 0 or more and its right and bottom edges
// reach at most the frame's width and height. False when it did not move.
bool Nudge(CObROI& r, int dx, int dy, int frameWidth, int frameHeight);
// The frame a resolution code stands for.
SIZE FrameSize(int code);
// A pane point to image pixels: the image rectangle at the present zoom, the frame and image sizes.
POINT PaneToImage(const RECT& imageRect, SIZE frame, SIZE image, POINT pane);
// The scroll positions (-480..480) that put image point `grabbed` under pane point `mouse` at a
// relative zoom above 100 percent.
POINT PanPositions(int relativeZoom, SIZE pane, SIZE frame, SIZE image, POINT grabbed, POINT mouse);

} // namespace viewer_rois
