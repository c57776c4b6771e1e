/*
 * Builds filter graphs from small test sources, transforms and renderers and checks how samples,
 * state changes and events pass through them. The fixture creates the graph and puts a manual
 * clock in place, so time moves when a test advances it and a frame due later waits for that. A
 * test adds filters, connects their pins from the source downwards, runs the graph, waits for
 * drawn samples or an event, and stops it before reading the results. Callbacks and renderers work
 * on streaming threads, so tests that share data with them use locks, atomics or waits.
 */
#include "TestFilters.h"

#include "com/AtlWrappers.h"
#include "com/ClassObjects.h"
#include "com/ComApi.h"
#include "win/Sync.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

using namespace dshow_test;

namespace {

// Takes over a reference the caller already owns. Constructing the smart pointer from the raw one
// would add a second reference that nobody releases.
template <class T> CComPtr<T> Adopt(T* p)
{
    CComPtr<T> c;
    c.Attach(p);
    return c;
}

class FilterGraphTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test thread joins COM here and leaves it in TearDown, after the last interface has
        // been released.
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&m_graph)),
                  S_OK);
        m_graph->QueryInterface(IID_IMediaControl, reinterpret_cast<void**>(&m_control));
        m_graph->QueryInterface(IID_IMediaEventEx, reinterpret_cast<void**>(&m_events));
        m_graph->QueryInterface(IID_IGraphConfig, reinterpret_cast<void**>(&m_config));
    }
    void TearDown() override
    {
        // The pointer is null if SetUp failed before it was fetched. Stopping first ends the
        // streaming threads before the filters they run through are released.
        if (m_control)
            m_control->Stop();
        // The test's references to the filters go first, then the graph's interfaces, and COM
        // last.
        m_filters.clear();
        m_config.Release();
        m_events.Release();
        m_control.Release();
        m_graph.Release();
        CoUninitialize();
    }

    // Takes over the caller's reference and returns the bare pointer, which stays valid until
    // TearDown because m_filters holds the filter, even after it has been removed from the graph.
    // A name that is already taken passes here too, as the graph reports that with a success code.
    IBaseFilter* Add(IBaseFilter* filter, const char16_t* name)
    {
        m_filters.push_back(Adopt(filter));
        EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(filter, name)));
        return filter;
    }

    // The pins come back with a reference each, which is dropped on return. This uses the graph's
    // Connect, which may insert a registered converter, unlike ConnectDirect.
    HRESULT Connect(IBaseFilter* from, const char16_t* out, IBaseFilter* to, const char16_t* in)
    {
        auto o = Adopt(PinOf(from, out));
        auto i = Adopt(PinOf(to, in));
        return m_graph->Connect(o, i);
    }

    // Declared first, so the clock exists before the scoped clock is built from it, and both
    // outlive the graph pointers declared below.
    std::shared_ptr<win::ManualClock> m_clock = std::make_shared<win::ManualClock>();
    win::ScopedClock m_scopedClock{m_clock};
    CComPtr<IGraphBuilder> m_graph;
    CComPtr<IMediaControl> m_control;
    CComPtr<IMediaEventEx> m_events;
    CComPtr<IGraphConfig> m_config;
    std::vector<CComPtr<IBaseFilter>> m_filters;
};

