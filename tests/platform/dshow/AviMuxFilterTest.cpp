// Stream capture to a file: camera -> Smart Tee (capture output) -> AVI Mux -> File Writer, made by
// class id as the camera server makes them; the file is read back by ffprobe.
#include "CaptureTestSupport.h"
#include "KsCaptureFilter.h"

#include "OutsideTools.h"
#include "TestSandbox.h"
#include "com/AtlWrappers.h"
#include "com/ComApi.h"
#include "dshow/Registration.h"

#include <array>
#include <cstdio>
#include <filesystem>

using dshow::test::CameraOnBus;
using dshow::test::RecordingRenderer;

namespace {

// Reads until the command closes its output; the 2>&1 in the command below brings ffprobe's error
// messages into the text that a failed check prints.
std::string Output(const std::string& command)
{
    std::string out;
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    std::array<char, 256> buffer{};
    while (pipe && fgets(buffer.data(), buffer.size(), pipe.get()))
        out += buffer.data();
    return out;
}

// The smart pointer owns the reference FindPin hands out. A miss is recorded here without ending
// the test, since a function that returns a value cannot use ASSERT.
CComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* id)
{
    CComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(id, &pin), S_OK) << "no pin " << com::Utf16ToUtf8(id);
    return pin;
}

// A failure is recorded but the caller still gets a pointer, so callers test it before use.
template <class I> CComPtr<I> Create(REFCLSID clsid)
{
    CComPtr<I> object;
    EXPECT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, uuidof<I>(), reinterpret_cast<void**>(&object)),
              S_OK);
    return object;
}

TEST(AviMuxFilter, CapturesTheCamerasFramesIntoAnAviFileThatFfprobeReads)
{
    ASSERT_TRUE(tevok::test::NeedTool("ffprobe"));
    // The inner block releases the filters, the graph and the other interface pointers before
    // CoUninitialize, which must come after the last use of COM on this thread.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        // One size is offered and the frame generator is set to match it, so the connections can
        // settle only on 64 x 48.
        camera::CameraControllerModel::Options options;
        options.formats.sizes = {{64, 48}};
        options.frames.width = 64;
        options.frames.height = 48;
        CameraOnBus camera(options);
        CComPtr<IBaseFilter> source;
        ASSERT_EQ(dshow::CreateKsCaptureFilter(camera.Link(), IID_IBaseFilter, reinterpret_cast<void**>(&source)),
                  S_OK);
        CComPtr<IBaseFilter> tee = Create<IBaseFilter>(CLSID_SmartTee);
        CComPtr<IBaseFilter> mux = Create<IBaseFilter>(CLSID_AviDest);
        CComPtr<IBaseFilter> writer = Create<IBaseFilter>(CLSID_FileWriter);
        ASSERT_TRUE(tee && mux && writer);
        HRESULT hr = S_OK;
        // The raw pointer is kept to reach the log; sink holds the counted reference that keeps
        // the renderer alive.
        auto* renderer = new RecordingRenderer(&hr);
        CComPtr<IBaseFilter> sink;
        ASSERT_EQ(renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink)), S_OK);

        const std::string path = tevok::test::SandboxDir() + "/capture.avi";
        // A longer file of the same name is replaced, not written into.
        tevok::test::WriteFileText(path, std::string(1 << 20, 'x'));
        CComPtr<IFileSinkFilter2> fileSink;
        ASSERT_EQ(writer.QueryInterface(&fileSink), S_OK);
        // Widened one char at a time, which holds for ASCII paths.
        const std::u16string widePath(path.begin(), path.end());
        ASSERT_EQ(fileSink->SetFileName(widePath.c_str(), nullptr), S_OK);
        // Overwrite mode makes the writer drop the old content. Otherwise the megabyte written
        // above would outlast the much shorter capture and spoil the size check at the end.
        ASSERT_EQ(fileSink->SetMode(AM_FILE_OVERWRITE), S_OK);

        CComPtr<IGraphBuilder> graph;
        ASSERT_EQ(dshow::CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
        ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
        ASSERT_EQ(graph->AddFilter(tee, u"Smart Tee"), S_OK);
        ASSERT_EQ(graph->AddFilter(mux, u"Mux"), S_OK);
        ASSERT_EQ(graph->AddFilter(writer, u"File Writer"), S_OK);
        ASSERT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
        // Connected from the camera downwards, because the tee can offer a type on its outputs
        // only once its input has agreed on one. The preview branch feeds the recording sink,
        // which lets the test see that frames flow while the capture branch writes the file.
        ASSERT_EQ(graph->Connect(PinNamed(source, u"Capture"), PinNamed(tee, u"Input")), S_OK);
        ASSERT_EQ(graph->Connect(PinNamed(tee, u"Capture"), PinNamed(mux, u"Input 01")), S_OK);
        ASSERT_EQ(graph->Connect(PinNamed(mux, u"AVI Out"), PinNamed(writer, u"in")), S_OK);
        ASSERT_EQ(graph->Connect(PinNamed(tee, u"Preview"), PinNamed(sink, u"In")), S_OK);

        CComPtr<IKsPropertySet> properties;
        ASSERT_EQ(source.QueryInterface(&properties), S_OK);
        // The command is sent as four characters, without the terminator that the array also
        // holds, and before the graph runs.
        char on[] = "r_DU";
        ASSERT_EQ(properties->Set(kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_FRAME_TRANSFER_START, nullptr, 0, on, 4),
                  S_OK);
        CComPtr<IMediaControl> control;
        ASSERT_EQ(graph.QueryInterface(&control), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // The result is kept and checked only after Stop, so that a timeout does not leave the
        // test with the graph still running.
        const bool arrived = renderer->Log().WaitForCount(5);
        EXPECT_EQ(control->Stop(), S_OK);
        ASSERT_TRUE(arrived);

        // Probed only after Stop, since the index follows the last frame and the file is not
        // complete before that.
        const std::string probe = Output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                         "stream=codec_name,width,height,pix_fmt,nb_read_frames -of default=nw=1 '" +
                                         path + "' 2>&1");
        EXPECT_NE(probe.find("codec_name=rawvideo"), std::string::npos) << probe;
        EXPECT_NE(probe.find("width=64\nheight=48"), std::string::npos) << probe;
        EXPECT_NE(probe.find("pix_fmt=bgr24"), std::string::npos) << probe;
        const auto at = probe.find("nb_read_frames=");
        ASSERT_NE(at, std::string::npos) << probe;
        // 15 is the length of "nb_read_frames="; stoi stops at the line end after the digits.
        const int frames = std::stoi(probe.substr(at + 15));
        // The sink counted five frames, but more may pass before Stop, so the exact size is worked
        // out from the number found. Each frame costs an 8-byte chunk header, 9216 bytes of pixels
        // and a 16-byte index entry. Five frames make 224 + 46120 + 8 + 80 = 46432 bytes.
        EXPECT_GE(frames, 5) << probe;
        // Header, frame chunks and index only: nothing is left of the old file.
        EXPECT_EQ(std::filesystem::file_size(path), 212u + 12u + frames * (8u + 64u * 48u * 3u) + 8u + 16u * frames);
    }
    CoUninitialize();
}

