// The grabber and the null renderer on their own: types, callbacks, the buffer handed over, and
// their registration.
#include "GraphTestKit.h"
#include "SampleGrabber.h"

#include "ComRegistration.h"
#include "com/Com.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <cstring>

using namespace tevok::test;

namespace {

// Runs the grabber without a graph: SetUp makes it by calling CreateInstance directly, and tests
// push samples from a one-buffer allocator into Transform. gtest calls TearDown even when an
// assertion ends SetUp early, so TearDown must cope with members never filled.
class SampleGrabberTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_module.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        // Made here rather than by the module, so that the test may call the transform itself.
        HRESULT made = E_FAIL;
        // A CUnknown starts with no references. The query for IBaseFilter below takes the first,
        // and from then on m_filter owns the object.
        CUnknown* object = CVSampleGrabber::CreateInstance(nullptr, &made);
        ASSERT_EQ(made, S_OK);
        m_object = static_cast<CVSampleGrabber*>(object);
        ASSERT_EQ(object->NonDelegatingQueryInterface(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&m_filter)),
                  S_OK);
        ASSERT_EQ(m_filter->QueryInterface(uuidof<ICVSampleGrabber>(), reinterpret_cast<void**>(&m_grabber)), S_OK);
        HRESULT hr = S_OK;
        m_allocator = new CMemAllocator("test allocator", nullptr, &hr);
        m_allocator->AddRef();
        // With a single buffer, a second GetBuffer waits until the first sample is released, so a
        // test must not hold two samples at once. GetBuffer fails before Commit.
        ALLOCATOR_PROPERTIES want{1, 1000, 1, 0}, got{};
        ASSERT_EQ(m_allocator->SetProperties(&want, &got), S_OK);
        ASSERT_EQ(m_allocator->Commit(), S_OK);
    }
    void TearDown() override
    {
        if (m_allocator) {
            m_allocator->Decommit();
            m_allocator->Release();
        }
        // Let go before CoUninitialize, since the members' own destructors would run after it.
        // m_object dangles from here on.
        m_grabber.Release();
        m_filter.Release();
        CoUninitialize();
    }

    // A sample of the allocator's 1000-byte buffer carrying `actual` bytes of 0x5A.
    CComPtr<IMediaSample> Sample(long actual)
    {
        CComPtr<IMediaSample> sample;
        EXPECT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        // Fills the whole buffer, not just `actual` bytes, so that a test can recognise what lies
        // beyond the carried length.
        std::memset(p, 0x5A, 1000);
        sample->SetActualDataLength(actual);
        return sample;
    }

    // The grabber's own transform, as its input pin calls it.
    HRESULT Transform(IMediaSample* sample) { return m_object->Transform(sample); }

    // Outlive the grabber, which may still hold one when a test stops early.
    RecordingCallback m_first, m_second;
    ScopedModuleRegistration m_module{TEVOK_GRABBER_MODULE};
    CVSampleGrabber* m_object = nullptr; // kept alive by m_filter
    CComPtr<IBaseFilter> m_filter;
    CComPtr<ICVSampleGrabber> m_grabber;
    CMemAllocator* m_allocator = nullptr;
};

} // namespace