// The source's frames start one second apart. The first is due at once and is drawn without moving
// the clock; each later one needs the clock to advance.
TEST_F(FilterGraphTest, SamplesArePacedByTheirTimesOnTheGraphClock)
{
    TestSource* source = nullptr;
    RecordingRenderer* renderer = nullptr;
    IBaseFilter* s = Add(Make(&source, TestSource::Options{}), u"Source");
    IBaseFilter* r = Add(Make(&renderer), u"Renderer");
    ASSERT_EQ(Connect(s, u"Out", r, u"In"), S_OK);

    // Read before Run, so it is no later than the graph's own start and serves as the lower bound
    // for the drawing times below.
    const std::uint64_t startMs = m_clock->NowMs();
    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_TRUE(renderer->WaitForDrawn(1));
    for (size_t k = 1; k <= 3; ++k)
        ASSERT_TRUE(renderer->AdvanceUntilDrawn(*m_clock, k + 1));
    ASSERT_EQ(m_control->Stop(), S_OK);

    const auto drawn = renderer->DrawnSamples();
    // Three advances after the first frame wait for totals of 2, 3 and 4. More may have been
    // drawn, hence "at least".
    ASSERT_GE(drawn.size(), 4u);
    for (size_t i = 0; i < drawn.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i].number, static_cast<int>(i));
        EXPECT_EQ(drawn[i].start, static_cast<REFERENCE_TIME>(i) * 1000 * MILLISECONDS);
        // Never drawn before its time.
        EXPECT_GE(drawn[i].clockMs, startMs + i * 1000);
    }
    // The first frame fills half its buffer, so a renderer that saw the buffer size in place of
    // the data length would fail here.
    EXPECT_EQ(drawn[0].actual, drawn[0].size / 2) << "the actual data length travels with the sample";
}

// Follows the same buffer addresses down two branches of a tee, one of them through a filter that
// works in place.
TEST_F(FilterGraphTest, TeeHandsTheSameBuffersToBothBranchesThroughAnInPlaceFilter)
{
    TestSource* source = nullptr;
    CallbackFilter* grabber = nullptr;
    RecordingRenderer* preview = nullptr;
    RecordingRenderer* capture = nullptr;
    TestSource::Options options;
    options.buffers = 2;
    IBaseFilter* s = Add(Make(&source, options), u"Source");
    CComPtr<IBaseFilter> teeFilter;
    ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                               reinterpret_cast<void**>(&teeFilter)),
              S_OK);
    // Detach gives the reference up, so Add becomes its sole holder on the test's side.
    IBaseFilter* tee = Add(teeFilter.Detach(), u"Smart Tee");
    IBaseFilter* g = Add(Make(&grabber), u"Grabber");
    IBaseFilter* p = Add(Make(&preview), u"Preview Renderer");
    IBaseFilter* c = Add(Make(&capture), u"Capture Renderer");

    std::mutex m;
    std::vector<BYTE*> seen;
    // Runs on a streaming thread, so the list of addresses is guarded by a mutex that the checks
    // below take as well.
    grabber->m_callback = [&](IMediaSample* sample) {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        std::lock_guard lock(m);
        seen.push_back(data);
    };

    ASSERT_EQ(Connect(s, u"Out", tee, u"Input"), S_OK);
    ASSERT_EQ(Connect(tee, u"Preview", g, u"Input"), S_OK);
    ASSERT_EQ(Connect(g, u"Output", p, u"In"), S_OK);
    ASSERT_EQ(Connect(tee, u"Capture", c, u"In"), S_OK);

    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_TRUE(preview->AdvanceUntilDrawn(*m_clock, 2));
    // Both renderers are waited for, because the loop below reads entries 0 and 1 of each list.
    ASSERT_TRUE(capture->AdvanceUntilDrawn(*m_clock, 2));
    ASSERT_EQ(m_control->Stop(), S_OK);

    const auto previewed = preview->DrawnSamples();
    const auto captured = capture->DrawnSamples();
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(previewed[i].number, static_cast<int>(i));
        EXPECT_EQ(captured[i].number, static_cast<int>(i));
        // The frame numbers were compared first, so equal addresses here mean the same frame in
        // the same memory, not a buffer reused for another frame.
        EXPECT_EQ(previewed[i].buffer, captured[i].buffer) << "no copy in the tee";
        EXPECT_EQ(previewed[i].start, captured[i].start);
        std::lock_guard lock(m);
        EXPECT_EQ(seen[i], previewed[i].buffer) << "the in-place filter works on the sample itself";
    }
    // The size the renderer saw must be the sample size of the type agreed on the source's output
    // pin.
    const auto type = CMediaType(source->OutputPin()->CurrentMediaType());
    EXPECT_EQ(previewed[0].size, static_cast<long>(type.GetSampleSize()));
}

