/*
 * Turns a packed bitmap in memory into a TIFF file. The header is copied out and checked first,
 * then the size it implies is compared with the size given, and only after that are pixels
 * touched. 16-bit rows go to the encoder as a plain array of samples, while 8-bit and 24-bit rows
 * pass through a CxImage with its palette. Both routes encode into memory, so the target file is
 * opened only once encoding has succeeded.
 */
#include "koralib/KoraLib.h"

#include "imaging/CxImage.h"
#include "win/AtomicFile.h"
#include "win/GdiRecords.h"

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

bool WriteWhole(const char* path, const CxMemFile& encoded)
{
    win::AtomicFile file;
    return file.Open(path) && file.Write(encoded.Data()) && file.Commit();
}

} // namespace

bool SaveTIFF(const char* path, const void* dib, std::size_t dibSize, bool sixteenBit)
{
    if (!path || !*path || !dib || dibSize < sizeof(BITMAPINFOHEADER))
        return false;
    BITMAPINFOHEADER info;
    std::memcpy(&info, dib, sizeof info);
    const WORD bits = info.biBitCount;
    // The lowest 32-bit height is refused because negating it below would overflow. Headers longer
    // than 40 bytes are accepted, which is why the palette is later located by biSize.
    if (info.biSize < sizeof info || info.biPlanes != 1 || info.biCompression != BI_RGB || info.biWidth <= 0 ||
        info.biHeight == 0 || info.biHeight == LONG{-2147483647 - 1} || (bits != 8 && bits != 16 && bits != 24) ||
        (sixteenBit && bits != 16))
        return false;
    const DWORD width = static_cast<DWORD>(info.biWidth);
    const bool topDown = info.biHeight < 0;
    const DWORD height = static_cast<DWORD>(topDown ? -info.biHeight : info.biHeight);
    const DWORD colours = bits == 8 ? info.biClrUsed : 0;
    if (colours > 256)
        return false;
    // Rows round up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, giving 16 bytes. The
    // 64-bit arithmetic keeps the size check below from wrapping even at the largest width and
    // height.
    const std::uint64_t stride = ((static_cast<std::uint64_t>(width) * bits + 31) / 32) * 4;
    const std::uint64_t offBits = info.biSize + std::uint64_t{colours} * sizeof(RGBQUAD);
    if (offBits + stride * height > dibSize)
        return false;
    const BYTE* block = static_cast<const BYTE*>(dib);
    // Row `y` counted from the top of the picture.
    const auto rowFromTop = [&](DWORD y) {
        const DWORD stored = topDown ? y : height - 1 - y;
        return block + offBits + stride * stored;
    };

    CxMemFile encoded;
    if (bits == 16) {
        std::vector<WORD> samples(static_cast<size_t>(width) * height);
        // Copies only the samples and drops the row padding: at width 3 a row takes 8 bytes in the
        // bitmap but 6 here.
        for (DWORD y = 0; y < height; ++y)
            std::memcpy(samples.data() + static_cast<size_t>(y) * width, rowFromTop(y), width * sizeof(WORD));
        return CxImageTIF::EncodeY16(&encoded, width, height, samples.data()) && WriteWhole(path, encoded);
    }
    CxImage image;
    if (!image.Create(width, height, bits))
        return false;
    if (colours > 0) {
        // Zero-filled because all 256 entries are handed over, even when the bitmap supplies
        // fewer.
        RGBQUAD palette[256]{};
        std::memcpy(palette, block + info.biSize, colours * sizeof(RGBQUAD));
        image.SetPalette(palette, 256);
    }
    // The image's rows are addressed from the bottom, so the top row goes to index height - 1.
    // Whole padded rows are copied, which needs the image to use the same stride.
    for (DWORD y = 0; y < height; ++y)
        std::memcpy(image.GetBits(height - 1 - y), rowFromTop(y), static_cast<size_t>(stride));
    return CxImageTIF::Encode(&encoded, image) && WriteWhole(path, encoded);
}
