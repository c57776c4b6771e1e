// Status blocks of a real port: read by the status thread, decoded and fired as status lines on
// the thread that created the port list when it pumps its messages, in order, block by block.
#include "PortTestSupport.h"

#include <algorithm>
#include <thread>

using namespace mictest;

namespace {

// Waits (bounded, in real time) until the model's status reads reach `count` waiting.
bool ReadsWaiting(hw::MicroscopeModel& model, std::size_t count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (model.StatusReadsWaiting() != count) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

hw::StatusBlock Block(LONG x, int voltage)
{
    hw::ControllerState s;
    s.x = x;
    s.lampVoltage = voltage;
    return hw::ComposeStatusBlock(s);
}

bool Contains(const std::vector<std::string>& lines, const std::string& line)
{
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

using StatusTest = MicServerTest;

TEST_F(StatusTest, BlocksArriveAsLinesOnTheListThreadOnlyWhenItPumps)
{
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));
    // The event of the overlapped reads has no name another component could open and set.
    EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, "Global\\C8551D69-5FCE-403E-87B6-81A8AD961C0B_01"), nullptr);
    m_model->PushStatusBlock(Block(-100, 120));
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));
    EXPECT_EQ(m_sink.Count(), 0u); // posted, not yet dispatched

    // The first block of a port fires every value (the decoding's own tests count them); this
    // one's non-zero values come in the block's order.
    ASSERT_TRUE(PumpUntil([&] { return Contains(m_sink.Lines(), "DEVICE VALUE: LAMP VOLTAGE 120"); }));
    EXPECT_EQ(m_sink.Lines()[0], "DEVICE VALUE: XYDRIVE XPOSITION -000100");
    for (DWORD thread : m_sink.Threads())
        EXPECT_EQ(thread, GetCurrentThreadId());

    const std::size_t before = m_sink.Count();
    m_model->PushStatusBlock(Block(-100, 121));
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count() > before; }));
    EXPECT_EQ(m_sink.Lines().back(), "DEVICE VALUE: LAMP VOLTAGE 121");
    EXPECT_EQ(m_sink.Count(), before + 1);
    LONG voltage = 0;
    EXPECT_EQ(m_port->_ReadStatusValue(17, &voltage), S_OK);
    EXPECT_EQ(voltage, 121);
}

// Blocks read back to back, before the owner thread handles the first, are each decoded whole.
TEST_F(StatusTest, BlocksReadBeforeTheOwnerPumpsAreDecodedInOrder)
{
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));
    m_model->PushStatusBlock(Block(10, 120));
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));
    m_model->PushStatusBlock(Block(20, 121));
    m_model->PushStatusBlock(Block(30, 121));
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));

    ASSERT_TRUE(PumpUntil([&] { return Contains(m_sink.Lines(), "DEVICE VALUE: XYDRIVE XPOSITION 0000030"); }));
    // Each block's own values, block after block.
    std::vector<std::string> positions;
    std::vector<std::string> voltages;
    for (const std::string& line : m_sink.Lines()) {
        if (line.find("XPOSITION") != std::string::npos)
            positions.push_back(line);
        if (line.find("LAMP VOLTAGE") != std::string::npos)
            voltages.push_back(line);
    }
    const std::vector<std::string> expectedPositions = {"DEVICE VALUE: XYDRIVE XPOSITION 0000010",
                                                        "DEVICE VALUE: XYDRIVE XPOSITION 0000020",
                                                        "DEVICE VALUE: XYDRIVE XPOSITION 0000030"};
    const std::vector<std::string> expectedVoltages = {"DEVICE VALUE: LAMP VOLTAGE 120",
                                                       "DEVICE VALUE: LAMP VOLTAGE 121"};
    EXPECT_EQ(positions, expectedPositions);
    EXPECT_EQ(voltages, expectedVoltages);
}

