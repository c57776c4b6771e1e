/*
 * Searches for pins and interfaces in a graph of a source, a smart tee and a renderer, then drives
 * a memory allocator that has a single buffer. The first test builds on its own graph state: the
 * table relies on the tee's input being connected, and the later searches on its capture output
 * being taken as well. The second test passes the one buffer between the main thread and helper
 * threads, which report their result through a shared variable guarded by a mutex and a condition
 * variable.
 */
#include "TestFilters.h"

#include "com/AtlWrappers.h"
#include "com/ComApi.h"

#include <gtest/gtest.h>

using namespace dshow_test;

namespace {

std::u16string NameOf(IPin* pin)
{
    PIN_INFO info{};
    if (!pin || FAILED(pin->QueryPinInfo(&info)))
        return u"<none>";
    // QueryPinInfo returns the filter with a reference added, which must be given back or the
    // filter would outlive the test.
    info.pFilter->Release();
    return info.achName;
}

TEST(CaptureGraphBuilder, FindsPinsByDirectionAndConnectionAndInterfacesUpstream)
{
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    {
        // The inner block makes the smart pointers release their objects before CoUninitialize
        // runs.
        CComPtr<IGraphBuilder> graph;
        CComPtr<ICaptureGraphBuilder2> builder;
        ASSERT_EQ(CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                   reinterpret_cast<void**>(&graph)),
                  S_OK);
        ASSERT_EQ(CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr, CLSCTX_INPROC_SERVER, IID_ICaptureGraphBuilder2,
                                   reinterpret_cast<void**>(&builder)),
                  S_OK);
        ASSERT_EQ(builder->SetFiltergraph(graph), S_OK);

        CComPtr<IBaseFilter> source;
        // Make returns a pointer that already carries one reference; Attach takes it over without
        // adding another.
        source.Attach(Make<TestSource>(nullptr, TestSource::Options{}));
        CComPtr<IBaseFilter> tee;
        ASSERT_EQ(CoCreateInstance(CLSID_SmartTee, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&tee)),
                  S_OK);
        CComPtr<IBaseFilter> renderer;
        renderer.Attach(Make<RecordingRenderer>(nullptr));
        graph->AddFilter(source, u"Source");
        graph->AddFilter(tee, u"Smart Tee");
        graph->AddFilter(renderer, u"Renderer");

        CComPtr<IPin> srcOut, teeIn;
        ASSERT_EQ(builder->FindPin(source, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &srcOut), S_OK);
        ASSERT_EQ(builder->FindPin(tee, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &teeIn), S_OK);
        // This leaves the tee with a connected input and two free outputs, the state that the
        // table below expects.
        ASSERT_EQ(graph->Connect(srcOut, teeIn), S_OK);

        struct Case {
            const char* name;
            PIN_DIRECTION dir;
            const GUID* type;
            BOOL unconnected;
            int num;
            const char16_t* expected; // null: none
        } cases[] = {
            {"first output", PINDIR_OUTPUT, nullptr, TRUE, 0, u"Capture"},
            {"second output", PINDIR_OUTPUT, nullptr, TRUE, 1, u"Preview"},
            {"no third output", PINDIR_OUTPUT, nullptr, TRUE, 2, nullptr},
            {"connected input skipped", PINDIR_INPUT, nullptr, TRUE, 0, nullptr},
            {"connected input found", PINDIR_INPUT, nullptr, FALSE, 0, u"Input"},
            {"video output", PINDIR_OUTPUT, &MEDIATYPE_Video, TRUE, 0, u"Capture"},
            {"no audio output", PINDIR_OUTPUT, &MEDIATYPE_Audio, TRUE, 0, nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            CComPtr<IPin> pin;
            // The index counts from zero among the pins that pass the other conditions: 0 gives
            // Capture, 1 gives Preview and 2 fails with E_FAIL. The connected input is found only
            // when the unconnected flag is FALSE.
            const HRESULT hr = builder->FindPin(tee, c.dir, nullptr, c.type, c.unconnected, c.num, &pin);
            if (c.expected) {
                EXPECT_EQ(hr, S_OK);
                EXPECT_EQ(NameOf(pin), c.expected);
            } else {
                EXPECT_EQ(hr, E_FAIL);
                EXPECT_EQ(pin.operator IPin*(), nullptr);
            }
        }

        // Once the capture output is taken, the first unconnected output is the preview.
        CComPtr<IPin> capture, rendererIn, next;
        builder->FindPin(tee, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &capture);
        builder->FindPin(renderer, PINDIR_INPUT, nullptr, nullptr, TRUE, 0, &rendererIn);
        ASSERT_EQ(graph->Connect(capture, rendererIn), S_OK);
        ASSERT_EQ(builder->FindPin(tee, PINDIR_OUTPUT, nullptr, nullptr, TRUE, 0, &next), S_OK);
        EXPECT_EQ(NameOf(next), u"Preview");

        // An interface of a filter upstream is found from downstream.
        CComPtr<IBaseFilter> found;
        EXPECT_EQ(builder->FindInterface(nullptr, nullptr, renderer, IID_IBaseFilter, reinterpret_cast<void**>(&found)),
                  S_OK);
        CComPtr<IKsPropertySet> props;
        EXPECT_EQ(
            builder->FindInterface(nullptr, nullptr, renderer, IID_IKsPropertySet, reinterpret_cast<void**>(&props)),
            E_NOINTERFACE);
    }
    CoUninitialize();
}

