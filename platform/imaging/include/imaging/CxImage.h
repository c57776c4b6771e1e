// The image class every displayable picture lives in: a device-independent bitmap (8-bit palettised
// or 24-bit, rows bottom-up, each row padded to 4 bytes) with palette and pixel access, line and text
// drawing, and the conversions, mixes and drawing routines the program adds for camera frames.
//
// Two libraries: platform_imaging holds the pixels, conversions, palettes and TIFF and needs no
// toolkit, so servers and media filters link it alone; the members that draw onto a device context
// or render text (Draw2, DrawString*) are in platform_imaging_draw, which code that draws links too.
#pragma once

#include "win/GdiRecords.h"

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>

// Byte stream the codecs read and write through, so that they work on files and other stores alike.
class CxFile {
public:
    virtual ~CxFile() = default;
    // fread/fwrite semantics: the number of whole items transferred.
    virtual size_t Read(void* buffer, size_t size, size_t count) = 0;
    virtual size_t Write(const void* buffer, size_t size, size_t count) = 0;
    // origin is SEEK_SET, SEEK_CUR or SEEK_END.
    virtual bool Seek(long offset, int origin) = 0;
    virtual long Tell() = 0;
    virtual long Size() = 0;
    virtual bool Flush() = 0;
    virtual bool Eof() = 0;
    virtual long Error() = 0;
};

// A CxFile over a C stream; closes only the streams it opened itself.
class CxIOFile : public CxFile {
public:
    explicit CxIOFile(FILE* fp = nullptr);
    ~CxIOFile() override;
    CxIOFile(const CxIOFile&) = delete;
    CxIOFile& operator=(const CxIOFile&) = delete;

    bool Open(const char* path, const char* mode);
    // False when the stream could not be flushed and closed cleanly.
    bool Close();
    FILE* GetFP() const { return m_fp; }

    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override;
    long Size() override;
    bool Flush() override;
    bool Eof() override;
    long Error() override;

private:
    FILE* m_fp = nullptr;
    bool m_owned = false;
};

// A CxFile in memory: the codecs encode into one so that a file is replaced only by a complete image.
class CxMemFile : public CxFile {
public:
    CxMemFile() = default;
    explicit CxMemFile(std::string data) : m_data(std::move(data)) { }

    const std::string& Data() const { return m_data; }

    size_t Read(void* buffer, size_t size, size_t count) override;
    size_t Write(const void* buffer, size_t size, size_t count) override;
    bool Seek(long offset, int origin) override;
    long Tell() override { return static_cast<long>(m_position); }
    long Size() override { return static_cast<long>(m_data.size()); }
    bool Flush() override { return true; }
    bool Eof() override { return m_eof; }
    long Error() override { return 0; }

private:
    std::string m_data;
    size_t m_position = 0;
    bool m_eof = false;
};

// Image file formats, by the codes the callers pass to Save and Load.
enum ENUM_CXIMAGE_FORMATS : DWORD {
    CXIMAGE_FORMAT_UNKNOWN = 0, // Load and Decode: recognise the format by the file's first bytes
    CXIMAGE_FORMAT_BMP = 1,
    CXIMAGE_FORMAT_JPG = 3,
    CXIMAGE_FORMAT_PNG = 4,
    CXIMAGE_FORMAT_TIF = 6,
    CXIMAGE_FORMAT_JP2 = 8, // JPEG 2000 file format
    CXIMAGE_FORMAT_J2K = 9, // JPEG 2000 codestream without the file boxes
};

// The user-interface layer's device-context and bitmap handles, named here without its headers.
struct HDC__;
using HDC = HDC__*;
struct HGDIOBJ__;
using HBITMAP = HGDIOBJ__*;

class CxImage {
public:
    CxImage() = default;
    CxImage(const CxImage& other);
    CxImage& operator=(const CxImage& other);
    CxImage(CxImage&& other) noexcept;
    CxImage& operator=(CxImage&& other) noexcept;
    ~CxImage() = default;

