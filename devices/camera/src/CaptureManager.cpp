/*
 * Builds, runs and tears down the DirectShow graph for a camera or simulated source, and takes
 * single stills without running a graph. In a graph the source feeds a smart tee: the preview side
 * goes through a grabber to a window or a null renderer, the capture side through a mux into an
 * AVI file, and Y8 frames pass a mono filter on the way to window or file. While switched on, the
 * grabber's callback hands samples to SetFrame and signals the accepted ones to the fire thread.
 * InitInterfaces must succeed before Start or StartSimulation, with path, window and geometry
 * already set. The flag m_running is the claim shared by streams and stills, so one of them runs
 * at a time.
 */
#include "CaptureManager.h"

#include "C1Device.h"
#include "CamServer.h"
#include "SimulatedPicture.h"
#include "StillImageFile.h"

#include "monofilter/CvTevok8.h"
#include "simsource/Quarrow.h"
#include "tevokcam/TevokCamDevice.h"

#include "ui/CDC.h"
#include "ui/CWnd.h"
#include "ui/WinGdi.h"
#include "win/Messages.h"
#include "win/Utf8.h"

#include <cstring>

using namespace capture;

namespace {

// The old reference is dropped first, because CoCreateInstance writes straight into the pointer
// and would otherwise leak what it held.
template <class I> HRESULT CreateInProc(REFCLSID clsid, CComPtr<I>& object)
{
    object.Release();
    return CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&object));
}

// Turns a pin lookup into a result code: S_OK when the pin was found, E_FAIL when it is null.
HRESULT MissingPin(const CComPtr<IPin>& pin) { return pin ? S_OK : E_FAIL; }

template <class... P> bool AllFound(const P&... pins) { return (static_cast<bool>(pins) && ...); }

template <class... P> void ReleaseAll(P&... objects) { (objects.Release(), ...); }

bool IsLiveWindow(HWND window) { return window && ::IsWindow(window); }

} // namespace

// ---- CSampleGrabberCB ------------------------------------------------------------------------

CSampleGrabberCB::CSampleGrabberCB(CDSManager* manager) : m_manager(manager) { }

// No reference is counted here. The manager's unique_ptr owns the object, so the grabber has to be
// detached with SetCallback(nullptr, 0) before the object is destroyed.
HRESULT CSampleGrabberCB::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv)
        return E_POINTER;
    if (riid == uuidof<ISampleGrabberCB>() || riid == uuidof<IUnknown>()) {
        *ppv = static_cast<ISampleGrabberCB*>(this);
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

// Does nothing, because InstallCallback registers with method 1, which selects BufferCB.
HRESULT CSampleGrabberCB::SampleCB(double, IMediaSample*) { return S_OK; }

// Runs on the graph's streaming thread. It reports S_OK whatever becomes of the sample, so a
// rejected frame does not stop the stream.
HRESULT CSampleGrabberCB::BufferCB(double, BYTE* pBuffer, long BufferLen)
{
    // Set even while switched off, so it tells that samples arrive, not that they are used.
    m_called = true;
    if (m_active.load()) {
        const int result = m_manager->SetFrame(pBuffer, BufferLen);
        // The counter moves only for frames that are signalled, so rejected frames leave no gap in
        // the numbers passed on.
        if (result & m_wantedResult.load())
            m_manager->SignalNewImage(m_counter++);
    }
    return S_OK;
}

void CSampleGrabberCB::Switch(bool on)
{
    // The mask is written before the active flag, so a sample that sees the callback active when
    // switching on also finds the mask set. When switching off, a sample caught between the two
    // lines may still be stored but is no longer signalled.
    m_wantedResult = on ? 1 : 0;
    m_active = on;
}

// ---- CDSManager: construction ----------------------------------------------------------------

CDSManager::CDSManager() = default;

CDSManager::~CDSManager()
{
    // The stream has to end first: its threads call back into this object and write to m_frames.
    Stop();
    m_frames.FreeFrameBuffer(true);
    ReleaseInterfaces();
}

// ---- graph objects ---------------------------------------------------------------------------

CComPtr<IPin> CDSManager::FindPin(IBaseFilter* filter, PIN_DIRECTION direction, int index)
{
    CComPtr<IPin> found;
    if (!filter)
        return found;
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins)
        return found;
    // Counts pins of the wanted direction only. For a filter with pins in, out, out, asking for
    // output 1 skips the first, counts the second as 0 and returns the third.
    int seen = 0;
    for (;;) {
        CComPtr<IPin> pin;
        if (pins->Next(1, &pin, nullptr) != S_OK)
            break;
        PIN_DIRECTION d{};
        if (FAILED(pin->QueryDirection(&d)) || d != direction)
            continue;
        if (seen++ == index) {
            // Hands the reference over without an extra count; the same Attach and Detach pair is
            // used wherever a found pin is stored.
            found.Attach(pin.Detach());
            break;
        }
    }
    return found;
}

