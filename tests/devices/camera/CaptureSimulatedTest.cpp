// Stills and the live stream of the simulated controller (entry 0), reached through the camera
// object created by class id with no camera attached.
#include "CameraTestSupport.h"

#include "ComRegistration.h"
#include "RendererTestWindow.h"

#include "ui/CDC.h"
#include "ui/CWinApp.h"
#include "ui/WinGdi.h"

#include <cstring>
#include <filesystem>

using namespace camtest;

namespace {

// The picture the simulated camera should show, drawn here the plain way: white text centred on
// black, as a bottom-up 24-bit bitmap without line padding.
std::vector<BYTE> ExpectedPicture(long width, long height, const std::string& text)
{
    // The drawing goes into a memory bitmap, so no window is involved. The bitmap stays selected
    // only while the text is drawn. The previous object goes back before GetDIBits and
    // DeleteObject, because neither may be used on a bitmap still selected into a device context.
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP bitmap = ::CreateCompatibleBitmap(dc, static_cast<int>(width), static_cast<int>(height));
    HGDIOBJ previous = ::SelectObject(dc, bitmap);
    ::SetTextColor(dc, RGB(255, 255, 255));
    ::SetBkMode(dc, TRANSPARENT);
    RECT r{0, 0, static_cast<LONG>(width), static_cast<LONG>(height)};
    CDC::FromHandle(dc)->DrawText(text.c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    ::SelectObject(dc, previous);
    // The positive height asks GetDIBits for bottom-up rows, which is why AsY16 and AsY8 flip the
    // picture. A 24-bit bitmap has no colour table, so the plain BITMAPINFO is large enough.
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = static_cast<LONG>(width);
    info.bmiHeader.biHeight = static_cast<LONG>(height);
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    // GetDIBits pads each row to a multiple of four bytes, so this size is right only for widths
    // divisible by four. A width of 800 gives rows of 2400 bytes with no padding; keep to such
    // widths when adding a size.
    std::vector<BYTE> bits(static_cast<size_t>(width * height * 3));
    ::GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
    ::DeleteObject(bitmap);
    ::DeleteDC(dc);
    return bits;
}

// The 24-bit picture as a top-down Y16 frame (the blue value in the high byte).
std::vector<BYTE> AsY16(const std::vector<BYTE>& bgr, long width, long height)
{
    // The vector starts zeroed and only odd offsets are written, so a white pixel becomes 0xFF00
    // in little-endian order. For 800x600, the first pixel of the bottom row (y = 0) lands at (599
    // * 800 + 0) * 2 + 1 = 958401, in the last row of the frame.
    std::vector<BYTE> out(static_cast<size_t>(width * height * 2));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            out[static_cast<size_t>(((height - 1 - y) * width + x) * 2 + 1)] =
                bgr[static_cast<size_t>((y * width + x) * 3)];
    return out;
}

// Makes the same vertical flip as AsY16 with one byte per pixel. Taking the blue byte alone is
// enough because the picture is white on black, so its three channels are equal.
std::vector<BYTE> AsY8(const std::vector<BYTE>& bgr, long width, long height)
{
    std::vector<BYTE> out(static_cast<size_t>(width * height));
    for (long y = 0; y < height; ++y)
        for (long x = 0; x < width; ++x)
            out[static_cast<size_t>((height - 1 - y) * width + x)] = bgr[static_cast<size_t>((y * width + x) * 3)];
    return out;
}

// The controller raises the window and file errors under their internal low words.
constexpr long kRaisedInvalidHandle = 0x04DC;
constexpr long kRaisedCreateFile = 0x04DD;

// Takes over the string: the bytes are copied out and the string is freed, so the caller must not
// use it again. The size counts bytes, not characters. A null string gives an empty vector, and
// SysFreeString accepts null.
std::vector<BYTE> TakeBytes(BSTR data, LONG size)
{
    std::vector<BYTE> bytes;
    if (data)
        bytes.assign(reinterpret_cast<const BYTE*>(data), reinterpret_cast<const BYTE*>(data) + size);
    SysFreeString(data);
    return bytes;
}

// Fixture that gives each test a fresh camera object. m_stream and m_device are two interfaces
// obtained from that same object, so a still taken through one can be read through the other, and
// the tests mix them freely.
class SimulatedCapture : public CameraServerTest {
protected:
    void SetUp() override
    {
        CameraServerTest::SetUp();
        // A failed ASSERT in the base SetUp returns from that function only, so it has to be
        // checked here before going on.
        if (HasFatalFailure())
            return;
        // The simulated picture's text is drawn with the toolkit's fonts.
        ui::EnsureToolkit(true);
        ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                                   reinterpret_cast<void**>(&m_cameraObject)),
                  S_OK);
        ASSERT_EQ(m_cameraObject->get_ImageStream(&m_stream), S_OK);
        ASSERT_EQ(m_cameraObject->get_Device(&m_device), S_OK);
        ASSERT_TRUE(m_stream && m_device);
    }
    void TearDown() override
    {
        // TearDown also runs after a SetUp that failed, hence the null check. The result of Stop
        // is ignored because many tests never start the stream. The interfaces held here are
        // released before the base class tears down its part.
        if (m_stream)
            m_stream->Stop();
        m_stream.Release();
        m_cameraObject.Release();
        CameraServerTest::TearDown();
    }

