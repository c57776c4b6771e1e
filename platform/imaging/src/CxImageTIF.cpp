// 16-bit grey TIFF files of raw camera frames, written through libtiff on a CxFile.
#include "imaging/CxImage.h"

#include <tiffio.h>

#include <cstdint>

namespace {

CxFile* FileOf(thandle_t handle) { return static_cast<CxFile*>(handle); }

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
    if (!file->Seek(static_cast<long>(static_cast<std::int64_t>(offset)), whence))
        return static_cast<toff_t>(-1);
    return static_cast<toff_t>(file->Tell());
}

// The file belongs to the caller, who closes it.
int CloseProc(thandle_t) { return 0; }

toff_t SizeProc(thandle_t handle) { return static_cast<toff_t>(FileOf(handle)->Size()); }

int MapProc(thandle_t, void**, toff_t*) { return 0; }

void UnmapProc(thandle_t, void*, toff_t) { }

} // namespace

bool CxImageTIF::EncodeY16(CxFile* file, DWORD width, DWORD height, const WORD* buffer)
{
    // Classic TIFF keeps 32-bit offsets.
    const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * sizeof(WORD);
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
    TIFFSetField(tif, TIFFTAG_ORIENTATION, static_cast<std::uint16_t>(ORIENTATION_TOPLEFT));
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(height));
    // Written in the machine's byte order, so libtiff leaves the caller's buffer untouched.
    const tmsize_t size = static_cast<tmsize_t>(bytes);
    const bool written = TIFFWriteEncodedStrip(tif, 0, const_cast<WORD*>(buffer), size) == size;
    const bool flushed = TIFFFlush(tif) != 0;
    TIFFClose(tif);
    return written && flushed;
}

bool CxImage::SaveY16Tiff(const char* path, DWORD width, DWORD height, const WORD* buffer)
{
    if (!path || !buffer || width == 0 || height == 0)
        return false;
    CxIOFile file;
    if (!file.Open(path, "wb"))
        return false;
    const bool encoded = CxImageTIF::EncodeY16(&file, width, height, buffer);
    return file.Close() && encoded;
}