// Holds the streaming thread inside a callback, calls Stop from another thread, lets the callback
// go and compares the order in which the two finished.
TEST_F(FilterGraphTest, StopReturnsOnlyAfterTheStreamingThreadHasLeftTheCallback)
{
    TestSource* source = nullptr;
    CallbackFilter* grabber = nullptr;
    RecordingRenderer* renderer = nullptr;
    IBaseFilter* s = Add(Make(&source, TestSource::Options{}), u"Source");
    IBaseFilter* g = Add(Make(&grabber), u"Grabber");
    IBaseFilter* r = Add(Make(&renderer), u"Renderer");
    ASSERT_EQ(Connect(s, u"Out", g, u"Input"), S_OK);
    ASSERT_EQ(Connect(g, u"Output", r, u"In"), S_OK);

    std::mutex m;
    std::condition_variable cv;
    bool entered = false, release = false;
    // The sequence counter hands out order numbers. In the expected run the callback takes 0 as it
    // leaves and Stop takes 1 as it returns, so the comparison is 0 < 1.
    std::atomic<int> sequence{0}, callbackLeft{-1}, calls{0};
    grabber->m_callback = [&](IMediaSample*) {
        ++calls;
        std::unique_lock lock(m);
        // The first call alone is held; later calls are counted and pass straight through.
        if (!entered) {
            entered = true;
            cv.notify_all();
            // Waiting gives up the mutex, so the test thread can take it to set the release flag.
            cv.wait(lock, [&] { return release; });
            callbackLeft = sequence++;
        }
    };

    ASSERT_EQ(m_control->Run(), S_OK);
    // Makes sure a callback is in progress before Stop is called; otherwise there would be nothing
    // for Stop to wait for.
    ASSERT_TRUE(WaitUntil(m, cv, [&] { return entered; }));
    // Stop blocks until the callback leaves, and this thread is the one that lets it leave, so
    // Stop has to run on a thread of its own.
    auto stopped = std::async(std::launch::async, [&] {
        const HRESULT hr = m_control->Stop();
        return std::make_pair(hr, sequence++);
    });
    // Stop is under way (the renderer stops first) while the callback still runs.
    ASSERT_TRUE(renderer->WaitForStopping());
    {
        // The flag is changed under the mutex, so the callback cannot miss the change between
        // testing the flag and going to sleep.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    // Waits for the other thread to end, after which both order numbers are final.
    const auto [hr, stopReturned] = stopped.get();
    EXPECT_EQ(hr, S_OK);
    EXPECT_LT(callbackLeft.load(), stopReturned);
    EXPECT_FALSE(source->OutputPin()->ThreadExists() && source->OutputPin()->IsConnected() &&
                 !source->OutputPin()->StopRequested());
    // Clearing the callback now races with nothing.
    const int before = calls.load();
    grabber->m_callback = nullptr;
    EXPECT_EQ(calls.load(), before);
}

// Runs the same graph three times for each of two ways a run can end. A frame limit of -1 leaves
// the source without an end, while 1 ends the stream after one frame.
TEST_F(FilterGraphTest, AGraphRunsAgainAfterStopAndAfterItsStreamEnded)
{
    struct Case {
        const char* name;
        int frameLimit;
    } cases[] = {{"stopped while streaming", -1}, {"stopped after end of stream", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSource::Options options;
        options.frameLimit = c.frameLimit;
        RecordingRenderer* renderer = nullptr;
        // Held locally and not through Add, because each case removes its filters again and the
        // next one builds new ones.
        CComPtr<IBaseFilter> s = Adopt(Make<TestSource>(nullptr, options));
        CComPtr<IBaseFilter> r = Adopt(Make(&renderer));
        m_graph->AddFilter(s, u"Source");
        m_graph->AddFilter(r, u"Renderer");
        ASSERT_EQ(Connect(s, u"Out", r, u"In"), S_OK);
        for (size_t run = 1; run <= 3; ++run) {
            SCOPED_TRACE(run);
            ASSERT_EQ(m_control->Run(), S_OK);
            // The renderer's record grows across runs, so run 3 waits for a total of 3. The clock
            // is never advanced, which leaves just the frame due at once, number 0, to be drawn in
            // each run.
            ASSERT_TRUE(renderer->WaitForDrawn(run));
            ASSERT_EQ(m_control->Stop(), S_OK);
        }
        // Every run starts again from the first frame.
        for (const auto& drawn : renderer->DrawnSamples())
            EXPECT_EQ(drawn.number, 0);
        // Removed while the graph is stopped, as removal is refused otherwise; this also frees the
        // two names for the next case.
        ASSERT_EQ(m_config->RemoveFilterEx(s, 0), S_OK);
        ASSERT_EQ(m_config->RemoveFilterEx(r, 0), S_OK);
    }
}

// The renderer accepts just Y8, so the source reaches it through the grey transform, which writes
// into buffers of its own.
TEST_F(FilterGraphTest, CopyingTransformGetsItsOwnBuffersAndKeepsTheTimes)
{
    TestSource* source = nullptr;
    ToGreyTransform* grey = nullptr;
    RecordingRenderer* renderer = nullptr;
    IBaseFilter* s = Add(Make(&source, TestSource::Options{}), u"Source");
    IBaseFilter* t = Add(Make(&grey), u"Grey");
    IBaseFilter* r = Add(Make(&renderer, MEDIASUBTYPE_Y8), u"Renderer");
    ASSERT_EQ(Connect(s, u"Out", t, u"Input"), S_OK);
    ASSERT_EQ(Connect(t, u"Output", r, u"In"), S_OK);

    ALLOCATOR_PROPERTIES props{};
    ASSERT_NE(grey->OutputPin()->Allocator(), nullptr);
    grey->OutputPin()->Allocator()->GetProperties(&props);
    // The transform's output allocator has two buffers of 64 times 48 bytes, 3072 each: one byte
    // per pixel.
    EXPECT_EQ(props.cBuffers, 2);
    EXPECT_EQ(props.cbBuffer, 64 * 48);

    ASSERT_EQ(m_control->Run(), S_OK);
    ASSERT_TRUE(renderer->AdvanceUntilDrawn(*m_clock, 2));
    ASSERT_EQ(m_control->Stop(), S_OK);
    const auto drawn = renderer->DrawnSamples();
    // The second frame is the telling one: its number and its start time differ from zero, so
    // values left at their defaults would show.
    EXPECT_EQ(drawn[1].number, 1);
    EXPECT_EQ(drawn[1].start, 1000 * MILLISECONDS);
    EXPECT_EQ(drawn[1].size, 64 * 48);
    EXPECT_EQ(drawn[1].actual, 64 * 48);
}

// The source and the renderer share no type, so Connect has to find a converter among the
// registered filters by its types and merit, create it and put it in between.
TEST_F(FilterGraphTest, ConnectInsertsARegisteredConverterAboveDoNotUse)
{
    // Two converters: one the graph may use, one marked "do not use".
    const CLSID usable = CLSID_TestTransform;
    const CLSID unusable = GuidFromText("0E5E7A01-0000-4000-8000-0000000000F0");
    // Static, so the template outlives the factory that is made from it. The lambda captures
    // nothing and can therefore serve as a plain function pointer.
    static const CFactoryTemplate tmpl{u"to grey", &CLSID_TestTransform, [](IUnknown*, HRESULT* phr) -> CUnknown* {
                                           *phr = S_OK;
                                           return new ToGreyTransform();
                                       }};
    CComPtr<IClassFactory> factory;
    ASSERT_EQ(dshow::CreateClassFactory(tmpl, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
    DWORD cookie1 = 0, cookie2 = 0;
    // One factory stands behind both class ids, so either converter could be created and would
    // work; what separates them is the merit they are registered with. The cookies are needed to
    // withdraw the class objects at the end.
    ASSERT_EQ(CoRegisterClassObject(usable, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie1), S_OK);
    ASSERT_EQ(CoRegisterClassObject(unusable, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie2), S_OK);
    const REGPINTYPES inTypes{&MEDIATYPE_Video, &MEDIASUBTYPE_RGB24};
    const REGPINTYPES outTypes{&MEDIATYPE_Video, &MEDIASUBTYPE_Y8};
    const AMOVIESETUP_PIN pins[] = {{u"Input", FALSE, FALSE, FALSE, FALSE, nullptr, nullptr, 1, &inTypes},
                                    {u"Output", FALSE, TRUE, FALSE, FALSE, nullptr, nullptr, 1, &outTypes}};
    // The unusable filter comes first in the list, so picking the usable one cannot be a result of
    // registration order.
    const AMOVIESETUP_FILTER filters[] = {{&unusable, u"Not This", MERIT_DO_NOT_USE, 2, pins},
                                          {&usable, u"To Grey", MERIT_UNLIKELY, 2, pins}};
    ASSERT_EQ(dshow::RegisterFilters(filters, 2, true), S_OK);

    IBaseFilter* s = Add(Make<TestSource>(nullptr, TestSource::Options{}), u"Source");
    IBaseFilter* r = Add(Make<RecordingRenderer>(nullptr, MEDIASUBTYPE_Y8), u"Renderer");
    EXPECT_EQ(Connect(s, u"Out", r, u"In"), S_OK);

    CComPtr<IBaseFilter> inserted;
    // The converter put in by the graph carries its registered name, which is how the test finds
    // out which of the two was chosen.
    EXPECT_EQ(m_graph->FindFilterByName(u"To Grey", &inserted), S_OK);
    CComPtr<IBaseFilter> notUsed;
    EXPECT_EQ(m_graph->FindFilterByName(u"Not This", &notUsed), VFW_E_NOT_FOUND);

    // Registrations and class objects outlive this graph, and a later test's Connect could pick
    // the converter up if they stayed.
    dshow::RegisterFilters(filters, 2, false);
    CoRevokeClassObject(cookie1);
    CoRevokeClassObject(cookie2);
}

// Frame 0 arrives in the agreed RGB24 type and is drawn. Frame 1 announces Y8, which this renderer
// refuses, so the stream ends with one sample drawn.
TEST_F(FilterGraphTest, ARefusedTypeChangeAbortsTheStreamWithAnEvent)
{
    TestSource::Options options;
    options.changeTypeAt = 1;
    options.changedType = VideoType(64, 48, 8, MEDIASUBTYPE_Y8);
    RecordingRenderer* renderer = nullptr;
    IBaseFilter* s = Add(Make<TestSource>(nullptr, options), u"Source");
    IBaseFilter* r = Add(Make(&renderer, MEDIASUBTYPE_RGB24), u"Renderer");
    ASSERT_EQ(Connect(s, u"Out", r, u"In"), S_OK);
    OAEVENT handle = 0;
    ASSERT_EQ(m_events->GetEventHandle(&handle), S_OK);

    ASSERT_EQ(m_control->Run(), S_OK);
    // The clock is not advanced in this test, so the refusal has to come before the renderer waits
    // for the second frame's time.
    ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE), WAIT_OBJECT_0);
    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    ASSERT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), S_OK);
    EXPECT_EQ(code, EC_ERRORABORT);
    // The first parameter of the abort event carries the error code that ended the stream.
    EXPECT_EQ(p1, VFW_E_TYPE_NOT_ACCEPTED);
    EXPECT_EQ(renderer->DrawnSamples().size(), 1u);
}