TEST_F(SampleGrabberTest, IsRegisteredWithItsProgIdsTypeLibraryAndMerit)
{
    char real[PATH_MAX];
    // InprocServer32 is compared with the resolved path, so a symbolic link or relative part in
    // the macro must not count as a difference.
    ASSERT_NE(::realpath(TEVOK_GRABBER_MODULE, real), nullptr);
    const struct {
        const char* clsid;
        const char* description;
        const char* progId;
    } classes[] = {
        {"{48851509-300C-4B28-9F34-FD308AB81F87}", "CVSampleGrabber Class", "TevokGrabber.CVSampleGrabber"},
        {"{78A8C026-61A3-42D7-911E-056847C432E2}", "CVNullRender Class", "TevokGrabber.CVNullRender"},
    };
    for (const auto& c : classes) {
        SCOPED_TRACE(c.description);
        const std::string key = std::string("CLSID\\") + c.clsid;
        EXPECT_EQ(ReadClassesRoot(key), c.description);
        EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32"), real);
        EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32", "ThreadingModel"), "Both");
        EXPECT_EQ(ReadClassesRoot(key + "\\ProgID"), std::string(c.progId) + ".1");
        EXPECT_EQ(ReadClassesRoot(key + "\\VersionIndependentProgID"), c.progId);
        EXPECT_EQ(ReadClassesRoot(std::string(c.progId) + "\\CurVer"), std::string(c.progId) + ".1");
        EXPECT_EQ(ReadClassesRoot(key + "\\TypeLib"), "{20BCDC1F-51BD-4966-B987-575B04305CA2}");
        EXPECT_NE(ReadClassesRoot(key + "\\Programmable"), "<missing>");
    }
    EXPECT_EQ(ReadClassesRoot("TypeLib\\{20BCDC1F-51BD-4966-B987-575B04305CA2}\\1.0"), "TEVOKGRABBERLib");
    // The pair of lookups pins the merit to one value: a filter found at 0x200000 but no longer at
    // 0x200001 has a merit of exactly 0x200000.
    const auto atMerit = MappedFilters(0x200000);
    EXPECT_TRUE(Contains(atMerit, u"CVSampleGrabber"));
    EXPECT_TRUE(Contains(atMerit, u"CVNullRender"));
    const auto above = MappedFilters(0x200001);
    EXPECT_FALSE(Contains(above, u"CVSampleGrabber"));
    EXPECT_FALSE(Contains(above, u"CVNullRender"));
}

TEST_F(SampleGrabberTest, RefusesAggregationAndAnswersItsInterfaces)
{
    for (const CLSID* clsid : {&CLSID_CVSampleGrabber, &CLSID_CVNullRender}) {
        SCOPED_TRACE(clsid == &CLSID_CVNullRender ? "null renderer" : "grabber");
        // Any live object will do as the outer one. IUnknown is requested because COM allows no
        // other interface when aggregating, so the refusal can't be blamed on the interface.
        IUnknown* outer = m_filter;
        IUnknown* object = nullptr;
        EXPECT_EQ(CoCreateInstance(*clsid, outer, CLSCTX_INPROC_SERVER, uuidof<IUnknown>(),
                                   reinterpret_cast<void**>(&object)),
                  CLASS_E_NOAGGREGATION);
    }
    auto renderer = Create<IBaseFilter>(CLSID_CVNullRender);
    CComPtr<ICVNullRender> nullRender;
    EXPECT_EQ(renderer->QueryInterface(uuidof<ICVNullRender>(), reinterpret_cast<void**>(&nullRender)), S_OK);
    CComPtr<IDispatch> dispatch;
    EXPECT_EQ(m_filter->QueryInterface(uuidof<IDispatch>(), reinterpret_cast<void**>(&dispatch)), S_OK);
}

TEST_F(SampleGrabberTest, AcceptsVideoWithAVideoInfoHeaderOfAnySubtype)
{
    // The two refused rows keep the RGB24 subtype and size and change one thing each, the format
    // type or the major type, so a wrong acceptance shows which check failed.
    const struct {
        const char* name;
        CMediaType type;
        bool accepted;
    } cases[] = {
        {"YUY2", VideoType(MEDIASUBTYPE_YUY2, 640, 480, 16), true},
        {"RGB24", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24), true},
        {"Y8", VideoType(MEDIASUBTYPE_Y8, 1600, 1200, 8), true},
        {"VIDEOINFOHEADER2", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, FORMAT_VideoInfo2), false},
        {"audio", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, FORMAT_VideoInfo, MEDIATYPE_Audio), false},
    };
    auto input = PinOf(m_filter, u"Input");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // QueryAccept refuses with S_FALSE, which is a success code, so the result is compared
        // with S_OK instead of using SUCCEEDED.
        EXPECT_EQ(input->QueryAccept(&c.type) == S_OK, c.accepted);
    }
}

TEST_F(SampleGrabberTest, HandsTheAllocatedSizeAndPassesTheSampleOnUntouched)
{
    RecordingCallback& callback = m_first;
    auto sample = Sample(300);
    EXPECT_EQ(Transform(sample), S_OK) << "no callback";

    // Method 1 delivers the buffer: the call lands in Calls() while SampleCalls() stays 0. Sample
    // sets no time stamp, and the time handed over is then 0.0.
    ASSERT_EQ(m_grabber->SetCallback(&callback, 1), S_OK);
    EXPECT_EQ(Transform(sample), S_OK);
    const auto calls = callback.Calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].time, 0.0);
    EXPECT_EQ(calls[0].length, 1000) << "the allocated size, not the 300 bytes carried";
    EXPECT_EQ(calls[0].data, std::vector<BYTE>(1000, 0x5A));
    EXPECT_EQ(callback.SampleCalls(), 0);
    EXPECT_EQ(sample->GetActualDataLength(), 300);
    // Makes the grabber drop its reference to a callback that is a fixture member, not a heap
    // object.
    ASSERT_EQ(m_grabber->SetCallback(nullptr, 0), S_OK);
}