// Creates the graph, its filters and their pins once; a second call on a built manager returns
// S_OK at once. The objects are kept between runs, while Start and Stop only put the filters into
// the graph and take them out.
HRESULT CDSManager::InitInterfaces()
{
    if (IsBuilt())
        return S_OK;
    // Wrapped in a lambda so that a failure at whichever step returns to one place, where the
    // half-made set is released.
    const auto created = [&]() -> HRESULT {
        HRESULT hr = CreateInProc(CLSID_FilterGraph, m_graph);
        if (FAILED(hr))
            return hr;
        if (FAILED(hr = CreateInProc(CLSID_CaptureGraphBuilder2, m_builder)))
            return hr;
        if (FAILED(hr = m_graph.QueryInterface(&m_control)) || FAILED(hr = m_graph.QueryInterface(&m_mediaEvent)) ||
            FAILED(hr = m_graph.QueryInterface(&m_videoWindow)))
            return hr;
        if (FAILED(hr = CreateInProc(CLSID_VideoRenderer, m_renderer)) ||
            FAILED(hr = CreateInProc(CLSID_AviDest, m_mux)) ||
            FAILED(hr = CreateInProc(CLSID_FileWriter, m_fileWriter)))
            return hr;
        if (FAILED(hr = m_fileWriter.QueryInterface(&m_fileSink)))
            return hr;
        if (FAILED(hr = CreateInProc(CLSID_CVSampleGrabber, m_previewGrabber)) ||
            FAILED(hr = CreateInProc(CLSID_CVSampleGrabber, m_captureGrabber)) ||
            FAILED(hr = CreateInProc(CLSID_SmartTee, m_tee)) ||
            FAILED(hr = CreateInProc(CLSID_CvTevok8, m_previewMono)) ||
            FAILED(hr = CreateInProc(CLSID_CvTevok8, m_captureMono)))
            return hr;
        if (FAILED(hr = m_previewGrabber.QueryInterface(&m_previewGrabberSettings)) ||
            FAILED(hr = m_captureGrabber.QueryInterface(&m_captureGrabberSettings)))
            return hr;
        if (m_builder->SetFiltergraph(m_graph) != S_OK)
            return E_FAIL;
        // The source is optional here. Without one the simulation can still be built, while
        // BuildGraph refuses.
        if (m_source) {
            m_sourceOut.Attach(FindPin(m_source, PINDIR_OUTPUT, 0).Detach());
            if (FAILED(hr = MissingPin(m_sourceOut)))
                return hr;
        }
        m_teeIn.Attach(FindPin(m_tee, PINDIR_INPUT, 0).Detach());
        // The smart tee offers its capture pin as unconnected output 0 and its preview pin as
        // output 1. The results are not tested here, because a failed lookup leaves a null pin
        // that AllFound catches below.
        m_builder->FindPin(m_tee, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &m_teeCapture);
        m_builder->FindPin(m_tee, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 1, &m_teePreview);
        m_rendererIn.Attach(FindPin(m_renderer, PINDIR_INPUT, 0).Detach());
        m_muxIn.Attach(FindPin(m_mux, PINDIR_INPUT, 0).Detach());
        m_muxOut.Attach(FindPin(m_mux, PINDIR_OUTPUT, 0).Detach());
        m_fileWriterIn.Attach(FindPin(m_fileWriter, PINDIR_INPUT, 0).Detach());
        m_previewGrabberIn.Attach(FindPin(m_previewGrabber, PINDIR_INPUT, 0).Detach());
        m_previewGrabberOut.Attach(FindPin(m_previewGrabber, PINDIR_OUTPUT, 0).Detach());
        m_captureGrabberIn.Attach(FindPin(m_captureGrabber, PINDIR_INPUT, 0).Detach());
        m_captureGrabberOut.Attach(FindPin(m_captureGrabber, PINDIR_OUTPUT, 0).Detach());
        m_previewMonoIn.Attach(FindPin(m_previewMono, PINDIR_INPUT, 0).Detach());
        m_previewMonoOut.Attach(FindPin(m_previewMono, PINDIR_OUTPUT, 0).Detach());
        m_captureMonoIn.Attach(FindPin(m_captureMono, PINDIR_INPUT, 0).Detach());
        m_captureMonoOut.Attach(FindPin(m_captureMono, PINDIR_OUTPUT, 0).Detach());
        if (!AllFound(m_teeIn, m_teeCapture, m_teePreview, m_rendererIn, m_muxIn, m_muxOut, m_fileWriterIn,
                      m_previewGrabberIn, m_previewGrabberOut, m_captureGrabberIn, m_captureGrabberOut, m_previewMonoIn,
                      m_previewMonoOut, m_captureMonoIn, m_captureMonoOut))
            return E_FAIL;
        if (FAILED(hr = CreateInProc(CLSID_CVNullRender, m_nullRenderer)))
            return hr;
        m_nullRendererIn.Attach(FindPin(m_nullRenderer, PINDIR_INPUT, 0).Detach());
        return MissingPin(m_nullRendererIn);
    };
    const HRESULT hr = created();
    if (FAILED(hr)) {
        // Calls ReleaseObjects and not ReleaseInterfaces, which would return early because
        // m_notBuilt is still true.
        ReleaseObjects();
        return hr;
    }
    // Shown to other threads only now, whole.
    const win::LockGuard lock(m_graphLock);
    m_notBuilt = false;
    m_shownPreviewMono = m_previewMono;
    m_shownCaptureMono = m_captureMono;
    return S_OK;
}

void CDSManager::ReleaseInterfaces()
{
    {
        // Hidden from other threads first; a filter one of them still holds stays alive with it.
        const win::LockGuard lock(m_graphLock);
        if (m_notBuilt)
            return;
        // Set under the lock, so of two callers only the first goes on to release the objects.
        m_notBuilt = true;
        m_shownPreviewMono.Release();
        m_shownCaptureMono.Release();
    }
    ReleaseObjects();
}

bool CDSManager::IsBuilt() const
{
    const win::LockGuard lock(m_graphLock);
    return !m_notBuilt;
}

