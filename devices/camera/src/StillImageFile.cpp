/*
 * Refuses every still and reports no codecs, ignoring its arguments.
 */
#include "StillImageFile.h"

bool WriteStillImage(const std::string&, int, int, const BITMAPINFOHEADER&, const BYTE*, DWORD) { return false; }

bool StillCodecsReady() { return false; }
