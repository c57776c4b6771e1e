// TIFF files through libtiff on a CxFile: 16-bit grey raw camera frames, and 8-bit and 24-bit images.
#include "imaging/CxImage.h"

#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// The client handle given to libtiff at opening is the CxFile pointer itself, so these callbacks
// need no other state.
CxFile* FileOf(thandle_t handle) { return static_cast<CxFile*>(handle); }

// A negative size is refused before the cast, which would turn it into a huge unsigned count.
// Elements of one byte make the result the byte count libtiff expects.
tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size)
{
    return size < 0 ? -1 : static_cast<tmsize_t>(FileOf(handle)->Read(buffer, 1, static_cast<size_t>(size)));
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size)
{
    return size < 0 ? -1 : static_cast<tmsize_t>(FileOf(handle)->Write(buffer, 1, static_cast<size_t>(size)));
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence)
{
    // Relative seeks arrive as two's-complement offsets.
    CxFile* file = FileOf(handle);
    // libtiff wants the new absolute position back, whatever the kind of seek, hence the Tell
    // after a successful move.
    if (!file->Seek(static_cast<long>(static_cast<std::int64_t>(offset)), whence))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(file->Tell());
}

// The file belongs to the caller, who closes it.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return static_cast<toff_t>(FileOf(handle)->Size()); }

// Zero tells libtiff that the file cannot be mapped, so it goes through ReadProc and SeekProc
// instead.
int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) { }

} // namespace

bool CxImageTIF::EncodeY16(CxFile* file, DWORD width, DWORD height, const WORD* buffer)
{
    // Classic TIFF keeps 32-bit offsets.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * sizeof(WORD);
    // The product is formed in 64 bits before the test. The limit stays 1 MiB under 4 GiB, leaving
    // room for the header and the directory beside the pixels.
    if (!file || !buffer || bytes == 0 || bytes > 0xFFF00000ull)
        return false;
    TIFF* tif = TIFFClientOpen("frame", "w", static_cast<thandle_t>(file), ReadProc, WriteProc, SeekProc, CloseProc,
                               SizeProc, MapProc, UnmapProc);
    if (!tif)
        return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(16));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(1));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
    // The buffer's first row is the top one and is written without flipping, unlike the bottom-up
    // images that Encode takes.
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT));
    // One strip holds the whole frame, which is why a single write of strip 0 below is enough.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    // Written in the machine's byte order, so libtiff leaves the caller's buffer untouched.
    const tmsize_t size = static_cast<tmsize_t>(bytes);
    const bool written = TIFFWriteEncodedStrip(tif, 0, const_cast<WORD*>(buffer), size) == size;
    // TIFFClose returns nothing, so a failure to write the directory can only be noticed by
    // flushing first.
    const bool flushed = TIFFFlush(tif) != 0;
    TIFFClose(tif);
    return written && flushed;
}

bool CxImage::SaveY16Tiff(const char* path, DWORD width, DWORD height, const WORD* buffer, SaveMode mode)
{
    if (!path || !buffer || width == 0 || height == 0)
        return false;
    // The file is encoded in memory first, and WriteNewFile runs only once that has succeeded, so
    // a failed encode never reaches the path.
    if (mode == SaveMode::CreateNew) {
        CxMemFile encoded;
        return CxImageTIF::EncodeY16(&encoded, width, height, buffer) && WriteNewFile(path, encoded.Data());
    }
    CxIOFile file;
    if (!file.Open(path, "wb"))
        return false;
    const bool encoded = CxImageTIF::EncodeY16(&file, width, height, buffer);
    // Close comes first in the condition so that it runs even after a failed encode; its own
    // result counts because buffered data may fail to reach the disk only then.
    return file.Close() && encoded;
}

