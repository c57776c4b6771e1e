// Image files: BMP by hand (the bitmap block is already the file's body), PNG through libpng, JPEG
// through libjpeg, TIFF through libtiff (CxImageTIF.cpp); and the atomic replace of the saved file.
#include "imaging/CxImage.h"
#include "win/AtomicFile.h"

#include <jpeglib.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <vector>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// ---- memory file ----

size_t CxMemFile::Read(void* buffer, size_t size, size_t count)
{
    // A zero item size would divide by zero below.
    if (!buffer || size == 0)
        return 0;
    // Seek may have gone past the end; the minimum keeps the unsigned subtraction from wrapping,
    // so position 12 in 10 bytes leaves 0.
    const size_t left = m_data.size() - std::min(m_position, m_data.size());
    // Only whole items are delivered: with 10 bytes left and items of 4, two are read and the last
    // 2 bytes stay unread.
    const size_t items = std::min(count, left / size);
    std::memcpy(buffer, m_data.data() + m_position, items * size);
    m_position += items * size;
    // Reading exactly up to the end does not set the flag; asking for more than is there does.
    if (items < count)
        m_eof = true;
    return items;
}

size_t CxMemFile::Write(const void* buffer, size_t size, size_t count)
{
    if (!buffer || size == 0)
        return 0;
    const size_t bytes = size * count;
    // A gap left by seeking past the end is filled with zero bytes, because replace throws when
    // its start lies beyond the string.
    if (m_position > m_data.size())
        m_data.resize(m_position);
    // Overwrites what lies under the new data and appends the rest: 4 bytes at position 8 of 10
    // replace 2 and leave a length of 12.
    m_data.replace(m_position, std::min(bytes, m_data.size() - m_position), static_cast<const char*>(buffer), bytes);
    m_position += bytes;
    return count;
}

bool CxMemFile::Seek(long offset, int origin)
{
    long base = 0;
    if (origin == SEEK_CUR)
        base = static_cast<long>(m_position);
    else if (origin == SEEK_END)
        base = static_cast<long>(m_data.size());
    else if (origin != SEEK_SET)
        return false;
    // A refused seek changes neither the position nor the end flag. Positions past the end are
    // accepted, for Read and Write to deal with.
    if (base + offset < 0)
        return false;
    m_position = static_cast<size_t>(base + offset);
    m_eof = false;
    return true;
}

