#include "StillImageFile.h"

#include "imaging/CxImage.h"
#include "koralib/KoraLib.h"
#include "win/ThreadSafety.h"

#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

namespace {

constexpr int kFrameRgb = 1;
constexpr int kFrameRaw = 5;
constexpr int kFrameY8 = 6;
constexpr int kFrameY16 = 7;

constexpr DWORD kFileHeaderSize = 14;

// ---- codec check ----

// A small picture through the JPEG and JPEG 2000 codecs and back, in memory.
bool CheckCodecs()
{
    CxImage grey;
    if (!grey.Create(8, 8, 8))
        return false;
    for (long y = 0; y < 8; ++y)
        for (long x = 0; x < 8; ++x)
            grey.SetPixelIndex(x, y, static_cast<BYTE>(x * 32 + y));
    for (DWORD format : {CXIMAGE_FORMAT_JPG, CXIMAGE_FORMAT_JP2}) {
        CxMemFile file;
        CxImage back;
        if (!grey.Encode(&file, format) || !file.Seek(0, SEEK_SET) || !back.Decode(&file, format) ||
            back.GetWidth() != 8 || back.GetHeight() != 8)
            return false;
    }
    return true;
}

struct CodecState {
    win::Mutex m_mutex;
    std::function<bool()> m_check TEVOK_GUARDED_BY(m_mutex);
    std::optional<bool> m_ready TEVOK_GUARDED_BY(m_mutex);
};

CodecState& Codecs()
{
    static CodecState state;
    return state;
}

// ---- layout ----

std::optional<int> BitsOf(int frameCode)
{
    switch (frameCode) {
    case kFrameRgb: return 24;
    case kFrameRaw:
    case kFrameY16: return 16;
    case kFrameY8: return 8;
    default: return std::nullopt;
    }
}

bool Allowed(int fileType, int frameCode)
{
    switch (fileType) {
    case STILL_FILE_JPEG:
    case STILL_FILE_JPEG2000:
    case STILL_FILE_BMP: return frameCode == kFrameRgb || frameCode == kFrameY8;
    case STILL_FILE_TIFF: return BitsOf(frameCode).has_value();
    default: return false; // AVI stills and unknown types
    }
}

void PutLe(std::vector<BYTE>& out, std::uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

// The information block (header and, for a grey palette, 256 entries) followed by the rows, each
// padded to 4 bytes as bitmaps need. nullopt when the frame is shorter than its header says.
std::optional<std::vector<BYTE>> PackedBitmap(const BITMAPINFOHEADER& header, bool greyPalette, const BYTE* data,
                                              DWORD dataSize)
{
    const std::uint64_t width = static_cast<std::uint64_t>(header.biWidth);
    const std::uint64_t height =
        static_cast<std::uint64_t>(header.biHeight < 0 ? -static_cast<std::int64_t>(header.biHeight) : header.biHeight);
    const std::uint64_t rowBytes = width * header.biBitCount / 8;
    const std::uint64_t stride = ((width * header.biBitCount + 31) / 32) * 4;
    const std::uint64_t info = sizeof(BITMAPINFOHEADER) + (greyPalette ? 256 * sizeof(RGBQUAD) : 0);
    if (!data || header.biWidth <= 0 || height == 0 || rowBytes * height > dataSize ||
        kFileHeaderSize + info + stride * height > 0x7FFFFFFFull)
        return std::nullopt;
    std::vector<BYTE> block(static_cast<size_t>(info + stride * height), 0);
    BITMAPINFOHEADER written = header;
    if (greyPalette) {
        written.biClrUsed = 256;
        for (DWORD i = 0; i < 256; ++i) {
            const RGBQUAD entry{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
            std::memcpy(block.data() + sizeof written + i * sizeof entry, &entry, sizeof entry);
        }
    }
    std::memcpy(block.data(), &written, sizeof written);
    for (std::uint64_t y = 0; y < height; ++y)
        std::memcpy(block.data() + info + y * stride, data + y * rowBytes, static_cast<size_t>(rowBytes));
    return block;
}

// The BMP file: the 14-byte file header, then the packed bitmap.
std::string BmpFile(const std::vector<BYTE>& block)
{
    const BITMAPINFOHEADER* info = reinterpret_cast<const BITMAPINFOHEADER*>(block.data());
    const DWORD infoSize = sizeof(BITMAPINFOHEADER) + info->biClrUsed * sizeof(RGBQUAD);
    std::vector<BYTE> head;
    PutLe(head, 0x4D42, 2); // "BM"
    PutLe(head, static_cast<std::uint32_t>(kFileHeaderSize + block.size()), 4);
    PutLe(head, 0, 4);
    PutLe(head, kFileHeaderSize + infoSize, 4);
    std::string file(head.begin(), head.end());
    file.append(reinterpret_cast<const char*>(block.data()), block.size());
    return file;
}

// The extension after the last '.' of the file name put in lower case; empty when there is none.
std::string LowerExtension(std::string& path)
{
    const size_t slash = path.find_last_of('/');
    const size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    for (size_t i = dot + 1; i < path.size(); ++i)
        path[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(path[i])));
    return path.substr(dot + 1);
}

std::optional<DWORD> EncodedFormat(std::string_view extension)
{
    if (extension == "jpg" || extension == "jpeg")
        return CXIMAGE_FORMAT_JPG;
    if (extension == "jp2")
        return CXIMAGE_FORMAT_JP2;
    if (extension == "j2k" || extension == "jpc" || extension == "j2c")
        return CXIMAGE_FORMAT_J2K;
    return std::nullopt;
}

} // namespace

bool StillCodecsReady()
{
    CodecState& state = Codecs();
    win::LockGuard lock(state.m_mutex);
    if (!state.m_ready)
        state.m_ready = state.m_check ? state.m_check() : CheckCodecs();
    return *state.m_ready;
}

void SetStillCodecCheckForTest(std::function<bool()> check)
{
    CodecState& state = Codecs();
    win::LockGuard lock(state.m_mutex);
    state.m_check = std::move(check);
    state.m_ready.reset();
}

bool WriteStillImage(const std::string& path, int fileType, int frameCode, const BITMAPINFOHEADER& header,
                     const BYTE* data, DWORD dataSize)
{
    if (path.empty() || fileType == STILL_FILE_NONE || frameCode == 0 || !Allowed(fileType, frameCode))
        return false;
    if (header.biBitCount != BitsOf(frameCode) || header.biPlanes != 1 || header.biCompression != BI_RGB)
        return false;
    // JPEG and JPEG 2000 hold no palette: an 8-bit frame goes to them as plain grey.
    const bool encoded = fileType == STILL_FILE_JPEG || fileType == STILL_FILE_JPEG2000;
    if (encoded && !StillCodecsReady())
        return false;
    const bool greyPalette = frameCode == kFrameY8 && !encoded;
    const std::optional<std::vector<BYTE>> block = PackedBitmap(header, greyPalette, data, dataSize);
    if (!block)
        return false;

    if (fileType == STILL_FILE_TIFF)
        return SaveTIFF(path.c_str(), block->data(), block->size(), frameCode == kFrameRaw);

    // BMP, JPEG and JPEG 2000: the bitmap file in memory, read and written by the image codecs.
    std::string target = path;
    DWORD format = CXIMAGE_FORMAT_BMP;
    if (encoded) {
        const std::optional<DWORD> chosen = EncodedFormat(LowerExtension(target));
        if (!chosen)
            return false;
        format = *chosen;
    }
    CxMemFile bmp(BmpFile(*block));
    CxImage image;
    return image.Decode(&bmp, CXIMAGE_FORMAT_BMP) && image.Save(target.c_str(), format);
}
