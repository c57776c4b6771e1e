/*
 * Turns the camera's numeric codes into frame layouts, render destinations, waits and picture
 * positions, keeping no state between calls. A status field selects a format, the format gives a
 * frame code, and the frame code fixes the pixel size. ResolveGeometry first rejects what the live
 * stream does not accept, then looks the frame up in one set of rules for raw data and another for
 * pictures. Unknown input is answered with a refusal code, a zero, -1 or an empty result.
 */
#include "FrameGeometry.h"

#include "tevokcam/TevokCamDevice.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>

namespace capture {

FormatSwitch FormatFromStatus(int field27)
{
    switch (field27) {
    case 0: return FormatSwitch::Rgb;
    case 3: return FormatSwitch::Raw;
    case 4: return FormatSwitch::Y8;
    case 6: return FormatSwitch::Y16;
    default: return FormatSwitch::None;
    }
}

int FrameCodeOf(FormatSwitch format)
{
    switch (format) {
    case FormatSwitch::Rgb: return kFrameRgb;
    case FormatSwitch::Raw: return kFrameRaw;
    case FormatSwitch::Y8: return kFrameY8;
    case FormatSwitch::Y16: return kFrameY16;
    case FormatSwitch::None: break;
    }
    return 0;
}

int BytesPerPixel(int frameCode)
{
    switch (frameCode) {
    case kFrameRgb: return 3;
    case kFrameRaw:
    case kFrameY16: return 2;
    case kFrameY8: return 1;
    default: return 0;
    }
}

WORD BitCountOf(int frameCode) { return static_cast<WORD>(BytesPerPixel(frameCode) * 8); }

namespace {

struct Size {
    int width, height, code;
};
// No two rows of one width have heights one line apart, so SizeCode's tolerance matches one row at
// most. A new row has to keep that, or the order of the table starts to decide the result.
constexpr Size kSizes[] = {
    {320, 240, 54},    {320, 256, 520},   {400, 280, 517},  {400, 300, 515},  {640, 480, 52},
    {640, 512, 519},   {800, 560, 514},   {800, 600, 513},  {1280, 720, 521}, {1280, 960, 65},
    {1280, 1024, 518}, {1600, 1200, 512}, {2560, 1920, 70},
};

} // namespace

int ExactSizeCode(int width, int height)
{
    for (const Size& s : kSizes) {
        if (s.width == width && s.height == height)
            return s.code;
    }
    return -1;
}

int SizeCode(int width, int height)
{
    for (const Size& s : kSizes) {
        // The second test accepts a height that still counts the information line: 640 x 481 gives
        // 52 here but -1 from ExactSizeCode.
        if (s.width == width && (s.height == height || s.height + 1 == height))
            return s.code;
    }
    return -1;
}

namespace {

bool IsHead567(int head) { return head == 5 || head == 6 || head == 7; }

void Set(FrameGeometry& g, long width, long full, long used)
{
    g.width = width;
    g.fullHeight = full;
    g.usedHeight = used;
}

// Raw frames depend on head and scan code alone, so the size code is not passed in. On a refusal
// the geometry keeps its former values.
long RawGeometry(int head, int scanCode, FrameGeometry& g)
{
    if (IsHead567(head) && scanCode == 1)
        Set(g, 1616, 1216, 1216);
    else if (head == 21 && scanCode == 1)
        Set(g, 1280, 1024, 1024);
    else if (head == 21 && scanCode == 0)
        Set(g, 640, 480, 480);
    else
        return TEVOKCAM_ERROR_INVALID_FORMAT;
    return 0;
}

long PictureGeometry(int head, int scanCode, int sizeCode, GeometryUse use, FrameGeometry& g)
{
    const bool scan01 = scanCode == 0 || scanCode == 1;
    const bool scan23 = scanCode == 2 || scanCode == 3;
    if (IsHead567(head)) {
        if (sizeCode == 512 && scanCode == 1)
            Set(g, 1600, 1200, 1200);
        else if (sizeCode == 513 && scan01)
            Set(g, 800, 600, 600);
        else if (sizeCode == 514 && scan23)
            Set(g, 800, 560, 560);
        else if (sizeCode == 515 && scan01)
            Set(g, 400, 300, 300);
        else if (sizeCode == 517 && scan23)
            Set(g, 400, 280, 280);
        else
            return TEVOKCAM_ERROR_INVALID_FORMAT;
        return 0;
    }
    if (head == 21) {
        switch (sizeCode) {
        case 52: Set(g, 640, 480, 480); return 0;
        case 54: Set(g, 320, 240, 240); return 0;
        case 518: Set(g, 1280, 1024, 960); return 0;
        case 519: Set(g, 640, 512, 480); return 0;
        case 520: Set(g, 320, 256, 240); return 0;
        case 521:
            // A still takes this size with whatever scan code is set, while the stream needs scan
            // code 3.
            if (use == GeometryUse::Stream && scanCode != 3)
                return TEVOKCAM_ERROR_INVALID_FORMAT;
            Set(g, 1280, 720, 720);
            return 0;
        default: return TEVOKCAM_ERROR_INVALID_FORMAT;
        }
    }
    return TEVOKCAM_ERROR_INVALID_FORMAT;
}

} // namespace

long ResolveGeometry(int head, FormatSwitch format, int scanCode, int sizeCode, GeometryUse use,
                     FrameGeometry& geometry)
{
    // These checks precede the tables so that an unknown head gets the transmit error for a
    // stream. For a still the same head falls through to the tables and gets the format error.
    if (use == GeometryUse::Stream) {
        if (!IsHead567(head) && head != 21)
            return TEVOKCAM_ERROR_TRANSMITFAIL;
        if (format == FormatSwitch::Raw || format == FormatSwitch::None)
            return TEVOKCAM_ERROR_INVALID_FORMAT;
        // With raw and no format already refused, this leaves head 5 with RGB only, and the next
        // test leaves heads 6 and 7 with Y8 and Y16 only. Head 21 streams all three.
        if (head == 5 && (format == FormatSwitch::Y8 || format == FormatSwitch::Y16))
            return TEVOKCAM_ERROR_INVALID_FORMAT;
        if ((head == 6 || head == 7) && format == FormatSwitch::Rgb)
            return TEVOKCAM_ERROR_INVALID_FORMAT;
        const bool scanAllowed =
            IsHead567(head) ? (scanCode >= 0 && scanCode <= 3) : ((scanCode >= 0 && scanCode <= 3) || scanCode == 19);
        if (!scanAllowed)
            return TEVOKCAM_ERROR_INVALID_FORMAT;
    }
    switch (format) {
    case FormatSwitch::None: return TEVOKCAM_ERROR_INVALID_FORMAT;
    case FormatSwitch::Raw: return RawGeometry(head, scanCode, geometry);
    // RGB, Y8 and Y16 share one set of rules because the geometry counts pixels and lines, not
    // bytes.
    default: return PictureGeometry(head, scanCode, sizeCode, use, geometry);
    }
}

RenderTargets DecodeRender(long renderMode)
{
    RenderTargets t;
    // The range test must come before the bit tests, or a mode of 9 would pass as a file request
    // through its lowest bit. Within the range the bits combine: 5 asks for file and window.
    if (renderMode < 1 || renderMode > 7)
        return t;
    t.file = (renderMode & 1) != 0;
    t.buffer = (renderMode & 2) != 0;
    t.window = (renderMode & 4) != 0;
    return t;
}

int FileTypeOf(std::string_view path)
{
    // A bare ".jpg" has four characters and is refused for lack of a name. "a.jpeg" fails too,
    // since its fourth character from the end is "j" and not a point.
    if (path.size() <= 4 || path[path.size() - 4] != '.')
        return kFileNone;
    std::string ext(path.substr(path.size() - 3));
    // The character goes in as unsigned because std::tolower is undefined for negative values
    // other than EOF, which plain char can produce for non-ASCII bytes.
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext == "jpg")
        return kFileJpeg;
    if (ext == "bmp")
        return kFileBmp;
    if (ext == "j2k" || ext == "jp2")
        return kFileJpeg2000;
    if (ext == "tif")
        return kFileTiff;
    if (ext == "avi")
        return kFileAvi;
    return kFileNone;
}

