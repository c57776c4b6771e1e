// The simulated source's pin: the type it offers and accepts, its size settings, and the frames
// and stamps it fills; and its registration.
#include "GraphTestKit.h"
#include "QuarrowSource.h"

#include "ComRegistration.h"
#include "com/Com.h"
#include "win/Clock.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <memory>

using namespace tevok::test;

namespace {

// Drives the pin by hand, without a graph or a streaming thread. A test takes a type from Offered,
// hands it to Connected, and then calls Fill once for each frame.
class QuarrowSourceTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        HRESULT made = E_FAIL;
        CUnknown* object = CQuarrowSource::CreateInstance(nullptr, &made);
        ASSERT_EQ(made, S_OK);
        m_object = static_cast<CQuarrowSource*>(object);
        // The object starts with no references; this query takes the first one, which m_filter
        // gives back.
        ASSERT_EQ(object->NonDelegatingQueryInterface(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&m_filter)),
                  S_OK);
        ASSERT_EQ(m_filter->QueryInterface(uuidof<IQuarrowSource>(), reinterpret_cast<void**>(&m_settings)), S_OK);
        // GetPin adds no reference, so m_pin is valid only while the filter lives.
        m_pin = static_cast<CQuarrowStream*>(m_object->GetPin(0));
        ASSERT_NE(m_pin, nullptr);
    }
    void TearDown() override
    {
        // Still null in tests that never call Connected.
        if (m_allocator) {
            m_allocator->Decommit();
            m_allocator->Release();
        }
        // Released by hand because the members' destructors run only after TearDown, when COM is
        // already closed down.
        m_settings.Release();
        m_filter.Release();
        CoUninitialize();
    }

    CMediaType Offered()
    {
        CMediaType mt;
        EXPECT_EQ(m_pin->GetMediaType(0, &mt), S_OK);
        return mt;
    }

    // Sets the pin's type as a connection would and gives it a one-buffer allocator of that size.
    void Connected(const CMediaType& mt)
    {
        // The steps follow the order of a real connection: the type, then the buffer size, then
        // the commit. GetBuffer fails on an allocator that has not been committed.
        ASSERT_EQ(m_pin->SetMediaType(&mt), S_OK);
        HRESULT hr = S_OK;
        m_allocator = new CMemAllocator("test allocator", nullptr, &hr);
        // A new allocator has a count of zero, so this is the reference that TearDown releases.
        m_allocator->AddRef();
        ALLOCATOR_PROPERTIES request{};
        ASSERT_EQ(m_pin->DecideBufferSize(m_allocator, &request), S_OK);
        ASSERT_EQ(m_allocator->Commit(), S_OK);
    }

    // The stamps start at -1 so that a fill that got no buffer cannot pass for a first frame
    // stamped 0.
    struct Filled {
        REFERENCE_TIME start = -1, end = -1;
        bool sync = false;
        std::vector<BYTE> data;
    };
    // Takes a buffer, has the pin fill it and copies out everything the tests look at. The sample
    // goes back to the allocator on return; with a single buffer, the next GetBuffer would
    // otherwise wait forever.
    Filled Fill()
    {
        Filled f;
        CComPtr<IMediaSample> sample;
        EXPECT_EQ(m_allocator->GetBuffer(&sample, nullptr, nullptr, 0), S_OK);
        if (!sample)
            return f;
        EXPECT_EQ(m_pin->FillBuffer(sample), S_OK);
        sample->GetTime(&f.start, &f.end);
        f.sync = sample->IsSyncPoint() == S_OK;
        BYTE* p = nullptr;
        sample->GetPointer(&p);
        // Copies the whole buffer and not just the actual data length, so a comparison with Frame
        // also requires the buffer to be exactly one picture long.
        f.data.assign(p, p + sample->GetSize());
        return f;
    }

    // Builds the expected picture with the same surface and caption code, so a match proves the
    // size and the frame number, not how the text looks. The rows are packed: 640 x 480 gives
    // 921600 bytes.
    static std::vector<BYTE> Frame(LONG width, LONG height, int number)
    {
        SimSurface surface;
        surface.Recreate(width, height);
        surface.Draw(SimulationCaption(width, height, number));
        std::vector<BYTE> frame(static_cast<size_t>(width) * 3 * height);
        surface.CopyRows(frame.data(), frame.size());
        return frame;
    }

    // The fill's 30 ms wait for the stop event costs microseconds.
    win::ScopedClock m_clock{std::make_shared<win::AcceleratedClock>(1000.0)};
    CQuarrowSource* m_object = nullptr; // kept alive by m_filter
    CComPtr<IBaseFilter> m_filter;
    CComPtr<IQuarrowSource> m_settings;
    CQuarrowStream* m_pin = nullptr;
    CMemAllocator* m_allocator = nullptr;
};

