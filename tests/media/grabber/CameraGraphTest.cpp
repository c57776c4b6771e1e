// The capture graph of a camera: the capture filter over the USB camera driver and the camera
// controller model -> Smart Tee -> grabber -> null renderer, as the camera server builds it.
#include "CaptureTestSupport.h"
#include "GraphTestKit.h"
#include "KsCaptureFilter.h"

#include "ComRegistration.h"
#include "com/Com.h"

#include <gtest/gtest.h>

using namespace tevok::test;

namespace {

// Runs a simulated camera through a capture graph and checks that its Y8 frames reach the
// grabber's callback in order. The capture pin is set to Y8 first, then the filters are added and
// connected from the source downstream, and the transfer property is set before the graph runs.
// The callback records frames until three have come; the graph is stopped and the callback
// detached before the recording is judged.
COM_DEFINE_GUID(kSubtypeY8, "20203859-0000-0010-8000-00AA00389B71")

TEST(CameraGraph, TheCamerasFramesReachTheGrabberThroughTheSmartTee)
{
    ScopedModuleRegistration grabberModule{TEVOK_GRABBER_MODULE};
    ASSERT_EQ(grabberModule.Result(), S_OK);
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    RecordingCallback callback; // outlives the grabber, which may hold it until released
    {
        // The inner block releases every interface pointer and the camera before CoUninitialize
        // below, while the callback outside it is still alive.
        camera::CameraControllerModel::Options options;
        options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8;
        options.frames.format = camera::FrameFormat::Y8;
        dshow::test::CameraOnBus camera(options);

        CComPtr<IBaseFilter> source;
        ASSERT_EQ(dshow::CreateKsCaptureFilter(camera.Link(), IID_IBaseFilter, reinterpret_cast<void**>(&source)),
                  S_OK);
        CComPtr<IPin> capture = PinOf(source, u"Capture");
        CComPtr<IAMStreamConfig> config;
        ASSERT_EQ(capture.QueryInterface(&config), S_OK);
        AM_MEDIA_TYPE* y8 = nullptr;
        VIDEO_STREAM_CONFIG_CAPS caps{};
        // Index 1 is the second of the two formats enabled above; the subtype check guards against
        // a change in their order. The returned type belongs to the caller, hence DeleteMediaType
        // after SetFormat.
        ASSERT_EQ(config->GetStreamCaps(1, &y8, reinterpret_cast<BYTE*>(&caps)), S_OK);
        ASSERT_EQ(y8->subtype, kSubtypeY8);
        ASSERT_EQ(config->SetFormat(y8), S_OK);
        DeleteMediaType(y8);

        CComPtr<IBaseFilter> tee;
        ASSERT_EQ(dshow::CreateSmartTee(IID_IBaseFilter, reinterpret_cast<void**>(&tee)), S_OK);
        auto grabberFilter = Create<IBaseFilter>(CLSID_CVSampleGrabber);
        auto renderer = Create<IBaseFilter>(CLSID_CVNullRender);
        ASSERT_TRUE(grabberFilter && renderer);
        CComPtr<ICVSampleGrabber> grabber;
        ASSERT_EQ(grabberFilter.QueryInterface(&grabber), S_OK);

        CComPtr<IGraphBuilder> graph;
        ASSERT_EQ(dshow::CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
        ASSERT_EQ(graph->AddFilter(source, u"Camera"), S_OK);
        ASSERT_EQ(graph->AddFilter(tee, u"Smart Tee"), S_OK);
        ASSERT_EQ(graph->AddFilter(grabberFilter, u"Grabber"), S_OK);
        ASSERT_EQ(graph->AddFilter(renderer, u"Null Video Renderer"), S_OK);
        ASSERT_EQ(graph->ConnectDirect(capture, PinOf(tee, u"Input"), nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(PinOf(tee, u"Capture"), PinOf(grabberFilter, u"Input"), nullptr), S_OK);
        CComPtr<IEnumPins> pins;
        ASSERT_EQ(renderer->EnumPins(&pins), S_OK);
        CComPtr<IPin> rendererInput;
        // The renderer's first pin is taken by enumeration, so the test does not depend on its
        // name.
        ASSERT_EQ(pins->Next(1, &rendererInput, nullptr), S_OK);
        ASSERT_EQ(graph->ConnectDirect(PinOf(grabberFilter, u"Output"), rendererInput, nullptr), S_OK);

        CComPtr<IKsPropertySet> properties;
        ASSERT_EQ(source.QueryInterface(&properties), S_OK);
        char on[] = "r_DU";
        // Passes the four characters without the terminating zero that the array also holds.
        ASSERT_EQ(properties->Set(kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_FRAME_TRANSFER_START, nullptr, 0, on, 4),
                  S_OK);
        // Mode 1 asks for BufferCB, the only call that WaitForCalls counts; with SampleCB the wait
        // would run to its bound.
        ASSERT_EQ(grabber->SetCallback(&callback, 1), S_OK);
        CComPtr<IMediaControl> control;
        ASSERT_EQ(graph.QueryInterface(&control), S_OK);
        ASSERT_TRUE(SUCCEEDED(control->Run()));
        // Returns after the bound even with fewer calls. The count is asserted only after Stop and
        // the detaching, so a shortfall still leaves the graph stopped.
        const size_t arrived = callback.WaitForCalls(3);
        EXPECT_EQ(control->Stop(), S_OK);
        const size_t stopped = callback.CallCount();
        ASSERT_EQ(grabber->SetCallback(nullptr, 0), S_OK);
        ASSERT_GE(arrived, 3u);
        EXPECT_EQ(callback.CallCount(), stopped) << "no frame after Stop returned";

        const auto calls = callback.Calls();
        for (size_t i = 0; i < calls.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "frame " << i + 1);
            // One byte per pixel makes 307200 bytes; a larger buffer is accepted.
            ASSERT_GE(calls[i].length, 640 * 480);
            if (i > 0) {
                // Sequence numbers must rise but need not be consecutive: 4, 6, 7 passes, while a
                // repeated or reordered frame fails.
                EXPECT_GT(camera::FrameGenerator::SequenceOf(calls[i].data.data()),
                          camera::FrameGenerator::SequenceOf(calls[i - 1].data.data()));
            }
        }
    }
    CoUninitialize();
}

} // namespace