long ExposureWaitMs(int timeCode)
{
    // Only the low 16 bits count, so a code that arrives sign-extended still works: -32758 becomes
    // 0x800A, ten tenths of a second, and gives 1000 ms.
    const unsigned code = static_cast<unsigned>(timeCode) & 0xFFFFu;
    if (code >= 0x8000u)
        return static_cast<long>(code - 0x8000u) * 100;
    if (code == 0)
        return 0;
    // Integer division rounds down: code 30 gives 333 ms, and codes above 10000 give 0, where
    // StillWaitMs supplies the minimum.
    return static_cast<long>(10000u / code);
}

long PendingTimeoutSeconds(int field32)
{
    static constexpr long kSeconds[] = {1190, 950, 710, 470, 350, 230, 170, 110, 80, 50, 30, 20, 16, 8};
    if (field32 < 0 || field32 >= static_cast<int>(std::size(kSeconds)))
        return 0;
    return kSeconds[field32];
}

// The minimum is applied while the sum is still signed, so a negative sum becomes 100 instead of
// wrapping to a huge DWORD.
DWORD StillWaitMs(long exposureMs, long extraMs) { return static_cast<DWORD>(std::max(exposureMs + extraMs, 100L)); }

std::optional<RECT> FitPicture(long clientWidth, long clientHeight, long width, long height)
{
    if (width <= 0 || height <= 0 || clientWidth <= 0 || clientHeight <= 0)
        return std::nullopt;
    // The smaller ratio is the scale at which both sides fit. A 1280 x 960 picture in a 1000 x 600
    // area has ratios 0.625 and 0.78125, so it becomes 800 wide at full height with left at 100
    // and right at 900.
    const double a = static_cast<double>(clientHeight) / static_cast<double>(height);
    const double b = static_cast<double>(clientWidth) / static_cast<double>(width);
    RECT r{};
    if (a < b) {
        const long w = static_cast<long>(static_cast<double>(width) * a);
        r.left = (clientWidth - w) / 2;
        r.top = 0;
        r.right = r.left + w;
        r.bottom = clientHeight;
    } else if (a > b) {
        const long h = static_cast<long>(static_cast<double>(height) * b);
        r.left = 0;
        r.top = (clientHeight - h) / 2;
        r.right = clientWidth;
        r.bottom = r.top + h;
    } else {
        r.left = 0;
        r.top = 0;
        r.right = static_cast<long>(static_cast<double>(width) * a);
        r.bottom = static_cast<long>(static_cast<double>(height) * b);
    }
    return r;
}

