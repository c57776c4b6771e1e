// Printing what the image viewer shows for its current round: a choice of panes (and the
// intensity graph), the print dialog, one page per chosen pane with its position, names, round and
// observation settings, and a last page with the time-course graph and its legend.
//
// Runs on the interface thread inside the panels' Print handlers. The document's lists are read
// under its lock into copies; the pages are drawn after it is released.
#pragma once

#include "imaging/CxImage.h"
#include "model/RoundImage.h"
#include "model/RoundPoint.h"

#include <string>
#include <vector>

class AcquisitionServices;
class CExperimentDoc;
class CWnd;

// What the pages are made of: the viewer's state when Print was chosen.
struct PrintViewState {
    bool channelsView = true;
    int round = 0;
    int objective = 1; // 1..3
    int z = 0; // the viewer's Z index: 0 the focus image, k step k
    bool ph = false, fl1 = false, fl2 = false, ratio = false;
    int direction = 0; // 0 FL1/FL2, 1 FL2/FL1
    // The four panes' images (null when a pane shows none); not owned.
    const CxImage* panes[4] = {nullptr, nullptr, nullptr, nullptr};
};

// One image page.
struct PrintPage {
    CxImage image;
    int point = -1; // 0-based
    CRoundPoint entry; // the round's entry of the point
    std::vector<CRoundImage> records; // whose settings the page lists
    int direction = -1; // -1: no ratio shown
    bool hasZ = false;
    int z = 0; // pulses
};

// The image pages for the choice boxes (`boxes[0..3]` the panes, `boxes[4]` the graph), never more
// than kPrintImagePages. With the graph chosen the document's current ROI is drawn into each copy.
std::vector<PrintPage> CollectPrintPages(AcquisitionServices& main, const CExperimentDoc& doc,
                                         const PrintViewState& view, const bool boxes[5]);

// The lines under a page's image: left the point's position and the observation settings, right
// the names, the dish quadrant and the round information.
std::vector<std::string> PrintLeftLines(const CExperimentDoc& doc, const PrintPage& page);
std::vector<std::string> PrintRightLines(const CExperimentDoc& doc, int round, int point);

// The whole print for the panels: mode 3 prints the acquired document, any other the running one.
// `faceName` is the face of the page texts. Returns 0 when pages were printed, 1 when nothing was.
int PrintViewerImages(AcquisitionServices& main, CWnd* owner, int mode, const std::string& faceName);
