// Stills, time-lapse stills and the live stream of a real controller: the camera controller model
// on the simulated bus behind the camera driver, reached through the device list.
#include "CameraTestSupport.h"

#include "ComRegistration.h"
#include "RendererTestWindow.h"
#include "StatusTestSupport.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

using namespace camtest;

namespace {

std::vector<BYTE> TakeBytes(BSTR data, LONG size)
{
    std::vector<BYTE> bytes;
    if (data)
        bytes.assign(reinterpret_cast<const BYTE*>(data), reinterpret_cast<const BYTE*>(data) + size);
    SysFreeString(data);
    return bytes;
}

std::size_t IndexOf(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<std::size_t>(std::find(commands.begin(), commands.end(), command) - commands.begin());
}

// The display filter the capture graph is built with.
const GUID kDisplayFilterClass = GuidFromText("B5499B2A-09CD-4970-8A0E-647E776FEDEB");

// Makes the objects of a class through the class object registered before it, after running
// `before`: a failure it answers fails the creation instead.
class HookedFactory final : public IClassFactory {
public:
    HookedFactory(REFCLSID clsid, std::function<HRESULT()> before) : m_before(std::move(before))
    {
        EXPECT_EQ(CoGetClassObject(clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                   reinterpret_cast<void**>(&m_real)),
                  S_OK);
    }
    HRESULT QueryInterface(REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (riid != IID_IUnknown && riid != IID_IClassFactory)
            return E_NOINTERFACE;
        *ppv = static_cast<IClassFactory*>(this);
        return S_OK;
    }
    // Lives on the test's stack, longer than its registration.
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override
    {
        *ppv = nullptr;
        if (const HRESULT hr = m_before(); FAILED(hr))
            return hr;
        return m_real ? m_real->CreateInstance(outer, riid, ppv) : E_FAIL;
    }
    HRESULT LockServer(BOOL) override { return S_OK; }

private:
    CComPtr<IClassFactory> m_real;
    std::function<HRESULT()> m_before;
};

// A head-21 camera sending 640 x 480 Y16 frames, its status block saying so.
class ModelCamera : public CameraServerTest {
protected:
    void SetUp() override
    {
        CameraServerTest::SetUp();
        if (HasFatalFailure())
            return;
        PlugCamera(CameraOptions());
        SetStatus({});
        OpenList(1);
        // The real controller connected: samples are the camera's, not simulated pictures.
        ASSERT_EQ(m_device->Connect(), S_OK);
    }
    void TearDown() override
    {
        if (m_device) {
            m_device->Stop();
            m_device->Disconnect();
        }
        CameraServerTest::TearDown();
    }