namespace {

// Reading items of one byte makes the result a byte count, so anything short of the full amount is
// a failure.
bool ReadAll(CxFile* file, void* buffer, size_t bytes) { return file->Read(buffer, 1, bytes) == bytes; }

// Stricter than IsGrayScale: entry i must be grey i. A greyscale PNG stores the pixel bytes as
// grey values, so an inverted grey palette, for instance, has to be written as a palette instead.
bool IsGreyRamp(const CxImage& image)
{
    for (DWORD i = 0; i < 256; ++i) {
        const RGBQUAD c = image.GetPaletteColor(static_cast<BYTE>(i));
        if (c.rgbRed != i || c.rgbGreen != i || c.rgbBlue != i)
            return false;
    }
    return true;
}

DWORD Sniff(CxFile* file)
{
    unsigned char magic[8] = {};
    const long start = file->Tell();
    const size_t got = file->Read(magic, 1, sizeof magic);
    // The decoder chosen afterwards must see the file from its first byte, so the position is put
    // back.
    file->Seek(start, SEEK_SET);
    if (got >= 2 && magic[0] == 'B' && magic[1] == 'M')
        return CXIMAGE_FORMAT_BMP;
    if (got >= 3 && magic[0] == 0xFF && magic[1] == 0xD8 && magic[2] == 0xFF)
        return CXIMAGE_FORMAT_JPG;
    if (got >= 8 && png_sig_cmp(magic, 0, 8) == 0)
        return CXIMAGE_FORMAT_PNG;
    // Only the two byte-order letters are tested; whether the rest is a TIFF is left to its
    // decoder.
    if (got >= 4 && ((magic[0] == 'I' && magic[1] == 'I') || (magic[0] == 'M' && magic[1] == 'M')))
        return CXIMAGE_FORMAT_TIF;
    static const unsigned char jp2[8] = {0x00, 0x00, 0x00, 0x0C, 'j', 'P', ' ', ' '};
    if (got >= 8 && std::memcmp(magic, jp2, 8) == 0)
        return CXIMAGE_FORMAT_JP2;
    // CxImageJ2K::Decode repeats this test by itself to choose the library's codec.
    if (got >= 4 && magic[0] == 0xFF && magic[1] == 0x4F && magic[2] == 0xFF && magic[3] == 0x51)
        return CXIMAGE_FORMAT_J2K;
    return CXIMAGE_FORMAT_UNKNOWN;
}

void PutLe(std::vector<BYTE>& out, std::uint32_t value, int bytes)
{
    // The low byte goes first whatever the host's own order: 0x4D42 in two bytes comes out as 42
    // 4D, the letters BM.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<BYTE>(value >> (8 * i)));
}

std::uint32_t GetLe(const BYTE* p, int bytes)
{
    std::uint32_t value = 0;
    // Starts from the highest byte: 36 04 00 00 gives 0x436 = 1078, the row offset of an 8-bit
    // file from EncodeBmp.
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

// ---- dispatch ----

bool CxImage::Encode(CxFile* file, DWORD type) const
{
    if (!file || !IsValid())
        return false;
    switch (type) {
    case CXIMAGE_FORMAT_BMP: return EncodeBmp(file);
    case CXIMAGE_FORMAT_PNG: return EncodePng(file);
    case CXIMAGE_FORMAT_JPG: return EncodeJpg(file);
    case CXIMAGE_FORMAT_TIF: return CxImageTIF::Encode(file, *this);
    case CXIMAGE_FORMAT_JP2: return CxImageJ2K::Encode(file, *this, false);
    case CXIMAGE_FORMAT_J2K: return CxImageJ2K::Encode(file, *this, true);
    default: return false;
    }
}

bool CxImage::Decode(CxFile* file, DWORD type)
{
    Destroy();
    if (!file)
        return false;
    // A type that the caller names is taken at its word; only an unknown one is looked up from the
    // content.
    if (type == CXIMAGE_FORMAT_UNKNOWN)
        type = Sniff(file);
    bool ok = false;
    switch (type) {
    case CXIMAGE_FORMAT_BMP: ok = DecodeBmp(file); break;
    case CXIMAGE_FORMAT_PNG: ok = DecodePng(file); break;
    case CXIMAGE_FORMAT_JPG: ok = DecodeJpg(file); break;
    case CXIMAGE_FORMAT_TIF: ok = CxImageTIF::Decode(file, *this); break;
    case CXIMAGE_FORMAT_JP2:
    case CXIMAGE_FORMAT_J2K: ok = CxImageJ2K::Decode(file, *this); break;
    default: break;
    }
    // A decoder can fail after it has created the image and filled some rows; clearing here means
    // callers get a whole picture or none.
    if (!ok)
        Destroy();
    return ok;
}

bool CxImage::Save(const char* path, DWORD type, SaveMode mode) const
{
    if (!path || !*path)
        return false;
    // The whole file is encoded in memory first, so a failed encoding never touches the disk.
    CxMemFile encoded;
    if (!Encode(&encoded, type))
        return false;
    if (mode == SaveMode::CreateNew)
        return WriteNewFile(path, encoded.Data());
    win::AtomicFile file;
    // Commit is reached only once the data has been written in full.
    return file.Open(path) && file.Write(encoded.Data()) && file.Commit();
}

bool CxImage::WriteNewFile(const char* path, const std::string& data)
{
    // O_EXCL refuses any existing name, a dangling link included, so nothing is replaced or followed.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return false;
    const char* at = data.data();
    std::size_t left = data.size();
    int error = 0;
    while (left > 0 && error == 0) {
        // A write may take only part of the data, so the loop goes on from where it stopped. An
        // interrupted call matches neither branch and is simply repeated.
        const ssize_t n = ::write(fd, at, left);
        if (n < 0 && errno != EINTR) {
            error = errno;
        } else if (n > 0) {
            at += n;
            left -= static_cast<std::size_t>(n);
        }
    }
    // A successful write may only have reached the system's cache; syncing brings device errors
    // out while they can still be reported.
    if (error == 0 && ::fdatasync(fd) != 0)
        error = errno;
    struct stat made { };
    // The file's identity is taken while the descriptor is still open; the clean-up below needs
    // it.
    const bool known = ::fstat(fd, &made) == 0;
    // Closing can report an error too, but an earlier one is kept as the real cause.
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error == 0)
        return true;
    // Only the file made here goes, not one that took its name meanwhile.
    struct stat now { };
    // Device and inode together identify a file, and lstat looks at the name itself without
    // following a link.
    if (known && ::lstat(path, &now) == 0 && now.st_dev == made.st_dev && now.st_ino == made.st_ino)
        ::unlink(path);
    // The clean-up calls may have changed errno, so the first failure is put back for the caller.
    errno = error;
    return false;
}

bool CxImage::Load(const char* path, DWORD type)
{
    // Done before opening, so a file that cannot be opened also leaves the image empty.
    Destroy();
    CxIOFile file;
    if (!file.Open(path, "rb"))
        return false;
    return Decode(&file, type);
}

// 0 becomes 1 and 255 becomes 100, the range libjpeg works with.
void CxImage::SetJpegQuality(BYTE quality) { m_jpegQuality = std::clamp<BYTE>(quality, 1, 100); }

// ---- BMP ----

bool CxImage::EncodeBmp(CxFile* file) const
{
    // BITMAPFILEHEADER, then the bitmap block as it is in memory: header, palette, bottom-up rows.
    constexpr DWORD kFileHeader = 14;
    // With a palette the rows start at 14 + 40 + 1024 = 1078, without one at 54.
    const DWORD offBits = kFileHeader + sizeof(BITMAPINFOHEADER) + m_numColors * sizeof(RGBQUAD);
    std::vector<BYTE> head;
    PutLe(head, 0x4D42, 2); // "BM"
    PutLe(head, static_cast<std::uint32_t>(kFileHeader + m_dibSize), 4);
    PutLe(head, 0, 4);
    PutLe(head, offBits, 4);
    return file->Write(head.data(), 1, head.size()) == head.size() &&
        file->Write(m_dib.get(), 1, m_dibSize) == m_dibSize && file->Flush();
}

bool CxImage::DecodeBmp(CxFile* file)
{
    // Every offset below is counted from here, so the bitmap may start in the middle of a stream.
    const long start = file->Tell();
    BYTE fileHead[14];
    BITMAPINFOHEADER info{};
    if (!ReadAll(file, fileHead, sizeof fileHead) || fileHead[0] != 'B' || fileHead[1] != 'M' ||
        !ReadAll(file, &info, sizeof info))
        return false;
    const DWORD offBits = GetLe(fileHead + 10, 4);
    // Longer headers are accepted: the first 40 bytes have the same fields, and biSize tells where
    // the palette begins. The lowest height is refused because its negation does not fit in 32
    // bits.
    if (info.biSize < sizeof info || info.biPlanes != 1 || info.biCompression != BI_RGB ||
        (info.biBitCount != 8 && info.biBitCount != 24) || info.biWidth <= 0 || info.biHeight == 0 ||
        info.biHeight == LONG{-2147483647 - 1})
        return false;
    // A negative height means that the file holds its top row first.
    const bool topDown = info.biHeight < 0;
    const DWORD height = static_cast<DWORD>(topDown ? -info.biHeight : info.biHeight);
    // Sizes come from the file: refuse rows the file cannot hold before allocating them.
    const std::uint64_t rowBytes = ((static_cast<std::uint64_t>(info.biWidth) * info.biBitCount + 31) / 32) * 4;
    const long size = file->Size();
    // Width and height are below 2^31 and a pixel has at most 3 bytes, so the 64-bit product of
    // row size and height cannot wrap.
    if (size < 0 || static_cast<std::uint64_t>(start) + offBits + rowBytes * height > static_cast<std::uint64_t>(size))
        return false;
    // Create also sets the grey ramp and arrives at the same row size as the file, so rows can be
    // read with their padding in one go.
    if (!Create(static_cast<DWORD>(info.biWidth), height, info.biBitCount))
        return false;
    if (m_bpp == 8) {
        // Without a count the palette fills the room before the rows: none at all leaves the grey
        // ramp, as for a bare 8-bit frame.
        const DWORD room = offBits > 14 + info.biSize ? (offBits - 14 - info.biSize) / sizeof(RGBQUAD) : 0;
        // With a 40-byte header, rows at 1078 leave room for (1078 - 54) / 4 = 256 colours, and
        // rows at 118 for 16.
        const DWORD colours = info.biClrUsed == 0 ? std::min<DWORD>(room, 256) : info.biClrUsed;
        if (colours > 256 || !file->Seek(start + 14 + static_cast<long>(info.biSize), SEEK_SET))
            return false;
        // Entries the file does not give become black, since all 256 are handed to SetPalette.
        RGBQUAD pal[256]{};
        if (!ReadAll(file, pal, colours * sizeof(RGBQUAD)))
            return false;
        if (colours > 0)
            SetPalette(pal, 256);
    }
    // The rows are found by their stated offset, as there may be a gap after the palette.
    if (!file->Seek(start + static_cast<long>(offBits), SEEK_SET))
        return false;
    // A top-down file is turned over while reading: of 10 rows, its first goes to row 9.
    for (DWORD row = 0; row < m_height; ++row)
        if (!ReadAll(file, GetBits(topDown ? m_height - 1 - row : row), m_effWidth))
            return false;
    return true;
}

// ---- PNG ----

namespace {

void PngWrite(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<CxFile*>(png_get_io_ptr(png));
    // libpng gets no result from this callback, so a failure has to go through png_error, which
    // does not return but jumps back to the setjmp of the encoder or decoder.
    if (file->Write(data, 1, length) != length)
        png_error(png, "write failed");
}

void PngFlush(png_structp png)
{
    if (!static_cast<CxFile*>(png_get_io_ptr(png))->Flush())
        png_error(png, "flush failed");
}

void PngRead(png_structp png, png_bytep data, png_size_t length)
{
    if (static_cast<CxFile*>(png_get_io_ptr(png))->Read(data, 1, length) != length)
        png_error(png, "short file");
}

// Failures are the caller's to report, through the result.
void PngWarning(png_structp, png_const_charp) { }

// libpng does not allow its error handler to return. The jump makes setjmp yield 1, which leads
// into the failure branch.
[[noreturn]] void PngFail(png_structp png, png_const_charp) { png_longjmp(png, 1); }

} // namespace

bool CxImage::EncodePng(CxFile* file) const
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    // Everything libpng's error jump crosses is plain data.
    std::vector<png_color> palette;
    // setjmp gives 0 when first passed and 1 after an error. The palette is declared above it, so
    // its destructor still runs when this branch returns.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, file, PngWrite, PngFlush);
    // Only the exact ramp can drop its palette; any other 8-bit image keeps it, and with it the
    // pixel indices.
    const bool grey = m_bpp == 8 && IsGreyRamp(*this);
    const int colourType = m_bpp == 24 ? PNG_COLOR_TYPE_RGB : grey ? PNG_COLOR_TYPE_GRAY : PNG_COLOR_TYPE_PALETTE;
    png_set_IHDR(png, info, m_width, m_height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        palette.resize(m_numColors);
        for (DWORD i = 0; i < m_numColors; ++i) {
            const RGBQUAD c = GetPaletteColor(static_cast<BYTE>(i));
            palette[i] = png_color{c.rgbRed, c.rgbGreen, c.rgbBlue};
        }
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    png_write_info(png, info);
    // The rows are blue first and PNG wants red first; libpng swaps them as it writes.
    if (m_bpp == 24)
        png_set_bgr(png);
    // The top row is the last in memory. The decrement inside the test lets the unsigned counter
    // stop after row 0.
    for (DWORD row = m_height; row-- > 0;)
        png_write_row(png, GetBits(row));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // libpng is finished by now, so a failing flush is simply the result and needs no jump.
    return file->Flush();
}

bool CxImage::DecodePng(CxFile* file)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngFail, PngWarning);
    if (!png)
        return false;
    png_infop info = png_create_info_struct(png);
    std::vector<png_bytep> rows;
    // Every later libpng error lands here. The image may already be partly filled; Decode clears
    // it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        return false;
    }
    png_set_read_fn(png, file, PngRead);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    // Taken before png_read_update_info, which makes info describe the converted rows instead of
    // the file's.
    const int colourType = png_get_color_type(png, info);
    // Indices and grey values to whole bytes, 16-bit samples to their high byte, alpha dropped.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_packing(png);
    if (colourType == PNG_COLOR_TYPE_GRAY || colourType == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_expand_gray_1_2_4_to_8(png);
    // After the conversions above these types give one byte per pixel, an index or a grey value;
    // the others give three.
    const bool eightBit = colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY ||
        colourType == PNG_COLOR_TYPE_GRAY_ALPHA;
    if (!eightBit)
        png_set_bgr(png);
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    // Create refuses empty and oversized pictures as well; png_error then jumps to the clean-up
    // above.
    if (!Create(width, height, eightBit ? 8 : 24))
        png_error(png, "no memory");
    if (colourType == PNG_COLOR_TYPE_PALETTE) {
        png_colorp entries = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &entries, &count);
        // Indices beyond the file's palette show black, because the unused entries stay zero.
        RGBQUAD pal[256]{};
        for (int i = 0; i < count && i < 256; ++i)
            pal[i] = RGBQUAD{entries[i].blue, entries[i].green, entries[i].red, 0};
        SetPalette(pal, 256);
    }
    rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = GetBits(height - 1 - y);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG ----