    // A failed ASSERT here ends this helper, not the test calling it; the failure is recorded but
    // the test carries on with the old settings.
    void Select(LONG size, LONG format)
    {
        ASSERT_EQ(m_stream->put__Resolution(size), S_OK);
        ASSERT_EQ(m_stream->put__Format(format), S_OK);
    }
    std::vector<BYTE> Read()
    {
        LONG size = -1;
        BSTR data = nullptr;
        // EXPECT is used because ASSERT cannot return from a function that has a return value.
        EXPECT_EQ(m_stream->ReadBuffer(&size, &data), S_OK);
        return TakeBytes(data, size);
    }
    // The number n of the "Simulation Image WxH : #n" the frame shows, or 0 when it shows none.
    int NumberShown(const std::vector<BYTE>& frame, long width, long height, bool y8 = false)
    {
        // The number is found by drawing each candidate and comparing whole frames byte for byte,
        // so a wrong size, format, orientation or text all end in 0. Numbers above 64 are not
        // recognised. Each miss costs a full drawing, so keep the calls few.
        for (int n = 1; n <= 64; ++n) {
            const auto picture = ExpectedPicture(width, height,
                                                 "Simulation Image " + std::to_string(width) + "x" +
                                                     std::to_string(height) + " : #" + std::to_string(n));
            if (frame == (y8 ? AsY8(picture, width, height) : AsY16(picture, width, height)))
                return n;
        }
        return 0;
    }

    CComPtr<IC1Camera> m_cameraObject;
    CComPtr<IImageStream> m_stream;
};

TEST_F(SimulatedCapture, ASnapshotToTheBufferReadsThePictureShowingItsSizeAndNumber)
{
    Select(Size800x600, FormatY16);
    ASSERT_EQ(m_stream->Snapshot(RenderBuffer), S_OK);
    const auto first = Read();
    ASSERT_EQ(first.size(), 800u * 600 * 2);
    // The starting number is read from the frame instead of being assumed; the second still is
    // then expected to show exactly one more.
    const int n = NumberShown(first, 800, 600);
    ASSERT_GE(n, 1) << "the frame is not the drawn picture";
    // Guards the comparison itself: if text drawing failed on both sides, two black pictures would
    // be equal and NumberShown would report 1.
    EXPECT_NE(std::count(first.begin(), first.end(), 0xFF), 0) << "the text is drawn in white";

    ASSERT_EQ(m_stream->Snapshot(RenderBuffer), S_OK);
    EXPECT_EQ(NumberShown(Read(), 800, 600), n + 1);
}

TEST_F(SimulatedCapture, TheStillHonoursY8AndUsesThreeQuartersOfTheWidthForTheHeight)
{
    Select(Size1280x1024, FormatY8);
    ASSERT_EQ(m_stream->Snapshot(RenderBuffer), S_OK);
    const auto frame = Read();
    // The height follows from the width: 1280 * 3 / 4 = 960 rows, giving 1228800 bytes, not 1280 *
    // 1024 = 1310720. The text in the picture must name 1280x960 as well.
    ASSERT_EQ(frame.size(), 1280u * 960);
    EXPECT_GE(NumberShown(frame, 1280, 960, true), 1);
}

