// The capture strip's rules apart from its windows: frame sizes, merge codes and which selections
// merge, the square padding of thumbnails, the pictures made from a still, and the texts shown.
#pragma once

#include "model/CaptureImage.h"
#include "model/ExperimentDoc.h"

#include <cstddef>
#include <string>
#include <vector>

class CxImage;
struct LOGFONT;

// Pixel kinds of a captured still.
constexpr int kStillGrey8 = 1; // rows bottom-up
constexpr int kStillGrey16 = 2; // rows top-down
constexpr int kStillColour24 = 3; // rows bottom-up

constexpr int kThumbnailSize = 144;
constexpr int kStripColumnWidth = 164;

struct StillSize {
    int width;
    int height;
};

// Frame size of a capture by the camera's resolution code.
StillSize CaptureFrameSize(int resolutionCode);

// Whether `bytes` hold a whole 16-bit frame of width x height.
bool IsWholeFrame(int width, int height, std::size_t bytes);

// The code of a merged image from the channels it holds; -1 for none.
int MergeCode(bool ph, bool fl1, bool fl2);

// Whether the Merge button is enabled: at least two selected plain stills of different channels at
// the first one's well and X, Y (Z may differ), and no selected merged image.
bool IsMergeAllowed(const CCaptureImageArray& images);

// The stills a merge takes, first the reference: selected plain stills of a channel not yet taken
// at the reference's well and X, Y; others are passed over.
std::vector<int> MergeSources(const CCaptureImageArray& images);

// Black rows added above and below a width x height frame to make it square; none when it is not
// wider than high.
struct SquarePad {
    int top;
    int bottom;
};
SquarePad PadToSquare(int width, int height);

// The still as a picture: 8-bit with its palette for grey kinds, 24-bit for colour. False, leaving
// no picture, when the pixels do not cover the frame.
bool MakeStillImage(const CCaptureImage& still, CxImage& image);

// The 144 x 144 colour thumbnail, with the position and well labels when `labels` is set.
bool MakeThumbnail(const CCaptureImage& still, bool labels, const LOGFONT* font, CxImage& thumbnail);

// Labels and caption texts (positions in pulses).
std::string PositionLabel(int x, int y);
std::string CapturePositionText(int well, int x, int y, int z);
