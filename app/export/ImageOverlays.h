// Texts and marks burnt into exported images, movie frames and the capture strip's stills: the
// observation settings, the 10 um scale bar with the mark and stimulation words, the stage position
// with the names, the round information, each group in the corner the user chose, and the ROIs.
//
// Runs on the calling thread: text is rendered through a memory device context of that thread, the
// settings are the snapshot in force at the call, and the document's lists are read under its lock.
#pragma once

#include <cstdint>

class AcquisitionServices;
class CExperimentDoc;
class CObCondition;
class CRoundImage;
class CxImage;

// Corners of an overlay group.
enum OverlayPosition {
    kOverlayLeftUpper = 0,
    kOverlayLeftLower = 1,
    kOverlayRightUpper = 2,
    kOverlayRightLower = 3,
};

class ImageOverlays {
public:
    // The main window, for its CaptureAnnotation flag; not owned.
    explicit ImageOverlays(AcquisitionServices& main) : m_main(main) { }

    void AnnotateRoundInfo(CxImage* image, const CExperimentDoc* document, int round);
    // The records are Ph, FL1, FL2 (any may be null); direction -1 none, 0 FL1/FL2, 1 FL2/FL1.
    void AnnotateSettings(CxImage* image, const CExperimentDoc* document, int round, const CRoundImage* ph,
                          const CRoundImage* fl1, const CRoundImage* fl2, int direction, bool skipResolution);
    // Point 1-based; an unknown point draws no position line.
    void AnnotatePointPosition(CxImage* image, const CExperimentDoc* document, int point, int z);
    // x and y -1 when unknown.
    void AnnotatePosition(CxImage* image, const CExperimentDoc* document, int x, int y, int z);
    void DrawScaleBar(CxImage* image, const CObCondition& condition, int cameraModel, int nosepieceType);
    void AnnotateEvents(CxImage* image, const CExperimentDoc* document, int round);
    bool IsNearMark(const CExperimentDoc& document, int round) const;
    bool IsNearStimulation(const CExperimentDoc& document, int round) const;
    // The capture strip's stills: the still's condition (stamped now) on the running document, and
    // its stage position.
    void AnnotateCaptureSettings(CxImage* image, const CObCondition& condition);
    void AnnotateCapturePosition(CxImage* image, int x, int y, int z);
    // Point and objective 0-based.
    void DrawPointRois(CxImage* image, const CExperimentDoc* document, int point, int objective);
    // The one ROI the document's current ratio request names, when it names this point, plane
    // (-1 the focus image, k - 1 Z step k) and objective (0-based) and lies in the point's list; no
    // size minimum.
    void DrawCurrentRoi(CxImage* image, const CExperimentDoc* document, int point, int plane, int objective);

private:
    AcquisitionServices& m_main;
};

// The quadrant of the divided dish a stage position lies in, around the dish centre: 0 from 0 up to
// 90 degrees, 1 from 90, 2 up to -90, 3 between -90 and 0.
int DishQuadrant(int x, int y, int centreX, int centreY);