TEST_F(SimulatedCapture, ABufferReadWithoutAFrameGivesNothing)
{
    // Starts at -1 so that the zero expected below must have been written by the call.
    LONG size = -1;
    // An out value: what it held before is the caller's, not freed by the call.
    const BSTR before = com::AllocBstr(std::string("x"));
    BSTR data = before;
    ASSERT_EQ(m_device->ReadBuffer(&size, &data), S_OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(data, nullptr);
    SysFreeString(before);
}

TEST_F(SimulatedCapture, ReadBuffer2ReusesTheCallersStringOfTheFrameSize)
{
    Select(Size400x300, FormatY8);
    ASSERT_EQ(m_stream->Snapshot(RenderBuffer), S_OK);
    LONG size = 0;
    // Unlike in ReadBuffer, the string passed in matters here: null makes the call allocate one,
    // and the next call gets that same string back to fill.
    BSTR data = nullptr;
    ASSERT_EQ(m_device->ReadBuffer2(&size, &data), S_OK);
    ASSERT_EQ(size, 400 * 300);
    ASSERT_NE(data, nullptr);
    const BSTR first = data;

    ASSERT_EQ(m_stream->Snapshot(RenderBuffer), S_OK);
    ASSERT_EQ(m_device->ReadBuffer2(&size, &data), S_OK);
    EXPECT_EQ(data, first) << "the same size reuses the string";

    // The frame grows from 120000 to 480000 bytes, so the old string no longer fits. Its byte
    // length is checked as well as the reported size. From here on, first may be stale and must
    // not be used or freed.
    Select(Size800x600, FormatY8);
    ASSERT_EQ(m_stream->Snapshot(RenderBuffer), S_OK);
    ASSERT_EQ(m_device->ReadBuffer2(&size, &data), S_OK);
    EXPECT_EQ(size, 800 * 600);
    EXPECT_EQ(SysStringByteLen(data), 800u * 600);
    SysFreeString(data);
}

TEST_F(SimulatedCapture, RefusedStillRenderings)
{
    struct Case {
        const char* what;
        LONG format;
        LONG mode;
        const char* path;
        long error;
    };
    // No window is set in this test, so the first and third rows differ only in format. That the
    // first still expects the format error shows the format being checked ahead of the window
    // handle.
    const Case cases[] = {
        {"a 16-bit frame to a window", FormatY16, RenderWindow, nullptr, TEVOKCAM_ERROR_INVALID_FORMAT},
        {"a 16-bit frame to a BMP", FormatY16, RenderFile, "/tmp/still.bmp", TEVOKCAM_ERROR_INVALID_FORMAT},
        {"an 8-bit frame to a window that is none", FormatY8, RenderWindow, nullptr, kRaisedInvalidHandle},
        {"a file without a path", FormatY8, RenderFile, "", kRaisedCreateFile},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(Size400x300, c.format);
        BSTR path = com::AllocBstr(std::string(c.path ? c.path : ""));
        // The path is set for each case, empty where the row has none, so that no case runs with
        // the path of the one before.
        ASSERT_EQ(m_device->put_Path(path), S_OK);
        SysFreeString(path);
        EXPECT_EQ(m_device->Snapshot(static_cast<EnumRender>(c.mode)), TevokCamResult(c.error));
    }
}

TEST_F(SimulatedCapture, APathIsKeptWholeOrRefusedAndItsExtensionAloneNamesTheFileType)
{
    const auto put = [&](const std::string& path) {
        BSTR text = com::AllocBstr(path);
        const HRESULT hr = m_device->put_Path(text);
        SysFreeString(text);
        return hr;
    };
    const auto get = [&] {
        BSTR text = nullptr;
        EXPECT_EQ(m_device->get_Path(&text), S_OK);
        return TakeText(text);
    };
    // One slash, 254 letters and four characters of extension make 259, the longest path accepted;
    // one more character is refused.
    const std::string longest = "/" + std::string(254, 'p') + ".bmp";
    ASSERT_EQ(longest.size(), 259u);
    EXPECT_EQ(put(longest), S_OK);
    EXPECT_EQ(get(), longest);
    EXPECT_EQ(put(longest + "x"), TevokCamResult(TEVOKCAM_ERROR_INVALIDARG)) << "never shortened";
    // A refused path also clears the stored one, so a later still cannot go to the earlier file by
    // mistake.
    EXPECT_EQ(get(), "");

    // A path without a known extension names no file type, whatever the path before it named.
    const std::string folder = tevok::test::SandboxDir();
    Select(Size400x300, FormatY8);
    // Set first on purpose: if the BMP type outlived the change of path, the next still would
    // write a bitmap named second.png instead of failing.
    ASSERT_EQ(put(folder + "/first.bmp"), S_OK);
    ASSERT_EQ(put(folder + "/second.png"), S_OK);
    EXPECT_EQ(m_device->Snapshot(RenderFileAndBuffer), TevokCamResult(kRaisedCreateFile));
    EXPECT_FALSE(std::filesystem::exists(folder + "/second.png"));
    EXPECT_EQ(Read().size(), 400u * 300) << "the frame stays in the buffer";
}

TEST_F(SimulatedCapture, StillsAreWrittenInTheFormatTheirExtensionNames)
{
    struct Case {
        LONG format;
        const char* name;
        // A std::string because the JP2 signature begins with zero bytes. As a plain C string it
        // would end at once, and an empty signature matches any file; the explicit length of 6
        // keeps it whole.
        std::string magic;
    };
    const Case cases[] = {
        {FormatY8, "grey.bmp", "BM"},
        {FormatRGB, "colour.BMP", "BM"},
        {FormatY8, "grey.tif", "II*"},
        {FormatY16, "deep.tif", "II*"},
        {FormatY8, "grey.jpg", "\xFF\xD8"},
        {FormatRGB, "colour.jpg", "\xFF\xD8"},
        {FormatRGB, "colour.jp2", std::string("\0\0\0\x0CjP", 6)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Select(Size400x300, c.format);
        const std::string path = tevok::test::SandboxDir() + "/" + c.name;
        BSTR text = com::AllocBstr(path);
        ASSERT_EQ(m_device->put_Path(text), S_OK);
        SysFreeString(text);
        ASSERT_EQ(m_device->Snapshot(RenderFile), S_OK);
        // The JPEG writers name their files in lower case.
        std::string written = path;
        if (!std::filesystem::exists(written))
            written = path.substr(0, path.rfind('.')) + ".bmp";
        const std::string bytes = tevok::test::ReadFileText(written);
        EXPECT_EQ(bytes.substr(0, c.magic.size()), c.magic);
    }
    // Checked apart from the table because this still must fail: JPEG is accepted above for Y8 and
    // RGB, but not for 16-bit frames.
    Select(Size400x300, FormatY16);
    BSTR jpeg = com::AllocBstr(tevok::test::SandboxDir() + "/deep.jpg");
    ASSERT_EQ(m_device->put_Path(jpeg), S_OK);
    SysFreeString(jpeg);
    EXPECT_EQ(m_device->Snapshot(RenderFile), TevokCamResult(TEVOKCAM_ERROR_INVALID_FORMAT))
        << "16-bit stills go to TIFF only";
}

TEST_F(SimulatedCapture, AStillThatCannotBeWrittenIsReported)
{
    for (LONG format : {FormatY16, FormatY8}) {
        SCOPED_TRACE(format);
        Select(Size800x600, format);
        // The extension is a known one, so the file type is settled and the failure comes from the
        // missing folder.
        BSTR path = com::AllocBstr(std::string("/nonexistent-folder/still.tif"));
        ASSERT_EQ(m_device->put_Path(path), S_OK);
        SysFreeString(path);
        EXPECT_EQ(m_device->Snapshot(RenderFileAndBuffer), TevokCamResult(kRaisedCreateFile));
        // The buffer half of the request survives the file error: 960000 bytes for Y16 and 480000
        // for Y8.
        EXPECT_EQ(Read().size(), 800u * 600 * (format == FormatY16 ? 2 : 1));
    }
}

TEST_F(SimulatedCapture, PseudoColourAndTheMarksExcludeOneAnother)
{
    const auto value = [&](HRESULT (IC1Device::*get)(LONG*)) {
        // A start value that shows up in the comparison if a getter reports success without
        // writing anything.
        LONG v = -2;
        EXPECT_EQ((m_device->*get)(&v), S_OK);
        return v;
    };
    // Both marks are switched on first, so that turning on pseudo colour has to clear the two of
    // them. The opposite direction is then tried with screening.
    ASSERT_EQ(m_device->put__Saturation(StatusTrue), S_OK);
    ASSERT_EQ(m_device->put__Screening(StatusTrue), S_OK);
    ASSERT_EQ(m_device->put__Pseudo(StatusTrue), S_OK);
    EXPECT_EQ(value(&IC1Device::get__Saturation), StatusFalse);
    EXPECT_EQ(value(&IC1Device::get__Screening), StatusFalse);
    ASSERT_EQ(m_device->put__Screening(StatusTrue), S_OK);
    EXPECT_EQ(value(&IC1Device::get__Pseudo), StatusFalse);
    ASSERT_EQ(m_device->put__HistogramHigh(200), S_OK);
    EXPECT_EQ(value(&IC1Device::get__HistogramHigh), 200);
    EXPECT_EQ(value(&IC1Device::get__ScreeningColor), 0xFF0000) << "the descriptor's default";
    EXPECT_EQ(m_device->UpdateTransformParam(), S_OK) << "nothing to send to before a graph exists";
    EXPECT_EQ(m_device->UpdateBoxParam(), S_OK);
}

TEST_F(SimulatedCapture, TheLiveStreamFiresNewImagesOnTheCreatingThreadWhileItPumps)
{
    Select(Size640x480, FormatY8);
    // The sink is attached before the stream starts, so the first event, number 0, cannot be
    // missed.
    ASSERT_EQ(m_sink.Advise(m_device), S_OK);
    ASSERT_EQ(m_device->Connect(), S_OK);
    ASSERT_EQ(m_stream->Start(RenderBuffer), S_OK);
    EXPECT_EQ(m_stream->Start(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_GRAPH_RUNNING));
    EXPECT_EQ(m_stream->Snapshot(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_GRAPH_RUNNING));
    // The events arrive while this thread pumps messages, so a plain sleep would not do in place
    // of PumpUntil.
    ASSERT_TRUE(PumpUntil([&] { return m_sink.CountOf(DISPID_TEVOKCAM_ONNEWIMAGE) >= 3; }));
    // Read while the graph is still running, so this is a frame of the live stream.
    const auto frame = Read();
    ASSERT_EQ(m_stream->Stop(), S_OK);
    const DWORD self = GetCurrentThreadId();
    for (const auto& e : m_sink.EventsOf(DISPID_TEVOKCAM_ONNEWIMAGE))
        EXPECT_EQ(e.thread, self);
    const auto numbers = m_sink.EventsOf(DISPID_TEVOKCAM_ONNEWIMAGE);
    // Indexing is covered by the wait above, which needed at least three events. Numbering starts
    // at 0, unlike the numbers NumberShown looks for, which start at 1.
    EXPECT_EQ(numbers[0].number, 0);
    EXPECT_EQ(numbers[1].number, 1);
    // The simulated stream runs as RGB whatever 8-bit format is chosen.
    ASSERT_EQ(frame.size(), 640u * 480 * 3);
    EXPECT_NE(std::count(frame.begin(), frame.end(), 0xFF), 0);
    EXPECT_EQ(m_device->Disconnect(), S_OK);
}

TEST_F(SimulatedCapture, StillsAndTheStreamGoToALiveWindowOnly)
{
    const HWND window = dshow::test::MakeHostWindow(400, 300);
    ASSERT_NE(window, nullptr);
    // An 8-bit format is needed here because 16-bit frames are refused for windows.
    Select(Size800x600, FormatY8);
    // The interface takes the handle as a LONG. Going through LONG_PTR makes the narrowing
    // explicit, and window handles fit in 32 bits even in a 64-bit process.
    ASSERT_EQ(m_stream->put_Window(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window))), S_OK);
    ASSERT_EQ(m_stream->Snapshot(RenderWindow), S_OK);
    EXPECT_EQ(m_stream->RedrawImage(), S_OK);

    ASSERT_EQ(m_sink.Advise(m_device), S_OK);
    ASSERT_EQ(m_device->Connect(), S_OK);
    ASSERT_EQ(m_stream->Start(RenderBufferAndWindow), S_OK);
    EXPECT_EQ(m_device->put_Window(0), TevokCamResult(TEVOKCAM_ERROR_GRAPH_RUNNING)) << "not while the graph runs";
    EXPECT_TRUE(PumpUntil([&] { return m_sink.CountOf(DISPID_TEVOKCAM_ONNEWIMAGE) >= 2; }));
    ASSERT_EQ(m_stream->Stop(), S_OK);
    EXPECT_EQ(m_device->Disconnect(), S_OK);

    // A new still is shown after the stream has stopped, so the redraw below has a picture to work
    // with and its failure can be put down to the destroyed window.
    ASSERT_EQ(m_stream->Snapshot(RenderWindow), S_OK);
    dshow::test::DestroyHostWindow(window);
    EXPECT_EQ(m_stream->RedrawImage(), TevokCamResult(TEVOKCAM_ERROR_GET_IMAGE)) << "the window is gone";
}

