// The display filter in a graph: Y8 frames in, RGB24 frames out, for a table of settings; its
// types, its settings interface and its registration.
#include "MonoFilter.h"
#include "Y8TestFilters.h"

#include "ComRegistration.h"
#include "com/Com.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <functional>

using namespace tevok::test;

namespace {

// Changing the width means changing kStride and the padding offsets 18 and 19 used below: 6 pixels
// take 18 bytes, and rows are rounded up to a multiple of 4, giving 20.
constexpr LONG kWidth = 6; // output rows of 18 bytes, 20 with padding
constexpr LONG kHeight = 4;
constexpr size_t kStride = 20;

// Input levels, row by row in memory order.
const BYTE kLevels[kHeight][kWidth] = {
    {0, 10, 15, 21, 50, 75},
    {100, 120, 150, 199, 200, 255},
    {1, 2, 3, 4, 5, 6},
    {250, 251, 252, 253, 254, 9},
};

// Input rows lie packed, one byte a pixel, so a frame is 24 bytes with no padding, unlike the
// output.
std::vector<BYTE> InputFrame()
{
    std::vector<BYTE> frame;
    for (const auto& row : kLevels)
        frame.insert(frame.end(), row, row + kWidth);
    return frame;
}

struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Rgb& c) { return os << "(" << c.r << "," << c.g << "," << c.b << ")"; }

Rgb PixelAt(const std::vector<BYTE>& frame, size_t row, size_t column)
{
    // Pixels are stored blue, green, red, so the channels are read back to front. Row 1, column 2
    // starts at byte 1 * 20 + 2 * 3 = 26.
    const BYTE* px = &frame[row * kStride + column * 3];
    return {px[2], px[1], px[0]};
}

// The filter is made through COM from the registered module, set up through m_settings and then
// run by Stream. Stream fills the graph members once, so a test with several cases calls TearDown
// and SetUp between them to get empty pointers and default settings.
class MonoFilterTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_module.Result(), S_OK);
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        CreateInto(CLSID_CvTevok8, m_filter);
        ASSERT_TRUE(m_filter);
        ASSERT_EQ(m_filter->QueryInterface(uuidof<IMonoFilter>(), reinterpret_cast<void**>(&m_settings)), S_OK);
    }
    void TearDown() override
    {
        // Null unless Stream ran. Stopping first ends the delivery of samples before the filters
        // and the graph are released.
        if (m_control)
            m_control->Stop();
        m_control.Release();
        m_graph.Release();
        m_settings.Release();
        m_filter.Release();
        m_source.Release();
        m_sink.Release();
        CoUninitialize();
    }

    // Builds source -> display filter -> recorder for `frames` copies of the input frame, runs it
    // and returns what the recorder got.
    std::vector<std::vector<BYTE>> Stream(size_t frames = 1)
    {
        HRESULT hr = S_OK;
        // Source and recorder start with no references; the queries that follow give ownership to
        // m_source and m_sink. Failures are reported with EXPECT because gtest's ASSERT macros
        // can't be used in a function that returns a value.
        auto* source = new Y8Source(kWidth, kHeight, std::vector<std::vector<BYTE>>(frames, InputFrame()));
        source->NonDelegatingQueryInterface(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&m_source));
        m_recorder = new RecordingRenderer(&hr);
        m_recorder->NonDelegatingQueryInterface(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&m_sink));
        EXPECT_EQ(dshow::CreateFilterGraph(uuidof<IGraphBuilder>(), reinterpret_cast<void**>(&m_graph)), S_OK);
        EXPECT_EQ(m_graph->QueryInterface(uuidof<IMediaControl>(), reinterpret_cast<void**>(&m_control)), S_OK);
        EXPECT_EQ(m_graph->AddFilter(m_source, u"Y8"), S_OK);
        EXPECT_EQ(m_graph->AddFilter(m_filter, u"CvTevok8"), S_OK);
        EXPECT_EQ(m_graph->AddFilter(m_sink, u"Recorder"), S_OK);
        // The input is connected before the output because the filter offers no output type until
        // then. ConnectDirect inserts no other filters, so a type the pins can't agree on fails
        // here instead of being converted on the way.
        EXPECT_EQ(m_graph->ConnectDirect(PinOf(m_source, u"Out"), PinOf(m_filter, u"Input"), nullptr), S_OK);
        CComPtr<IEnumPins> pins;
        EXPECT_EQ(m_sink->EnumPins(&pins), S_OK);
        CComPtr<IPin> sinkInput;
        EXPECT_EQ(pins->Next(1, &sinkInput, nullptr), S_OK);
        EXPECT_EQ(m_graph->ConnectDirect(PinOf(m_filter, u"Output"), sinkInput, nullptr), S_OK);
        EXPECT_EQ(m_control->Run(), S_OK);
        // Waits for the frames before Stop, since stopping ends streaming and could cut off frames
        // still on their way.
        auto got = m_recorder->WaitForFrames(frames);
        EXPECT_EQ(m_control->Stop(), S_OK);
        return got;
    }

    ScopedModuleRegistration m_module{TEVOK_MONOFILTER_MODULE};
    CComPtr<IBaseFilter> m_filter;
    CComPtr<IMonoFilter> m_settings;
    CComPtr<IBaseFilter> m_source, m_sink;
    RecordingRenderer* m_recorder = nullptr; // kept alive by m_sink
    CComPtr<IGraphBuilder> m_graph;
    CComPtr<IMediaControl> m_control;
};

} // namespace