TEST(AviMuxFilter, ARunWithoutAWritableFileFailsAndWritesNothing)
{
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    {
        camera::CameraControllerModel::Options options;
        options.formats.sizes = {{64, 48}};
        CameraOnBus camera(options);
        const std::string missingFolder = tevok::test::SandboxDir() + "/no such folder/capture.avi";
        struct Case {
            const char* what;
            std::string path; // empty: no file name given
        };
        const Case cases[] = {{"no file name", ""}, {"a folder that does not exist", missingFolder}};
        // Each case builds new filters and a new graph over the same camera, so nothing set in the
        // first case reaches the second.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            CComPtr<IBaseFilter> source;
            ASSERT_EQ(dshow::CreateKsCaptureFilter(camera.Link(), IID_IBaseFilter, reinterpret_cast<void**>(&source)),
                      S_OK);
            CComPtr<IBaseFilter> mux = Create<IBaseFilter>(CLSID_AviDest);
            CComPtr<IBaseFilter> writer = Create<IBaseFilter>(CLSID_FileWriter);
            ASSERT_TRUE(mux && writer);
            if (!c.path.empty()) {
                CComPtr<IFileSinkFilter2> fileSink;
                ASSERT_EQ(writer.QueryInterface(&fileSink), S_OK);
                const std::u16string widePath(c.path.begin(), c.path.end());
                // Naming a file in a missing folder is accepted here; the failure is expected only
                // when the graph runs.
                ASSERT_EQ(fileSink->SetFileName(widePath.c_str(), nullptr), S_OK);
            }
            CComPtr<IGraphBuilder> graph;
            ASSERT_EQ(dshow::CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
            ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
            ASSERT_EQ(graph->AddFilter(mux, u"Mux"), S_OK);
            ASSERT_EQ(graph->AddFilter(writer, u"File Writer"), S_OK);
            ASSERT_EQ(graph->Connect(PinNamed(source, u"Capture"), PinNamed(mux, u"Input 01")), S_OK);
            ASSERT_EQ(graph->Connect(PinNamed(mux, u"AVI Out"), PinNamed(writer, u"in")), S_OK);
            CComPtr<IMediaControl> control;
            ASSERT_EQ(graph.QueryInterface(&control), S_OK);
            EXPECT_TRUE(FAILED(control->Run()));
            // A failed Run may leave some filters already started, so the graph is stopped before
            // it is released. The result does not matter to this test.
            control->Stop();
        }
        EXPECT_FALSE(std::filesystem::exists(missingFolder));
    }
    CoUninitialize();
}

} // namespace