TEST_F(SimulatedCapture, TheStreamIsRecordedToAnAviPathOnly)
{
    Select(Size640x480, FormatRGB);
    const std::string folder = tevok::test::SandboxDir();
    const auto put = [&](const std::string& path) {
        BSTR text = com::AllocBstr(path);
        const HRESULT hr = m_device->put_Path(text);
        SysFreeString(text);
        return hr;
    };
    ASSERT_EQ(put(folder + "/stream.bmp"), S_OK);
    // Recording is refused by extension: a BMP path serves for stills but not for a stream. The
    // next path is accepted with its extension in capitals, so case does not matter.
    EXPECT_EQ(m_device->Start(RenderFile), TevokCamResult(kRaisedCreateFile));

    ASSERT_EQ(put(folder + "/stream.AVI"), S_OK);
    ASSERT_EQ(m_sink.Advise(m_device), S_OK);
    ASSERT_EQ(m_device->Connect(), S_OK);
    ASSERT_EQ(m_device->Start(RenderFileAndBuffer), S_OK);
    EXPECT_TRUE(PumpUntil([&] { return m_sink.CountOf(DISPID_TEVOKCAM_ONNEWIMAGE) >= 3; }));
    ASSERT_EQ(m_device->Stop(), S_OK);
    EXPECT_EQ(m_device->Disconnect(), S_OK);
    // Read after Stop and Disconnect, when the recording has ended.
    const std::string file = tevok::test::ReadFileText(folder + "/stream.AVI");
    // Needed before the substr calls, since substr(8, 4) throws on a file shorter than 8 bytes. A
    // RIFF file opens with a four-byte tag, a four-byte size and then the form type at offset 8.
    ASSERT_GE(file.size(), 12u);
    EXPECT_EQ(file.substr(0, 4), "RIFF");
    EXPECT_EQ(file.substr(8, 4), "AVI ");
}

TEST_F(SimulatedCapture, WithoutAGraphStillAndStreamReportAnError)
{
    // The display filter's module gone: the capture graph cannot be made.
    ASSERT_EQ(tevok::test::RegisterModuleInProcess(TEVOK_CVTEVOK8_MODULE, true), S_OK);
    // The camera object already exists from SetUp, so selecting a size and format still works. The
    // error appears when a still or the stream needs a graph, and it is the same for both, even
    // with the buffer as the sole target.
    Select(Size800x600, FormatY16);
    EXPECT_EQ(m_device->Snapshot(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_DIRECTSHOW));
    EXPECT_EQ(m_device->Start(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_DIRECTSHOW));
}

} // namespace