    // Zeroed image of 8 (grey palette) or 24 bits per pixel; false for an empty or oversized image or
    // another depth. Any previous image is released first.
    bool Create(DWORD width, DWORD height, DWORD bpp, DWORD type = 0);
    void Destroy();
    bool IsValid() const { return m_dib != nullptr; }
    DWORD GetWidth() const { return m_width; }
    DWORD GetHeight() const { return m_height; }
    WORD GetBpp() const { return m_bpp; }
    // Bytes per buffer row, padding included.
    DWORD GetEffWidth() const { return m_effWidth; }
    // Start of buffer row `row` (0 = bottom row of the picture); null outside or without an image.
    BYTE* GetBits(DWORD row = 0) const;
    DWORD GetType() const { return m_type; }
    bool IsEnabled() const { return m_enabled; }
    void Enable(bool enable = true) { m_enabled = enable; }
    bool IsGrayScale() const;
    // Every byte of the pixel rows set to `value` (0: black on 24 bits, index 0 on 8 bits).
    void Clear(BYTE value = 0);
    // An 8-bit image turned 24-bit through its palette (same colours); true for a 24-bit image, false
    // for another depth, leaving the image as it was.
    bool IncreaseBpp(DWORD bpp);

    // Header followed by the palette, as device drawing takes it; null without an image.
    const BITMAPINFOHEADER* GetDIB() const;
    const BITMAPINFO* GetBitmapInfo() const { return reinterpret_cast<const BITMAPINFO*>(GetDIB()); }

    void SetGrayPalette();
    void SetPalette(const RGBQUAD* pal, DWORD count);
    RGBQUAD GetPaletteColor(BYTE idx) const;
    RGBQUAD* GetPalette() const;
    DWORD GetNumColors() const { return m_numColors; }

    // Pixels are addressed with y counted from the bottom row; positions outside are ignored (zero
    // colour when read).
    RGBQUAD GetPixelColor(long x, long y) const;
    // On palette images the nearest palette entry is chosen. The alpha flag has no effect without an
    // alpha channel.
    void SetPixelColor(long x, long y, RGBQUAD c, bool setAlpha = false);
    void SetPixelColor(long x, long y, COLORREF c);
    BYTE GetPixelIndex(long x, long y) const;
    void SetPixelIndex(long x, long y, BYTE i);
    static RGBQUAD RGBtoRGBQUAD(COLORREF c);
    static COLORREF RGBQUADtoRGB(RGBQUAD c);

    // Every pixel of the segment, both ends included, y counted from the bottom.
    void DrawLine(int StartX, int EndX, int StartY, int EndY, RGBQUAD color, bool setAlpha = false);

    // Kept for the drawing code; -1 means no transparent index.
    void SetTransColor(RGBQUAD c) { m_transColor = c; }
    RGBQUAD GetTransColor() const { return m_transColor; }
    void SetTransIndex(long idx) { m_transIndex = idx; }
    long GetTransIndex() const { return m_transIndex; }

    // Camera frames and packed buffers (no row padding) into images. 16-bit samples show their high
    // byte on an 8-bit grey image. A conversion, load, half or mix that fails leaves no image.
    bool CreateFromY16TopToBottom(DWORD width, DWORD height, const WORD* buffer);
    bool CreateFromY16BottomToTop(DWORD width, DWORD height, const WORD* buffer);
    bool CreateFromY8TopToBottom(DWORD width, DWORD height, const BYTE* buffer);
    bool CreateFromY8BottomToTop(DWORD width, DWORD height, const BYTE* buffer);
    bool CreateFromRGBTopToBottom(DWORD width, DWORD height, const BYTE* buffer);
    bool CreateFromRGBBottomToTop(DWORD width, DWORD height, const BYTE* buffer);
    // Raw frame files of exactly the given size; a short file leaves no image.
    bool LoadY8Buffer(const char* path, DWORD width, DWORD height);
    bool LoadY16Buffer(const char* path, DWORD width, DWORD height);

