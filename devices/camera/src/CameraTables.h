// The camera object's and the setting objects' static tables: parameter members (descriptor,
// range or item table), the exposure-time table, image sizes and formats, camera heads and scan
// modes, and the resolution captions the camera saves. Item tables end with the entry whose
// label is null; its value is the member's initial value.
#pragma once

#include "framework/ZelParamMember.h"

#include <optional>
#include <span>
#include <string>

namespace tevokcam::tables {

using LongRange = ZelRangeDescriptor<LONG>;
using DoubleRange = ZelRangeDescriptor<double>;

// ---- Levels and effects ---------------------------------------------------------------------------
extern const ZelParamDescriptor kLevelsGain, kLevelsContrast, kLevelsTone;
extern const LongRange kLevelsGainRange, kLevelsContrastRange, kLevelsToneRange;
extern const ZelParamDescriptor kEffectsNoiseReductionEnabled, kEffectsShadingCorrection;
extern const ZelItemTableEntry kEnabledItems[];
extern const LongRange kShadingCorrectionRange;

// ---- Exposure -------------------------------------------------------------------------------------
extern const ZelParamDescriptor kExposureMode, kExposureMeteringMode, kExposureBias, kExposureTime, kExposureGain,
    kExposureIsLocked, kExposurePreset, kExposureMeteringArea, kExposureIsSuspended, kExposureLapseOfTime,
    kExposureStatus, kExposureDetailedGain, kExposureDetailedTime;
extern const ZelItemTableEntry kExposureModeItems[], kMeteringModeItems[], kExposureTimeItems[], kLockedItems[],
    kPresetItems[], kMeteringAreaItems[], kExposureStatusItems[];
extern const LongRange kBiasRange, kExposureGainRange, kLapseOfTimeRange, kDetailedTimeRange;
extern const DoubleRange kDetailedGainRange;

struct ExposureTime {
    const char* label; // without "s": 1/label of a second
    const char* command;
    LONG milliseconds;
};
inline constexpr int kExposureTimeCount = 44;
// Index 0 the longest time.
extern const ExposureTime kExposureTimes[kExposureTimeCount];

// ---- Image stream ---------------------------------------------------------------------------------
extern const ZelParamDescriptor kStreamResolution, kStreamFormat, kStreamPixelSize, kStreamIsInAutoFocus,
    kStreamSaturation, kStreamScreening, kStreamHistogram, kStreamSaturationColor, kStreamScreeningColor,
    kStreamSaturationThreshold, kStreamScreeningLow, kStreamScreeningHigh, kStreamHistogramLow, kStreamHistogramHigh,
    kStreamDrawBox, kStreamBoxLeft, kStreamBoxTop, kStreamBoxRight, kStreamBoxBottom, kStreamHistogramMin,
    kStreamHistogramMax, kStreamTriggerMode, kStreamPseudo, kStreamPseudoColor;
extern const ZelItemTableEntry kResolutionItems[], kFormatItems[], kDisplaySwitchItems[], kTriggerModeItems[];
extern const DoubleRange kPixelSizeRange;
extern const LongRange kIsInAutoFocusRange, kSaturationColorRange, kScreeningColorRange, kLevelRange, kLevelHighRange,
    kBoxRange;

struct ImageSize {
    LONG size; // EnumSize
    const char* command;
    LONG width;
    LONG height;
    double pixelSize; // micrometres; 0 when the head reports none
};
extern const std::span<const ImageSize> kImageSizes;
// The size whose width and height (or height + 1, with the information line) the status reports.
LONG SizeFromStatus(LONG width, LONG height);
const ImageSize* FindImageSize(LONG size);

struct ImageFormat {
    LONG format; // EnumFormat
    const char* command;
    LONG code; // simulation code and status field 27
};
extern const std::span<const ImageFormat> kImageFormats;
const ImageFormat* FindImageFormat(LONG format);
LONG FormatFromStatus(LONG code);

// The size and format items the bound head offers.
struct ListItem {
    LONG value;
    const char* label;
};
std::span<const ListItem> ResolutionItemsForHead(LONG head);
std::span<const ListItem> FormatItemsForHead(LONG head);

// ---- Camera ---------------------------------------------------------------------------------------
extern const ZelParamDescriptor kCameraModel, kCameraScanMode, kCameraCoolingMode;
extern const ZelItemTableEntry kModelItems[], kScanModeItems[], kCoolingModeItems[];

// "Unknown Head" for a head the table lacks.
std::optional<std::string> HeadName(LONG head);
// From controller type (status field 43) and head type (33).
LONG ModelOf(LONG controllerType, LONG head);

struct ScanEntry {
    LONG scan; // EnumScan
    LONG code; // status field 1 and the simulation scan code
    const char* command;
    const char* label;
};
// The scan modes of the head's family in item-list order; empty for an unknown head.
std::span<const ScanEntry> ScanModesForHead(LONG head);
LONG ScanFromStatus(LONG head, LONG code);
// The text the camera saves as "ScanModeCaption".
std::string ScanModeCaption(LONG scanMode, LONG resolution);

} // namespace tevokcam::tables
