// The camera object as the main program creates it, with no camera attached: bound to the
// simulated controller, its identity, its setting objects and their puts as the simulated
// controller then reports them, and the status relay to the setting objects.
#include "CameraSettingSupport.h"

using namespace camtest;

namespace {

class CameraObject : public CameraServerTest {
protected:
    void SetUp() override
    {
        CameraServerTest::SetUp();
        WriteSetting("SIMULATION", "Model", std::to_string(m_head));
        ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                                   reinterpret_cast<void**>(&m_cameraObject)),
                  S_OK);
    }
    void TearDown() override
    {
        m_cameraObject.Release();
        CameraServerTest::TearDown();
    }

    std::string Text(HRESULT (IC1Camera::*get)(BSTR*), HRESULT expected = S_OK)
    {
        BSTR text = nullptr;
        EXPECT_EQ((m_cameraObject->*get)(&text), expected);
        return TakeText(text);
    }
    // The status block the bound controller answers now.
    std::string Status()
    {
        BSTR command = com::AllocBstr(std::string_view("r_INFS"));
        BSTR reply = nullptr;
        EXPECT_EQ(m_cameraObject->GetData(command, &reply), S_OK);
        SysFreeString(command);
        return TakeText(reply);
    }
    HRESULT Relay(const std::string& text)
    {
        BSTR status = com::AllocBstr(text);
        const HRESULT hr = m_cameraObject->_OnStatusChanged(status);
        SysFreeString(status);
        return hr;
    }

    int m_head = 21; // the simulated head type
    CComPtr<IC1Camera> m_cameraObject;
};

TEST_F(CameraObject, BindsTheSimulatedControllerWhenNoCameraIsAttached)
{
    CComPtr<IC1Device> device;
    ASSERT_EQ(m_cameraObject->get_Device(&device), S_OK);
    BSTR address = nullptr;
    EXPECT_EQ(device->get_Address(&address), S_OK);
    EXPECT_EQ(TakeText(address), "C2 DEMO");
    CComPtr<IC1Devices> devices;
    ASSERT_EQ(m_cameraObject->get_Devices(&devices), S_OK);
    CComPtr<IC1Device> entry0;
    ASSERT_EQ(devices->get_Item(0, &entry0), S_OK);
    EXPECT_EQ(static_cast<IC1Device*>(entry0), static_cast<IC1Device*>(device));

    EXPECT_EQ(Text(&IC1Camera::get_ControllerName), "KS-C2");
    EXPECT_EQ(Text(&IC1Camera::get_Version), "001.006.1700.000DEMO");
    EXPECT_EQ(Text(&IC1Camera::get_CameraName), "KS-Rm4Mc");
    LONG model = 0;
    EXPECT_EQ(m_cameraObject->get__Model(&model), S_OK);
    EXPECT_EQ(model, ModelRm4McC2);
    EXPECT_EQ(ItemsOf(ParameterOf(m_cameraObject, "ScanMode")),
              "-1=Scan Unknown|4=1 Megapixel Progressive|9=2x2 Binning|10=4x4 Binning|7=Frame ROI Medium|"
              "8=Full Frame ROI");
    EXPECT_FALSE(IsReadOnly(ParameterOf(m_cameraObject, "CoolingMode")));
}

TEST_F(CameraObject, SettingPutsReachTheSimulatedStatus)
{
    CComPtr<IExposure> exposure;
    CComPtr<IImageStream> stream;
    ASSERT_EQ(m_cameraObject->get_Exposure(&exposure), S_OK);
    ASSERT_EQ(m_cameraObject->get_ImageStream(&stream), S_OK);
    ASSERT_EQ(m_cameraObject->put__ScanMode(ScanROIMedium), S_OK);
    ASSERT_EQ(stream->put__Resolution(Size1280x1024), S_OK);
    ASSERT_EQ(stream->put__Format(FormatY8), S_OK);
    ASSERT_EQ(exposure->put__DetailedGain(2.5), S_OK);
    ASSERT_EQ(exposure->put__Time(21), S_OK);
    std::string status = Status();
    EXPECT_EQ(StatusText::Field(status, 1), 19);
    EXPECT_EQ(StatusText::Field(status, 49), 1280);
    EXPECT_EQ(StatusText::Field(status, 50), 1024);
    EXPECT_EQ(StatusText::Field(status, 27), 4);
    EXPECT_EQ(StatusText::Field(status, 45), 250);
    EXPECT_EQ(StatusText::Field(status, 32), 21);
    LONG scan = 0;
    EXPECT_EQ(m_cameraObject->get__ScanMode(&scan), S_OK);
    EXPECT_EQ(scan, ScanROIMedium);

    // The nearest time of 700 ms is 1/1.5 s; of 1 ms the shortest of the equal ones.
    struct Case {
        LONG ms;
        int index;
    };
    for (const Case& c : {Case{700, 20}, Case{1, 39}}) {
        SCOPED_TRACE(c.ms);
        ASSERT_EQ(exposure->put__DetailedTime(c.ms), S_OK);
        EXPECT_EQ(StatusText::Field(Status(), 32), c.index);
    }
}

