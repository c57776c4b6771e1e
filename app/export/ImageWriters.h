// Captured 16-bit frames of an experiment turned into image files, with the channel's tone and
// colour, the ROIs and the overlays. Runs on the calling save worker; the document's lists are read
// under its lock (one round's records copied), the frames are read and the files written outside it.
#pragma once

#include "ImageOverlays.h"

#include <string>

class AcquisitionServices;
class CExperimentDoc;

// What a writer returns: written, nothing written (no frame or record, a frame that does not fit,
// composition failed), or the save failed (also 16 bits asked of another format than TIFF).
enum ExportResult {
    kExportWritten = 0,
    kExportNothing = 1,
    kExportSaveFailed = 2,
};

struct ExportFormat {
    int id;
    int imageFormat; // the image kit's format code; -9 for a movie
    int greyBits;
    const char* label;
    const char* extension;
};
extern const ExportFormat ExportFormatTable[6];

class ImageWriters {
public:
    // The main window: mode and documents, CaptureAnnotation and SaveBusyState; not owned.
    explicit ImageWriters(AcquisitionServices& main) : m_main(main), m_overlays(main) { }

    // Round and point 1-based; plane 0 the focus step, 1..n a Z-stack step; objective 1..3; channel
    // 1 Ph, 2 FL1, 3 FL2. `colour` tints FL1 and FL2 with their pseudo colour.
    int ExportImage(const std::string& path, int format, int bits, int round, int point, int plane, int objective,
                    int channel, bool applyTone, bool writeRoi, bool overlay, bool colour);

    // A channel combination (ChannelSelectionCode 1..23) of one point: components with their tone
    // ramps, the ratio image for codes from 8 (odd FL2/FL1, even FL1/FL2), mixed; the ratio colour
    // bar on codes 8 and 9 when RATIO_COLOR_BAR is set.
    int ExportMultiChannelImage(const std::string& path, int format, int round, int point, int plane, int objective,
                                int code, bool applyTone, bool writeRoi, bool overlay);

    // The points (0-based indices, `tileCount` of them) stitched into columns x rows tiles, row-major
    // from the top left, each read at plane 0 (`planeZero`) or at its registered plane. The ROI flag
    // and the bits are accepted and ignored. Result 2 also when cancelled between tiles.
    int ExportLargeImage(const std::string& path, int format, int bits, int round, int tileCount, const int* points,
                         int columns, int rows, bool planeZero, int objective, int channel, bool applyTone,
                         bool writeRoi, bool overlay, bool colour);

    // The points stitched as ExportLargeImage does, each tile the combination `code` (1..23) of its
    // point; with `planeZero` off a tile reads the registered plane of the code's first channel. No
    // ROI, scale bar, event words or colour bar on the canvas.
    int ExportLargeMultiChannelImage(const std::string& path, int format, int round, int tileCount, const int* points,
                                     int columns, int rows, bool planeZero, int objective, int code, bool applyTone,
                                     bool writeRoi, bool overlay);

    // The document the viewer shows: the opened experiment in mode 3, else the running one.
    CExperimentDoc* SourceDocument();

private:
    AcquisitionServices& m_main;
    ImageOverlays m_overlays;
};
