// The capture filter over the KsCamUsb driver and the camera model: its listing in the video-input
// category, IKsPropertySet, IAMStreamConfig and frames through the Smart Tee to a renderer.
#include "CaptureTestSupport.h"
#include "KsCaptureFilter.h"

#include "com/AtlWrappers.h"
#include "dshow/DShow.h"
#include "dshow/Registration.h"

#include <cstring>

using dshow::test::CameraOnBus;
using dshow::test::FrameLog;
using dshow::test::RecordingRenderer;

namespace {

// The tests expect this subtype at capability 1 and at capability 3 when the camera offers both
// RGB24 and Y8.
COM_DEFINE_GUID(kSubtypeY8, "20203859-0000-0010-8000-00AA00389B71")

CComPtr<IPin> PinNamed(IBaseFilter* filter, const char16_t* id)
{
    // FindPin hands back a counted reference, which the smart pointer takes over. The check is
    // EXPECT because ASSERT cannot be used in a function that returns a value, so a missing pin
    // comes back as null and the caller has to test it before use.
    CComPtr<IPin> pin;
    EXPECT_EQ(filter->FindPin(id, &pin), S_OK) << "no pin " << com::Utf16ToUtf8(id);
    return pin;
}

// Gives an empty string both when the property is missing and when it is not a BSTR. The VARIANT
// is initialised first because VariantClear runs on it on either path, and that call also frees
// the string that was read.
std::string BagText(IPropertyBag* bag, const char16_t* name)
{
    VARIANT v;
    VariantInit(&v);
    std::string text;
    if (bag->Read(name, &v, nullptr) == S_OK && v.vt == VT_BSTR)
        text = com::BstrToUtf8(v.bstrVal);
    VariantClear(&v);
    return text;
}

// The capture filter bound from the video-input category, as the camera server finds it.
CComPtr<IBaseFilter> BindCameraFromCategory(std::string* friendlyName, std::string* productId)
{
    CComPtr<ICreateDevEnum> devices;
    EXPECT_EQ(dshow::CreateSystemDeviceEnum(IID_ICreateDevEnum, reinterpret_cast<void**>(&devices)), S_OK);
    CComPtr<IEnumMoniker> monikers;
    // An empty category answers S_FALSE and leaves the enumerator null, so the pointer is tested
    // before it is used; the caller then gets a null filter.
    EXPECT_EQ(devices->CreateClassEnumerator(CLSID_VideoInputDeviceCategory, &monikers, 0), S_OK);
    if (!monikers)
        return {};
    CComPtr<IMoniker> moniker;
    ULONG fetched = 0;
    // Takes the first device of the category, so the camera must be on the bus, with its driver
    // loaded, before this function is called.
    EXPECT_EQ(monikers->Next(1, &moniker, &fetched), S_OK);
    if (!moniker)
        return {};
    CComPtr<IPropertyBag> bag;
    EXPECT_EQ(moniker->BindToStorage(nullptr, nullptr, IID_IPropertyBag, reinterpret_cast<void**>(&bag)), S_OK);
    // The two strings are those the driver binding of CameraOnBus was given as properties. They
    // stay as the caller left them if there is no bag.
    if (bag) {
        *friendlyName = BagText(bag, u"FriendlyName");
        *productId = BagText(bag, u"ProductID");
    }
    CComPtr<IBaseFilter> filter;
    EXPECT_EQ(moniker->BindToObject(nullptr, nullptr, IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    return filter;
}

// The camera is declared first and therefore destroyed last, after the filter and the property set
// that reach its driver have been released.
TEST(CaptureFilter, IsListedInTheVideoInputCategoryAndRoundTripsACommand)
{
    CameraOnBus camera;
    std::string name, product;
    CComPtr<IBaseFilter> filter = BindCameraFromCategory(&name, &product);
    ASSERT_TRUE(filter);
    EXPECT_EQ(name, "Corvo_USB-BOX_CAM");
    EXPECT_EQ(product, "7322");

    CComPtr<IKsPropertySet> properties;
    ASSERT_EQ(filter.QueryInterface(&properties), S_OK);
    const std::string command = "s_GAIN 12";
    // Set takes a non-const buffer, hence the cast. The length is that of the text without its
    // terminating zero, here 9 bytes.
    ASSERT_EQ(properties->Set(kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_COMMAND, nullptr, 0,
                              const_cast<char*>(command.data()), static_cast<DWORD>(command.size())),
              S_OK);
    char reply[kscam::kMaxResponseBytes] = {};
    DWORD returned = 0;
    ASSERT_EQ(properties->Get(kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_COMMAND_RESPONSE, nullptr, 0, reply,
                              sizeof(reply), &returned),
              S_OK);
    // The reply is cut to the returned length, as no terminating zero is relied on. Its first ten
    // characters are compared, exactly the length of "s_GAIN 200"; what follows may vary.
    EXPECT_EQ(std::string(reply, returned).substr(0, 10), "s_GAIN 200");
    // Looks at the model's own record, which shows that the command text arrived unchanged
    // whatever the reply says.
    EXPECT_EQ(camera.Model().Protocol().Commands().back(), "s_GAIN 12");

    ULONG number = ~0u;
    EXPECT_EQ(
        properties->Get(kscam::PROPSETID_CAMERA_TRANSFER, kscam::GET_DEVICE_NUMBER, nullptr, 0, &number, 4, &returned),
        S_OK);
    EXPECT_EQ(returned, 4u);
    // A request of a set the driver does not have fails as the camera server expects.
    EXPECT_TRUE(FAILED(properties->Get(CLSID_SmartTee, 1, nullptr, 0, &number, 4, &returned)));
}

// Two formats times two sizes make four capabilities, numbered 0 to 3, so index 3 is the second
// size in the second format: 640 by 480 in Y8.
TEST(CaptureFilter, StreamCapabilitiesAreTheDriversRangesAndSetFormatChoosesOne)
{
    camera::CameraControllerModel::Options options;
    options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8;
    options.formats.sizes = {{1280, 1024}, {640, 480}};
    CameraOnBus camera(options);
    CComPtr<IBaseFilter> filter;
    ASSERT_EQ(dshow::CreateKsCaptureFilter(camera.Link(), IID_IBaseFilter, reinterpret_cast<void**>(&filter)), S_OK);
    CComPtr<IPin> pin = PinNamed(filter, u"Capture");
    ASSERT_TRUE(pin);
    CComPtr<IAMStreamConfig> config;
    ASSERT_EQ(pin.QueryInterface(&config), S_OK);

    int count = 0, size = 0;
    ASSERT_EQ(config->GetNumberOfCapabilities(&count, &size), S_OK);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(size, int(sizeof(VIDEO_STREAM_CONFIG_CAPS)));
    AM_MEDIA_TYPE* mt = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    // The media type is allocated for the caller, who must release it with DeleteMediaType; the
    // capabilities go into the caller's own structure.
    ASSERT_EQ(config->GetStreamCaps(3, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(mt->majortype, MEDIATYPE_Video);
    EXPECT_EQ(mt->subtype, kSubtypeY8);
    EXPECT_EQ(mt->formattype, FORMAT_VideoInfo);
    // The length is asserted before the cast, since the format block is read as a VIDEOINFOHEADER
    // from here on.
    ASSERT_EQ(mt->cbFormat, sizeof(VIDEOINFOHEADER));
    auto* vih = reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat);
    EXPECT_EQ(vih->bmiHeader.biWidth, 640);
    EXPECT_EQ(caps.MaxOutputSize.cx, 640);
    // Frame intervals count units of 100 ns: 666666 is about 66.7 ms, or 15 frames a second.
    EXPECT_EQ(caps.MinFrameInterval, 666666);

    // 1000000 units are 100 ms, or 10 frames a second, slower than the shortest interval and
    // different from it. GetFormat must therefore return what was set, not the capability's
    // default.
    vih->AvgTimePerFrame = 1000000;
    ASSERT_EQ(config->SetFormat(mt), S_OK);
    // The header pointer taken above points into this block and must not be used after this call.
    DeleteMediaType(mt);
    AM_MEDIA_TYPE* current = nullptr;
    ASSERT_EQ(config->GetFormat(&current), S_OK);
    EXPECT_EQ(current->subtype, kSubtypeY8);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat)->AvgTimePerFrame, 1000000);
    EXPECT_EQ(reinterpret_cast<VIDEOINFOHEADER*>(current->pbFormat)->bmiHeader.biHeight, 480);
    DeleteMediaType(current);

    // Past the last capability and with a size no range has.
    EXPECT_EQ(config->GetStreamCaps(4, &mt, reinterpret_cast<BYTE*>(&caps)), S_FALSE);
    ASSERT_EQ(config->GetStreamCaps(0, &mt, reinterpret_cast<BYTE*>(&caps)), S_OK);
    // The rest of the type stays as the driver offered it, so the width alone, neither 1280 nor
    // 640, causes the refusal.
    reinterpret_cast<VIDEOINFOHEADER*>(mt->pbFormat)->bmiHeader.biWidth = 800;
    EXPECT_EQ(config->SetFormat(mt), VFW_E_INVALIDMEDIATYPE);
    DeleteMediaType(mt);
}

// The model is told to produce Y8 frames and the pin is set to the same subtype, so both ends
// agree on one byte per pixel. The format has to be chosen before the pin is connected.
TEST(CaptureFilter, StreamsTheCamerasFramesThroughTheSmartTeeToARenderer)
{
    camera::CameraControllerModel::Options options;
    options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8;
    options.frames.format = camera::FrameFormat::Y8;
    CameraOnBus camera(options);
    CComPtr<IBaseFilter> source;
    ASSERT_EQ(dshow::CreateKsCaptureFilter(camera.Link(), IID_IBaseFilter, reinterpret_cast<void**>(&source)), S_OK);
    CComPtr<IAMStreamConfig> config;
    CComPtr<IPin> capture = PinNamed(source, u"Capture");
    ASSERT_EQ(capture.QueryInterface(&config), S_OK);
    AM_MEDIA_TYPE* y8 = nullptr;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    ASSERT_EQ(config->GetStreamCaps(1, &y8, reinterpret_cast<BYTE*>(&caps)), S_OK);
    ASSERT_EQ(y8->subtype, kSubtypeY8);
    ASSERT_EQ(config->SetFormat(y8), S_OK);
    DeleteMediaType(y8);

    CComPtr<IBaseFilter> tee;
    ASSERT_EQ(dshow::CreateSmartTee(IID_IBaseFilter, reinterpret_cast<void**>(&tee)), S_OK);
    HRESULT hr = S_OK;
    auto* renderer = new RecordingRenderer(&hr);
    CComPtr<IBaseFilter> sink;
    // This takes a reference for the sink pointer, which keeps the renderer alive; the raw pointer
    // beside it is valid for as long as the sink is held.
    ASSERT_EQ(renderer->NonDelegatingQueryInterface(IID_IBaseFilter, reinterpret_cast<void**>(&sink)), S_OK);

    CComPtr<IGraphBuilder> graph;
    ASSERT_EQ(dshow::CreateFilterGraph(IID_IGraphBuilder, reinterpret_cast<void**>(&graph)), S_OK);
    ASSERT_EQ(graph->AddFilter(source, u"Source"), S_OK);
    ASSERT_EQ(graph->AddFilter(tee, u"Smart Tee"), S_OK);
    ASSERT_EQ(graph->AddFilter(sink, u"Sink"), S_OK);
    // Connected from the source downwards, so the type set on the capture pin has reached the tee
    // before its Preview pin is joined to the renderer.
    ASSERT_EQ(graph->Connect(capture, PinNamed(tee, u"Input")), S_OK);
    ASSERT_EQ(graph->Connect(PinNamed(tee, u"Preview"), PinNamed(sink, u"In")), S_OK);

    CComPtr<IKsPropertySet> properties;
    ASSERT_EQ(source.QueryInterface(&properties), S_OK);
    char on[] = "r_DU";
    // The length 4 leaves out the array's terminating zero.
    ASSERT_EQ(properties->Set(kscam::PROPSETID_CAMERA_TRANSFER, kscam::SET_FRAME_TRANSFER_START, nullptr, 0, on, 4),
              S_OK);
    CComPtr<IMediaControl> control;
    ASSERT_EQ(graph.QueryInterface(&control), S_OK);
    ASSERT_TRUE(SUCCEEDED(control->Run()));
    // The result is kept and asserted after Stop, so that a wait that times out still ends with a
    // stopped graph.
    const bool arrived = renderer->Log().WaitForDistinct(3);
    EXPECT_EQ(control->Stop(), S_OK);
    ASSERT_TRUE(arrived);

    // A copy taken after Stop. It can hold more than three entries, because repeated frames are
    // logged as well.
    const auto frames = renderer->Log().Frames();
    for (std::size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i);
        // One byte per pixel: 640 times 480 is 307200.
        EXPECT_EQ(frames[i].size, 640u * 480u);
        EXPECT_TRUE(frames[i].timeValid);
        // The driver may hand the newest frame again to a read that comes before the next one.
        if (i > 0) {
            EXPECT_GE(frames[i].sequence, frames[i - 1].sequence);
            EXPECT_GE(frames[i].time, frames[i - 1].time);
        }
    }
    // The pin cannot change its format while connected.
    AM_MEDIA_TYPE* rgb = nullptr;
    // Capabilities can still be read on a connected pin. Stop did not break the connection, so
    // setting a format is still refused.
    ASSERT_EQ(config->GetStreamCaps(0, &rgb, reinterpret_cast<BYTE*>(&caps)), S_OK);
    EXPECT_EQ(config->SetFormat(rgb), VFW_E_ALREADY_CONNECTED);
    DeleteMediaType(rgb);
}

} // namespace
