// The device list: entry 0 the simulated controller, then the cameras the system device
// enumerator lists, each bound and set up once.
#include "CameraTestSupport.h"

using namespace camtest;

namespace {

using DeviceList = CameraProtocolTest;

TEST_F(DeviceList, BindsAnAttachedCameraAfterTheSimulatedController)
{
    PlugCamera();
    OpenList(1);
    EXPECT_EQ(Count(), 2);
    LONG available = 0;
    EXPECT_EQ(m_device->get_IsAvailable(&available), S_OK);
    EXPECT_EQ(available, 1);
}

} // namespace