    // Head 21, Y16, 640 x 480, scan code 0, transfer mode 1, not frozen, time code 100 (100 ms),
    // exposure index 13, with the given fields changed.
    void SetStatus(std::initializer_list<std::pair<int, unsigned>> changes)
    {
        std::vector<std::pair<int, unsigned>> fields = {{33, 21}, {27, 6}, {1, 0}, {49, 640}, {50, 480},
                                                        {28, 1},  {35, 0}, {2, 0}, {31, 100}, {32, 13}};
        for (const auto& change : changes) {
            auto it = std::find_if(fields.begin(), fields.end(), [&](auto& f) { return f.first == change.first; });
            if (it != fields.end())
                it->second = change.second;
            else
                fields.push_back(change);
        }
        std::string block = StatusBlockWith({});
        for (const auto& [field, value] : fields)
            block.replace(static_cast<std::size_t>(StatusFieldOffset(field)), 4, Format("%04X", value & 0xFFFFu));
        Model().SetValue("r_INFS", block.substr(kStatusPrefixLength));
        AgeStatusCache();
    }
    // Lets the controller's cached block age past its freshness.
    virtual void AgeStatusCache() = 0;
    virtual camera::CameraControllerModel::Options CameraOptions()
    {
        camera::CameraControllerModel::Options options;
        options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8 | camera::kFormatY160;
        options.frames.format = camera::FrameFormat::Y160;
        options.frames.width = 640;
        options.frames.height = 480;
        return options;
    }
    std::vector<BYTE> Read()
    {
        LONG size = -1;
        BSTR data = nullptr;
        EXPECT_EQ(m_device->ReadBuffer(&size, &data), S_OK);
        return TakeBytes(data, size);
    }
    bool IsCameraFrame(const std::vector<BYTE>& frame)
    {
        return frame.size() >= 4 && camera::FrameGenerator::Verify(Model().Frames(), frame.data(), frame.size());
    }
    std::vector<std::string> Commands() { return Model().Protocol().Commands(); }
    LONG Property(HRESULT (IC1Device::*get)(LONG*))
    {
        LONG value = -1;
        EXPECT_EQ((m_device->*get)(&value), S_OK);
        return value;
    }
};

// Stills: device waits cost nothing (a manual clock advanced by the sleeps).
class ModelCapture : public ModelCamera {
protected:
    ModelCapture() : m_clock(std::make_shared<win::ManualClock>()) { m_clock->SetAutoAdvanceOnSleep(true); }
    void AgeStatusCache() override { m_clock->Advance(100); }
    std::shared_ptr<win::ManualClock> m_clock;
    win::ScopedClock m_scopedClock{m_clock};
};

// The live stream: the driver's frame timer needs running time; 40 times faster than real.
class ModelStream : public ModelCamera {
protected:
    void AgeStatusCache() override { Sleep(100); }
    win::ScopedClock m_scopedClock{std::make_shared<win::AcceleratedClock>(40.0)};
};

TEST_F(ModelCapture, ASnapshotReadsOneCameraFrameIntoTheBuffer)
{
    ASSERT_EQ(m_device->put__SaturationThreshold(0), S_OK);
    ASSERT_EQ(m_device->Snapshot(RenderBuffer), S_OK);
    const auto frame = Read();
    ASSERT_EQ(frame.size(), 640u * 480 * 2);
    EXPECT_TRUE(IsCameraFrame(frame)) << "the frame is the camera's, whole";
    EXPECT_EQ(Property(&IC1Device::get_IsSaturation), 1) << "every pixel reaches a threshold of 0";
    EXPECT_EQ(Property(&IC1Device::get_IsNewFrame), 0);

    // The frame output is switched on for the read and off again.
    const auto switches = Model().Switches();
    EXPECT_NE(std::find_if(switches.begin(), switches.end(), [](const auto& s) { return s.on; }), switches.end());
    EXPECT_FALSE(Model().OutputOn());
    EXPECT_NE(ServerLogText().find("Success"), std::string::npos);
}

TEST_F(ModelCapture, AStillOfAFormatTheRulesRefuseReadsNothing)
{
    struct Case {
        const char* what;
        std::initializer_list<std::pair<int, unsigned>> fields;
    };
    const Case cases[] = {
        {"RAW on head 6 with scan code 0", {{33, 6}, {27, 3}, {1, 0}}},
        {"an unknown format", {{27, 9}}},
        {"a size head 21 does not have", {{49, 800}, {50, 600}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetStatus(c.fields);
        const std::size_t before = Model().Switches().size();
        EXPECT_EQ(m_device->Snapshot(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_INVALID_FORMAT));
        EXPECT_EQ(Model().Switches().size(), before) << "the frame output is not touched";
    }
}

TEST_F(ModelCapture, ATimelapseSnapshotWaitsThePendingTimeOutForTheFrozenFrame)
{
    const auto before = m_clock->NowMs();
    ASSERT_EQ(m_device->TimelapseSnapshot(RenderBuffer), S_OK);
    EXPECT_GE(m_clock->NowMs() - before, 8000u) << "exposure index 13 waits 8 s for the frozen frame";
    EXPECT_TRUE(IsCameraFrame(Read()));

    std::vector<std::string> commands;
    for (const std::string& c : Commands())
        if (c.rfind("r_", 0) != 0) // the status reads between them
            commands.push_back(c);
    const std::size_t on = IndexOf(commands, "s_TLPSON");
    ASSERT_LT(on, commands.size());
    EXPECT_EQ(commands.at(on + 1), "t_SRHLF") << "scan code 0 reads half frames";
    EXPECT_EQ(commands.at(on + 2), "s_FZON");
    EXPECT_EQ(commands.at(on + 3), "s_FZOFF");
    EXPECT_EQ(commands.at(on + 4), "s_TLPSOFF");
    EXPECT_NE(ServerLogText().find("POS_INF_TIME2=13, TimeOut=8[sec]"), std::string::npos);
}

TEST_F(ModelCapture, AManualExposureOnHead21IsSetToItsDetailedTimeAndWaitedFor)
{
    // Manual exposure, a time code worth 100 ms, a detailed time of 40000 ms.
    SetStatus({{2, 2}, {31, 0x8001}, {54, 40000}, {55, 0}});
    const auto before = m_clock->NowMs();
    ASSERT_EQ(m_device->Snapshot(RenderBuffer), S_OK);
    EXPECT_GE(m_clock->NowMs() - before, 40000u + 1333 + 50);
    const auto commands = Commands();
    const std::size_t first = IndexOf(commands, "s_CMSP 1");
    ASSERT_LT(first, commands.size());
    EXPECT_LT(first, IndexOf(commands, "s_CMSP 40000"));
    EXPECT_LT(IndexOf(commands, "s_CMSP 40000"), commands.size());
    EXPECT_TRUE(IsCameraFrame(Read()));
}

TEST_F(ModelCapture, ATimeCodeOfZeroWaitsTheMinimum)
{
    SetStatus({{31, 0}});
    const auto before = m_clock->NowMs();
    EXPECT_EQ(m_device->Snapshot(RenderBuffer), S_OK);
    EXPECT_GE(m_clock->NowMs() - before, 100u);
    EXPECT_TRUE(IsCameraFrame(Read()));
}

TEST_F(ModelCapture, AStillShorterThanTheStatusSaysIsRefused)
{
    // The status block says 640 x 512 (480 lines kept from the middle); the camera sends 480 lines.
    SetStatus({{50, 512}});
    struct Case {
        const char* what;
        HRESULT (IC1Device::*still)(EnumRender);
    };
    for (const Case& c :
         {Case{"snapshot", &IC1Device::Snapshot}, Case{"time-lapse snapshot", &IC1Device::TimelapseSnapshot}}) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ((m_device->*c.still)(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_GET_IMAGE));
        EXPECT_TRUE(Read().empty()) << "no frame with missing lines is handed out";
        EXPECT_FALSE(Model().OutputOn());
    }
    // The same camera with a status block that matches its frames.
    SetStatus({});
    ASSERT_EQ(m_device->Snapshot(RenderBuffer), S_OK);
    EXPECT_TRUE(IsCameraFrame(Read()));
}

TEST_F(ModelCapture, ADisplayUpdateDuringAGraphBuildSeesNoGraphOrAWholeOne)
{
    // While the still builds its graph, at the creation of each display filter, another thread
    // applies the display settings (as the interface thread does while a round takes its still).
    std::vector<HRESULT> during;
    HookedFactory hooked(kDisplayFilterClass, [&] {
        HRESULT result = E_UNEXPECTED;
        std::thread other([&] {
            CoInitialize(nullptr);
            result = m_device->UpdateTransformParam();
            CoUninitialize();
        });
        other.join();
        during.push_back(result);
        return S_OK;
    });
    std::optional<tevok::test::ScopedClassObject> registration;
    registration.emplace(kDisplayFilterClass, &hooked);
    ASSERT_EQ(registration->Result(), S_OK);
    ASSERT_EQ(m_device->Snapshot(RenderBuffer), S_OK);
    registration.reset();
    EXPECT_EQ(during, std::vector<HRESULT>(2, S_OK)) << "a half-built graph has no display filters";
    EXPECT_TRUE(IsCameraFrame(Read()));
    HRESULT after = E_UNEXPECTED;
    std::thread other([&] {
        CoInitialize(nullptr);
        after = m_device->UpdateTransformParam();
        CoUninitialize();
    });
    other.join();
    EXPECT_EQ(after, S_OK) << "the built graph's display filters take the settings";
}

TEST_F(ModelStream, TheLiveStreamFillsTheBufferUntilItStops)
{
    LONG support = 0;
    ASSERT_EQ(m_device->_GetSupportedFormat(&support), S_OK);
    EXPECT_EQ(support, 1 | 8 | 16);
    ASSERT_EQ(m_device->Start(RenderBuffer), S_OK);
    EXPECT_EQ(m_device->Snapshot(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_GRAPH_RUNNING));
    EXPECT_EQ(m_device->Start(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_GRAPH_RUNNING));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.CountOf(DISPID_TEVOKCAM_ONNEWIMAGE) >= 3; }));
    const auto first = Read();
    ASSERT_TRUE(PumpUntil([&] { return Property(&IC1Device::get_IsNewFrame) == 1; }));
    const auto second = Read();
    ASSERT_EQ(m_device->Stop(), S_OK);
    EXPECT_TRUE(IsCameraFrame(first));
    EXPECT_TRUE(IsCameraFrame(second));
    EXPECT_GT(camera::FrameGenerator::SequenceOf(second.data()), camera::FrameGenerator::SequenceOf(first.data()));
    EXPECT_FALSE(Model().OutputOn());
    EXPECT_EQ(m_device->Stop(), S_OK) << "stopping a stopped stream succeeds";
}

