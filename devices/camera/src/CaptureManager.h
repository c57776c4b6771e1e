// The capture-graph manager of one camera controller: it builds the graph for the requested render
// mode (a buffer for the client, a window, an AVI file), runs and stops it, reads single frames
// from the driver, and keeps the frame geometry, the last frame and the still-file settings.
#pragma once

#include "FrameGeometry.h"
#include "FrameStore.h"

#include "com/AtlWrappers.h"
#include "com/ComPtr.h"
#include "dshow/DShow.h"
#include "grabber/TevokGrabber.h"
#include "win/ThreadSafety.h"

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class CC1Device;
class CDSManager;
class CFireThread;

// The grabber's callback: hands every sample to the manager and signals a new image for it. Owned
// by the manager; the grabber's references are not counted.
class CSampleGrabberCB final : public ISampleGrabberCB {
public:
    explicit CSampleGrabberCB(CDSManager* manager);
    virtual ~CSampleGrabberCB() = default;

    HRESULT QueryInterface(REFIID riid, void** ppv) override;
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SampleCB(double SampleTime, IMediaSample* pSample) override;
    HRESULT BufferCB(double SampleTime, BYTE* pBuffer, long BufferLen) override;

    // On: active with the wanted-result mask 1; off: both 0.
    void Switch(bool on);
    bool Called() const { return m_called.load(); }

private:
    CDSManager* m_manager;
    std::atomic<long> m_wantedResult{0};
    std::atomic<bool> m_active{false};
    std::atomic<bool> m_called{false};
    std::atomic<long> m_counter{0};
};

class CDSManager {
public:
    CDSManager();
    virtual ~CDSManager();
    CDSManager(const CDSManager&) = delete;
    CDSManager& operator=(const CDSManager&) = delete;

    // ---- set by the controller ------------------------------------------------------------
    void SetOwner(CC1Device* owner) { m_owner = owner; }
    CC1Device* Owner() const { return m_owner; }
    // The driver's capture filter (never released here before destruction).
    void SetSourceFilter(IBaseFilter* source) { m_source = source; }
    IBaseFilter* SourceFilter() const { return m_source; }
    void SetRenderMode(long mode) { m_renderMode = mode; }
    long RenderMode() const { return m_renderMode; }
    void SetGeometry(const capture::FrameGeometry& geometry);
    capture::FrameGeometry Geometry() const;
    void SetFormat(capture::FormatSwitch format) { m_format = format; }
    capture::FormatSwitch Format() const { return m_format; }
    void SetSaturationThreshold(BYTE threshold) { m_frames.SetSaturationThreshold(threshold); }

    // ---- graph ------------------------------------------------------------------------------
    // The graph is built and released on the controller's thread; another thread (the display
    // settings) learns of it only through IsBuilt and BuiltDisplay, which see no graph or all of it.
    HRESULT InitInterfaces();
    void ReleaseInterfaces();
    bool IsBuilt() const;
    // The display filters of a built graph, with the lines kept; nothing while no graph is built.
    struct DisplayFilters {
        CComPtr<IBaseFilter> preview;
        CComPtr<IBaseFilter> capture;
        long usedHeight = 0;
    };
    std::optional<DisplayFilters> BuiltDisplay() const;
    HRESULT BuildGraph(bool overwrite);
    HRESULT Start(bool overwrite);
    HRESULT Stop();
    void RemoveAllFilters();
    HRESULT SetPath(const char* path);
    const std::string& Path() const { return m_path; }
    const std::u16string& WidePath() const { return m_widePath; }
    int FileType() const { return m_fileType; }
    HRESULT SetWindow(HWND window);
    HWND Window() const { return m_window; }
    void AttachVideoWindow();
    void FitVideoWindow(HWND window);
    int DetectFormat();
    static CComPtr<IPin> FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int index);
    bool IsRunning() const { return m_running.load(); }
    IMediaEventEx* MediaEvent() const { return m_mediaEvent; }

    // ---- stills -----------------------------------------------------------------------------
    HRESULT ReadFrame();
    HRESULT SimulatedSnapshot();
    HRESULT StartSimulation();
    HRESULT BuildSimulationGraph(IBaseFilter* source);
    HRESULT DrawSimulatedFrame(long width, long height, std::vector<BYTE>& frame);

    // ---- frames -----------------------------------------------------------------------------
    // A sample of the live stream (on the streaming thread); 1 when it was handled.
    int SetFrame(const BYTE* sample, long length);
    bool PaintFrame();
    bool SaveStillImage();
    void FreeFrameBuffer(bool reset) { m_frames.FreeFrameBuffer(reset); }
    capture::FrameStore& Frames() { return m_frames; }
    const capture::FrameStore& Frames() const { return m_frames; }
    int FrameCode() const { return capture::FrameCodeOf(m_format); }

    // A new image for the fire thread, only while the graph runs.
    void SignalNewImage(long number);