// Takes both filters and the used height under one lock, so the caller gets a matching set, or
// nullopt while nothing is built.
std::optional<CDSManager::DisplayFilters> CDSManager::BuiltDisplay() const
{
    const win::LockGuard lock(m_graphLock);
    if (m_notBuilt)
        return std::nullopt;
    return DisplayFilters{m_shownPreviewMono, m_shownCaptureMono, m_geometry.usedHeight};
}

// Changes the stored geometry only. The frame buffer's layout follows at the next PublishLayout,
// so a stream already running keeps the layout it was started with.
void CDSManager::SetGeometry(const FrameGeometry& geometry)
{
    const win::LockGuard lock(m_graphLock);
    m_geometry = geometry;
}

FrameGeometry CDSManager::Geometry() const
{
    const win::LockGuard lock(m_graphLock);
    return m_geometry;
}

// Also serves a half-built set after a failed InitInterfaces, so the pointers it calls through are
// tested first. m_source is not released here and remains available for a later InitInterfaces.
void CDSManager::ReleaseObjects()
{
    // The video window is taken from its owner while the renderer still exists, so it does not
    // stay tied to a window that may be destroyed.
    if (m_videoWindow) {
        m_videoWindow->put_Owner(0);
        m_videoWindow->put_Visible(0);
    }
    if (m_previewGrabberSettings)
        m_previewGrabberSettings->SetCallback(nullptr, 0);
    ReleaseAll(m_sourceOut, m_teeIn, m_teeCapture, m_teePreview, m_rendererIn, m_muxIn, m_muxOut, m_fileWriterIn,
               m_previewGrabberIn, m_previewGrabberOut, m_captureGrabberIn, m_captureGrabberOut, m_previewMonoIn,
               m_previewMonoOut, m_captureMonoIn, m_captureMonoOut, m_nullRendererIn);
    // The filters must leave the graph while m_graph is still held; the references to the filters
    // and to the graph itself go afterwards.
    if (m_graph)
        RemoveAllFilters();
    m_previewGrabberSettings.Release();
    m_captureGrabberSettings.Release();
    ReleaseAll(m_tee, m_renderer, m_mux, m_fileWriter, m_previewGrabber, m_captureGrabber, m_previewMono, m_captureMono,
               m_nullRenderer);
    m_fileSink.Release();
    m_videoWindow.Release();
    m_mediaEvent.Release();
    m_control.Release();
    m_builder.Release();
    m_graph.Release();
    m_grabberCallback.reset();
}

HRESULT CDSManager::AddFilter(IBaseFilter* filter, const char16_t* name)
{
    if (!filter || !m_graph)
        return E_POINTER;
    return m_graph->AddFilter(filter, name);
}

void CDSManager::InstallCallback(bool withMediaType)
{
    // The grabber has to let go of the old callback before the next assignment destroys it.
    if (m_previewGrabberSettings)
        m_previewGrabberSettings->SetCallback(nullptr, 0);
    m_grabberCallback = std::make_unique<CSampleGrabberCB>(this);
    // Method 1 asks for BufferCB, which gets the bytes of the sample and not the IMediaSample.
    m_previewGrabberSettings->SetCallback(m_grabberCallback.get(), 1);
    if (!withMediaType || !m_sourceOut)
        return;
    CComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* current = nullptr;
    // Gives the grabber the source's current format, so it connects with the type the camera
    // delivers. If the format cannot be read, the grabber is left without a set type.
    if (SUCCEEDED(m_sourceOut.QueryInterface(&config)) && SUCCEEDED(config->GetFormat(&current)) && current) {
        m_previewGrabberSettings->SetMediaType(current);
        // GetFormat allocates the media type and leaves it to the caller to free.
        DeleteMediaType(current);
    }
}

// Ends the preview branch. Without a window it goes to the null renderer; with one it goes to the
// video renderer, for Y8 by way of the preview mono filter.
HRESULT CDSManager::ConnectGrabberOutput(const RenderTargets& targets, bool mono)
{
    if (!targets.window) {
        // Only the grabber's callback needs the frames; the renderer's connection may fail.
        m_graph->Connect(m_previewGrabberOut, m_nullRendererIn);
        return S_OK;
    }
    if (mono) {
        HRESULT hr = m_graph->Connect(m_previewGrabberOut, m_previewMonoIn);
        if (FAILED(hr))
            return hr;
        return m_graph->Connect(m_previewMonoOut, m_rendererIn);
    }
    return m_graph->Connect(m_previewGrabberOut, m_rendererIn);
}

// Joins the tee's capture pin to the file writer through the mux. Recorded frames do not pass the
// grabber, so its callback has no influence on the file.
HRESULT CDSManager::ConnectCaptureBranch(bool mono)
{
    HRESULT hr = S_OK;
    if (mono) {
        if (FAILED(hr = m_graph->Connect(m_teeCapture, m_captureMonoIn)) ||
            FAILED(hr = m_graph->Connect(m_captureMonoOut, m_muxIn)))
            return hr;
    } else if (FAILED(hr = m_graph->Connect(m_teeCapture, m_muxIn))) {
        return hr;
    }
    return m_graph->Connect(m_muxOut, m_fileWriterIn);
}

HRESULT CDSManager::BuildGraph(bool overwrite)
{
    if (!IsBuilt() || !m_source)
        return E_FAIL;
    return BuildGraphFrom(m_source, m_sourceOut, u"Source", u"CvTevok8", true, overwrite);
}