namespace {

// mgr must stay the first member: libjpeg hands back a pointer to it, and JpegFail casts that to
// the whole structure.
struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

// libjpeg's own handler would end the process, and a replacement must not return, so this jumps
// out to the caller's setjmp.
void JpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }

// Warnings (level -1) mark damaged data, such as a cut-off file; they are counted so that decoding fails.
void JpegQuiet(j_common_ptr info, int level)
{
    if (level < 0)
        ++info->err->num_warnings;
}

} // namespace

bool CxImage::EncodeJpg(CxFile* file) const
{
    // libjpeg compresses into memory; the stream gets the whole file at once.
    const bool grey = m_bpp == 8 && IsGrayScale();
    // Unlike PNG, any order of greys will do, because each pixel is looked up in the palette
    // before it is compressed.
    const DWORD components = grey ? 1 : 3;
    std::vector<BYTE> row(static_cast<size_t>(m_width) * components);
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    jpeg_compress_struct cinfo{};
    JpegError error{};
    // jpeg_std_error fills in every handler, so the two replacements must come after it.
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegQuiet;
    // Set before the compressor is created, as creation can already fail. The structure starts
    // zeroed, so destroying it is harmless even then.
    if (setjmp(error.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(out);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out, &outSize);
    cinfo.image_width = m_width;
    cinfo.image_height = m_height;
    cinfo.input_components = static_cast<int>(components);
    cinfo.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on the input colour space set above, and they overwrite the quality, so
    // the order of these calls matters.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, m_jpegQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const RGBQUAD* pal = PaletteData();
    // JPEG wants the top row first, which is the last one in memory.
    for (DWORD y = m_height; y-- > 0;) {
        const BYTE* src = GetBits(y);
        for (DWORD x = 0; x < m_width; ++x) {
            if (grey) {
                // The three channels are equal here, so any of them is the grey value.
                row[x] = pal[src[x]].rgbRed;
            } else if (m_bpp == 8) {
                const RGBQUAD c = pal[src[x]];
                row[3 * x] = c.rgbRed;
                row[3 * x + 1] = c.rgbGreen;
                row[3 * x + 2] = c.rgbBlue;
            } else {
                row[3 * x] = src[3 * x + 2];
                row[3 * x + 1] = src[3 * x + 1];
                row[3 * x + 2] = src[3 * x];
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    const bool written = file->Write(out, 1, outSize) == outSize && file->Flush();
    // jpeg_mem_dest allocates this buffer but leaves it to the caller, also after the compressor
    // has been destroyed.
    std::free(out);
    return written;
}

bool CxImage::DecodeJpg(CxFile* file)
{
    const long start = file->Tell();
    const long size = file->Size();
    if (start < 0 || size <= start)
        return false;
    // Everything from the current position to the end is read into memory, and libjpeg works from
    // there; the vector must outlive the decompressor.
    std::vector<BYTE> data(static_cast<size_t>(size - start));
    if (!ReadAll(file, data.data(), data.size()))
        return false;
    jpeg_decompress_struct cinfo{};
    JpegError error{};
    cinfo.err = jpeg_std_error(&error.mgr);
    error.mgr.error_exit = JpegFail;
    error.mgr.emit_message = JpegQuiet;
    if (setjmp(error.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // Decided by the colour space stored in the file. A colour space that the library cannot turn
    // into the requested output ends in JpegFail.
    const bool grey = cinfo.jpeg_color_space == JCS_GRAYSCALE;
    // Straight into the bitmap's blue-green-red order.
    cinfo.out_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
    jpeg_start_decompress(&cinfo);
    // The output size is known only after jpeg_start_decompress. For grey pictures the ramp that
    // Create sets makes each sample its own index.
    if (!Create(cinfo.output_width, cinfo.output_height, grey ? 8 : 24))
        std::longjmp(error.jump, 1);
    while (cinfo.output_scanline < cinfo.output_height) {
        // output_scanline grows with each line read, so the first line goes into the last row in
        // memory.
        JSAMPROW rows[1] = {GetBits(m_height - 1 - cinfo.output_scanline)};
        jpeg_read_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_decompress(&cinfo);
    // A picture decoded with warnings counts as failed, and Decode then clears it.
    const bool whole = error.mgr.num_warnings == 0;
    jpeg_destroy_decompress(&cinfo);
    return whole;
}