TEST_F(MonoFilterTest, TurnsY8FramesIntoRgb24ForEachSetting)
{
    using Settings = std::function<void(IMonoFilter*)>;
    // Levels in `expected` must occur in kLevels, because the check below searches the input for
    // them and compares nothing for a level it doesn't find.
    const struct Case {
        const char* name;
        Settings apply;
        std::vector<std::pair<BYTE, Rgb>> expected; // input level -> output colour
    } cases[] = {
        {"all off", [](IMonoFilter*) {}, {{75, {75, 75, 75}}, {255, {255, 255, 255}}, {0, {0, 0, 0}}}},
        {"saturation in red from 200",
         [](IMonoFilter* f) {
             // Colours hold red in the low byte, so 0x0000FF is red. The threshold itself counts
             // as saturated: 200 turns into (200, 0, 0) while 199 stays grey.
             f->put_Saturation(1);
             f->put_SaturationThreshold(200);
             f->put_SaturationColor(0x0000FF);
             f->UpdateTransformParam();
         },
         {{199, {199, 199, 199}}, {200, {200, 0, 0}}, {255, {255, 0, 0}}}},
        {"histogram 50..100 stretched",
         [](IMonoFilter* f) {
             // Level 75 gives (75 - 50) * 255 / 50 = 127.5, cut to 127; 10 and 150 lie outside the
             // window and go to 0 and 255.
             f->put_Histogram(1);
             f->put_HistogramLow(50);
             f->put_HistogramHigh(100);
             f->UpdateTransformParam();
         },
         {{10, {0, 0, 0}}, {75, {127, 127, 127}}, {150, {255, 255, 255}}}},
        {"screening 10..20 in blue over a stretched window",
         [](IMonoFilter* f) {
             // The band is tested on the input level but coloured with the stretched one. With the
             // window 0..100, level 15 gives 15 * 2.55 = 38.25, hence blue 38, although 38 is
             // outside 10..20.
             f->put_Screening(1);
             f->put_ScreeningLow(10);
             f->put_ScreeningHigh(20);
             f->put_ScreeningColor(0xFF0000);
             f->put_Histogram(1);
             f->put_HistogramHigh(100);
             f->UpdateTransformParam();
         },
         {{15, {0, 0, 38}}, {21, {53, 53, 53}}, {9, {22, 22, 22}}}},
        {"pseudo colour green",
         [](IMonoFilter* f) {
             f->put_Pseudo(1);
             f->put_PseudoColor(0x00FF00);
             f->UpdateTransformParam();
         },
         {{120, {0, 120, 0}}, {255, {0, 255, 0}}}},
        {"puts wait for UpdateTransformParam",
         [](IMonoFilter* f) {
             // Without UpdateTransformParam the new settings are stored but not used, so 200 stays
             // grey despite the threshold of 100.
             f->put_Saturation(1);
             f->put_SaturationThreshold(100);
         },
         {{200, {200, 200, 200}}, {120, {120, 120, 120}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.apply(m_settings);
        const auto frames = Stream();
        ASSERT_EQ(frames.size(), 1u);
        ASSERT_EQ(frames[0].size(), kStride * kHeight);
        for (const auto& [level, colour] : c.expected)
            for (size_t row = 0; row < kHeight; ++row)
                for (size_t column = 0; column < kWidth; ++column) {
                    if (kLevels[row][column] == level) {
                        EXPECT_EQ(PixelAt(frames[0], row, column), colour) << "level " << int(level);
                    }
                }
        for (size_t row = 0; row < kHeight; ++row)
            EXPECT_EQ(frames[0][row * kStride + 18] | frames[0][row * kStride + 19], 0) << "padding of row " << row;
    }
}

TEST_F(MonoFilterTest, CropKeepsTheMiddleRows)
{
    // Cropping 4 rows to 2 drops one at the top and one at the bottom, so output row 0 is input
    // row 1. The put is enough here: the height takes effect when the types are agreed, without
    // UpdateTransformParam.
    ASSERT_EQ(m_settings->put_CropHeight(2), S_OK);
    const auto frames = Stream();
    // Kept in a local because vih points into its format block.
    const CMediaType agreed = m_recorder->Type();
    const VIDEOINFOHEADER* vih = reinterpret_cast<const VIDEOINFOHEADER*>(agreed.Format());
    ASSERT_NE(vih, nullptr);
    EXPECT_EQ(vih->bmiHeader.biHeight, 2);
    EXPECT_EQ(vih->bmiHeader.biWidth, kWidth);
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].size(), kStride * 2);
    for (size_t row = 0; row < 2; ++row)
        for (size_t column = 0; column < kWidth; ++column) {
            const int level = kLevels[row + 1][column];
            EXPECT_EQ(PixelAt(frames[0], row, column), (Rgb{level, level, level}));
        }
}

TEST_F(MonoFilterTest, BoxEdgesAreClampedIntoTheFrame)
{
    const struct {
        const char* name;
        LONG left, top, right, bottom;
        LONG keptLeft, keptTop, keptRight, keptBottom;
    } cases[] = {
        {"right and bottom beyond the frame", 1, 0, 800, 600, 1, 0, kWidth - 1, kHeight - 1},
        {"negative left and top", -10, -10, 4, 3, 0, 0, 4, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        m_settings->put_DrawBox(1);
        m_settings->put_BoxLeft(c.left);
        m_settings->put_BoxTop(c.top);
        m_settings->put_BoxRight(c.right);
        m_settings->put_BoxBottom(c.bottom);
        const auto frames = Stream();
        ASSERT_EQ(frames.size(), 1u);
        // Drawing writes the clamped edges back into the settings, so they are read after Stream.
        // In a 6 x 4 frame the largest edges are 5 and 3, which is what 800 and 600 become.
        LONG v = 0;
        EXPECT_EQ(m_settings->get_BoxLeft(&v), S_OK);
        EXPECT_EQ(v, c.keptLeft);
        EXPECT_EQ(m_settings->get_BoxTop(&v), S_OK);
        EXPECT_EQ(v, c.keptTop);
        EXPECT_EQ(m_settings->get_BoxRight(&v), S_OK);
        EXPECT_EQ(v, c.keptRight);
        EXPECT_EQ(m_settings->get_BoxBottom(&v), S_OK);
        EXPECT_EQ(v, c.keptBottom);
        // With no colour setting on, the rest of the picture is grey, so a pure blue pixel can
        // come from the box alone. Both corners belong to the outline.
        const Rgb blue{0, 0, 255};
        EXPECT_EQ(PixelAt(frames[0], c.keptTop, c.keptLeft), blue);
        EXPECT_EQ(PixelAt(frames[0], c.keptBottom, c.keptRight), blue);
    }
}

TEST_F(MonoFilterTest, AcceptsOnlyY8VideoInfoInput)
{
    const struct {
        const char* name;
        CMediaType type;
        bool accepted;
    } cases[] = {
        {"Y8", VideoType(MEDIASUBTYPE_Y8, 640, 480, 8), true},
        {"RGB24", VideoType(MEDIASUBTYPE_RGB24, 640, 480, 24), false},
        {"Y8 with VIDEOINFOHEADER2", VideoType(MEDIASUBTYPE_Y8, 640, 480, 8, FORMAT_VideoInfo2), false},
        {"audio", VideoType(MEDIASUBTYPE_Y8, 640, 480, 8, FORMAT_VideoInfo, MEDIATYPE_Audio), false},
    };
    auto input = PinOf(m_filter, u"Input");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(input->QueryAccept(&c.type) == S_OK, c.accepted);
    }
}

TEST_F(MonoFilterTest, OffersNoOutputTypeBeforeTheInputConnects)
{
    // Made directly, not through the module, so that GetMediaType and DecideBufferSize can be
    // called on the class itself. `holder` takes the first reference and frees the filter at the
    // end of the test.
    HRESULT hr = E_FAIL;
    CUnknown* object = CMonoFilter::CreateInstance(nullptr, &hr);
    ASSERT_EQ(hr, S_OK);
    CComPtr<IBaseFilter> holder;
    ASSERT_EQ(object->NonDelegatingQueryInterface(uuidof<IBaseFilter>(), reinterpret_cast<void**>(&holder)), S_OK);
    auto* filter = static_cast<CMonoFilter*>(object);
    CMediaType mt;
    EXPECT_EQ(filter->GetMediaType(0, &mt), E_UNEXPECTED);
    HRESULT made = S_OK;
    CMemAllocator* allocator = new CMemAllocator("test", nullptr, &made);
    allocator->AddRef();
    ALLOCATOR_PROPERTIES request{};
    EXPECT_EQ(filter->DecideBufferSize(allocator, &request), E_UNEXPECTED);
    allocator->Release();
}

TEST_F(MonoFilterTest, SettingsKeepWhatIsPutAndBytesTheirLowByte)
{
    LONG v = -1;
    BYTE b = 0;
    // These are the values of a filter that has had nothing put. 800 is not clamped, as that
    // happens when a frame is drawn.
    EXPECT_EQ(m_settings->get_BoxRight(&v), S_OK);
    EXPECT_EQ(v, 800);
    EXPECT_EQ(m_settings->get_SaturationColor(&v), S_OK);
    EXPECT_EQ(v, 0x0000FF);
    EXPECT_EQ(m_settings->get_ScreeningColor(&v), S_OK);
    EXPECT_EQ(v, 0xFF0000);
    EXPECT_EQ(m_settings->get_HistogramMax(&b), S_OK);
    EXPECT_EQ(b, 255);
    // The put takes more than a byte but keeps the low one: 0x1234 becomes 0x34. The crop height
    // below is stored as given, even when negative.
    EXPECT_EQ(m_settings->put_SaturationThreshold(0x1234), S_OK);
    EXPECT_EQ(m_settings->get_SaturationThreshold(&b), S_OK);
    EXPECT_EQ(b, 0x34);
    EXPECT_EQ(m_settings->put_CropHeight(-7), S_OK);
    EXPECT_EQ(m_settings->get_CropHeight(&v), S_OK);
    EXPECT_EQ(v, -7);
    EXPECT_EQ(m_settings->get_Pseudo(nullptr), E_POINTER);
    EXPECT_EQ(m_settings->get_HistogramLow(nullptr), E_POINTER);
}

TEST_F(MonoFilterTest, RegistersTheClassAndTheFilterAtItsMerit)
{
    char real[PATH_MAX];
    ASSERT_NE(::realpath(TEVOK_MONOFILTER_MODULE, real), nullptr);
    const std::string key = "CLSID\\{B5499B2A-09CD-4970-8A0E-647E776FEDEB}";
    EXPECT_EQ(ReadClassesRoot(key), "CvTevok8");
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32"), real);
    EXPECT_EQ(ReadClassesRoot(key + "\\InprocServer32", "ThreadingModel"), "Both");
    EXPECT_EQ(ReadClassesRoot(key + "\\ProgID"), "<missing>");
    // Present at 0x400000 and absent at 0x400001 means a merit of exactly 0x400000.
    EXPECT_TRUE(Contains(MappedFilters(0x400000), u"CvTevok8"));
    EXPECT_FALSE(Contains(MappedFilters(0x400001), u"CvTevok8"));
}