TEST_F(CameraObject, SettingObjectsAreMadeOnceAndReplacedWithoutLinking)
{
    CComPtr<ILevels> first;
    CComPtr<ILevels> again;
    ASSERT_EQ(m_cameraObject->get_Levels(&first), S_OK);
    ASSERT_EQ(m_cameraObject->get_Levels(&again), S_OK);
    EXPECT_EQ(static_cast<ILevels*>(first), static_cast<ILevels*>(again));
    CComPtr<IDevice> linked;
    EXPECT_EQ(first->get__Device(&linked), S_OK);

    CComPtr<ILevels> replacement;
    ASSERT_EQ(CoCreateInstance(CLSID_Levels, nullptr, CLSCTX_INPROC_SERVER, IID_ILevels,
                               reinterpret_cast<void**>(&replacement)),
              S_OK);
    EXPECT_EQ(m_cameraObject->put_Levels(replacement), S_OK);
    CComPtr<ILevels> handed;
    ASSERT_EQ(m_cameraObject->get_Levels(&handed), S_OK);
    EXPECT_EQ(static_cast<ILevels*>(handed), static_cast<ILevels*>(replacement));
    CComPtr<IDevice> none;
    EXPECT_EQ(handed->get__Device(&none), CamResult(TEVOKCAM_ERROR_NOTCONNECTED));
    EXPECT_EQ(m_cameraObject->get_Levels(nullptr), E_POINTER);
}

TEST_F(CameraObject, RelaysNewFullStatusBlocksToItsSettingObjects)
{
    CComPtr<IExposure> exposure;
    ASSERT_EQ(m_cameraObject->get_Exposure(&exposure), S_OK);
    ParameterEvents time(ParameterOf(exposure, "Time"));
    ParameterEvents scan(ParameterOf(m_cameraObject, "ScanMode"));

    StatusText block;
    block.Set(33, 21).Set(1, 1).Set(32, 19);
    EXPECT_EQ(Relay(block.Text()), S_OK);
    EXPECT_EQ(time.values, 1);
    EXPECT_EQ(scan.values, 1); // the member holds no scan mode yet
    // The same block again is not relayed.
    EXPECT_EQ(Relay(block.Text()), S_OK);
    EXPECT_EQ(time.values, 1);
    EXPECT_EQ(scan.values, 1);

    // A block that ends before its last field is ignored whole, and is not kept as the last one.
    block.Set(32, 20);
    EXPECT_EQ(Relay(block.Text().substr(0, 200)), S_OK);
    EXPECT_EQ(Relay(block.Text().substr(0, 326)), S_OK);
    EXPECT_EQ(Relay("r_INFS"), S_OK);
    EXPECT_EQ(time.values, 1);
    EXPECT_EQ(Relay(block.Text()), S_OK);
    EXPECT_EQ(time.values, 2);

    // The cooled head's target: 5 degrees is the held mode 0, 10 degrees a change.
    ParameterEvents cooling(ParameterOf(m_cameraObject, "CoolingMode"));
    EXPECT_EQ(Relay(block.Set(57, 5).Text()), S_OK);
    EXPECT_EQ(cooling.values, 0);
    EXPECT_EQ(Relay(block.Set(57, 10).Text()), S_OK);
    EXPECT_EQ(cooling.values, 1);
}

// A head without cooling: the scan modes of its family, no cooling target, no scan command for a
// mode the head does not have.
class CameraObjectOnOtherHead : public CameraObject {
protected:
    CameraObjectOnOtherHead() { m_head = 5; }
};

