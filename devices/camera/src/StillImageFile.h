// The still-file writer of the camera server: a frame read from the camera, with the bitmap header
// the capture manager fills, written as BMP, JPEG, JPEG 2000 or TIFF.
#pragma once

#include "win/GdiRecords.h"
#include "win/WinTypes.h"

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
// the frame's 40-byte bitmap header (width, used height, bit count); data holds dataSize bytes of
// bottom-up rows. False when the combination is refused, a codec is unavailable or the file cannot
// be written (nothing is reported as written that was not).
bool WriteStillImage(const std::string& path, int fileType, int frameCode, const BITMAPINFOHEADER& header,
                     const BYTE* data, DWORD dataSize);

// Whether the still codecs came up; when they did not, JPEG, JPEG 2000 and TIFF stills are refused
// (BMP needs no codec). The host process goes on either way.
bool StillCodecsReady();
