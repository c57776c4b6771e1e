// What the viewer and the export paths ask of the main window; the main window implements it, and
// tests stand a recording double in for it.
#pragma once

#include "ui/Afx.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

class CExperimentDoc;
class CImageViewerDlg;
class CObCondition;
class CStatusMessageDlg;
class CxImage;
class TransformParam;

// Main-window modes.
constexpr int kModeLive = 0;
constexpr int kModeSetting = 1;
constexpr int kModeInProcess = 2;
constexpr int kModeAcquired = 3;
constexpr int kModeMarkRegistration = 4;

// Messages between the main window and the viewer.
constexpr UINT WM_TEVOK_STOP_PLAYBACK = 0x401;
constexpr UINT WM_TEVOK_EXPERIMENT_UPDATED = 0x402;
constexpr UINT WM_POINTS_CHANGED = 0x403;
constexpr UINT WM_SELECT_POINT = 0x404;
constexpr UINT WM_TEVOK_GOTO_TIME = 0x407;
constexpr UINT WM_TEVOK_SAVE_DONE = 0x6BD;
constexpr UINT WM_TEVOK_CALCULATE_DONE = 0x6BE;

// ShowFocusGraph's kind that shows the graph; any other hides it.
constexpr int kFocusGraphShow = 5;

class AcquisitionServices {
public:
    virtual ~AcquisitionServices() = default;

    // 0 live observation, 1 new time-lapse setting, 2 in process, 3 acquired, 4 mark registration.
    virtual int GetMode() const = 0;
    virtual CExperimentDoc* GetInProcessDocument() = 0;
    virtual CExperimentDoc* GetAcquiredDocument() = 0;
    // Holds the captured stills.
    virtual CExperimentDoc* GetLiveDocument() = 0;
    virtual CStatusMessageDlg* GetStatusWindow() = 0;
    virtual CImageViewerDlg* GetImageViewer() = 0;

    // The main window's message entry, for the viewer's WM_SELECT_POINT and WM_POINTS_CHANGED
    // (wParam 0), which the main window passes on to its panels.
    virtual LRESULT SendMainMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

    // 0-based index of the first selected row of the current mode's point list, -1 when none.
    virtual int GetSelectedPointIndex() = 0;
    // One displayed point in the viewer's Channels view, at most four in its Points view.
    virtual void LimitDisplayedPoints() = 0;
    // kFocusGraphShow points the Z focus graph at the point (1-based) and objective; else hides it.
    virtual void ShowFocusGraph(int kind, int pointNumber, int objective) = 0;

    // A still from the live view: the frame as delivered (16-bit samples, rows top-down) and the
    // number of bytes it holds.
    virtual void AddCapturedImage(int width, int height, const std::uint16_t* pixels, std::size_t bytes) = 0;
    virtual TransformParam* GetCurrentTransformParam(int table, int index) = 0;
    virtual int GetCurrentWell() = 0;
    virtual BOOL IsLiveObservation() = 0;
    virtual BOOL IsOpenInProcessView(const std::string& path) = 0;
    virtual BOOL IsOpenInAcquiredView(const std::string& path) = 0;
    virtual void MoveToDishPosition(int well, int x, int y, int z, int flags) = 0;
    virtual void ChangeMode(int mode) = 0;
    // A new image: `image` with the ratio colour bar appended at the right; the caller frees both.
    virtual BOOL AppendColorBar(const CxImage& image, CxImage* out, COLORREF background) = 0;
    // Z position (pulses) of step `plane` (1-based) of the first record given, or of its focus step.
    virtual int GetChannelIndexValue(const CObCondition* ph, const CObCondition* fl1, const CObCondition* fl2,
                                     int plane) = 0;

    // 0 idle, 1 a save or export worker runs, 2 cancel requested; written by the save dialogs,
    // read by their workers.
    std::atomic<int> SaveBusyState{0};
    // 1 only while the capture strip's save draws its overlays.
    std::atomic<int> CaptureAnnotation{0};
};
