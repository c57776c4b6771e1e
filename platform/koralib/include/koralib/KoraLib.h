// The TIFF save function the camera server writes its TIFF stills with.
#pragma once

#include "win/WinTypes.h"

#include <cstddef>

#if defined(PLATFORM_KORALIB_BUILD)
#define KORALIB_EXPORT __attribute__((visibility("default")))
#else
#define KORALIB_EXPORT
#endif

// Writes the packed bitmap `dib` (a 40-byte information header, its palette, then the pixel rows,
// bottom-up unless the height is negative, each padded to 4 bytes) of `dibSize` bytes as an
// uncompressed TIFF file, replacing `path` only once the whole file is written.
//   8-bit:  grey when the palette is the grey ramp or absent, else a palette image;
//   24-bit: RGB;
//   16-bit: 16-bit grey samples (camera frames, not the 5-5-5 colour of 16-bit bitmaps).
// `sixteenBit` says the rows hold 16-bit samples (raw sensor frames); a bitmap of another bit count
// is then refused. False for a block that is short, inconsistent or of another bit count, and when
// the file cannot be written.
KORALIB_EXPORT bool SaveTIFF(const char* path, const void* dib, std::size_t dibSize, bool sixteenBit);