// The simulated graph names its filters apart, gives the grabber no media type and always
// overwrites its file.
HRESULT CDSManager::BuildSimulationGraph(IBaseFilter* source)
{
    if (!IsBuilt() || !source)
        return E_FAIL;
    // The temporary returned by FindPin holds the pin until the whole call has finished, so it can
    // be passed on as a plain pointer.
    return BuildGraphFrom(source, FindPin(source, PINDIR_OUTPUT, 0), u"Simulation", u"CvMono8", false, true);
}

// Adds the filters the render mode needs, then connects them from the source downwards; a pin can
// be connected only once its filter is in the graph. With a file as the only target the preview
// branch, and with it the callback, is left out.
HRESULT CDSManager::BuildGraphFrom(IBaseFilter* source, IPin* sourceOut, const char16_t* sourceName,
                                   const char16_t* monoName, bool grabberTakesSourceType, bool overwrite)
{
    if (!sourceOut)
        return E_FAIL;
    const RenderTargets targets = DecodeRender(m_renderMode);
    // Buffer and window both need the grabber branch; they differ in which renderer ends it.
    const bool preview = targets.buffer || targets.window;
    const bool mono = FrameCode() == kFrameY8;
    HRESULT hr = S_OK;
    if (FAILED(hr = AddFilter(source, sourceName)) || FAILED(hr = AddFilter(m_tee, u"Smart Tee")))
        return hr;
    if (preview) {
        if (FAILED(hr = AddFilter(m_previewGrabber, u"Grabber")))
            return hr;
        hr = targets.window ? AddFilter(m_renderer, u"Video Renderer")
                            : AddFilter(m_nullRenderer, u"Null Video Renderer");
        if (FAILED(hr))
            return hr;
    }
    if (targets.file && (FAILED(hr = AddFilter(m_mux, u"Mux")) || FAILED(hr = AddFilter(m_fileWriter, u"File Writer"))))
        return hr;
    if (mono) {
        if (preview && FAILED(hr = AddFilter(m_previewMono, monoName)))
            return hr;
        if (targets.file && FAILED(hr = AddFilter(m_captureMono, monoName)))
            return hr;
    }
    // Connecting the source first settles the media type that the tee then offers to both
    // branches.
    if (FAILED(hr = m_graph->Connect(sourceOut, m_teeIn)))
        return hr;
    if (preview) {
        InstallCallback(grabberTakesSourceType);
        if (FAILED(hr = m_graph->Connect(m_teePreview, m_previewGrabberIn)))
            return hr;
        if (FAILED(hr = ConnectGrabberOutput(targets, mono)))
            return hr;
    }
    if (targets.file) {
        // Name and mode are set before the branch is connected and long before the graph runs.
        // AM_FILE_OVERWRITE makes the writer create a new file, while 0 lets it write into an
        // existing one.
        m_fileSink->SetFileName(m_widePath.c_str(), nullptr);
        m_fileSink->SetMode(overwrite ? AM_FILE_OVERWRITE : 0);
        if (FAILED(hr = ConnectCaptureBranch(mono)))
            return hr;
    }
    return S_OK;
}

// Returns the frame code of what the source will really send. Raw is taken from the switch without
// asking the stream; 0 means there is no output pin, no readable format or an unknown subtype.
int CDSManager::DetectFormat()
{
    if (m_format == FormatSwitch::Raw)
        return kFrameRaw;
    if (!m_sourceOut)
        return 0;
    CComPtr<IAMStreamConfig> config;
    AM_MEDIA_TYPE* current = nullptr;
    if (FAILED(m_sourceOut.QueryInterface(&config)) || FAILED(config->GetFormat(&current)) || !current)
        return 0;
    int code = 0;
    if (current->subtype == MEDIASUBTYPE_RGB24)
        code = kFrameRgb;
    else if (current->subtype == MEDIASUBTYPE_Y8)
        code = kFrameY8;
    else if (current->subtype == MEDIASUBTYPE_Y160)
        code = kFrameY16;
    DeleteMediaType(current);
    return code;
}

// Copies geometry, format and the owner's trigger settings into m_frames as one layout. It must
// come before Run, so that the first sample already meets the right layout. Without an owner the
// information line counts as off and the trigger mode as 0.
void CDSManager::PublishLayout()
{
    const FrameGeometry geometry = Geometry();
    SampleLayout layout;
    layout.width = geometry.width;
    layout.fullHeight = geometry.fullHeight;
    layout.usedHeight = geometry.usedHeight;
    layout.frameCode = FrameCode();
    layout.informationLine = m_owner && m_owner->InformationLine() != 0;
    layout.triggerMode = m_owner ? m_owner->TriggerMode() : 0;
    m_frames.SetLayout(layout);
    // Lets the next run log its first dropped sample again.
    m_shortSampleLogged = false;
}

