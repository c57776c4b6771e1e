/*
 * Computes the viewer's zoom choices and the rectangle an image is drawn into. A resolution code
 * and a layout determine a list of percents, addressed by an index where -1 stands for the fit
 * size. ShortListIndex turns a drop-down entry into such an index, and RemapIndex carries it over
 * when the layout changes. RelativeZoom then expresses the percent relative to the fit, the form
 * ImageRect takes. The functions keep no state, so code and layout must be passed consistently
 * from call to call.
 */
#include "ViewerZoom.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace viewer_zoom {

int CodeWidth(int code)
{
    switch (code) {
    case 2: return 1600;
    case 3:
    case 4: return 640;
    case 5: return 1280;
    default: return 800;
    }
}

int ListStart(int code, bool enlarged)
{
    switch (code) {
    case 2: return enlarged ? 45 : 25;
    case 3:
    case 4: return enlarged ? 100 : 50;
    case 5: return enlarged ? 55 : 25;
    default: return enlarged ? 85 : 40;
    }
}

// The starts are multiples of 5, so the last entry is exactly 400: a start of 40 gives 73 entries,
// and 40 + 5 * 72 = 400.
int ListLength(int code, bool enlarged) { return (400 - ListStart(code, enlarged)) / 5 + 1; }

int ListPercent(int code, bool enlarged, int index)
{
    // An index from another list is held to this one's ends, never read beyond them.
    index = std::clamp(index, 0, ListLength(code, enlarged) - 1);
    return ListStart(code, enlarged) + 5 * index;
}

// The layout's image width times 100 over the code's width, cut to a whole percent: 30400 / 800 =
// 38 and 63600 / 1280 = 49.
int FitPercent(int code, bool enlarged) { return (enlarged ? 63600 : 30400) / CodeWidth(code); }

// The fit text comes first, so combo entry i + 1 belongs to list index i.
std::vector<std::string> ComboTexts(int code, bool enlarged)
{
    std::vector<std::string> texts;
    char text[32];
    std::snprintf(text, sizeof text, " %d%s", FitPercent(code, enlarged), "%");
    texts.emplace_back(text);
    for (int i = 0; i < ListLength(code, enlarged); ++i) {
        std::snprintf(text, sizeof text, "%3d%%", ListPercent(code, enlarged, i));
        texts.emplace_back(text);
    }
    return texts;
}

// A zoom of 80 at a fit of 38 gives 210. A fit of 0 or less would break the division and counts as
// 100.
int RelativeZoom(int percent, int fit) { return fit > 0 ? percent * 100 / fit : 100; }

// Chooses the nearest entry that is not smaller than the old percent. For an 800-wide image, index
// 10 of the small layout is 90 percent, which is index 1 of the enlarged list; index 0 is 40
// percent and becomes 85, the first enlarged entry.
Remap RemapIndex(int index, int code, bool wasEnlarged, bool enlarged, bool changed)
{
    if (index < 0)
        return {-1, FitPercent(code, enlarged)};
    const bool smallImage = code != 2 && code != 5;
    // The first enlarged entry of the small images is the fit size within a percent or two.
    if (enlarged && smallImage && index == 0 && !(changed && !wasEnlarged))
        return {-1, FitPercent(code, enlarged)};
    if (changed && wasEnlarged != enlarged) {
        // The old index is read in the old layout's list. Both lists end at 400, so the search
        // finds an entry.
        const int percent = ListPercent(code, wasEnlarged, index);
        const int length = ListLength(code, enlarged);
        for (int i = 0; i < length; ++i)
            if (ListPercent(code, enlarged, i) >= percent)
                return {i, ListPercent(code, enlarged, i)};
        return {length - 1, ListPercent(code, enlarged, length - 1)};
    }
    // With the layout unchanged the index is kept, but an index from a longer list is held to this
    // one's end.
    index = std::clamp(index, 0, ListLength(code, enlarged) - 1);
    return {index, ListPercent(code, enlarged, index)};
}

// Centres the image, then lets scrolling shift it by at most the hidden part of one side. For
// width 304 at 200 percent, a is -152: scroll 0 gives -152 to 456, -480 gives 0 to 608, and 480
// gives -304 to 304.
RECT ImageRect(int width, int height, int relativeZoom, int scrollH, int scrollV)
{
    if (relativeZoom <= 100)
        scrollH = scrollV = 0;
    const double e = relativeZoom / 100.0;
    const int a = static_cast<int>(std::rint((1 - e) * width / 2));
    const int left =
        a + (scrollH != 0 ? static_cast<int>(std::rint(static_cast<double>(scrollH) * a / kScrollRange)) : 0);
    // The vertical placement starts from the bottom edge: height 228 at 200 percent gives 342, and
    // scroll 480 moves it up to 228, the pane's own bottom.
    const int b = static_cast<int>(std::rint((1 + e) * height / 2));
    const int bottom =
        b + (scrollV != 0 ? static_cast<int>(std::rint((b - height) * scrollV * (-1.0 / kScrollRange))) : 0);
    RECT rect;
    rect.left = left;
    rect.bottom = bottom;
    rect.top = bottom - height * relativeZoom / 100;
    rect.right = left + width * relativeZoom / 100;
    return rect;
}

// A value added here must also occur in the full list of the same code and layout, or
// ShortListIndex cannot find it and returns -1, which means fit.
std::vector<int> ShortList(int code, bool enlarged)
{
    switch (code) {
    case 2: return {50, 75, 100, 150, 200, 400};
    case 3:
    case 4: return enlarged ? std::vector<int>{100, 150, 200, 400} : std::vector<int>{75, 100, 150, 200, 400};
    case 5: return enlarged ? std::vector<int>{75, 100, 150, 200, 400} : std::vector<int>{50, 75, 100, 150, 200, 400};
    default: return enlarged ? std::vector<int>{85, 100, 150, 200, 400} : std::vector<int>{75, 100, 150, 200, 400};
    }
}

// Entry 2 of an 800-wide image in the small layout is 100 percent, found at index (100 - 40) / 5 =
// 12.
int ShortListIndex(int code, bool enlarged, int entry)
{
    const std::vector<int> values = ShortList(code, enlarged);
    if (entry < 1 || entry > static_cast<int>(values.size()))
        return -1;
    const int value = values[static_cast<std::size_t>(entry - 1)];
    for (int i = 0; i < ListLength(code, enlarged); ++i)
        if (ListPercent(code, enlarged, i) == value)
            return i;
    return -1;
}

} // namespace viewer_zoom