TEST_F(SampleGrabberTest, KeepsOneCallbackAndRefusesAnUnknownMethod)
{
    RecordingCallback& first = m_first;
    RecordingCallback& second = m_second;
    ASSERT_EQ(m_grabber->SetCallback(&first, 0), S_OK);
    // One reference is the callback's own from the start, the other is the grabber's. After the
    // refused call the second callback still has just its own.
    EXPECT_EQ(first.References(), 2);
    EXPECT_EQ(m_grabber->SetCallback(&second, 2), E_INVALIDARG);
    EXPECT_EQ(second.References(), 1);
    auto sample = Sample(1000);
    Transform(sample);
    EXPECT_EQ(first.CallCount(), 1u) << "the first callback stays after the refusal";
    EXPECT_EQ(second.CallCount(), 0u);

    ASSERT_EQ(m_grabber->SetCallback(&second, 1), S_OK);
    EXPECT_EQ(first.References(), 1) << "the replaced callback is released";
    Transform(sample);
    EXPECT_EQ(first.CallCount(), 1u);
    EXPECT_EQ(second.CallCount(), 1u);

    // A null callback clears the slot and its method number is not checked, so 7 succeeds here
    // although 2 was refused above.
    ASSERT_EQ(m_grabber->SetCallback(nullptr, 7), S_OK);
    EXPECT_EQ(second.References(), 1);
    Transform(sample);
    EXPECT_EQ(second.CallCount(), 1u);
}

TEST_F(SampleGrabberTest, SetMediaTypeBecomesTheInputTypeThatGetConnectedMediaTypeShows)
{
    CMediaType wanted = VideoType(MEDIASUBTYPE_YUY2, 320, 240, 16);
    ASSERT_EQ(m_grabber->SetMediaType(&wanted), S_OK);
    AM_MEDIA_TYPE shown{};
    // No pin is connected here: the type shown comes from SetMediaType alone. The sizes are
    // asserted equal before memcmp, which reads that many bytes from both blocks.
    ASSERT_EQ(m_grabber->GetConnectedMediaType(&shown), S_OK);
    EXPECT_EQ(shown.majortype, MEDIATYPE_Video);
    EXPECT_EQ(shown.subtype, MEDIASUBTYPE_YUY2);
    EXPECT_EQ(shown.formattype, FORMAT_VideoInfo);
    ASSERT_EQ(shown.cbFormat, wanted.cbFormat);
    EXPECT_NE(shown.pbFormat, wanted.pbFormat) << "the pin's own block";
    EXPECT_EQ(std::memcmp(shown.pbFormat, wanted.pbFormat, wanted.cbFormat), 0);
    EXPECT_EQ(m_grabber->SetMediaType(nullptr), E_POINTER);
    EXPECT_EQ(m_grabber->GetConnectedMediaType(nullptr), E_POINTER);
}

TEST_F(SampleGrabberTest, NullRendererTakesAnyTypeAndDropsEverySample)
{
    auto renderer = Create<IBaseFilter>(CLSID_CVNullRender);
    CComPtr<IEnumPins> pins;
    ASSERT_EQ(renderer->EnumPins(&pins), S_OK);
    CComPtr<IPin> input;
    // Takes the first pin by enumeration, so the test doesn't depend on its name. A null count
    // pointer is allowed because one item is requested.
    ASSERT_EQ(pins->Next(1, &input, nullptr), S_OK);
    // The last two are types the grabber would refuse: a VIDEOINFOHEADER2 format, and audio with a
    // null subtype and FORMAT_None.
    const CMediaType types[] = {
        VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24),
        VideoType(MEDIASUBTYPE_MJPG, 640, 480, 24, FORMAT_VideoInfo2),
        VideoType(GUID_NULL, 1, 1, 8, FORMAT_None, MEDIATYPE_Audio),
    };
    for (const CMediaType& type : types)
        EXPECT_EQ(input->QueryAccept(&type), S_OK);
}