// Starts the camera's stream. The targets are checked before the graph is touched, then the graph
// is built, the callback switched on, and the old frame freed; Run comes last because samples may
// arrive from that moment.
HRESULT CDSManager::Start(bool overwrite)
{
    m_painted = false;
    // Claims the manager in one atomic step, so two callers cannot both pass. Every refusal below
    // has to give the claim back through refuse.
    if (m_running.exchange(true))
        return CamError(TEVOKCAM_ERROR_GRAPH_RUNNING);
    const auto refuse = [&](long code) {
        m_running = false;
        return CamError(code);
    };
    const RenderTargets targets = DecodeRender(m_renderMode);
    if (targets.window && !IsLiveWindow(m_window))
        return refuse(kCamRaisedInvalidHandle);
    if (targets.file && m_path.empty())
        return refuse(kCamRaisedCreateFile);
    const int code = DetectFormat();
    if (code == kFrameRaw)
        return refuse(TEVOKCAM_ERROR_INVALID_FORMAT);
    // A Y16 stream can go to the buffer only; neither the window nor the AVI branch takes it.
    if (code == kFrameY16 && (targets.file || targets.window))
        return refuse(TEVOKCAM_ERROR_INVALID_FORMAT);
    if (targets.file && m_fileType != kFileAvi)
        return refuse(kCamRaisedCreateFile);
    // The stream's own format decides the samples' layout (the switches may say otherwise).
    switch (code) {
    case kFrameRgb: m_format = FormatSwitch::Rgb; break;
    case kFrameY8: m_format = FormatSwitch::Y8; break;
    case kFrameY16: m_format = FormatSwitch::Y16; break;
    // Code 0, an undetected format, leaves the switch as the caller set it.
    default: break;
    }
    if (FAILED(BuildGraph(overwrite)))
        return refuse(TEVOKCAM_ERROR_DIRECTSHOW);
    if (targets.window)
        AttachVideoWindow();
    // Switched on only for a buffer target. With a window alone the grabber is in the graph but
    // the callback is not told to store frames.
    if (targets.buffer && m_grabberCallback)
        m_grabberCallback->Switch(true);
    m_frames.FreeFrameBuffer(true);
    PublishLayout();
    // Started before Run so the first signalled frame finds a thread. Its result is not needed:
    // without an owner there is no thread, and SignalNewImage then does nothing.
    StartFireThread();
    // A failed Run is undone in reverse: the thread is stopped, the filters and callback are
    // removed, and the claim is released last.
    if (FAILED(m_control->Run())) {
        StopFireThread();
        RemoveAllFilters();
        return refuse(TEVOKCAM_ERROR_DIRECTSHOW);
    }
    return S_OK;
}

// Follows the same order as Start, but creates its own source and takes the format from the
// switches, since no camera stream can be asked.
HRESULT CDSManager::StartSimulation()
{
    m_painted = false;
    if (m_running.exchange(true))
        return CamError(TEVOKCAM_ERROR_GRAPH_RUNNING);
    const auto refuse = [&](HRESULT hr) {
        m_running = false;
        return hr;
    };
    const RenderTargets targets = DecodeRender(m_renderMode);
    if (FrameCode() == 0)
        return refuse(CamError(TEVOKCAM_ERROR_INVALID_FORMAT));
    if (targets.window && !IsLiveWindow(m_window))
        return refuse(CamError(kCamRaisedInvalidHandle));
    // As the camera's stream: a recording needs a path that names an AVI file.
    if (targets.file && (m_path.empty() || m_fileType != kFileAvi))
        return refuse(CamError(kCamRaisedCreateFile));
    // This local reference ends with the method; the graph holds its own from AddFilter until the
    // filter is removed.
    CComPtr<IBaseFilter> source;
    HRESULT hr = CreateInProc(CLSID_QuarrowSource, source);
    if (FAILED(hr))
        return refuse(hr);
    CComPtr<IQuarrowSource> size;
    if (SUCCEEDED(source.QueryInterface(&size))) {
        const FrameGeometry geometry = Geometry();
        // The size is set before the graph is built, with the full height, to agree with the
        // fullHeight that PublishLayout passes to m_frames.
        size->put_lWidth(geometry.width);
        size->put_lHeight(geometry.fullHeight);
    }
    if (FAILED(hr = BuildSimulationGraph(source)))
        return refuse(hr);
    if (targets.window)
        AttachVideoWindow();
    if (targets.buffer && m_grabberCallback)
        m_grabberCallback->Switch(true);
    m_frames.FreeFrameBuffer(true);
    PublishLayout();
    StartFireThread();
    if (FAILED(m_control->Run())) {
        StopFireThread();
        RemoveAllFilters();
        return refuse(CamError(TEVOKCAM_ERROR_DIRECTSHOW));
    }
    return S_OK;
}

HRESULT CDSManager::Stop()
{
    // Done even when nothing runs, so a leftover thread is ended as well. Once it is gone, late
    // samples find no thread to signal.
    StopFireThread();
    if (!m_running.load())
        return S_OK;
    if (m_grabberCallback)
        m_grabberCallback->Switch(false);
    if (m_previewGrabberSettings)
        m_previewGrabberSettings->SetCallback(nullptr, 0);
    // A failed stop is only logged; the filters are still removed and the claim is still released.
    if (m_control && FAILED(m_control->Stop()))
        CamLog().WriteLine("CDSManager::Stop", "MediaControl->Stop error", 2);
    RemoveAllFilters();
    // Cleared last, so a new Start is refused until the old graph has been taken apart.
    m_running = false;
    return S_OK;
}

// Empties the graph, including filters that Connect may have inserted by itself. The filters held
// in members stay alive and can be added again by the next build.
void CDSManager::RemoveAllFilters()
{
    if (m_previewGrabberSettings)
        m_previewGrabberSettings->SetCallback(nullptr, 0);
    m_grabberCallback.reset();
    if (!m_graph)
        return;
    CComPtr<IGraphConfig> config;
    if (FAILED(m_graph.QueryInterface(&config)))
        return;
    // Removing a filter puts an enumerator out of step with the graph, so each round makes a new
    // one and takes the first filter. A failed removal ends the loop, because the same filter
    // would otherwise come up for ever.
    for (;;) {
        CComPtr<IEnumFilters> filters;
        if (FAILED(m_graph->EnumFilters(&filters)) || !filters)
            return;
        CComPtr<IBaseFilter> filter;
        if (filters->Next(1, &filter, nullptr) != S_OK)
            return;
        // Flag 0 disconnects the filter's pins on removal, leaving them free for the next build.
        if (FAILED(config->RemoveFilterEx(filter, 0)))
            return;
    }
}