private:
    // The graph's objects released (what a failed build made too).
    void ReleaseObjects();
    HRESULT AddFilter(IBaseFilter* filter, const char16_t* name);
    // The graph of BuildGraph and BuildSimulationGraph, which differ only in these arguments.
    HRESULT BuildGraphFrom(IBaseFilter* source, IPin* sourceOut, const char16_t* sourceName, const char16_t* monoName,
                           bool grabberTakesSourceType, bool overwrite);
    HRESULT ConnectGrabberOutput(const capture::RenderTargets& targets, bool mono);
    HRESULT ConnectCaptureBranch(bool mono);
    HRESULT StartFireThread();
    void StopFireThread();
    void InstallCallback(bool withMediaType);
    long CheckStillTargets(const capture::RenderTargets& targets, int frameCode) const;
    HRESULT FinishStill(const capture::RenderTargets& targets);
    BITMAPINFOHEADER FrameHeader() const;
    void PublishLayout();

    CC1Device* m_owner = nullptr;
    CComPtr<IBaseFilter> m_source;

    CComPtr<IGraphBuilder> m_graph;
    CComPtr<ICaptureGraphBuilder2> m_builder;
    CComPtr<IMediaControl> m_control;
    CComPtr<IMediaEventEx> m_mediaEvent;
    CComPtr<IVideoWindow> m_videoWindow;

    CComPtr<IBaseFilter> m_tee;
    CComPtr<IBaseFilter> m_renderer;
    CComPtr<IBaseFilter> m_mux;
    CComPtr<IBaseFilter> m_fileWriter;
    CComPtr<IFileSinkFilter2> m_fileSink;
    CComPtr<IBaseFilter> m_previewGrabber;
    CComPtr<IBaseFilter> m_captureGrabber;
    CComPtr<ICVSampleGrabber> m_previewGrabberSettings;
    CComPtr<ICVSampleGrabber> m_captureGrabberSettings;
    CComPtr<IBaseFilter> m_previewMono;
    CComPtr<IBaseFilter> m_captureMono;
    CComPtr<IBaseFilter> m_nullRenderer;

    CComPtr<IPin> m_sourceOut;
    CComPtr<IPin> m_teeIn;
    CComPtr<IPin> m_teeCapture;
    CComPtr<IPin> m_teePreview;
    CComPtr<IPin> m_rendererIn;
    CComPtr<IPin> m_muxIn;
    CComPtr<IPin> m_muxOut;
    CComPtr<IPin> m_fileWriterIn;
    CComPtr<IPin> m_previewGrabberIn;
    CComPtr<IPin> m_previewGrabberOut;
    CComPtr<IPin> m_captureGrabberIn;
    CComPtr<IPin> m_captureGrabberOut;
    CComPtr<IPin> m_previewMonoIn;
    CComPtr<IPin> m_previewMonoOut;
    CComPtr<IPin> m_captureMonoIn;
    CComPtr<IPin> m_captureMonoOut;
    CComPtr<IPin> m_nullRendererIn;

    // Held only while one of these is read or changed, never across a call out of the manager.
    mutable win::Mutex m_graphLock;
    bool m_notBuilt TEVOK_GUARDED_BY(m_graphLock) = true;
    CComPtr<IBaseFilter> m_shownPreviewMono TEVOK_GUARDED_BY(m_graphLock);
    CComPtr<IBaseFilter> m_shownCaptureMono TEVOK_GUARDED_BY(m_graphLock);
    capture::FrameGeometry m_geometry TEVOK_GUARDED_BY(m_graphLock);
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_shortSampleLogged{false};
    bool m_painted = false;
    long m_renderMode = 0;
    std::string m_path;
    std::u16string m_widePath;
    int m_fileType = 0;
    HWND m_window = nullptr;
    capture::FormatSwitch m_format = capture::FormatSwitch::None;
    capture::FrameStore m_frames;
    std::unique_ptr<CSampleGrabberCB> m_grabberCallback;
    // Signalled from the streaming thread while the controller's thread starts and stops it.
    win::Mutex m_fireLock;
    std::unique_ptr<CFireThread> m_fireThread TEVOK_GUARDED_BY(m_fireLock);
};

// The display-transform settings the controller holds for its monochrome filters (the defaults of
// their parameter members).
struct C1CaptureState {
    std::atomic<LONG> Saturation{0};
    std::atomic<LONG> Screening{0};
    std::atomic<LONG> Histogram{0};
    std::atomic<LONG> SaturationColor{255};
    std::atomic<LONG> ScreeningColor{0xFF0000};
    std::atomic<LONG> SaturationThreshold{255};
    std::atomic<LONG> ScreeningLow{0};
    std::atomic<LONG> ScreeningHigh{255};
    std::atomic<LONG> HistogramLow{0};
    std::atomic<LONG> HistogramHigh{255};
    std::atomic<LONG> DrawBox{0};
    std::atomic<LONG> BoxLeft{0};
    std::atomic<LONG> BoxTop{0};
    std::atomic<LONG> BoxRight{0};
    std::atomic<LONG> BoxBottom{0};
    std::atomic<LONG> HistogramMin{0};
    std::atomic<LONG> HistogramMax{255};
    std::atomic<LONG> Pseudo{0};
    std::atomic<LONG> PseudoColor{0xFF0000};
};
