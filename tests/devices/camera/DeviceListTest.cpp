// The device list: entry 0 the simulated controller, then the cameras the system device
// enumerator lists, each bound and set up once.
#include "CameraTestSupport.h"

#include "dshow/Registration.h"

#include <algorithm>

using namespace camtest;

namespace {

// Video-input devices of the enumerator's own, listed after the cameras of the kernel hosts.
class ExtraVideoInputs {
public:
    explicit ExtraVideoInputs(std::vector<dshow::VideoInputDevice> devices)
        : m_cookie(dshow::RegisterVideoInputProvider([devices] { return devices; }))
    { }
    ~ExtraVideoInputs() { dshow::UnregisterVideoInputProvider(m_cookie); }
    ExtraVideoInputs(const ExtraVideoInputs&) = delete;
    ExtraVideoInputs& operator=(const ExtraVideoInputs&) = delete;

private:
    DWORD m_cookie;
};

// A device whose filter cannot be made; counts the attempts.
dshow::VideoInputDevice Unbindable(const std::string& name, const std::string& product, std::atomic<int>* binds)
{
    dshow::VideoInputDevice device;
    device.friendlyName = name;
    device.productId = product;
    device.create = [binds](REFIID, void** ppv) {
        ++*binds;
        *ppv = nullptr;
        return E_FAIL;
    };
    return device;
}

class DeviceList : public CameraProtocolTest {
protected:
    // A camera with its own firmware version in the "Uname" reply.
    void PlugNamedCamera(const std::string& version) { PlugCamera().SetController("KS-C2", version); }
    std::string AddressOf(LONG index)
    {
        CComPtr<IC1Device> device;
        EXPECT_EQ(m_list->get_Item(index, &device), S_OK);
        BSTR text = nullptr;
        if (device)
            device->get_Address(&text);
        return TakeText(text);
    }
    std::size_t SetUpsOf(std::size_t camera)
    {
        const std::vector<std::string> commands = Model(camera).Protocol().Commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "s_ACMDOF"));
    }
};

TEST_F(DeviceList, OffersTheSimulatedControllerAloneWithoutACamera)
{
    OpenList(0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Address(), "C2 DEMO");
    CComPtr<IC1Device> beyond;
    EXPECT_NE(m_list->get_Item(1, &beyond), S_OK);
}

TEST_F(DeviceList, BindsCamerasAfterTheSimulatedControllerInEnumerationOrder)
{
    PlugNamedCamera("first");
    PlugNamedCamera("second");
    OpenList(0);
    ASSERT_EQ(Count(), 3);
    EXPECT_EQ(AddressOf(1), "KS-C2: Ver=first");
    EXPECT_EQ(AddressOf(2), "KS-C2: Ver=second");
    const std::string log = ServerLogText();
    EXPECT_NE(log.find("FriendlyName,Corvo_USB-BOX_CAM"), std::string::npos) << log;
    EXPECT_NE(log.find("ProductID,7322"), std::string::npos);
}

TEST_F(DeviceList, RefreshAppendsOnlyNewCamerasAndSetsNoneUpTwice)
{
    PlugNamedCamera("first");
    OpenList(0);
    ASSERT_EQ(Count(), 2);
    EXPECT_EQ(m_list->Refresh(), S_OK);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(SetUpsOf(0), 1u);

    PlugNamedCamera("second");
    EXPECT_EQ(m_list->_UpdateDevices(), S_OK);
    EXPECT_EQ(Count(), 3);
    EXPECT_EQ(AddressOf(2), "KS-C2: Ver=second");
    EXPECT_EQ(SetUpsOf(0), 1u);
    EXPECT_EQ(SetUpsOf(1), 1u);
}

TEST_F(DeviceList, TakesOnlyTheCameraNameAndProductExactly)
{
    std::atomic<int> binds{0};
    ExtraVideoInputs others({Unbindable("corvo_usb-box_cam", "7322", &binds),
                             Unbindable("Corvo_USB-BOX_CAM", "7323", &binds), Unbindable("Webcam", "7322", &binds)});
    OpenList(0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(binds.load(), 0);
}

TEST_F(DeviceList, ACameraBoundInASearchThatEndsInAFailureIsCountedAndNotSetUpAgain)
{
    OpenList(0);
    ASSERT_EQ(Count(), 1);
    PlugNamedCamera("first");
    std::atomic<int> binds{0};
    ExtraVideoInputs failing({Unbindable("Corvo_USB-BOX_CAM", "7322", &binds)});

    EXPECT_EQ(m_list->_UpdateDevices(), E_FAIL) << "the search answers its last step";
    EXPECT_EQ(binds.load(), 1);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(AddressOf(1), "KS-C2: Ver=first");

    EXPECT_EQ(m_list->Refresh(), E_FAIL);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(SetUpsOf(0), 1u);
}

} // namespace