// Keeps the path, its UTF-16 form and the file type in step. Null or empty clears all three and
// succeeds; a path longer than kMaxStillPath bytes clears them too but reports an error, while one
// of exactly that length is accepted.
HRESULT CDSManager::SetPath(const char* path)
{
    if (m_running.load())
        return CamError(TEVOKCAM_ERROR_GRAPH_RUNNING);
    const size_t length = path ? std::strlen(path) : 0;
    if (length == 0 || length > kMaxStillPath) {
        // A path that does not fit is refused whole: no shortened name is ever written.
        m_path.clear();
        m_widePath.clear();
        m_fileType = kFileNone;
        return length == 0 ? S_OK : CamError(TEVOKCAM_ERROR_INVALIDARG);
    }
    m_path.assign(path, length);
    m_widePath = win::Utf8ToUtf16(m_path);
    m_fileType = FileTypeOf(m_path);
    return S_OK;
}

HRESULT CDSManager::SetWindow(HWND window)
{
    if (m_running.load())
        return CamError(TEVOKCAM_ERROR_GRAPH_RUNNING);
    // Stored unchecked; whether the window still exists is tested at the time of use, since it can
    // be destroyed in between.
    m_window = window;
    return S_OK;
}

void CDSManager::AttachVideoWindow()
{
    if (!m_videoWindow)
        return;
    if (IsLiveWindow(m_window)) {
        m_videoWindow->put_Owner(reinterpret_cast<OAHWND>(m_window));
        // The style is replaced as a whole, so the video window loses caption and border and
        // becomes a plain child.
        m_videoWindow->put_WindowStyle(static_cast<long>(WS_CHILD));
        // The renderer's window passes its mouse and keyboard messages on to the owner through the
        // drain.
        m_videoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(m_window));
        FitVideoWindow(m_window);
    }
    m_videoWindow->put_Visible(-1);
}

void CDSManager::FitVideoWindow(HWND window)
{
    RECT client{};
    if (!m_videoWindow || !::GetClientRect(window, &client))
        return;
    const FrameGeometry geometry = Geometry();
    const auto fit =
        FitPicture(client.right - client.left, client.bottom - client.top, geometry.width, geometry.usedHeight);
    if (!fit)
        return; // nothing to show yet
    // SetWindowPosition takes width and height, not the right and bottom edges, hence the
    // differences.
    m_videoWindow->SetWindowPosition(fit->left, fit->top, fit->right - fit->left, fit->bottom - fit->top);
}

// ---- fire thread -----------------------------------------------------------------------------

HRESULT CDSManager::StartFireThread()
{
    // A thread that already exists is kept, so calling this twice does not make a second one.
    const win::LockGuard lock(m_fireLock);
    if (!m_fireThread && m_owner)
        m_fireThread = CFireThread::Create(m_owner);
    return m_fireThread ? S_OK : E_FAIL;
}

// The pointer is moved out under the lock, so from then on SignalNewImage sees none, and of two
// callers only one stops the thread.
void CDSManager::StopFireThread()
{
    std::unique_ptr<CFireThread> stopping;
    {
        const win::LockGuard lock(m_fireLock);
        stopping = std::move(m_fireThread);
    }
    // Outside the lock: the stop pumps messages while a sample may still be signalling.
    if (stopping)
        stopping->Stop();
}

void CDSManager::SignalNewImage(long number)
{
    if (!m_running.load())
        return;
    // Held during the call, so StopFireThread cannot take the thread away while it is being
    // signalled.
    const win::LockGuard lock(m_fireLock);
    if (m_fireThread)
        m_fireThread->SignalNewImage(number);
}

// ---- stills ----------------------------------------------------------------------------------

long CDSManager::CheckStillTargets(const RenderTargets& targets, int frameCode) const
{
    // Returns 0 when the targets suit the format, otherwise the error code. Raw and Y16 stills may
    // go to the buffer or a TIFF file only. After SetPath has cleared the path, a Y16 still for a
    // file therefore reports an invalid format, since the type is kFileNone, while an RGB one
    // reports the file error.
    if (frameCode == kFrameRaw || frameCode == kFrameY16) {
        if (targets.window)
            return TEVOKCAM_ERROR_INVALID_FORMAT;
        if (targets.file && m_fileType != kFileTiff)
            return TEVOKCAM_ERROR_INVALID_FORMAT;
    } else if (targets.window && !IsLiveWindow(m_window)) {
        return kCamRaisedInvalidHandle;
    }
    if (targets.file && m_path.empty())
        return kCamRaisedCreateFile;
    return 0;
}

BITMAPINFOHEADER CDSManager::FrameHeader() const
{
    const FrameGeometry geometry = Geometry();
    BITMAPINFOHEADER h{};
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = geometry.width;
    // A positive height means a bottom-up picture in a DIB header; for BI_RGB the image size may
    // stay 0.
    h.biHeight = geometry.usedHeight;
    h.biPlanes = 1;
    h.biBitCount = BitCountOf(FrameCode());
    h.biCompression = BI_RGB;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = 1;
    h.biYPelsPerMeter = 1;
    return h;
}

