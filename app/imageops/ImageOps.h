// The program's derived images (channel composites, ratio images, pseudo colour), the display levels of
// an 8-bit image, and the peak of a focus curve.
#pragma once

#include "imaging/CxImage.h"
#include "win/WinTypes.h"

class CFilterSettings;

// Tint of input `channel` (0 phase contrast, 1 FL1, 2 FL2) as the composites use it.
COLORREF GetCompositeTint(const CFilterSettings& filters, int channel);

// 24-bit composite of up to three 8-bit channel images (tinted) and one 24-bit colour image, averaged
// over the inputs present. With `normalise`, the brightest grey of the 8-bit inputs counts as 255.
bool MixChannelsAveraged(DWORD width, DWORD height, const CxImage* image1, const CxImage* image2, const CxImage* image3,
                         const CxImage* colour, CxImage* result, const CFilterSettings& filters, bool normalise);
// The same inputs summed, then stretched so that the brightest 0.05 % of component values reach 255.
bool MixChannelsAutoLevel(DWORD width, DWORD height, const CxImage* image1, const CxImage* image2,
                          const CxImage* image3, const CxImage* colour, CxImage* result,
                          const CFilterSettings& filters);

// Pseudo-colour image of second / first (12-bit values of 16-bit camera samples, top row first) on
// the ratio scale RATIO_MIN..RATIO_MAX; black where either value is 0 or below its threshold.
bool CreateRatioImage(DWORD width, DWORD height, const WORD* first, WORD threshold1, const WORD* second,
                      WORD threshold2, CxImage* result);

// Counts of the palette indices of an 8-bit image; returns the largest count (0, bins cleared, for
// anything but a valid 8-bit image).
DWORD ComputeHistogram(const CxImage& image, DWORD bins[256]);
// Display levels leaving 0.5 % of the pixels below `low` and 0.05 % above `high`; 0 and 255 when
// they do not make a range.
void FindAutoLevels(const DWORD bins[256], int& low, int& high);
// Gives an 8-bit image the palette and turns it into 24 bits per pixel.
bool ApplyPseudoColor(CxImage* image, const RGBQUAD* palette);

// Position of the largest sample, rounded; a maximum at either end gives the middle sample's position.
int FindRawPeak(int count, const double* positions, const double* samples);
// Peak of the degree-6 least-squares polynomial through the samples, rounded.
int FindFittedPeak(int count, const double* positions, const double* samples);
double LogBase(double a, double b);
