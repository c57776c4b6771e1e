// The capture graph of the simulation: simulated source -> Smart Tee -> grabber -> null renderer,
// paced by the frames' time stamps on an accelerated clock.
#include "GraphTestKit.h"
#include "SimSurface.h"

#include "ComRegistration.h"
#include "com/Com.h"
#include "simsource/Quarrow.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <memory>

using namespace tevok::test;

namespace {

// The frame the source draws for `number` at the size, as the grabber sees it.
std::vector<BYTE> ExpectedFrame(LONG width, LONG height, int number, size_t bufferSize)
{
    SimSurface surface;
    surface.Recreate(width, height);
    surface.Draw(SimulationCaption(width, height, number));
    // Starts zeroed, so any byte CopyRows does not write is compared as zero.
    std::vector<BYTE> frame(bufferSize, 0);
    surface.CopyRows(frame.data(), frame.size());
    return frame;
}

// Builds the four-filter graph afresh for each test, leaving the pins unconnected so that a test
// can change the source's settings before calling Connect. Both modules must be registered before
// SetUp creates their objects by class id. TearDown stops the graph and lets go of every interface
// before CoUninitialize. Members are destroyed in reverse order, so the registrations, the clock
// and the callbacks go after the COM pointers.
class FrameGraphTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_grabberModule.Result(), S_OK);
        ASSERT_EQ(m_sourceModule.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_EQ(dshow::CreateFilterGraph(uuidof<IGraphBuilder>(), reinterpret_cast<void**>(&m_graph)), S_OK);
        ASSERT_EQ(m_graph->QueryInterface(uuidof<IMediaControl>(), reinterpret_cast<void**>(&m_control)), S_OK);
        CreateInto(CLSID_QuarrowSource, m_source);
        ASSERT_EQ(dshow::CreateSmartTee(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&m_tee)), S_OK);
        CreateInto(CLSID_CVSampleGrabber, m_grabberFilter);
        CreateInto(CLSID_CVNullRender, m_renderer);
        ASSERT_TRUE(m_source && m_grabberFilter && m_renderer);
        ASSERT_EQ(m_grabberFilter->QueryInterface(uuidof<ICVSampleGrabber>(), reinterpret_cast<void**>(&m_grabber)),
                  S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_source, u"Simulation"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_tee, u"Smart Tee"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_grabberFilter, u"Grabber"), S_OK);
        ASSERT_EQ(m_graph->AddFilter(m_renderer, u"Null Video Renderer"), S_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion ends SetUp early, so the control interface may not
        // have been obtained.
        if (m_control)
            m_control->Stop();
        // Released by hand because the members' destructors run only after TearDown, which would
        // be too late for CoUninitialize.
        m_grabber.Release();
        m_control.Release();
        m_graph.Release();
        m_source.Release();
        m_tee.Release();
        m_grabberFilter.Release();
        m_renderer.Release();
        CoUninitialize();
    }

    void Connect()
    {
        // Connects from the source downstream, so the tee's input already has its media type when
        // its Capture pin is connected.
        ASSERT_EQ(m_graph->ConnectDirect(PinOf(m_source, u"Quarrow Source"), PinOf(m_tee, u"Input"), nullptr), S_OK);
        ASSERT_EQ(m_graph->ConnectDirect(PinOf(m_tee, u"Capture"), PinOf(m_grabberFilter, u"Input"), nullptr), S_OK);
        CComPtr<IEnumPins> pins;
        ASSERT_EQ(m_renderer->EnumPins(&pins), S_OK);
        CComPtr<IPin> rendererInput;
        ASSERT_EQ(pins->Next(1, &rendererInput, nullptr), S_OK);
        ASSERT_EQ(m_graph->ConnectDirect(PinOf(m_grabberFilter, u"Output"), rendererInput, nullptr), S_OK);
    }
    void Disconnect()
    {
        // Visits every pin of all four filters, which covers both ends of each connection. The
        // graph must be stopped first, as DirectShow does not disconnect pins of a running filter.
        // Results go unchecked because unconnected pins turn up in the walk too.
        for (IBaseFilter* f : {m_source.m_p, m_tee.m_p, m_grabberFilter.m_p, m_renderer.m_p}) {
            CComPtr<IEnumPins> pins;
            ASSERT_EQ(f->EnumPins(&pins), S_OK);
            // The pin is released after each pass, so Next always fills an empty pointer.
            for (CComPtr<IPin> pin; pins->Next(1, &pin, nullptr) == S_OK; pin.Release())
                m_graph->Disconnect(pin);
        }
    }

    // Outlive the filters, which may still hold them when a test stops early.
    RecordingCallback m_callback, m_resized;
    // A second of stream time costs 20 ms.
    win::ScopedClock m_clock{std::make_shared<win::AcceleratedClock>(50.0)};
    ScopedModuleRegistration m_grabberModule{TEVOK_GRABBER_MODULE};
    ScopedModuleRegistration m_sourceModule{TEVOK_QUARROW_MODULE};
    CComPtr<IGraphBuilder> m_graph;
    CComPtr<IMediaControl> m_control;
    CComPtr<IBaseFilter> m_source, m_tee, m_grabberFilter, m_renderer;
    CComPtr<ICVSampleGrabber> m_grabber;
};

} // namespace