TEST_F(ModelStream, TheLiveStreamRefusesWhatItCannotShow)
{
    LONG support = 0;
    ASSERT_EQ(m_device->_GetSupportedFormat(&support), S_OK);
    ASSERT_EQ(m_device->Start(RenderWindow), TevokCamResult(0x04DC)) << "no window";
    SetStatus({{1, 1}});
    EXPECT_EQ(m_device->Start(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_GET_IMAGESIZE))
        << "640 x 480 is not streamed at scan code 1";
    SetStatus({{27, 3}});
    EXPECT_EQ(m_device->Start(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_INVALID_FORMAT)) << "RAW never streams";
    EXPECT_FALSE(Model().OutputOn());
}

// Each way the frame output is switched on, on a controller whose graph was never built.
struct TransferUse {
    const char* what;
    HRESULT (IC1Device::*call)(EnumRender);
};
void PrintTo(const TransferUse& use, std::ostream* os) { *os << use.what; }

class ModelGraphBuild : public ModelStream, public testing::WithParamInterface<TransferUse> { };

TEST_P(ModelGraphBuild, AFailedGraphBuildSwitchesTheFrameOutputOffAgain)
{
    LONG support = 0;
    ASSERT_EQ(m_device->_GetSupportedFormat(&support), S_OK);
    {
        // The display filters cannot be made: the graph is not built.
        HookedFactory failing(kDisplayFilterClass, [] { return E_OUTOFMEMORY; });
        tevok::test::ScopedClassObject registration(kDisplayFilterClass, &failing);
        ASSERT_EQ(registration.Result(), S_OK);
        EXPECT_EQ((m_device->*GetParam().call)(RenderBuffer), TevokCamResult(TEVOKCAM_ERROR_DIRECTSHOW));
    }
    EXPECT_FALSE(Model().OutputOn());
    EXPECT_EQ(m_device->Start(RenderBuffer), S_OK) << "the next start finds the transfer stopped";
    EXPECT_EQ(m_device->Stop(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(EachUse, ModelGraphBuild,
                         testing::Values(TransferUse{"Start", &IC1Device::Start},
                                         TransferUse{"Snapshot", &IC1Device::Snapshot},
                                         TransferUse{"TimelapseSnapshot", &IC1Device::TimelapseSnapshot}),
                         [](const testing::TestParamInfo<TransferUse>& info) { return std::string(info.param.what); });

// Two cameras on one bus whose capability lists differ: the process's stream-format table keeps
// the capability index of the first camera that listed a size, so the second camera streams a
// format of another size than its status block says.
class TwoModelStream : public CameraServerTest {
protected:
    static camera::CameraControllerModel::Options Camera(std::uint16_t height)
    {
        camera::CameraControllerModel::Options options;
        options.formats.flags = camera::kFormatRgb24 | camera::kFormatY8 | camera::kFormatY160;
        options.formats.sizes = {{640, height}};
        options.frames.format = camera::FrameFormat::Y160;
        options.frames.width = 640;
        options.frames.height = height;
        return options;
    }
    void TearDown() override
    {
        if (m_device) {
            m_device->Stop();
            m_device->Disconnect();
        }
        CameraServerTest::TearDown();
    }
    win::ScopedClock m_scopedClock{std::make_shared<win::AcceleratedClock>(40.0)};
};

TEST_F(TwoModelStream, SamplesShorterThanTheStatusLayoutAreNotHandedOut)
{
    // Both status blocks say 640 x 512 (size 519, streamed at scan code 1); the second camera lists
    // and sends 640 x 480 only.
    const std::string status =
        StatusReplyWith({{33, 21}, {27, 6}, {1, 1}, {49, 640}, {50, 512}, {28, 1}, {35, 0}, {31, 100}});
    PlugCamera(Camera(512)).SetValue("r_INFS", status);
    PlugCamera(Camera(480)).SetValue("r_INFS", status);
    // Entry 0 is the simulated controller.
    OpenList(2);
    {
        CComPtr<IC1Device> first;
        ASSERT_EQ(m_list->get_Item(1, &first), S_OK);
        ASSERT_EQ(first->Connect(), S_OK);
        LONG support = 0;
        ASSERT_EQ(first->_GetSupportedFormat(&support), S_OK);
        first->Disconnect();
    }
    ASSERT_EQ(m_device->Connect(), S_OK);
    LONG support = 0;
    ASSERT_EQ(m_device->_GetSupportedFormat(&support), S_OK);
    ASSERT_EQ(m_device->Start(RenderBuffer), S_OK);
    // Until the server has seen a sample: it drops it (and says so once) or hands it out.
    ASSERT_TRUE(PumpUntil(
        [&] {
            return m_sink.CountOf(DISPID_TEVOKCAM_ONNEWIMAGE) > 0 ||
                ServerLogText().find("CDSManager::SetFrame(short)") != std::string::npos;
        },
        std::chrono::seconds(240)));
    ASSERT_EQ(m_device->Stop(), S_OK);
    EXPECT_EQ(m_sink.CountOf(DISPID_TEVOKCAM_ONNEWIMAGE), 0u);
    LONG size = -1;
    BSTR data = nullptr;
    EXPECT_EQ(m_device->ReadBuffer(&size, &data), S_OK);
    EXPECT_EQ(size, 0) << "no frame shorter than 640 x 480 x 2 bytes is handed out";
    SysFreeString(data);
}

// The camera streaming Y8, shown in a window through the display filter.
class ModelStreamY8 : public ModelStream {
protected:
    camera::CameraControllerModel::Options CameraOptions() override
    {
        auto options = ModelStream::CameraOptions();
        options.frames.format = camera::FrameFormat::Y8;
        return options;
    }
};

TEST_F(ModelStreamY8, TheDisplayTransformReachesThePictureInTheWindow)
{
    SetStatus({{27, 4}});
    const HWND window = dshow::test::MakeHostWindow(320, 240);
    ASSERT_NE(window, nullptr);
    // A histogram step at 128 mapped to 200 on both sides: every pixel shows grey 200.
    ASSERT_EQ(m_device->put__Histogram(StatusTrue), S_OK);
    ASSERT_EQ(m_device->put__HistogramLow(128), S_OK);
    ASSERT_EQ(m_device->put__HistogramHigh(128), S_OK);
    ASSERT_EQ(m_device->put__HistogramMin(200), S_OK);
    ASSERT_EQ(m_device->put__HistogramMax(200), S_OK);
    ASSERT_EQ(m_device->put_Window(static_cast<LONG>(reinterpret_cast<LONG_PTR>(window))), S_OK);
    LONG support = 0;
    ASSERT_EQ(m_device->_GetSupportedFormat(&support), S_OK);
    ASSERT_EQ(m_device->Start(RenderWindow), S_OK);
    EXPECT_TRUE(dshow::test::WaitForPixels(window, {{160, 120, 200, 200, 200}, {20, 20, 200, 200, 200}}));
    ASSERT_EQ(m_device->Stop(), S_OK);
    dshow::test::DestroyHostWindow(window);
}

// A camera of the product that takes its frame-output switch on a pipe of its own, so that what
// the server writes to switch the output reaches the camera as it is.
class SwitchPipeCamera : public CameraProtocolTest {
protected:
    SwitchPipeCamera()
    {
        camera::CameraControllerModel::Options options;
        options.productId = camera::kSwitchPipeProductId;
        options.formats.flags = camera::kFormatY160;
        options.frames.format = camera::FrameFormat::Y160;
        m_model = std::make_shared<camera::CameraControllerModel>(options);
        m_host = std::make_unique<kernel::KernelHost>(m_bus);
        kernel::DriverBinding binding;
        binding.modulePath = KSCAMUSB_MODULE;
        binding.serviceName = "KsCamUsb";
        binding.hardwareIds = {{camera::kVendorId, camera::kSwitchPipeProductId}};
        binding.properties = {{"FriendlyName", "Corvo_USB-BOX_CAM"}, {"ProductID", "7322"}};
        EXPECT_EQ(m_host->LoadDriver(binding), STATUS_SUCCESS);
        m_bus.Attach(m_model);
    }
    ~SwitchPipeCamera() override { m_host.reset(); }

    kernel::UsbBus m_bus;
    std::shared_ptr<camera::CameraControllerModel> m_model;
    std::unique_ptr<kernel::KernelHost> m_host;
};

TEST_F(SwitchPipeCamera, FrameOutputIsSwitchedOnWithTheServersWord)
{
    m_model->SetValue("r_INFS", StatusReplyWith({{33, 21}, {27, 6}, {1, 0}, {49, 640}, {50, 480}, {35, 0}, {31, 100}}));
    OpenList(1);
    ASSERT_EQ(m_device->Snapshot(RenderBuffer), S_OK);
    const auto switches = m_model->Switches();
    const auto on = std::find_if(switches.begin(), switches.end(), [](const auto& s) { return s.on; });
    ASSERT_NE(on, switches.end());
    EXPECT_EQ(std::string(on->data.begin(), on->data.end()), "r_DU");
    EXPECT_EQ(switches.back().data, camera::Bytes({3, 0, 0, 0}));
    EXPECT_FALSE(m_model->OutputOn());
}

} // namespace
