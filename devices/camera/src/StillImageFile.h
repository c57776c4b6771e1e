// The still-file writer of the camera server: a frame read from the camera, with the bitmap header
// the capture manager fills, written as BMP, JPEG, JPEG 2000 or TIFF.
#pragma once

#include "win/GdiRecords.h"
#include "win/WinTypes.h"

#include <functional>
#include <string>

// File types of the still path (by its extension).
enum StillFileType : int {
    STILL_FILE_NONE = 0,
    STILL_FILE_JPEG = 1,
    STILL_FILE_BMP = 2,
    STILL_FILE_JPEG2000 = 3,
    STILL_FILE_TIFF = 4,
    STILL_FILE_AVI = 5,
};

// Writes one still. fileType as above; frameCode 1 RGB (24-bit), 5 RAW (16-bit), 6 Y8, 7 Y16; header is
// the frame's 40-byte bitmap header (width, used height, bit count); data holds the frame's rows
// (width x bytes per pixel each, no padding), taken as the bitmap's rows from the bottom up. False
// when the combination is refused, the frame does not match the header, a codec is unavailable or
// the file cannot be written (nothing is reported as written that was not).
//   BMP: Y8 gets a 256-entry grey palette. JPEG and JPEG 2000: Y8 is written as grey; the path's
//   extension is put in lower case and chooses the format (jpg, jpeg; jp2 file or j2k codestream).
//   TIFF: RAW frames are passed to SaveTIFF with its 16-bit switch.
bool WriteStillImage(const std::string& path, int fileType, int frameCode, const BITMAPINFOHEADER& header,
                     const BYTE* data, DWORD dataSize);

// Whether the JPEG and JPEG 2000 codecs came up (checked once, on first use); when they did not,
// those stills are refused (BMP and TIFF do not use them). The host process goes on either way.
bool StillCodecsReady();

// Tests: replaces the codec check (null restores the real one); it runs again on the next use.
void SetStillCodecCheckForTest(std::function<bool()> check);