TEST_F(FrameGraphTest, DeliversTheSourceFramesPacedByTheirStampsAndStopsCleanly)
{
    Connect();
    RecordingCallback& callback = m_callback;
    ASSERT_EQ(m_grabber->SetCallback(&callback, 1), S_OK);
    // Read before Run, so stream time zero cannot lie earlier and the bounds computed from it are
    // never too strict.
    const std::uint64_t beforeRun = win::CurrentClock()->NowMs();
    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_GE(callback.WaitForCalls(5), 5u);
    ASSERT_EQ(m_control->Stop(), S_OK);
    const size_t stopped = callback.CallCount();
    ASSERT_EQ(m_grabber->SetCallback(nullptr, 0), S_OK);
    // The recorder starts with one reference of its own, so 1 means that everything the grabber
    // added has been released. This holds only after SetCallback(nullptr).
    EXPECT_EQ(callback.References(), 1) << "the grabber let the callback go";
    EXPECT_EQ(callback.CallCount(), stopped) << "no frame after Stop returned";

    const auto calls = callback.Calls();
    for (size_t i = 0; i < calls.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "frame " << i + 1);
        // The time handed to the callback is zero for every frame, so pacing is judged by the
        // clock value recorded at each call.
        EXPECT_EQ(calls[i].time, 0.0);
        // Frame n is stamped n - 1 seconds: the renderer holds it until then, and the single
        // source buffer keeps the grabber from seeing more than the one frame after it.
        if (i >= 1) {
            // For i = 2, the third frame, the bound is 1000 ms after beforeRun: it may arrive
            // while the renderer still holds the second, stamped 1 second. For i = 4 it is 3000
            // ms, about 60 ms of real time at 50 times speed.
            EXPECT_GE(calls[i].clockMs, beforeRun + (i - 1) * 1000) << "ran ahead of its stamp";
        }
        ASSERT_EQ(calls[i].length, 640 * 480 * 3);
        // Index 0 holds frame number 1, so the whole picture is compared with the drawing for i +
        // 1. A skipped or repeated frame fails here.
        EXPECT_TRUE(calls[i].data == ExpectedFrame(640, 480, static_cast<int>(i) + 1, 640 * 480 * 3));
    }
}

TEST_F(FrameGraphTest, ANewSizeTakesEffectAtTheNextConnection)
{
    CComPtr<IQuarrowSource> settings;
    ASSERT_EQ(m_source->QueryInterface(uuidof<IQuarrowSource>(), reinterpret_cast<void**>(&settings)), S_OK);
    // Set before Connect, since the connection fixes the frame size: 320 x 240 x 3 gives the
    // 230400 bytes expected below.
    ASSERT_EQ(settings->put_lWidth(320), S_OK);
    ASSERT_EQ(settings->put_lHeight(240), S_OK);
    Connect();
    // Changed while connected: the frames keep the size of the buffers they go into.
    ASSERT_EQ(settings->put_lWidth(800), S_OK);
    ASSERT_EQ(settings->put_lHeight(600), S_OK);

    RecordingCallback& callback = m_callback;
    ASSERT_EQ(m_grabber->SetCallback(&callback, 1), S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_GE(callback.WaitForCalls(1), 1u);
    ASSERT_EQ(m_control->Stop(), S_OK);
    ASSERT_EQ(m_grabber->SetCallback(nullptr, 0), S_OK);
    auto calls = callback.Calls();
    // Indexing the first call is valid because the wait above asserted at least one.
    ASSERT_EQ(calls[0].length, 320 * 240 * 3);
    EXPECT_TRUE(calls[0].data == ExpectedFrame(320, 240, 1, 320 * 240 * 3));

    // Only a new connection picks up the 800 x 600 set earlier; the graph is already stopped, as
    // disconnecting requires.
    Disconnect();
    Connect();
    // A second recorder keeps the first run's frames out, so its first call is the first frame at
    // the new size, 1440000 bytes long.
    RecordingCallback& resized = m_resized;
    ASSERT_EQ(m_grabber->SetCallback(&resized, 1), S_OK);
    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_GE(resized.WaitForCalls(1), 1u);
    ASSERT_EQ(m_control->Stop(), S_OK);
    ASSERT_EQ(m_grabber->SetCallback(nullptr, 0), S_OK);
    calls = resized.Calls();
    ASSERT_EQ(calls[0].length, 800 * 600 * 3);
    EXPECT_TRUE(calls[0].data == ExpectedFrame(800, 600, 1, 800 * 600 * 3)) << "numbers start at 1 again";
}