// The reference points into the media type's own format block, so the type must outlive it. That
// is why tests keep Offered() in a local before reading several fields.
const VIDEOINFOHEADER& HeaderOf(const CMediaType& mt) { return *reinterpret_cast<const VIDEOINFOHEADER*>(mt.Format()); }

} // namespace

TEST_F(QuarrowSourceTest, OffersOneRgb24TypeOfTheWantedSize)
{
    const CMediaType mt = Offered();
    EXPECT_EQ(*mt.Type(), MEDIATYPE_Video);
    EXPECT_EQ(*mt.Subtype(), MEDIASUBTYPE_RGB24);
    EXPECT_EQ(*mt.FormatType(), FORMAT_VideoInfo);
    EXPECT_TRUE(mt.IsFixedSize());
    EXPECT_FALSE(mt.IsTemporalCompressed());
    EXPECT_EQ(mt.FormatLength(), sizeof(VIDEOINFO));
    // 640 * 480 * 3 bytes.
    EXPECT_EQ(mt.GetSampleSize(), 921600u);
    const VIDEOINFOHEADER& vih = HeaderOf(mt);
    // Half a second in units of 100 ns. The stamps on the filled frames step by 10000000 instead,
    // and another test checks those.
    EXPECT_EQ(vih.AvgTimePerFrame, 5000000);
    EXPECT_EQ(vih.bmiHeader.biWidth, 640);
    EXPECT_EQ(vih.bmiHeader.biHeight, 480);
    EXPECT_EQ(vih.bmiHeader.biBitCount, 24);
    EXPECT_EQ(vih.bmiHeader.biSizeImage, 921600u);

    CMediaType other;
    EXPECT_EQ(m_pin->GetMediaType(-1, &other), E_INVALIDARG);
    // This is a success code, so a caller that lists types has to compare with S_OK to know when
    // to stop.
    EXPECT_EQ(m_pin->GetMediaType(1, &other), VFW_S_NO_MORE_ITEMS);
}

TEST_F(QuarrowSourceTest, RefusesSizesBelowTheMinimumAndDepthsOtherThan24Bits)
{
    // The cases run in order on one filter. The refused values come first and the accepted ones
    // last, which leaves 320 x 240 at 24 bits for the checks after the loop.
    const struct {
        const char* name;
        HRESULT (IQuarrowSource::*put)(LONG);
        LONG value;
        HRESULT result;
    } cases[] = {
        {"width 319", &IQuarrowSource::put_lWidth, 319, E_INVALIDARG},
        {"height 239", &IQuarrowSource::put_lHeight, 239, E_INVALIDARG},
        {"16 bits", &IQuarrowSource::put_lBitCount, 16, E_INVALIDARG},
        {"8 bits", &IQuarrowSource::put_lBitCount, 8, E_INVALIDARG},
        {"24 bits", &IQuarrowSource::put_lBitCount, 24, S_OK},
        {"width 320", &IQuarrowSource::put_lWidth, 320, S_OK},
        {"height 240", &IQuarrowSource::put_lHeight, 240, S_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ((m_settings.m_p->*c.put)(c.value), c.result);
    }
    LONG bits = 0;
    EXPECT_EQ(m_settings->get_lBitCount(&bits), S_OK);
    EXPECT_EQ(bits, 24);
    const CMediaType offered = Offered();
    const VIDEOINFOHEADER& vih = HeaderOf(offered);
    EXPECT_EQ(vih.bmiHeader.biWidth, 320);
    EXPECT_EQ(vih.bmiHeader.biHeight, 240);
    EXPECT_EQ(vih.bmiHeader.biBitCount, 24);
}

TEST_F(QuarrowSourceTest, AcceptsOnlyFixedSizeRgb24VideoOfAtLeast20Pixels)
{
    // Both special types are valid 640 x 480 RGB24 apart from one change, so only that change can
    // be the reason for refusal.
    CMediaType variable = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
    variable.SetVariableSize();
    CMediaType noFormat = VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24);
    // Without a format block there is no header to read a size from, so the check has to notice
    // this before it looks at width and height.
    noFormat.ResetFormatBuffer();
    const struct {
        const char* name;
        CMediaType type;
        bool accepted;
    } cases[] = {
        {"640 x 480", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24), true},
        {"20 x 20", VideoType(MEDIASUBTYPE_RGB24, 20, 20, 24), true},
        {"16 x 16", VideoType(MEDIASUBTYPE_RGB24, 16, 16, 24), false},
        {"640 x 16", VideoType(MEDIASUBTYPE_RGB24, 640, 16, 24), false},
        {"RGB8", VideoType(MEDIASUBTYPE_RGB8, 640, 480, 8), false},
        {"audio", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24, FORMAT_VideoInfo, MEDIATYPE_Audio), false},
        {"variable size", variable, false},
        {"no format", noFormat, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Only S_OK counts as accepted; which code a refusal returns is left open.
        EXPECT_EQ(m_pin->CheckMediaType(&c.type) == S_OK, c.accepted);
    }
}

