/*
 * Stamps a new or reset image with the current time.
 */
#include "RoundImage.h"

#include "win/Clock.h"

CRoundImage::CRoundImage() : time(win::UnixTimeNow()) { }

void CRoundImage::Reset() { *this = CRoundImage(); }