    // Pastes `src` with its bottom-left pixel at column x, buffer row y. False, and nothing pasted, when
    // the depths differ or the source does not fit.
    bool Copy2(const CxImage& src, long x, long y);
    // Half size; an 8-bit result takes every second pixel (Half) or the 2 x 2 means (Half2).
    bool Half(const CxImage& src);
    bool Half2(const CxImage& src);
    // 8-bit grey sum of up to three 8-bit images, clipped at 255.
    bool Add3(DWORD width, DWORD height, const CxImage* a, const CxImage* b, const CxImage* c);
    // 24-bit colour picture from a grey base and three 8-bit channels (and a 24-bit colour layer);
    // a base percent outside 0..100 adds every input at full weight.
    bool Mix3(DWORD width, DWORD height, const CxImage* base, const CxImage* red, const CxImage* green,
              const CxImage* blue, long basePercent);
    bool Mix4(DWORD width, DWORD height, const CxImage* base, const CxImage* red, const CxImage* green,
              const CxImage* blue, const CxImage* colour, long basePercent);
    // Brightest of the red, green and blue components.
    BYTE GetPixelGray2(long x, long y) const;

    // Outline of the rectangle, both edges included, y counted from the bottom.
    void DrawRect(const RECT& rect, COLORREF color);
    void DrawRect(const RECT& rect, RGBQUAD color);

    // platform_imaging_draw: stretches the source rectangle (bitmap coordinates, origin bottom left)
    // onto the device; 0 when nothing was drawn.
    long Draw2(HDC hdc, long x, long y, long cx, long cy, long xSrc, long ySrc, long cxSrc, long cySrc) const;

    // platform_imaging_draw: a 24-bit copy of the bitmap, which must not be selected into a device
    // context that is still drawing. False, leaving no image, for a null or unreadable bitmap.
    bool CreateFromHBITMAP(HBITMAP bitmap);

    // platform_imaging_draw: text into the image standing on row y counted from the top: left-aligned
    // at x (F), right-aligned (F2, String2) or centred (F3, String3). `hdc` only chooses the kind of
    // drawing surface.
    long DrawStringF(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font,
                     bool setAlpha = false);
    long DrawStringF2(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font,
                      bool setAlpha = false);
    long DrawStringF3(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font,
                      bool setAlpha = false);
    long DrawString2(HDC hdc, long x, long y, const char* text, RGBQUAD color, const char* faceName, long height,
                     long weight, BYTE italic, BYTE underline, bool setAlpha = false);
    long DrawString3(HDC hdc, long x, long y, const char* text, RGBQUAD color, const char* faceName, long height,
                     long weight, BYTE italic, BYTE underline, bool setAlpha = false);

    // Files of the formats above. 8-bit images keep their palette (JPEG, which has none, stores grey
    // images as grey and others as colour through the palette); 24-bit images stay 24-bit. Save
    // replaces the file only once the whole image is on disk and is false when any byte could not be
    // written. Load and Decode give 8-bit images for palette and grey files and 24-bit otherwise; a
    // failure leaves no image.
    // Replace puts the new file in the old one's place; CreateNew makes the file only while its name is
    // free (a link of that name counts as taken and is never followed) and is false with errno EEXIST
    // when it is not; a write that fails leaves no file.
    enum class SaveMode { Replace, CreateNew };
    bool Save(const char* path, DWORD type, SaveMode mode = SaveMode::Replace) const;
    bool Load(const char* path, DWORD type = CXIMAGE_FORMAT_UNKNOWN);
    bool Encode(CxFile* file, DWORD type) const;
    bool Decode(CxFile* file, DWORD type = CXIMAGE_FORMAT_UNKNOWN);
    // JPEG quality 1..100 (values outside are clamped); 90 unless set.
    void SetJpegQuality(BYTE quality);
    BYTE GetJpegQuality() const { return m_jpegQuality; }

