// Whether the setting panel may register a point now, as a code: 0 allowed; 1 a capture runs;
// 2 the exposure is not manual; 3 too many points; 4 the Z-stack leaves the Z range; 5..7 a stream
// plan refuses a Z-stack, several channels or objectives (or a long exposure), another point;
// 8 the wide-field area cannot be registered. The first failing rule gives the code.
#pragma once

#include "PointListRules.h" // kMaxPoints

struct RegisterInputs {
    bool editingAllowed = true;
    int exposureMode = 2; // ExposureManual
    int points = 0;
    bool pointSelected = false;
    // Z-stack registration and the Z drive.
    bool zstackAdd = false;
    int z = 0;
    int zLower = 0;
    int zUpper = 0;
    int step = 0;
    int down = 0;
    int up = 0;
    // Stream plans.
    bool stream = false;
    int channels = 0;
    int objectives = 0;
    int unitExposure = 0; // 0: detailed ms, 1: exposure index
    int detailedMs = 0;
    int exposureIndex = 0;
    // Registration from the wide-field view.
    bool registWideField = false;
    bool wideFieldShown = false;
    bool wideFieldRegistrable = true;
};

int ComputeRegisterState(const RegisterInputs& in);

class CExperimentDoc;
class CPointInfo;

// Where and how a point is registered: the stage's position, the well, the current objective and
// channel, and the Z-stack settings.
struct RegisterPosition {
    int x = 0;
    int y = 0;
    int z = 0;
    int dish = 0;
    int objective = 1;
    int channel = 1;
    bool zstackAdd = false;
    int step = 0;
    int down = 0;
    int up = 0;
};

// A new point at the position with one condition per used objective and channel, copied from the
// document's presets; a preset without a fixed Z takes the current Z (the document's preset changes).
// Returns the Z the stage goes to: the current channel's preset Z, else the current Z.
int BuildRegisteredPoint(CExperimentDoc& document, const RegisterPosition& at, CPointInfo& point);
