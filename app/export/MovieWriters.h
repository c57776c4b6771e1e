// Movies of one point, or of stitched grids of points, one frame per selected round, composed as the
// still writers compose and handed to the movie writer server, which is created by class id on the
// calling save worker (COM initialised there).
#pragma once

#include "ImageOverlays.h"

#include <string>
#include <vector>

class AcquisitionServices;
class CExperimentDoc;

struct AviExportRequest {
    std::string path;
    int point = 1; // 1-based
    int plane = 0;
    int objective = 1;
    int code = 1; // ChannelSelectionCode 1..23
    // One entry per captured round, non-zero for the rounds to write (SelectExportRounds).
    std::vector<unsigned> flags;
    bool applyTone = false;
    bool writeRoi = false;
    bool overlay = false;
    std::string pointName; // for the status text
    bool colour = false; // FL1 and FL2 tinted with their pseudo colour
};

struct LargeAviExportRequest {
    std::string path;
    std::vector<int> points; // 0-based, one tile each
    int columns = 1;
    int rows = 1;
    // Every tile at plane 0; else at the registered plane of the code's first channel.
    bool planeZero = true;
    int objective = 1;
    int code = 1;
    std::vector<unsigned> flags;
    bool applyTone = false;
    bool writeRoi = false; // accepted and ignored
    bool overlay = false;
    std::string pointName;
    bool colour = false;
};

class MovieWriters {
public:
    // The main window: mode and documents, SaveBusyState, the status window; not owned.
    explicit MovieWriters(AcquisitionServices& main) : m_main(main), m_overlays(main) { }

    // ExportResult: 0 written; 1 no round selected, the writer could not be made, a frame could
    // not be read or composed, or a writer call failed (that frame is dropped, the rest follow);
    // 2 cancelled, keeping the frames written so far.
    int ExportAvi(const AviExportRequest& request);
    // As ExportAvi with a canvas of tiles per frame; the first failed writer call ends the movie.
    int ExportLargeAvi(const LargeAviExportRequest& request);

private:
    CExperimentDoc* SourceDocument();
    void ShowProgress(const std::string& pointName, int roundIndex, int roundCount);

    AcquisitionServices& m_main;
    ImageOverlays m_overlays;
};