// The source switches from a width of 64 to 32 at its second frame. The renderer takes any size it
// is offered here, and its input pin must then report the new type.
TEST_F(FilterGraphTest, AnAcceptedTypeChangeBecomesThePinsType)
{
    TestSource::Options options;
    options.changeTypeAt = 1;
    options.changedType = VideoType(32, 48, 24, MEDIASUBTYPE_RGB24);
    RecordingRenderer* renderer = nullptr;
    IBaseFilter* s = Add(Make<TestSource>(nullptr, options), u"Source");
    IBaseFilter* r = Add(Make(&renderer), u"Renderer");
    ASSERT_EQ(Connect(s, u"Out", r, u"In"), S_OK);
    ASSERT_EQ(WidthOf(renderer->InputPin()->CurrentMediaType()), 64);
    ASSERT_EQ(m_control->Run(), S_OK);
    // Two drawn frames are needed, since the new type arrives with the second one.
    ASSERT_TRUE(renderer->AdvanceUntilDrawn(*m_clock, 2));
    EXPECT_EQ(WidthOf(renderer->InputPin()->CurrentMediaType()), 32);
}

TEST_F(FilterGraphTest, EventQueueSignalsItsHandleAndTimesOut)
{
    CComPtr<IMediaEventSink> sink;
    ASSERT_EQ(m_graph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink)), S_OK);
    OAEVENT handle = 0;
    ASSERT_EQ(m_events->GetEventHandle(&handle), S_OK);
    const auto h = reinterpret_cast<HANDLE>(handle);

    long code = 0;
    LONG_PTR p1 = 0, p2 = 0;
    // With nothing queued the handle is unsignalled, and a GetEvent with a timeout of 0 gives up
    // at once with E_ABORT.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT);
    EXPECT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), E_ABORT);

    // Two events are queued before any is read, to check that they come out in the order they went
    // in with both parameters intact.
    sink->Notify(EC_QUALITY_CHANGE, 7, 8);
    sink->Notify(EC_ERRORABORT, E_FAIL, 0);
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_OBJECT_0);
    struct Expected {
        long code;
        LONG_PTR p1;
        LONG_PTR p2;
    } expected[] = {{EC_QUALITY_CHANGE, 7, 8}, {EC_ERRORABORT, E_FAIL, 0}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.code);
        ASSERT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), S_OK);
        EXPECT_EQ(code, e.code);
        EXPECT_EQ(p1, e.p1);
        EXPECT_EQ(p2, e.p2);
        // Each event read from the queue is followed by this call, which releases whatever its
        // parameters may hold.
        EXPECT_EQ(m_events->FreeEventParams(code, p1, p2), S_OK);
    }
    // The handle stays signalled while events remain and is reset once the last one has been
    // taken.
    EXPECT_EQ(WaitForSingleObject(h, 0), WAIT_TIMEOUT) << "an empty queue leaves the handle unsignalled";

    // A timed wait follows the graph's clock.
    auto pending = std::async(std::launch::async, [&] {
        long c = 0;
        LONG_PTR a = 0, b = 0;
        // The timeout of 1000 ms counts on the manual clock. Each advance below moves it by the
        // full 1000 ms, so a single advance after the wait has begun is enough to end it.
        return m_events->GetEvent(&c, &a, &b, 1000);
    });
    // The waiter may start after any advance: keep the clock moving until it gives up.
    for (int i = 0; i < 10000 && pending.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready; ++i)
        m_clock->Advance(1000);
    EXPECT_EQ(pending.get(), E_ABORT);
}