TEST(MemAllocator, BuffersAreHandedOutOnceAndDecommitWakesWaiters)
{
    HRESULT hr = S_OK;
    auto* raw = new CMemAllocator("test", nullptr, &hr);
    CComPtr<IMemAllocator> alloc;
    // The reference taken here keeps the allocator alive, so raw is not deleted by hand.
    raw->NonDelegatingQueryInterface(IID_IMemAllocator, reinterpret_cast<void**>(&alloc));

    // One buffer of 1000 bytes, aligned to 16, with no prefix. A single buffer makes each second
    // request wait or fail while the first sample is held.
    ALLOCATOR_PROPERTIES request{1, 1000, 16, 0}, actual{};
    ASSERT_EQ(alloc->SetProperties(&request, &actual), S_OK);
    EXPECT_EQ(actual.cBuffers, 1);
    EXPECT_GE(actual.cbBuffer, 1000);
    CComPtr<IMediaSample> none;
    EXPECT_EQ(alloc->GetBuffer(&none, nullptr, nullptr, 0), VFW_E_NOT_COMMITTED);
    ASSERT_EQ(alloc->Commit(), S_OK);
    EXPECT_EQ(alloc->SetProperties(&request, &actual), VFW_E_ALREADY_COMMITTED);

    CComPtr<IMediaSample> sample;
    ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(data) % 16, 0u);
    // Properties set on the sample do not survive its return.
    REFERENCE_TIME start = 5, stop = 6;
    sample->SetTime(&start, &stop);
    sample->SetDiscontinuity(TRUE);
    CComPtr<IMediaSample> second;
    // The only buffer is held by sample, so a request that may not wait returns a timeout instead
    // of blocking.
    EXPECT_EQ(alloc->GetBuffer(&second, nullptr, nullptr, AM_GBF_NOWAIT), VFW_E_TIMEOUT);

    // A waiter for the only buffer is woken by the decommit.
    std::mutex m;
    std::condition_variable cv;
    // S_FALSE stands for "no result yet" and is what the waits below test for; the helper threads
    // are expected to store S_OK or an error code.
    HRESULT waited = S_FALSE;
    std::thread waiter([&] {
        IMediaSample* s = nullptr;
        const HRESULT r = alloc->GetBuffer(&s, nullptr, nullptr, 0);
        if (s)
            s->Release();
        std::lock_guard lock(m);
        waited = r;
        cv.notify_all();
    });
    // Returning the sample frees the buffer. The waiter gets S_OK whether it was already blocked
    // or asks only after this point.
    sample.Release();
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return waited != S_FALSE; }));
    }
    waiter.join();
    EXPECT_EQ(waited, S_OK) << "the returned buffer went to the waiter";

    // The waiter released its sample before it reported, so the buffer is free again and this call
    // does not block.
    ASSERT_EQ(alloc->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
    REFERENCE_TIME a = 0, b = 0;
    EXPECT_EQ(sample->GetTime(&a, &b), VFW_E_SAMPLE_TIME_NOT_SET);
    EXPECT_EQ(sample->IsDiscontinuity(), S_FALSE);
    std::thread blocked([&] {
        IMediaSample* s = nullptr;
        const HRESULT r = alloc->GetBuffer(&s, nullptr, nullptr, 0);
        if (s)
            s->Release();
        std::lock_guard lock(m);
        waited = r;
        cv.notify_all();
    });
    {
        // Resetting after the thread has started is in order: it cannot leave GetBuffer while
        // sample holds the only buffer and the allocator is committed, so no result can be
        // overwritten.
        std::lock_guard lock(m);
        waited = S_FALSE;
    }
    // If the thread has not yet reached GetBuffer, it finds the allocator decommitted and reports
    // the same error as a woken waiter.
    ASSERT_EQ(alloc->Decommit(), S_OK);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return waited != S_FALSE; }));
    }
    blocked.join();
    EXPECT_EQ(waited, VFW_E_NOT_COMMITTED);
    // The sample still out stays usable until it comes back.
    EXPECT_EQ(sample->SetActualDataLength(10), S_OK);
    sample.Release();
}

} // namespace
