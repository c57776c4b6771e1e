// A fixture experiment for the viewer: points with Ph, FL1 and FL2 on objective 1, 64 x 48 frames
// through size overrides, stored in real image sets in the test's sandbox; and a host that shows
// the panel over it with the recording main-window stand-in.
#pragma once

#include "ImageViewerDlg.h"
#include "RecordingServices.h"

#include "model/ExperimentDoc.h"

#include <memory>
#include <string>
#include <vector>

namespace viewertest {

constexpr int kWidth = 64;
constexpr int kHeight = 48;

struct ExperimentSpec {
    std::string name;
    int points = 1;
    int rounds = 3;
    // Channels each point captured, 1 Ph, 2 FL1, 3 FL2, in stored order; per point when given.
    std::vector<std::vector<int>> channels{{1, 2, 3}};
    int resolution = 0;
    // Frames are written for the first `framesFor` rounds (-1: all).
    int framesFor = -1;
    // The objectives every channel is taken with, in stored order.
    std::vector<int> objectives{1};
};

// Records and image sets; the points are displayed.
void BuildExperiment(CExperimentDoc& doc, const ExperimentSpec& spec);
// The 12-bit sample of pixel (x, y) of a point (0-based), channel and round (1-based).
int Sample(int point, int channel, int round, int x, int y);
// Writes the frames of one round (1-based) of every point.
void WriteRoundFrames(CExperimentDoc& doc, const ExperimentSpec& spec, int round);
std::string IdsPath(const CExperimentDoc& doc, int point);

// The panel on an offscreen main window, over a document, in a mode.
class ViewerHost {
public:
    ViewerHost();
    ~ViewerHost();
    ViewerHost(const ViewerHost&) = delete;
    ViewerHost& operator=(const ViewerHost&) = delete;

    // Creates the panel over `doc` (mode 3 unless told) and shows it as the main window would.
    void Open(CExperimentDoc* doc, int mode = kModeAcquired);
    // A mode change of the main window: hide, switch document and mode, show.
    void SwitchTo(CExperimentDoc* doc, int mode);

    CWnd main;
    RecordingServices services;
    std::unique_ptr<CImageViewerDlg> viewer;
};

} // namespace viewertest