namespace {

// What libtiff reported on one handle. Its messages go here instead of stderr: a refused file is our
// caller's to report, through the result.
struct Reports {
    // Any error makes Encode and Decode fail, even where the libtiff calls themselves returned
    // success.
    int errors = 0;
    // A tag whose data could not be read: libtiff only warns and drops the tag (a palette file then
    // reads as grey), but the file is cut or damaged.
    bool damaged = false;
};

// Returning 1 marks the message as handled, so libtiff does not pass it on to its global handler.
int OnError(TIFF*, void* user, const char*, const char*, va_list)
{
    ++static_cast<Reports*>(user)->errors;
    return 1;
}

int OnWarning(TIFF*, void* user, const char*, const char* format, va_list args)
{
    char text[512];
    // A longer message is cut to fit the buffer. The text has to be searched because it is the
    // only thing here that tells a read failure from a harmless warning.
    std::vsnprintf(text, sizeof text, format, args);
    if (std::strstr(text, "IO error"))
        static_cast<Reports*>(user)->damaged = true;
    return 1;
}

// The handlers keep the address of reports, so it must outlive the returned TIFF, closing
// included.
TIFF* OpenOn(CxFile* file, const char* mode, Reports& reports)
{
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options)
        return nullptr;
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &reports);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &reports);
    TIFF* tif = TIFFClientOpenExt("image", mode, static_cast<thandle_t>(file), ReadProc, WriteProc, SeekProc, CloseProc,
                                  SizeProc, MapProc, UnmapProc, options);
    // libtiff has copied the handlers by now, so the options can go whether or not the open
    // succeeded.
    TIFFOpenOptionsFree(options);
    return tif;
}

} // namespace

bool CxImageTIF::Encode(CxFile* file, const CxImage& image)
{
    const DWORD width = image.GetWidth();
    const DWORD height = image.GetHeight();
    const WORD bpp = image.GetBpp();
    if (!file || !image.IsValid() || (bpp != 8 && bpp != 24))
        return false;
    bool grey = bpp == 8;
    // Grey means that each entry i is exactly (i, i, i). An inverted grey palette fails at entry 0
    // and is saved as a colour map, so the indices keep their meaning.
    for (DWORD i = 0; grey && i < 256; ++i) {
        const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
        grey = c.rgbRed == i && c.rgbGreen == i && c.rgbBlue == i;
    }
    Reports reports;
    TIFF* tif = OpenOn(file, "w", reports);
    if (!tif)
        return false;
    const std::uint16_t samples = bpp == 24 ? 3 : 1;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(COMPRESSION_NONE));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(8));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT));
    // The default strip size is worked out from the row length, so width, bits and samples must be
    // set before this.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint16_t> map(3 * 256);
    if (bpp == 24) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_RGB));
    } else if (grey) {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_MINISBLACK));
    } else {
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(PHOTOMETRIC_PALETTE));
        for (DWORD i = 0; i < 256; ++i) {
            const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
            // Multiplying by 257 spreads a byte over the full 16 bits: 255 becomes 65535 and 0x12
            // becomes 0x1212. Decode takes the high byte and gets the same value back.
            map[i] = static_cast<std::uint16_t>(c.rgbRed * 257);
            map[256 + i] = static_cast<std::uint16_t>(c.rgbGreen * 257);
            map[512 + i] = static_cast<std::uint16_t>(c.rgbBlue * 257);
        }
        TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + 256, map.data() + 512);
    }
    std::vector<BYTE> row(static_cast<size_t>(width) * samples);
    bool written = true;
    for (DWORD y = 0; written && y < height; ++y) {
        // TIFF rows run from the top while image rows run from the bottom: for a height of 4,
        // scanline 0 comes from row 3.
        const BYTE* src = image.GetBits(height - 1 - y);
        if (bpp == 24) {
            for (DWORD x = 0; x < width; ++x) {
                // The image holds blue, green, red and the file red, green, blue, so the outer two
                // bytes change places. The work is done in a separate row, leaving the source
                // image unchanged.
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        } else {
            std::memcpy(row.data(), src, width);
        }
        written = TIFFWriteScanline(tif, row.data(), y, 0) == 1;
    }
    // The first failed scanline ends the loop and skips the flush, but the handle is still closed
    // below.
    const bool flushed = written && TIFFFlush(tif) != 0;
    TIFFClose(tif);
    // The error count is read after TIFFClose, so anything reported while closing counts as well.
    return written && flushed && reports.errors == 0 && file->Flush();
}