// One case ends its stream after a single frame, the other fails to fill frame 1; a value of -1
// switches the limit or the failure off.
TEST_F(FilterGraphTest, EndOfStreamAndFillFailuresReachTheEventQueue)
{
    struct Case {
        const char* name;
        int frameLimit;
        int failAt;
        long expected;
    } cases[] = {{"end of stream", 1, -1, EC_COMPLETE}, {"fill failure", -1, 1, EC_ERRORABORT}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestSource::Options options;
        options.frameLimit = c.frameLimit;
        options.failAt = c.failAt;
        CComPtr<IBaseFilter> s = Adopt(Make<TestSource>(nullptr, options));
        CComPtr<IBaseFilter> r = Adopt(Make<RecordingRenderer>(nullptr));
        m_graph->AddFilter(s, u"Source");
        m_graph->AddFilter(r, u"Renderer");
        ASSERT_EQ(Connect(s, u"Out", r, u"In"), S_OK);
        ASSERT_EQ(m_control->Run(), S_OK);
        // The handle may be fetched after Run: it stays signalled until the queue is empty, so an
        // event posted in the meantime is still noticed.
        OAEVENT handle = 0;
        m_events->GetEventHandle(&handle);
        ASSERT_EQ(WaitForSingleObject(reinterpret_cast<HANDLE>(handle), INFINITE), WAIT_OBJECT_0);
        long code = 0;
        LONG_PTR p1 = 0, p2 = 0;
        ASSERT_EQ(m_events->GetEvent(&code, &p1, &p2, 0), S_OK);
        EXPECT_EQ(code, c.expected);
        // Stop comes before the removals, which the graph refuses while it is paused or running.
        ASSERT_EQ(m_control->Stop(), S_OK);
        ASSERT_EQ(m_config->RemoveFilterEx(s, 0), S_OK);
        ASSERT_EQ(m_config->RemoveFilterEx(r, 0), S_OK);
        // Empties the queue, so an event left over from the first case is not taken for the result
        // of the second.
        while (m_events->GetEvent(&code, &p1, &p2, 0) == S_OK) { }
    }
}

