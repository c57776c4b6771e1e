// What the capture code computes from the camera's state without touching a device: image formats
// and frame codes, the geometry of a frame, render-mode switches, the still's file type, the waits
// of a still and the placement of a picture in a window.
#pragma once

#include "win/GdiRecords.h"
#include "win/WinTypes.h"

#include <optional>
#include <string_view>

namespace capture {

// The capture manager's four format switches; at most one is on.
enum class FormatSwitch { None, Raw, Rgb, Y8, Y16 };

// Frame codes of the capture manager (0: no format).
constexpr int kFrameRgb = 1;
constexpr int kFrameRaw = 5;
constexpr int kFrameY8 = 6;
constexpr int kFrameY16 = 7;

// Status field 27: 0 RGB, 3 RAW, 4 Y8, 6 Y16, anything else no format.
FormatSwitch FormatFromStatus(int field27);
int FrameCodeOf(FormatSwitch format);
// 3, 2, 1, 2 bytes for RGB, RAW, Y8, Y16; 0 without a format.
int BytesPerPixel(int frameCode);
// 24, 16, 8, 16 bits in the frame headers.
WORD BitCountOf(int frameCode);

// The size code (`EnumSize`) of a width and a height, the height also matching one line less
// (a frame with the information line); -1 for any other size.
int SizeCode(int width, int height);
// The size code of exactly that width and height; -1 for any other size.
int ExactSizeCode(int width, int height);

struct FrameGeometry {
    long width = 0;
    long fullHeight = 0; // lines the driver delivers, without the information line
    long usedHeight = 0; // the middle lines kept
};

enum class GeometryUse { Still, Stream };

// The geometry rules of stills and of the live stream. Returns 0 and the geometry, or the low word
// of the refusal (`TEVOKCAM_ERROR_INVALID_FORMAT`; `TEVOKCAM_ERROR_TRANSMITFAIL` for the stream on
// an unknown head).
long ResolveGeometry(int head, FormatSwitch format, int scanCode, int sizeCode, GeometryUse use,
                     FrameGeometry& geometry);

// The render mode split into its three destinations; values outside 1..7 ask for none.
struct RenderTargets {
    bool file = false;
    bool buffer = false;
    bool window = false;
};
RenderTargets DecodeRender(long renderMode);

// File types of a still path.
constexpr int kFileNone = 0;
constexpr int kFileJpeg = 1;
constexpr int kFileBmp = 2;
constexpr int kFileJpeg2000 = 3;
constexpr int kFileTiff = 4;
constexpr int kFileAvi = 5;
// From the path's last four characters, a point and a three-letter extension in any case; 0 for
// a missing or unknown extension.
int FileTypeOf(std::string_view path);

// The exposure wait of a still from status field 31's time code, in ms: codes from 0x8000 count
// tenths of a second, smaller ones are a rate (10000 / code). A code of 0 names no time: 0.
long ExposureWaitMs(int timeCode);
// Seconds the frozen frame of a time-lapse still may take, by status field 32 (0 when unknown).
long PendingTimeoutSeconds(int field32);
// The wait of a still: the exposure wait plus the extra, at least 100 ms.
DWORD StillWaitMs(long exposureMs, long extraMs);

// A picture of w x h placed into a client area of W x H, keeping its aspect and centred; nullopt
// for an empty picture or area.
std::optional<RECT> FitPicture(long clientWidth, long clientHeight, long width, long height);

// Whether a Y8 or Y16 frame holds a 2 x 2 block whose tested bytes (Y8 the pixel, Y16 its high
// byte) are all at least the threshold. Other frame codes are not tested.
bool HasSaturatedBlock(const BYTE* data, long width, long height, int frameCode, BYTE threshold);

} // namespace capture