bool CxImageTIF::Decode(CxFile* file, CxImage& image)
{
    // The old picture goes first, so every failure leaves the image empty.
    image.Destroy();
    if (!file)
        return false;
    Reports reports;
    TIFF* tif = OpenOn(file, "r", reports);
    if (!tif)
        return false;
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 0, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG,
                  orientation = ORIENTATION_TOPLEFT;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    // The defaulted form supplies the standard's value when a file omits the tag, where the plain
    // form would leave the variable alone.
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric);
    bool ok = false;
    // Tiled, rotated, planar-separate or deeper files fail this or the layout test and may still
    // be read through the RGBA path.
    const bool plain = bits == 8 && planar == PLANARCONFIG_CONTIG && orientation == ORIENTATION_TOPLEFT;
    const bool indexed =
        plain && samples == 1 && (photometric == PHOTOMETRIC_PALETTE || photometric == PHOTOMETRIC_MINISBLACK);
    if (indexed || (plain && samples == 3 && photometric == PHOTOMETRIC_RGB)) {
        // Our own layouts, read row by row so that indices and palette stay as written.
        ok = image.Create(width, height, indexed ? 8 : 24);
        if (ok && photometric == PHOTOMETRIC_PALETTE) {
            std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
            // The three arrays belong to libtiff and must not be freed here. A palette file
            // without a colour map is refused.
            ok = TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 0;
            RGBQUAD pal[256]{};
            for (DWORD i = 0; ok && i < 256; ++i)
                pal[i] = RGBQUAD{static_cast<BYTE>(blue[i] >> 8), static_cast<BYTE>(green[i] >> 8),
                                 static_cast<BYTE>(red[i] >> 8), 0};
            image.SetPalette(pal, 256);
        }
        std::vector<BYTE> row(static_cast<size_t>(TIFFScanlineSize(tif)));
        for (std::uint32_t y = 0; ok && y < height; ++y) {
            // The row length comes from the file, so it is compared with the bytes the copy below
            // will take before the scanline is read.
            ok = row.size() >= static_cast<size_t>(width) * samples && TIFFReadScanline(tif, row.data(), y, 0) == 1;
            BYTE* dst = image.GetBits(height - 1 - y);
            if (ok && samples == 1) {
                std::memcpy(dst, row.data(), width);
            } else if (ok) {
                for (std::uint32_t x = 0; x < width; ++x) {
                    dst[3 * x] = row[3 * x + 2];
                    dst[3 * x + 1] = row[3 * x + 1];
                    dst[3 * x + 2] = row[3 * x];
                }
            }
        }
    } else if (width > 0 && height > 0 && static_cast<std::uint64_t>(width) * height <= 0x10000000ull) {
        // Any other layout libtiff understands becomes colour.
        std::vector<std::uint32_t> rgba(static_cast<size_t>(width) * height);
        // Asking for a bottom-left origin makes raster row 0 the bottom row, so no flip is needed.
        // The final 0 lets libtiff carry on after a read error; the error count still rejects the
        // result.
        ok = TIFFReadRGBAImageOriented(tif, width, height, rgba.data(), ORIENTATION_BOTLEFT, 0) != 0 &&
            image.Create(width, height, 24);
        for (std::uint32_t y = 0; ok && y < height; ++y) {
            BYTE* dst = image.GetBits(y);
            for (std::uint32_t x = 0; x < width; ++x) {
                // Each raster pixel packs its channels into one 32-bit value. The alpha part is
                // dropped.
                const std::uint32_t p = rgba[static_cast<size_t>(y) * width + x];
                dst[3 * x] = static_cast<BYTE>(TIFFGetB(p));
                dst[3 * x + 1] = static_cast<BYTE>(TIFFGetG(p));
                dst[3 * x + 2] = static_cast<BYTE>(TIFFGetR(p));
            }
        }
    }
    TIFFClose(tif);
    // Data that was read only in part may have passed the calls above, so the collected reports
    // have the last word.
    ok = ok && reports.errors == 0 && !reports.damaged;
    if (!ok)
        image.Destroy();
    return ok;
}