TEST_F(CameraObjectOnOtherHead, OffersItsScanModesAndNoCooling)
{
    EXPECT_EQ(Text(&IC1Camera::get_CameraName), "KS-3Hv");
    EXPECT_EQ(ItemsOf(ParameterOf(m_cameraObject, "ScanMode")),
              "-1=Scan Unknown|4=2 Megapixel Progressive|1=0.5 Megapixel Progressive|5=Center Scan Wide|3=Center Scan");
    LONG cooling = 7;
    EXPECT_EQ(m_cameraObject->get__CoolingMode(&cooling), S_FALSE);
    EXPECT_EQ(cooling, 7);
    EXPECT_EQ(m_cameraObject->put__CoolingMode(1), S_FALSE);

    ASSERT_EQ(m_cameraObject->put__ScanMode(ScanCenter), S_OK);
    EXPECT_EQ(StatusText::Field(Status(), 1), 3);
    // Not a mode of this head: nothing changes.
    EXPECT_EQ(m_cameraObject->put__ScanMode(ScanROIMedium), S_OK);
    EXPECT_EQ(StatusText::Field(Status(), 1), 3);
}

// A camera model on the bus: the camera object binds it instead of the simulated controller, and
// the camera's own commands reach it through the driver.
class CameraObjectOnModel : public CameraServerTest {
protected:
    void SetUp() override
    {
        CameraServerTest::SetUp();
        m_model = &PlugCamera();
        StatusText status;
        status.Set(33, m_head).Set(43, 4).Set(1, 1).Set(57, 10).Set(20, 82);
        m_model->SetValue("r_INFS", status.Text().substr(7));
        m_model->SetValue("Uname", "KS-C2 Lab: Ver=001.006.1700.000");
        ASSERT_EQ(CoCreateInstance(CLSID_C1Camera, nullptr, CLSCTX_INPROC_SERVER, IID_IC1Camera,
                                   reinterpret_cast<void**>(&m_cameraObject)),
                  S_OK);
    }
    void TearDown() override
    {
        m_cameraObject.Release();
        CameraServerTest::TearDown();
    }
    // The commands the model received since the camera object was made, identification excluded.
    std::vector<std::string> CommandsAfter(std::size_t first)
    {
        const std::vector<std::string> all = m_model->Protocol().Commands();
        std::vector<std::string> sent;
        for (std::size_t i = first; i < all.size(); ++i)
            if (all[i] != "r_INFS")
                sent.push_back(all[i]);
        return sent;
    }
    std::size_t Sent() { return m_model->Protocol().Commands().size(); }

    int m_head = 21;
    camera::CameraControllerModel* m_model = nullptr;
    CComPtr<IC1Camera> m_cameraObject;
};

TEST_F(CameraObjectOnModel, SendsTheCameraCommandsOfTheCooledHead)
{
    BSTR text = nullptr;
    ASSERT_EQ(m_cameraObject->get_ControllerName(&text), S_OK);
    EXPECT_EQ(TakeText(text), "KS-C2 Lab");
    LONG model = 0;
    EXPECT_EQ(m_cameraObject->get__Model(&model), S_OK);
    EXPECT_EQ(model, ModelRm4McP2);
    LONG cooling = -1;
    EXPECT_EQ(m_cameraObject->get__CoolingMode(&cooling), S_OK);
    EXPECT_EQ(cooling, Rm4_TargetTemperature_10);

    std::size_t first = Sent();
    BSTR name = com::AllocBstr(std::string(40, 'n'));
    EXPECT_EQ(m_cameraObject->put_ControllerName(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(m_cameraObject->put__ScanMode(ScanROIMedium), S_OK);
    EXPECT_EQ(m_cameraObject->put__CoolingMode(Rm4_TargetTemperature_5), S_OK);
    EXPECT_EQ(m_cameraObject->put__CoolingMode(5), S_OK);
    // A character the 30 bytes would cut in two is left out whole.
    name = com::AllocBstr(std::string(29, 'n') + "\xC3\xA9");
    EXPECT_EQ(m_cameraObject->put_ControllerName(name), S_OK);
    SysFreeString(name);
    EXPECT_EQ(CommandsAfter(first),
              (std::vector<std::string>{"w_HNAME " + std::string(30, 'n'), "s_CMROI1", "s_PTMP5",
                                        "w_HNAME " + std::string(29, 'n')}));
}

} // namespace
