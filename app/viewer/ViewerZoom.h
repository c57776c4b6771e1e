// The viewer's zoom model: percent lists per resolution and layout, the fit percent, the combo
// texts, the re-mapping of the chosen entry when the layout changes, and the rectangle a pane draws
// its image into at a relative zoom and scroll position.
#pragma once

#include "win/GdiRecords.h"

#include <string>
#include <vector>

namespace viewer_zoom {

// Image areas of the two layouts.
constexpr int kSmallWidth = 304;
constexpr int kSmallHeight = 228;
constexpr int kLargeWidth = 636;
constexpr int kLargeHeight = 477;
// Scroll positions run from -kScrollRange to kScrollRange.
constexpr int kScrollRange = 480;

// Image width of a resolution code: 1600 (2), 640 (3, 4), 1280 (5), else 800.
int CodeWidth(int code);
// First percent of the list of a code and layout; every list runs in steps of 5 up to 400.
int ListStart(int code, bool enlarged);
int ListLength(int code, bool enlarged);
int ListPercent(int code, bool enlarged, int index);
// 30400 or 63600 over the code's image width.
int FitPercent(int code, bool enlarged);
// The combo's texts: the fit entry " %d%", then the list's four-character entries.
std::vector<std::string> ComboTexts(int code, bool enlarged);
// Percent of fit: p * 100 / fit.
int RelativeZoom(int percent, int fit);

// The drop-down's short list of a code and layout: percents that are all in the full list.
std::vector<int> ShortList(int code, bool enlarged);
// Zoom index of the combo's entry in short-list mode: entry 0 fit (-1), entry k the first index of
// the full list holding the k-th short value; -1 past the list.
int ShortListIndex(int code, bool enlarged, int entry);

// The re-mapped zoom index and the percent to set (-1 index: fit).
struct Remap {
    int index;
    int percent;
};
// `wasEnlarged`/`enlarged`: the layout before and after; `changed`: the layout has just changed.
Remap RemapIndex(int index, int code, bool wasEnlarged, bool enlarged, bool changed);

// The rectangle a pane of w x h draws its image into at relative zoom r and scroll sh, sv
// (ignored at r <= 100).
RECT ImageRect(int width, int height, int relativeZoom, int scrollH, int scrollV);

} // namespace viewer_zoom
