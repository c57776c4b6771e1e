// The captured image gallery's grid as plain arithmetic: cells of 145 pixels, the grid size from
// the client size, and the window size a frame drag snaps to.
#pragma once

constexpr int kGalleryCell = 145;

// The frame parts the gallery's sizes are made of, in pixels.
struct GalleryFrameMetrics {
    int cxEdge;
    int cyEdge;
    int cxVScroll;
    int cxFrame;
    int cyFrame;
    int cyCaption;
};

struct GalleryCells {
    int columns;
    int rows;
};

// Columns and rows that fit a client area (at least one each).
GalleryCells GalleryCellsForClient(int clientWidth, int clientHeight, const GalleryFrameMetrics& m);

// Grid rows holding `images` in `columns`: one more for a part-filled last row.
int GalleryRows(int images, int columns);

// Where image n stands in the grid, and which image a cell shows.
inline int GalleryRowOf(int image, int columns) { return columns > 0 ? image / columns : 0; }
inline int GalleryColumnOf(int image, int columns) { return columns > 0 ? image % columns : 0; }

// Cells a dragged window of that outer size snaps to: a part cell of more than half counts, never
// fewer than 2 x 2.
GalleryCells SnapGalleryCells(int draggedWidth, int draggedHeight, const GalleryFrameMetrics& m);

// Outer window width and height that hold exactly that many cells.
int GalleryWindowWidth(int columns, const GalleryFrameMetrics& m);
int GalleryWindowHeight(int rows, const GalleryFrameMetrics& m);

// The smallest outer size a drag may reach.
int GalleryMinTrackWidth(const GalleryFrameMetrics& m);
int GalleryMinTrackHeight(const GalleryFrameMetrics& m);