// Takes one graph through paused, running and stopped and makes the same calls in each state.
TEST_F(FilterGraphTest, CallsRefusedAndAllowedInEachState)
{
    RecordingRenderer* renderer = nullptr;
    IBaseFilter* s = Add(Make<TestSource>(nullptr, TestSource::Options{}), u"Source");
    IBaseFilter* r = Add(Make(&renderer), u"Renderer");
    ASSERT_EQ(Connect(s, u"Out", r, u"In"), S_OK);
    auto out = Adopt(PinOf(s, u"Out"));
    auto in = Adopt(PinOf(r, u"In"));

    // The five result columns stand for ConnectDirect, Disconnect, RemoveFilterEx, SetSyncSource
    // and GetStartTime. The stopped row must be last, because there the calls succeed and take the
    // graph apart. Its connect answer is "already connected", since the pins are still joined when
    // that call is made.
    struct Step {
        const char* state;
        std::function<HRESULT()> enter;
        HRESULT connect, disconnect, remove, setClock, startTime;
    } steps[] = {
        {"paused", [&] { return m_control->Pause(); }, VFW_E_NOT_STOPPED, VFW_E_NOT_STOPPED, VFW_E_NOT_STOPPED,
         VFW_E_NOT_STOPPED, VFW_E_WRONG_STATE},
        {"running", [&] { return m_control->Run(); }, VFW_E_NOT_STOPPED, VFW_E_NOT_STOPPED, VFW_E_NOT_STOPPED,
         VFW_E_NOT_STOPPED, S_OK},
        {"stopped", [&] { return m_control->Stop(); }, VFW_E_ALREADY_CONNECTED, S_OK, S_OK, S_OK, VFW_E_WRONG_STATE},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.state);
        ASSERT_EQ(step.enter(), S_OK);
        OAFilterState state = -1;
        EXPECT_EQ(m_control->GetState(0, &state), S_OK);
        REFERENCE_TIME start = 0;
        EXPECT_EQ(m_graph->ConnectDirect(out, in, nullptr), step.connect);
        // There is a start time just while the graph runs; paused and stopped both answer with a
        // wrong-state error.
        EXPECT_EQ(m_config->GetStartTime(&start), step.startTime);
        EXPECT_EQ(CComQIPtr<IMediaFilter>(m_graph)->SetSyncSource(nullptr), step.setClock);
        EXPECT_EQ(m_graph->Disconnect(in), step.disconnect);
        // Disconnect acts on one pin, so the other end of the connection needs a call of its own.
        if (step.disconnect == S_OK)
            m_graph->Disconnect(out);
        EXPECT_EQ(m_config->RemoveFilterEx(r, 0), step.remove);
        // Adding a filter is allowed in every state, once.
        CComPtr<IBaseFilter> spare = Adopt(Make<RecordingRenderer>(nullptr));
        // The removal of the spare is refused while paused, so it is still in the graph under this
        // name when the running step adds another. That one is accepted with a success code and a
        // different name, which is why the check is SUCCEEDED and not S_OK.
        EXPECT_TRUE(SUCCEEDED(m_graph->AddFilter(spare, u"Spare")));
        // Adding the same filter object a second time is an error, unlike adding another object
        // under a name already in use.
        EXPECT_EQ(m_graph->AddFilter(spare, u"Spare"), VFW_E_DUPLICATE_NAME);
        EXPECT_EQ(m_config->RemoveFilterEx(spare, 0), step.remove);
    }
    // A stopped renderer refuses samples.
    CComPtr<IMemInputPin> memIn;
    // The renderer has been removed from the graph by now, but the pin reference taken at the
    // start keeps it reachable.
    ASSERT_EQ(in->QueryInterface(IID_IMemInputPin, reinterpret_cast<void**>(&memIn)), S_OK);
    CComPtr<IMemAllocator> alloc;
    memIn->GetAllocator(&alloc);
    // Asks for one buffer of 16 bytes, with alignment 1 and no prefix.
    ALLOCATOR_PROPERTIES props{1, 16, 1, 0}, actual{};
    alloc->SetProperties(&props, &actual);
    // An allocator hands out buffers only after Commit, so this has to come before GetBuffer.
    alloc->Commit();
    CComPtr<IMediaSample> s2;
    ASSERT_EQ(alloc->GetBuffer(&s2, nullptr, nullptr, 0), S_OK);
    EXPECT_EQ(memIn->Receive(s2), VFW_E_WRONG_STATE);
}

