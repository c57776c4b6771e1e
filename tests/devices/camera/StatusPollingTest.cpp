// Status polling of a connected controller: one OnStatusChanged per changed block, raised on the
// thread that created the controller while it pumps.
#include "CameraTestSupport.h"
#include "StatusTestSupport.h"

#include <algorithm>

using namespace camtest;

namespace {

class StatusPolling : public CameraServerTest {
protected:
    StatusPolling() : m_scopedClock(std::make_shared<win::AcceleratedClock>(50.0)) { }
    void SetUp() override
    {
        CameraServerTest::SetUp();
        PlugCamera().SetValue("r_INFS", StatusReplyWith({{20, 3}}));
        OpenList(1);
    }
    // Serves as the count of polling rounds: it grows only when the block is really fetched from
    // the model.
    std::size_t StatusTransfers()
    {
        const std::vector<std::string> commands = Model().Protocol().Commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "r_INFS"));
    }
    // Pumps until the controller has been polled `rounds` more times.
    bool PumpPolls(std::size_t rounds)
    {
        // The goal is set from the present count, so polls made before the call do not count
        // towards `rounds`.
        const std::size_t target = StatusTransfers() + rounds;
        return PumpUntil([&] { return StatusTransfers() >= target; });
    }
    std::vector<std::string> StatusTexts()
    {
        std::vector<std::string> texts;
        for (const auto& e : m_sink.EventsOf(DISPID_TEVOKCAM_ONSTATUSCHANGED))
            texts.push_back(e.text);
        return texts;
    }

    // A member, so that the accelerated clock is in place before SetUp opens the camera and stays
    // until TearDown has finished.
    win::ScopedClock m_scopedClock;
};

TEST_F(StatusPolling, FiresEachChangedBlockOnceOnTheCreatingThread)
{
    const std::string first = "r_INFS " + StatusReplyWith({{20, 3}});
    const std::string second = "r_INFS " + StatusReplyWith({{20, 3}, {7, 5}});
    ASSERT_EQ(m_device->Connect(), S_OK);
    // The first block must have been reported before the model gets the second, or it could be
    // replaced unseen and its event would be missing.
    ASSERT_TRUE(PumpUntil([&] { return m_sink.CountOf(DISPID_TEVOKCAM_ONSTATUSCHANGED) == 1; }));
    // Three more polls of the same block give a repeated event the time to appear; the comparison
    // of all texts below would show it.
    ASSERT_TRUE(PumpPolls(3));
    Model().SetValue("r_INFS", StatusReplyWith({{20, 3}, {7, 5}}));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.CountOf(DISPID_TEVOKCAM_ONSTATUSCHANGED) == 2; }));
    ASSERT_TRUE(PumpPolls(3));
    // Polling ends before the events are examined, so the list no longer grows while it is read.
    EXPECT_EQ(m_device->Disconnect(), S_OK);

    EXPECT_EQ(StatusTexts(), (std::vector<std::string>{first, second}));
    for (const auto& e : m_sink.Events())
        EXPECT_EQ(e.thread, GetCurrentThreadId());
}

TEST_F(StatusPolling, ConnectionsNestAndTheLastDisconnectEndsPolling)
{
    ASSERT_EQ(m_device->Connect(), S_OK);
    ASSERT_EQ(m_device->Connect(), S_OK);
    ASSERT_TRUE(PumpPolls(1));
    ASSERT_EQ(m_device->Disconnect(), S_OK);
    EXPECT_TRUE(PumpPolls(2)) << "one connection is left";
    // The last disconnect waits for the polling thread, serving a poll it has in flight.
    ASSERT_EQ(m_device->Disconnect(), S_OK);
    // Starts at -1, so that a call which leaves the value alone does not pass for "not connected".
    LONG connected = -1;
    EXPECT_EQ(m_device->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, 0);
}

// Forced updates, in test time.
class StatusUpdate : public CameraProtocolTest {
protected:
    void SetUp() override
    {
        CameraProtocolTest::SetUp();
        PlugCamera().SetValue("r_INFS", StatusReplyWith({{20, 3}}));
        OpenList(1);
    }
};

TEST_F(StatusUpdate, FiresOnlyAChangedBlockAndNothingWhilePollingIsDisabled)
{
    ASSERT_EQ(m_device->UpdateDeviceData(), S_OK);
    // Without this step the second update could be served from the 25 ms cache and would not show
    // that a newly fetched equal block stays silent.
    m_clock->Advance(100);
    ASSERT_EQ(m_device->UpdateDeviceData(), S_OK);
    EXPECT_EQ(m_sink.CountOf(DISPID_TEVOKCAM_ONSTATUSCHANGED), 1u) << "the same block twice";

    Model().SetValue("r_INFS", StatusReplyWith({{20, 3}, {7, 9}}));
    m_clock->Advance(100);
    ASSERT_EQ(m_device->EnabledPolling(0), S_OK);
    // The changed block raises nothing here, yet the change is not lost: once polling is enabled
    // again, the next update reports it and the count goes from 1 to 2.
    ASSERT_EQ(m_device->UpdateDeviceData(), S_OK);
    EXPECT_EQ(m_sink.CountOf(DISPID_TEVOKCAM_ONSTATUSCHANGED), 1u);

    ASSERT_EQ(m_device->EnabledPolling(1), S_OK);
    ASSERT_EQ(m_device->UpdateDeviceData(), S_OK);
    EXPECT_EQ(m_sink.CountOf(DISPID_TEVOKCAM_ONSTATUSCHANGED), 2u);
}

} // namespace
