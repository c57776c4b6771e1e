// Where the viewer's composition takes a round's frames from: the experiment's image sets, or a
// source that makes frames (measurements over more rounds than a disk would hold).
#pragma once

#include "PaneComposition.h"

#include <memory>

class CExperimentDoc;

class ViewerFrameSource {
public:
    virtual ~ViewerFrameSource() = default;
    // Reads one block: round and point 1-based, the Z plane as the reader takes it, one objective.
    virtual void ReadBlock(CExperimentDoc* doc, int round, int point, int z, int objective) = 0;
    // The frame of the last read for an objective and channel (1..3); an empty frame when none.
    virtual pane_composition::Frame FrameOf(int objective, int channel) = 0;
    virtual void Free() = 0;
};

// The experiment's image sets through CIcsImageFile.
std::unique_ptr<ViewerFrameSource> MakeImageSetFrameSource();