bool HasSaturatedBlock(const BYTE* data, long width, long height, int frameCode, BYTE threshold)
{
    int step = 0;
    int offset = 0;
    if (frameCode == kFrameY8) {
        step = 1;
    } else if (frameCode == kFrameY16) {
        step = 2;
        offset = 1;
    } else {
        return false;
    }
    if (!data || width < 2 || height < 2)
        return false;
    // Lines are taken as packed without padding, so data must hold width * height * step bytes.
    const size_t line = static_cast<size_t>(width) * step;
    // The last line is never a starting line, because each pass also reads the one below it.
    for (long y = 0; y + 1 < height; ++y) {
        const BYTE* row = data + static_cast<size_t>(y) * line + offset;
        const BYTE* next = row + line;
        int run = 0;
        for (long x = 0; x < width; ++x) {
            if (row[static_cast<size_t>(x) * step] < threshold) {
                run = 0;
                continue;
            }
            // A run of two guarantees that x - 1 lies on the same line. The run is kept when the
            // line below fails, so bright pixels 4, 5 and 6 are tested as the pairs 4-5 and 5-6.
            if (++run >= 2 && next[static_cast<size_t>(x) * step] >= threshold &&
                next[static_cast<size_t>(x - 1) * step] >= threshold)
                return true;
        }
    }
    return false;
}

} // namespace capture