// Checks how the graph resolves a name clash, then empties the graph filter by filter and looks at
// what the removed filters report.
TEST_F(FilterGraphTest, RemoveFilterExDisconnectsAndNamesStayUnique)
{
    IBaseFilter* s = Add(Make<TestSource>(nullptr, TestSource::Options{}), u"Source");
    IBaseFilter* r1 = Add(Make<RecordingRenderer>(nullptr), u"CvTevok8");
    CComPtr<IBaseFilter> r2 = Adopt(Make<RecordingRenderer>(nullptr));
    // The clash is reported with a success code: the filter is added, but under another name, as
    // its filter info shows.
    EXPECT_EQ(m_graph->AddFilter(r2, u"CvTevok8"), VFW_S_DUPLICATE_NAME);
    FILTER_INFO info{};
    ASSERT_EQ(r2->QueryFilterInfo(&info), S_OK);
    EXPECT_NE(std::u16string(info.achName), u"CvTevok8");
    // Interface pointers are compared, so the graph is first converted to the IFilterGraph base
    // that the info holds.
    EXPECT_EQ(info.pGraph, static_cast<IFilterGraph*>(m_graph.operator IGraphBuilder*()));
    // QueryFilterInfo adds a reference to the graph it returns, which the caller must release.
    info.pGraph->Release();

    ASSERT_EQ(Connect(s, u"Out", r1, u"In"), S_OK);
    auto out = Adopt(PinOf(s, u"Out"));

    // Remove everything, restarting the enumeration after each removal.
    for (;;) {
        // A new enumerator for each pass, because a removal changes the list an older one was
        // walking. The loop ends when the first Next finds nothing.
        CComPtr<IEnumFilters> e;
        ASSERT_EQ(m_graph->EnumFilters(&e), S_OK);
        CComPtr<IBaseFilter> f;
        ULONG n = 0;
        if (e->Next(1, &f, &n) != S_OK)
            break;
        ASSERT_EQ(m_config->RemoveFilterEx(f, 0), S_OK);
    }
    CComPtr<IPin> peer;
    // Nobody called Disconnect: removing the filters broke the connection. The pin itself is still
    // held by the test and can be asked.
    EXPECT_EQ(out->ConnectedTo(&peer), VFW_E_NOT_CONNECTED);
    ASSERT_EQ(r2->QueryFilterInfo(&info), S_OK);
    // A filter outside a graph reports null, so there is no reference to release this time.
    EXPECT_EQ(info.pGraph, nullptr);
    EXPECT_EQ(m_config->RemoveFilterEx(s, 0), VFW_E_NOT_FOUND);
}

} // namespace