    // Scales to newWidth x newHeight into `out`, or in place when `out` is null. Mode 1, the only one:
    // each output pixel is the area mean of the source it covers when shrinking and the linear
    // interpolation of its neighbours when enlarging. 8-bit images interpolate their indices and keep
    // their palette, since the program's palettes run with intensity. False for another mode or size 0.
    bool Resample(long newWidth, long newHeight, int mode = 1, CxImage* out = nullptr);

    // A raw 16-bit frame (first row on top) as a 16-bit grey TIFF file.
    static bool SaveY16Tiff(const char* path, DWORD width, DWORD height, const WORD* buffer,
                            SaveMode mode = SaveMode::Replace);

private:
    // Writes `data` as a new file at `path` (CreateNew above).
    static bool WriteNewFile(const char* path, const std::string& data);
    enum class Align { Left, Right, Centre };
    long DrawAlignedText(HDC hdc, long x, long y, const char* text, RGBQUAD color, const LOGFONT* font, Align align,
                         bool widen, bool setAlpha);
    bool Contains(long x, long y) const
    {
        return x >= 0 && y >= 0 && x < static_cast<long>(m_width) && y < static_cast<long>(m_height);
    }
    RGBQUAD* PaletteData() const;
    // Create without zeroing the pixels (the row padding is zeroed), for results whose every pixel
    // is written at once.
    bool Allocate(DWORD width, DWORD height, DWORD bpp, DWORD type = 0);
    BYTE NearestIndex(RGBQUAD c) const;
    bool CreateFromY16(DWORD width, DWORD height, const WORD* buffer, bool topToBottom);
    bool CreateFromPacked(DWORD width, DWORD height, const BYTE* buffer, DWORD bpp, bool topToBottom);
    bool MakeHalf(const CxImage& src, bool average);
    bool MakeMix(DWORD width, DWORD height, const CxImage* base, const CxImage* red, const CxImage* green,
                 const CxImage* blue, const CxImage* colour, long basePercent);
    bool EncodeBmp(CxFile* file) const;
    bool DecodeBmp(CxFile* file);
    bool EncodePng(CxFile* file) const;
    bool DecodePng(CxFile* file);
    bool EncodeJpg(CxFile* file) const;
    bool DecodeJpg(CxFile* file);

    // Header, palette and pixel rows in one block, as a packed bitmap.
    std::unique_ptr<BYTE[]> m_dib;
    size_t m_dibSize = 0;
    DWORD m_width = 0;
    DWORD m_height = 0;
    DWORD m_effWidth = 0;
    DWORD m_numColors = 0;
    DWORD m_type = 0;
    WORD m_bpp = 0;
    bool m_enabled = true;
    long m_transIndex = -1;
    RGBQUAD m_transColor{};
    BYTE m_jpegQuality = 90;
};

// 16-bit grey TIFF writer on a CxFile.
class CxImageTIF {
public:
    // One uncompressed strip in the machine's byte order; true when the strip was written.
    static bool EncodeY16(CxFile* file, DWORD width, DWORD height, const WORD* buffer);
    // 8-bit images as palette (or, with the grey palette, grey) TIFF, 24-bit as RGB; uncompressed.
    static bool Encode(CxFile* file, const CxImage& image);
    static bool Decode(CxFile* file, CxImage& image);
};

// JPEG 2000 codec on a CxFile (CXIMAGE_FORMAT_JP2 and CXIMAGE_FORMAT_J2K).
class CxImageJ2K {
public:
    // Lossless; grey 8-bit images as one component, other images as RGB.
    static bool Encode(CxFile* file, const CxImage& image, bool codestream);
    // Either form; one component gives an 8-bit grey image, three or more a 24-bit one (samples
    // scaled to 8 bits).
    static bool Decode(CxFile* file, CxImage& image);
};
