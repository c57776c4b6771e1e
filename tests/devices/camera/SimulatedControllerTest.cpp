// Entry 0 of the device list: the controller without hardware and its built-in replies.
#include "CameraTestSupport.h"

using namespace camtest;

namespace {

using SimulatedController = CameraServerTest;

TEST_F(SimulatedController, IsEntryZeroWhenNoCameraIsAttached)
{
    OpenList(0);
    EXPECT_EQ(Count(), 1);
    EXPECT_EQ(Address(), "C2 DEMO");
    LONG available = 0;
    EXPECT_EQ(m_device->get_IsAvailable(&available), S_OK);
    EXPECT_EQ(available, 1);
    std::string name;
    EXPECT_EQ(Get("Uname", name), S_OK);
    EXPECT_EQ(name, "KS-C2: Ver=001.006.1700.000DEMO");
}

} // namespace
