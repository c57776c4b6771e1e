// The parameter members of the stand and its accessories: descriptor (name, hidden property's
// dispatch id, flags), range or item table. Item tables end with the entry whose label is null;
// its value is the member's initial value.
#pragma once

#include "framework/ZelParamMember.h"

namespace tevokmic::tables {

using Range = ZelRangeDescriptor<LONG>;

// Stand
extern const ZelParamDescriptor kStandIsGlassHeater, kStandIsChamberCoverOpened, kStandIsFilterCoverOpened,
    kStandErrorInfo, kStandIsTimelapseMode, kStandRepositionCount;
extern const ZelItemTableEntry kStandGlassHeaterItems[], kStandCoverItems[], kStandErrorInfoItems[],
    kStandTimelapseItems[];
extern const Range kStandRepositionRange;

// XY stage
extern const ZelParamDescriptor kXYIsMounted, kXYXPosition, kXYYPosition, kXYSpeed, kXYNmPerPulse;
extern const ZelItemTableEntry kMountedItems[], kXYSpeedItems[];
extern const Range kXYPositionRange, kXYNmPerPulseRange;

// Z drive
extern const ZelParamDescriptor kZIsMounted, kZZPosition, kZSpeed, kZTolerance, kZNmPerPulse;
extern const ZelItemTableEntry kZSpeedItems[], kZToleranceItems[];
extern const Range kZPositionRange, kZNmPerPulseRange;

// Lamp
extern const ZelParamDescriptor kLampIsMounted, kLampIsOn, kLampPosition, kLampPositionAF;
extern const ZelItemTableEntry kLampMountedItems[], kLampIsOnItems[];
extern const Range kLampPositionRange, kLampPositionAFRange;

// Nosepiece, filter block cassette, dish
extern const ZelParamDescriptor kCassettePosition, kCassetteIsMounted, kNosepieceType, kDishType;
extern const ZelItemTableEntry kNosepieceTypeItems[], kDishTypeItems[];
extern const Range kThreePositionRange, kDishPositionRange;

// Presets
extern const ZelParamDescriptor kPresetsObservationMode;
extern const ZelItemTableEntry kObservationModeItems[];

// Fibre illumination
extern const ZelParamDescriptor kFiberPosition, kFiberIsMounted, kFiberIsOpened, kFiberIsOn, kFiberIsShutterMode,
    kFiberIsInternalOpened;
extern const ZelItemTableEntry kFiberIsOpenedItems[], kFiberIsOnItems[], kFiberShutterModeItems[],
    kFiberInternalItems[];
extern const Range kFiberPositionRange;

// Temperature controller
extern const ZelParamDescriptor kTempIsMounted, kTempIsOn, kTempAirConditioningTemperature,
    kTempHumidifierWaterTemperature, kTempIsFanControl, kTempChamberTemperatureA, kTempChamberTemperatureB,
    kTempWaterTemperature, kTempOutsideTemperature, kTempMegaDirectTemperature, kTempIsTemperatureStabled,
    kTempIsTimelapseMode, kTempAirConditioningInitial, kTempHumidifierWaterInitial;
extern const ZelItemTableEntry kTempIsOnItems[], kFanItems[], kStabledItems[], kTempTimelapseItems[];
extern const Range kAirRange, kWaterRange, kChamberARange, kChamberBRange, kWaterTemperatureRange, kOutsideRange,
    kMegaDirectRange;

// Ergonomic controller
extern const ZelParamDescriptor kErgoIsMounted, kErgoIsEnabled, kErgoIsCapturingTrigger, kErgoIsMemorizeTrigger;
extern const ZelItemTableEntry kErgoEnabledItems[], kTriggerItems[];

} // namespace tevokmic::tables