TEST_F(StatusTest, OldDriversSignalAndTheBlockIsReadOnTheListThread)
{
    m_model->SetDriverVersion(1000);
    m_model->SetDeviceNumber(4);
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    for (const char* name :
         {"Global\\TRELLIS_CONNECTED4", "Global\\TRELLIS_DISCONNECTED4", "Global\\TRELLIS_GET_STATUS4"})
        EXPECT_EQ(OpenEvent(EVENT_ALL_ACCESS, FALSE, name), nullptr) << name;
    micusb::SignalNotification(4, micusb::Notification::Connected);
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Count() >= 1; }));
    EXPECT_EQ(m_sink.Lines()[0], "DEVICE STATUS CHANGED : CONNECT");

    m_model->PushStatusBlock(Block(-5, 80));
    ASSERT_TRUE(PumpUntil([&] { return Contains(m_sink.Lines(), "DEVICE VALUE: LAMP VOLTAGE 080"); }));
    EXPECT_TRUE(Contains(m_sink.Lines(), "DEVICE VALUE: XYDRIVE XPOSITION -000005"));
    for (DWORD thread : m_sink.Threads())
        EXPECT_EQ(thread, GetCurrentThreadId());

    micusb::SignalNotification(4, micusb::Notification::Disconnected);
    ASSERT_TRUE(PumpUntil([&] { return m_sink.Lines().back() == "DEVICE STATUS CHANGED : DISCONNECT"; }));
    LONG value = 0;
    EXPECT_EQ(m_port->_ReadStatusValue(17, &value), S_OK);
    EXPECT_EQ(value, 80);
}

TEST_F(StatusTest, BlockReadersReportTheLastDecodedBlock)
{
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    hw::StatusBlock block = Block(1, 2);
    block[1] = 0x21;
    block[55] = 0x37;
    block[56] = 0x04;
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));
    m_model->PushStatusBlock(block);
    ASSERT_TRUE(PumpUntil([&] { return Contains(m_sink.Lines(), "DEVICE VALUE: LAMP VOLTAGE 002"); }));

    const struct {
        const char* name;
        HRESULT (IOrlan2sDevice::*get)(LONG*);
        LONG value;
    } readers[] = {{"ErrorStatus", &IOrlan2sDevice::get_ErrorStatus, 0x21},
                   {"InitErrorStatus", &IOrlan2sDevice::get_InitErrorStatus, 0x37},
                   {"RunErrorStatus", &IOrlan2sDevice::get_RunErrorStatus, 0x04}};
    for (const auto& r : readers) {
        SCOPED_TRACE(r.name);
        LONG v = -1;
        IOrlan2sDevice* port = m_port;
        EXPECT_EQ((port->*r.get)(&v), S_OK);
        EXPECT_EQ(v, r.value);
    }
    LONG size = 0;
    BSTR data = nullptr;
    ASSERT_EQ(m_port->GetEventData(&size, &data), S_OK);
    EXPECT_EQ(size, 64);
    ASSERT_EQ(SysStringByteLen(data), 64u);
    EXPECT_TRUE(std::equal(block.begin(), block.end(), reinterpret_cast<const BYTE*>(data)));
    SysFreeString(data);

    LONG value = 7;
    EXPECT_EQ(m_port->_ReadStatusValue(64, &value), TevokMicResult(TEVOKMIC_ERROR_INVALIDARG));
    EXPECT_EQ(m_port->_ReadStatusValue(-1, &value), TevokMicResult(TEVOKMIC_ERROR_INVALIDARG));
    EXPECT_EQ(value, 7);
}

TEST_F(StatusTest, SimulatedPortHasNoStatusBlock)
{
    OpenList(0);
    ASSERT_EQ(m_port->Connect(), S_OK);
    for (LONG offset : {0, 17, 63, 64}) {
        SCOPED_TRACE(offset);
        LONG value = -1;
        EXPECT_EQ(m_port->_ReadStatusValue(offset, &value), S_OK);
        EXPECT_EQ(value, 0);
    }
    EXPECT_EQ(m_model->StatusReadsWaiting(), 0u);
}

// Closing the port cancels the read the status thread waits in and joins the thread; a reconnect
// starts a new one.
TEST_F(StatusTest, StatusThreadStopsWithThePortAndRestartsOnReconnect)
{
    m_model->SetDriverVersion(2500); // one overlapped handle serves commands and status
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));

    m_model->DropConnection();
    std::string answer;
    ASSERT_EQ(Get("rIS7", answer), S_OK); // reconnected: the old thread's read is gone, a new one waits
    ASSERT_TRUE(ReadsWaiting(*m_model, 1));
    m_model->PushStatusBlock(Block(77, 1));
    ASSERT_TRUE(PumpUntil([&] { return Contains(m_sink.Lines(), "DEVICE VALUE: XYDRIVE XPOSITION 0000077"); }));

    m_sink.Unadvise();
    m_port.Release();
    m_list.Release(); // the list's end closes every port
    EXPECT_EQ(m_model->StatusReadsWaiting(), 0u);
}

} // namespace