TEST_F(QuarrowSourceTest, StampsFramesOneSecondApartFromZeroAfterEveryStop)
{
    Connected(Offered());
    // Called directly, in place of the start of a streaming thread.
    ASSERT_EQ(m_pin->OnThreadCreate(), S_OK);
    const Filled first = Fill();
    const Filled second = Fill();
    EXPECT_EQ(first.start, 0);
    // One second in units of 100 ns.
    EXPECT_EQ(first.end, 10000000);
    EXPECT_EQ(second.start, 10000000);
    EXPECT_EQ(second.end, 20000000);
    EXPECT_TRUE(first.sync && second.sync);
    // Frame numbers start at 1, so the frame stamped 0 carries the caption "#1".
    EXPECT_TRUE(first.data == Frame(640, 480, 1));
    EXPECT_TRUE(second.data == Frame(640, 480, 2));

    // The restart goes through both Stop and OnThreadCreate, so the test does not show which of
    // them sets the count back.
    ASSERT_EQ(m_filter->Stop(), S_OK);
    ASSERT_EQ(m_pin->OnThreadCreate(), S_OK);
    const Filled restarted = Fill();
    EXPECT_EQ(restarted.start, 0);
    EXPECT_TRUE(restarted.data == Frame(640, 480, 1));
}

TEST_F(QuarrowSourceTest, ASizeChangedWhileConnectedKeepsTheConnectedSize)
{
    ASSERT_EQ(m_settings->put_lWidth(320), S_OK);
    ASSERT_EQ(m_settings->put_lHeight(240), S_OK);
    Connected(Offered());
    // The setters still succeed while connected, but the new size shows only in the type offered
    // next; the fill keeps to 320 x 240, or 230400 bytes.
    ASSERT_EQ(m_settings->put_lWidth(1600), S_OK);
    ASSERT_EQ(m_settings->put_lHeight(1200), S_OK);
    const Filled f = Fill();
    ASSERT_EQ(f.data.size(), 320u * 240 * 3);
    EXPECT_TRUE(f.data == Frame(320, 240, 1));
    EXPECT_EQ(HeaderOf(Offered()).bmiHeader.biWidth, 1600) << "what the next connection gets";
}

TEST(QuarrowRegistration, RegistersTheClassItsProgIdsAndTheFilter)
{
    ScopedModuleRegistration module{TEVOK_QUARROW_MODULE};
    ASSERT_EQ(module.Result(), S_OK);
    char real[PATH_MAX];
    // The registered path is compared in its resolved form, so links and relative parts in the
    // build's path do not matter.
    ASSERT_NE(::realpath(TEVOK_QUARROW_MODULE, real), nullptr);
    const std::string key = "CLSID\\{A02B0F6D-E4CC-49F4-97B2-36187DC5D83E}";
    EXPECT_EQ(ReadClassesRoot(key), "QuarrowSource class");
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32"), real);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(ReadClassesRoot(key + "\\ProgID"), "Quarrow.QuarrowSource.1");
    EXPECT_EQ(ReadClassesRoot(key + "\\VersionIndependentProgID"), "Quarrow.QuarrowSource");
    EXPECT_EQ(ReadClassesRoot("Quarrow.QuarrowSource\\CurVer"), "Quarrow.QuarrowSource.1");
    EXPECT_EQ(ReadClassesRoot(key + "\\TypeLib"), "{A4F5ACD5-CA36-4247-96A6-1BC0A600F179}");
    // Only the presence of this key matters, so it is compared with the text for an absent key.
    EXPECT_NE(ReadClassesRoot(key + "\\Programmable"), "<missing>");
    EXPECT_EQ(ReadClassesRoot("TypeLib\\{A4F5ACD5-CA36-4247-96A6-1BC0A600F179}\\1.0"), "Quarrow 1.0 Type Library");
    EXPECT_TRUE(Contains(MappedFilters(0x200000), u"QuarrowSource"));
    // Together with the line before, this fixes the boundary: the filter is listed for 0x200000
    // but not for one more.
    EXPECT_FALSE(Contains(MappedFilters(0x200001), u"QuarrowSource"));
}
