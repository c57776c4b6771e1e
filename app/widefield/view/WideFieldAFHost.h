// What the marker-seek view needs of the main window: the observation and capture bracketing, the
// stage and camera set for a field, one frame of the autofocus condition, the stage move that also
// updates the guide map, the way back to the live panel and the mark bar's progress. The main window
// implements it; tests stand a double in for it. The device calls come from the capture thread.
#pragma once

#include "ui/Afx.h"

#include <cstdint>
#include <vector>

class WideFieldAFHost {
public:
    virtual ~WideFieldAFHost() = default;
    // Transmitted light with the current autofocus condition, before the fields are taken.
    virtual void ApplyTransmittedObservation() = 0;
    virtual void PreCapture() = 0;
    // 0, 1, 2: the stream kept running between frames.
    virtual int GetContinuousCapture() = 0;
    virtual void SetContinuousCapture(int state) = 0;
    // Stage to (x, y) and camera set, both with the autofocus condition; false when either failed.
    virtual bool MoveToCell(int x, int y) = 0;
    // One frame of the autofocus condition; `bytes` is what the camera delivered. False when the
    // capture failed.
    virtual bool CaptureImage(std::vector<std::uint16_t>& frame, long& bytes) = 0;
    // Interface thread.
    virtual void MoveStageXY(int x, int y) = 0;
    virtual void ShowMarkerSeekView(int view) = 0;
    // The mark bar's status line (its codes) and progress bar.
    virtual void SetMarkStatus(int code, int a, int b) = 0;
    virtual void ShowMarkProgress(BOOL show) = 0;
};