// A failed save does not keep the still from the window; it is reported only after painting.
HRESULT CDSManager::FinishStill(const RenderTargets& targets)
{
    bool written = true;
    if (targets.file)
        written = SaveStillImage();
    if (targets.window) {
        // Must come before PaintFrame, which does nothing while the flag is false. It stays set,
        // so later calls can redraw the still until the next start or still clears it.
        m_painted = true;
        PaintFrame();
    }
    return written ? S_OK : CamError(kCamRaisedCreateFile);
}

// Fetches one frame from the camera driver in a blocking call, cuts it to the used lines and
// stores it, then saves or paints it as the render mode asks.
HRESULT CDSManager::ReadFrame()
{
    m_painted = false;
    if (m_running.exchange(true))
        return CamError(TEVOKCAM_ERROR_GRAPH_RUNNING);
    // Gives the claim back on every way out. It is created only after the claim has succeeded;
    // earlier, a refused call would clear the flag of the stream that holds it.
    struct Running {
        std::atomic<bool>& flag;
        ~Running() { flag = false; }
    } running{m_running};

    const int code = FrameCode();
    if (code == 0)
        return CamError(TEVOKCAM_ERROR_INVALID_FORMAT);
    const RenderTargets targets = DecodeRender(m_renderMode);
    if (const long refused = CheckStillTargets(targets, code))
        return CamError(refused);
    m_frames.FreeFrameBuffer(true);

    const FrameGeometry geometry = Geometry();
    const size_t bpp = static_cast<size_t>(BytesPerPixel(code));
    const size_t width = static_cast<size_t>(std::max(geometry.width, 0L));
    const size_t full = static_cast<size_t>(std::max(geometry.fullHeight, 0L));
    // Limited to the range from 0 to the full height, so the unsigned subtraction in the crop
    // below cannot wrap.
    const size_t used = static_cast<size_t>(std::max(std::min(geometry.usedHeight, geometry.fullHeight), 0L));
    const size_t frameSize = width * used * bpp;
    const size_t readSize = width * full * bpp;
    std::vector<BYTE> read(readSize);
    CComPtr<IKsPropertySet> properties;
    DWORD returned = 0;
    // Without a source the error goes the same way as a failed read and ends as
    // TEVOKCAM_ERROR_GET_IMAGE.
    HRESULT hr = m_source ? m_source.QueryInterface(&properties) : E_POINTER;
    if (SUCCEEDED(hr))
        hr = properties->Get(camxfer::PROPSETID_CAMERA_TRANSFER, camxfer::GET_FRAME_DATA, nullptr, 0, read.data(),
                             static_cast<DWORD>(readSize), &returned);
    // A camera that sends fewer lines than its status block says gives no still: the missing
    // lines would be handed out as black.
    const bool shortFrame = SUCCEEDED(hr) && returned < readSize;
    if (shortFrame)
        CamLog().WriteLine(
            "CDSManager::ReadFrame",
            ::Format("Frame data short: %lu of %zu bytes", static_cast<unsigned long>(returned), readSize), 2);
    // The test for an empty size also protects the division by full below, since no lines means no
    // bytes.
    if (FAILED(hr) || readSize == 0 || shortFrame) {
        if (properties) {
            DWORD status = 0;
            properties->Get(camxfer::PROPSETID_CAMERA_STATUS, camxfer::GET_LAST_STATUS, nullptr, 0, &status,
                            sizeof status, &returned);
        }
        return CamError(TEVOKCAM_ERROR_GET_IMAGE);
    }
    const size_t line = readSize / full;
    // Cuts the used lines from the middle. With 1200 pixels of 3 bytes a line has 3600 bytes; for
    // 1040 full and 1000 used lines, 20 lines or 72000 bytes are skipped and 3600000 are kept. An
    // odd difference loses its extra line at the end: 1025 and 1024 give 1 / 2 = 0 lines skipped.
    std::vector<BYTE> frame(read.begin() + static_cast<std::ptrdiff_t>((full - used) / 2 * line),
                            read.begin() + static_cast<std::ptrdiff_t>((full - used) / 2 * line + frameSize));
    PublishLayout();
    m_frames.StoreStill(std::move(frame), FrameHeader(), true);
    if (!targets.file && !targets.window)
        return S_OK;
    return FinishStill(targets);
}

HRESULT CDSManager::DrawSimulatedFrame(long width, long height, std::vector<BYTE>& frame)
{
    return DrawSimulationPicture(width, height, FrameCode(), frame) ? S_OK : E_OUTOFMEMORY;
}

// The counterpart of ReadFrame without a camera: the picture is drawn at the used height, so no
// lines have to be cut off. Format and target checks, storing and saving are the same.
HRESULT CDSManager::SimulatedSnapshot()
{
    m_painted = false;
    if (m_running.exchange(true))
        return CamError(TEVOKCAM_ERROR_GRAPH_RUNNING);
    struct Running {
        std::atomic<bool>& flag;
        ~Running() { flag = false; }
    } running{m_running};

    const int code = FrameCode();
    if (code == 0)
        return CamError(TEVOKCAM_ERROR_INVALID_FORMAT);
    const RenderTargets targets = DecodeRender(m_renderMode);
    if (const long refused = CheckStillTargets(targets, code))
        return CamError(refused);
    m_frames.FreeFrameBuffer(true);
    const FrameGeometry geometry = Geometry();
    // Each factor is raised to at least 0 before the cast, because a negative value would turn
    // into a huge unsigned size.
    const size_t size = static_cast<size_t>(std::max(geometry.width, 0L)) *
        static_cast<size_t>(std::max(geometry.usedHeight, 0L)) * static_cast<size_t>(BytesPerPixel(code));
    std::vector<BYTE> frame(size);
    if (FAILED(DrawSimulatedFrame(geometry.width, geometry.usedHeight, frame)))
        return CamError(TEVOKCAM_ERROR_GET_IMAGE);
    PublishLayout();
    m_frames.StoreStill(std::move(frame), FrameHeader(), false);
    if (!targets.file && !targets.window)
        return S_OK;
    return FinishStill(targets);
}

