// The Video Renderer, made by class id in a graph and given an owner window through the graph's
// IVideoWindow as the camera server does: the frames it receives are painted, stretched and the
// right way up, into its child window.
#include "RendererTestWindow.h"

#include "com/AtlWrappers.h"
#include "com/ComApi.h"
#include "dshow/DShow.h"
#include "dshow/Registration.h"

#include <gtest/gtest.h>

#include <cstring>

using dshow::test::ExpectedPixel;

namespace {

// The test creates the source directly with new, so this id only gives the filter an identity and
// is not used to look it up.
COM_DEFINE_GUID(kPictureSourceClsid, "0E4B7A21-93C5-4D8F-A6B2-1F3C5D7E9A0B")

constexpr LONG kWidth = 64;
// A row takes 64 * 3 = 192 bytes, a multiple of four, so rows have no padding. FillBuffer relies
// on this when it computes pixel offsets; a width that breaks it would need a stride.
constexpr LONG kHeight = 48;

// A few RGB24 frames whose upper half is red and lower half blue, then the end of the stream.
class PictureStream final : public CSourceStream {
public:
    PictureStream(CSource* source, HRESULT* phr) : CSourceStream("picture stream", phr, source, u"Out") { }

    HRESULT GetMediaType(CMediaType* mt) override
    {
        VIDEOINFOHEADER vih{};
        // Counted in units of 100 ns, so this is 40 ms per frame.
        vih.AvgTimePerFrame = 400000;
        vih.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        vih.bmiHeader.biWidth = kWidth;
        // A positive height declares a bottom-up image, which must agree with the row order that
        // FillBuffer writes.
        vih.bmiHeader.biHeight = kHeight;
        vih.bmiHeader.biPlanes = 1;
        vih.bmiHeader.biBitCount = 24;
        vih.bmiHeader.biSizeImage = kWidth * kHeight * 3;
        mt->InitMediaType();
        mt->SetType(&MEDIATYPE_Video);
        mt->SetSubtype(&MEDIASUBTYPE_RGB24);
        mt->SetFormatType(&FORMAT_VideoInfo);
        mt->SetSampleSize(vih.bmiHeader.biSizeImage);
        mt->SetFormat(reinterpret_cast<const BYTE*>(&vih), sizeof(vih));
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override
    {
        request->cBuffers = 1;
        request->cbBuffer = kWidth * kHeight * 3;
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(request, &actual);
    }
    HRESULT FillBuffer(IMediaSample* sample) override
    {
        // S_FALSE ends the stream, so three frames are delivered and the fourth call stops the
        // source.
        if (m_sent == 3)
            return S_FALSE;
        ++m_sent;
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        // Rows are stored bottom-up: the first half in memory is the lower half of the picture.
        for (LONG row = 0; row < kHeight; ++row)
            for (LONG x = 0; x < kWidth; ++x) {
                // Pixels are stored blue, green, red. Row 24 starts at byte 24 * 64 * 3 = 4608,
                // which is the first red pixel.
                BYTE* bgr = data + (row * kWidth + x) * 3;
                const bool lower = row < kHeight / 2;
                bgr[0] = lower ? 255 : 0;
                bgr[1] = 0;
                bgr[2] = lower ? 0 : 255;
            }
        sample->SetActualDataLength(kWidth * kHeight * 3);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    // Nothing resets the count, so once three frames are sent, running the same stream again ends
    // it at once.
    int m_sent = 0;
};

class PictureSource final : public CSource {
public:
    explicit PictureSource(HRESULT* phr) : CSource("picture source", nullptr, kPictureSourceClsid, phr)
    {
        // Ownership of the stream passes to the filter.
        AddPin(std::make_unique<PictureStream>(this, phr));
    }
};

TEST(Renderer, PaintsTheFramesIntoItsWindowInsideTheOwner)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const HWND host = dshow::test::MakeHostWindow(160, 120);
    ASSERT_TRUE(host);
    {
        // The block releases the graph, the filters and the window interface before the host
        // window is destroyed and COM is shut down.
        HRESULT hr = S_OK;
        auto* source = new PictureSource(&hr);
        CComPtr<IBaseFilter> sourceFilter;
        // The smart pointer filled here holds the reference that keeps the source alive; source
        // itself is just a plain pointer to it.
        ASSERT_EQ(source->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sourceFilter)), S_OK);
        CComPtr<IBaseFilter> renderer;
        ASSERT_EQ(CoCreateInstance(CLSID_VideoRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                   reinterpret_cast<void**>(&renderer)),
                  S_OK);
        CComPtr<IGraphBuilder> graph;
        ASSERT_EQ(dshow::CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
        ASSERT_EQ(graph->AddFilter(sourceFilter, u"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer, u"Video Renderer"), S_OK);
        CComPtr<IPin> out, in;
        ASSERT_EQ(sourceFilter->FindPin(u"Out", &out), S_OK);
        ASSERT_EQ(renderer->FindPin(u"In", &in), S_OK);
        ASSERT_EQ(graph->Connect(out, in), S_OK);

        CComPtr<IVideoWindow> window;
        ASSERT_EQ(graph.QueryInterface(&window), S_OK);
        ASSERT_EQ(window->put_Owner(reinterpret_cast<OAHWND>(host)), S_OK);
        ASSERT_EQ(window->put_WindowStyle(0x40000000 /* WS_CHILD */), S_OK);
        // The 64 x 48 picture is stretched 2.5 times each way, so the border between red and blue
        // falls at y = 60. The probes at y = 55 and y = 65 lie just either side of it, and an
        // upside-down picture would swap their colours.
        ASSERT_EQ(window->SetWindowPosition(0, 0, 160, 120), S_OK);
        ASSERT_EQ(window->put_Visible(-1), S_OK);
        // The starting sizes differ from the expected ones, so the checks pass only if the call
        // fills them in.
        long left = -1, top = -1, width = 0, height = 0;
        ASSERT_EQ(window->GetWindowPosition(&left, &top, &width, &height), S_OK);
        EXPECT_EQ(width, 160);
        EXPECT_EQ(height, 120);

        CComPtr<IMediaControl> control;
        ASSERT_EQ(graph.QueryInterface(&control), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Red above, blue below, over the whole (stretched) window.
        const bool painted = dshow::test::WaitForPixels(
            host, {{80, 10, 255, 0, 0}, {5, 55, 255, 0, 0}, {80, 110, 0, 0, 255}, {155, 65, 0, 0, 255}});
        // The graph is stopped before the result is checked, and neither check aborts the test, so
        // a picture that never appears still leads to the clean-up below.
        EXPECT_EQ(control->Stop(), S_OK);
        EXPECT_TRUE(painted);
        // Detaches the video window while the host still exists, because destroying a parent
        // window destroys its children too.
        ASSERT_EQ(window->put_Owner(0), S_OK);
    }
    dshow::test::DestroyHostWindow(host);
    CoUninitialize();
}

} // namespace
