// What the marker seek needs of the mark registration bar: its status line (which steps the progress
// bar for the codes that count), its progress bar shown or hidden, and its button set. The bar
// implements it; the main window reaches it on the interface thread.
#pragma once

#include "ui/Afx.h"

class MarkSeekBar {
public:
    virtual ~MarkSeekBar() = default;
    virtual void SetStatus(int code, int a, int b) = 0;
    virtual void ShowProgress(BOOL show) = 0;
    // 0 mark registration, 1 marker seek.
    virtual void SetMode(int mode) = 0;
};