// ---- frames ----------------------------------------------------------------------------------

int CDSManager::SetFrame(const BYTE* sample, long length)
{
    // With simulation active the sample's bytes are ignored and a picture is drawn in its place.
    // The size comes from the published layout and not from Geometry, so it stays that of the
    // current run even if the geometry is changed meanwhile.
    if (CaptureSimulationActive.load()) {
        const SampleLayout layout = m_frames.Layout();
        const size_t size = static_cast<size_t>(std::max(layout.width, 0L)) *
            static_cast<size_t>(std::max(layout.usedHeight, 0L)) * static_cast<size_t>(BytesPerPixel(layout.frameCode));
        return m_frames.SetSimulatedFrame(size, [&](std::vector<BYTE>& picture) {
            return DrawSimulationPicture(layout.width, layout.usedHeight, layout.frameCode, picture);
        });
    }
    SampleOutcome outcome;
    // The result goes back to BufferCB, which tests it against its mask; the outcome serves only
    // the log lines below.
    const int result = m_frames.SetFrame(sample, length, outcome);
    char text[128];
    if (outcome.kind == SampleOutcome::Invalid) {
        std::snprintf(text, sizeof text, "bInvalidFrame=%d, nFrameNumber=%d, nUsbNumber=%d", 1, outcome.frameNumber,
                      outcome.usbNumber);
        CamLog().WriteLine("CDSManager::SetFrame(invalid)", text, 1);
    } else if (outcome.kind == SampleOutcome::Dropped) {
        // Once per start: the stream's samples do not match the camera's layout.
        if (!m_shortSampleLogged.exchange(true)) {
            std::snprintf(text, sizeof text, "sample of %ld bytes shorter than the frame, dropped", length);
            CamLog().WriteLine("CDSManager::SetFrame(short)", text, 2);
        }
    } else if (outcome.kind == SampleOutcome::Copied && m_frames.Layout().informationLine) {
        std::snprintf(text, sizeof text, "bEnableFrame=%d, nFrameNumber=%d, nUsbNumber=%d, nSaturation=%d", 1,
                      outcome.frameNumber, outcome.usbNumber, outcome.saturated ? 1 : 0);
        CamLog().WriteLine("CDSManager::SetFrame", text, 0);
    }
    return result;
}

// Returns true when there is no still to paint, and false when there is one but the window target
// is off or the window is gone. Otherwise the result is that of WithFrame.
bool CDSManager::PaintFrame()
{
    if (!m_painted)
        return true;
    if (!DecodeRender(m_renderMode).window || !IsLiveWindow(m_window))
        return false;
    const int code = FrameCode();
    return m_frames.WithFrame([&](const std::vector<BYTE>& frame, const BITMAPINFOHEADER& header) {
        RECT client{};
        ::GetClientRect(m_window, &client);
        const auto fit =
            FitPicture(client.right - client.left, client.bottom - client.top, header.biWidth, header.biHeight);
        if (!fit)
            return;
        // Room for the header and a full palette: 40 + 256 * 4 = 1064 bytes. BITMAPINFO itself
        // declares a single colour entry.
        std::vector<BYTE> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD));
        auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
        bi->bmiHeader = header;
        // An 8-bit DIB holds palette indexes, so entry i is made the grey (i, i, i) to show each
        // value as its own brightness.
        if (code == kFrameY8) {
            bi->bmiHeader.biClrUsed = 256;
            auto* palette = reinterpret_cast<RGBQUAD*>(info.data() + sizeof(BITMAPINFOHEADER));
            for (int i = 0; i < 256; ++i)
                palette[i] = RGBQUAD{static_cast<BYTE>(i), static_cast<BYTE>(i), static_cast<BYTE>(i), 0};
        }
        CPaintDC dc(CWnd::FromHandle(m_window));
        // Drops surplus lines when shrinking; the default mode would combine them bitwise and
        // distort the picture.
        dc.SetStretchBltMode(COLORONCOLOR);
        ::StretchDIBits(dc.GetSafeHdc(), client.left + fit->left, client.top + fit->top, fit->right - fit->left,
                        fit->bottom - fit->top, 0, 0, header.biWidth, header.biHeight, frame.data(), bi, DIB_RGB_COLORS,
                        SRCCOPY);
    });
}

// Returns true only if a file was written. It needs a path, a known file type and a format, so a
// cleared path ends here as a failure.
bool CDSManager::SaveStillImage()
{
    const int code = FrameCode();
    if (m_path.empty() || m_fileType == kFileNone || code == 0)
        return false;
    // Refused outright when the codec behind the format did not come up.
    if ((m_fileType == kFileJpeg || m_fileType == kFileJpeg2000) && !StillCodecsReady())
        return false;
    // Stays false unless WithFrame runs the writer and the writer succeeds, so having no stored
    // frame counts as a failed save.
    bool written = false;
    m_frames.WithFrame([&](const std::vector<BYTE>& frame, const BITMAPINFOHEADER& header) {
        written = WriteStillImage(m_path, m_fileType, code, header, frame.data(), static_cast<DWORD>(frame.size()));
    });
    return written;
}
