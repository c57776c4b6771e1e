// What the wide-field view needs of the main window beyond the panels' services: the stage move that
// also updates the guide map, the capture bracketing, the continuous-capture state, the devices of
// the tiling capture and the enabling of the sibling panels. The main window implements it; tests
// stand a double in for it.
#pragma once

#include "ui/Afx.h"

namespace widefield {
class TileDevices;
}

class WideFieldHost {
public:
    virtual ~WideFieldHost() = default;
    virtual void MoveStageXY(int x, int y) = 0;
    virtual void PreCapture() = 0;
    // 0, 1, 2: the stream kept running between one-channel frames.
    virtual int GetContinuousCapture() = 0;
    virtual void SetContinuousCapture(int state) = 0;
    // The stage moves and captures of the tiling capture.
    virtual widefield::TileDevices& GetTileDevices() = 0;
    // The setting panel, the guide map's mouse input and the switch bar follow the view's idle state.
    virtual void EnableSettingEditing(BOOL enable) = 0;
    // Mode 1 with the switch bar on "Wide field": only then the guide map shows the grid.
    virtual BOOL IsWideFieldGuideShown() = 0;
};
