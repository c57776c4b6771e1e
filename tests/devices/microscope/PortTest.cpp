// The line protocol of a controller port against the controller model: command forms, replies
// out of turn, busy and error replies, time-outs with retries and reconnects, the no-wait form,
// the log, and one command-and-reply exchange at a time.
#include "PortTestSupport.h"

#include <atomic>
#include <thread>

using namespace mictest;

namespace {

// Sends the command's own arguments back as data, so a caller can tell whether a reply belongs to
// its command.
hw::ControllerAnswer Echo(hw::ControllerState&, const hw::ControllerCommand& c)
{
    return hw::ControllerAnswer::Data(c.args);
}
// An answer without data or error, enough for a command that only has to be accepted.
hw::ControllerAnswer Accept(hw::ControllerState&, const hw::ControllerCommand&) { return {}; }

TEST_F(MicProtocolTest, CommandsGoOutWithTheirFormLetter)
{
    OpenList();
    std::string answer = "0";
    // A read without a form letter gets an "r"; the next one brings its own and isn't given a
    // second.
    ASSERT_EQ(Get("IS7", answer), S_OK);
    EXPECT_EQ(answer, "10");
    ASSERT_EQ(Get("rIS7", answer), S_OK);
    ASSERT_EQ(Send("XYA", "0000100,0000200,7"), S_OK);
    ASSERT_EQ(Send("cIS6", "5"), S_OK);
    // From here a command without a letter goes out as "f" instead of "c". An explicit "r" stays,
    // as the last Send shows.
    ASSERT_EQ(m_port->put_Overlapped(1), S_OK);
    ASSERT_EQ(Send("IS6", "4"), S_OK);
    ASSERT_EQ(Send("rIS7"), S_OK);
    const std::vector<std::string> expected = {"rIS7", "rIS7", "cXYA0000100,0000200,7", "cIS65", "fIS64", "rIS7"};
    EXPECT_EQ(Received(), expected);
    // The position field is decimal with leading zeros: "0000100" is 100.
    EXPECT_EQ(m_model->State().x, 100);
}

TEST_F(MicProtocolTest, RepliesOfOtherOperationsAndStatusLinesAreSkipped)
{
    OpenList();
    // These replies wait in front of the real answer. Each of the first three names an operation
    // other than IS7, so the read has to go past them.
    m_model->QueueReply("aVEN0:v9");
    m_model->QueueReply("oXYA");
    m_model->QueueReply("qMGO");
    m_model->QueueReply("sDEVICE VALUE: LAMP ISON 1");
    std::string answer;
    ASSERT_EQ(Get("rIS7", answer), S_OK);
    EXPECT_EQ(answer, "10");
    // Only the reply that ended the exchange is kept as the last response, not the skipped ones.
    EXPECT_EQ(LastResponse(), "aIS710");
    // An "s" line met while reading is passed on at once, on the calling thread.
    EXPECT_EQ(m_sink.Lines(), std::vector<std::string>{"sDEVICE VALUE: LAMP ISON 1"});
}

TEST_F(MicProtocolTest, BusyRepliesAreAcceptedUpToTheLimitOfTheOperation)
{
    m_model->AddCommand("TPS", Accept);
    OpenList();
    // Each pair sets the limit from both sides: 10 busy replies for a read, 20 for TPS and 30 for
    // MGO still succeed, and one more ends in a time-out.
    const struct {
        const char* name;
        bool read;
        const char* command;
        int busy;
        HRESULT result;
    } cases[] = {
        {"read, 10 busy", true, "rIS7", 10, S_OK},
        {"read, 11 busy", true, "rIS7", 11, TevokMicResult(TEVOKMIC_ERROR_PORTTIMEOUT)},
        {"MGO, 30 busy", false, "MGO100,200,7,,,,,,,,,", 30, S_OK},
        {"MGO, 31 busy", false, "MGO100,200,7,,,,,,,,,", 31, TevokMicResult(TEVOKMIC_ERROR_PORTTIMEOUT)},
        {"TPS, 20 busy", false, "TPS1", 20, S_OK},
        {"TPS, 21 busy", false, "TPS1", 21, TevokMicResult(TEVOKMIC_ERROR_PORTTIMEOUT)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        m_model->AnswerBusy(c.busy);
        std::string answer;
        EXPECT_EQ(c.read ? Get(c.command, answer) : Send(c.command), c.result);
        // A read of another operation skips what the failed exchange left unread.
        std::string drain;
        ASSERT_EQ(Get("rVEN0", drain), S_OK);
    }
}

TEST_F(MicProtocolTest, ErrorRepliesBecomeTheControllersErrors)
{
    OpenList();
    // An error reply is "n", the operation and the error number: "nIS72" is error 2 of IS7.
    m_model->QueueReply("nIS72");
    std::string answer;
    EXPECT_EQ(Get("rIS7", answer), TevokMicResult(TEVOKMIC_ERROR_INVALIDARG));
    EXPECT_NE(tevok::test::TakeError().description.find("Device Error #2: "), std::string::npos);

    // Without a number there is nothing to map, so the general device error comes back with a text
    // of its own.
    m_model->AddCommand(
        "ERR", [](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Error(""); });
    EXPECT_EQ(Send("ERR"), TevokMicResult(TEVOKMIC_ERROR_DEVICE));
    EXPECT_EQ(tevok::test::TakeError().description,
              "An error indicator with no error code was received from the microscope controller.");

    m_model->ClearReceived();
    EXPECT_EQ(Send("ZZZ1"), TevokMicResult(TEVOKMIC_ERROR_INVALIDCMD)); // unknown to the controller
}

TEST_F(MicProtocolTest, RefusedNoWaitFormIsSentAgainAsWaitingCommand)
{
    OpenList();
    // One Send covers both attempts: the refused "f" form and then the same arguments as "c". The
    // caller sees only the success.
    m_model->RefuseNoWait(true);
    ASSERT_EQ(m_port->put_Overlapped(1), S_OK);
    EXPECT_EQ(Send("XYA", "0000001,0000002,7"), S_OK);
    const std::vector<std::string> expected = {"fXYA0000001,0000002,7", "cXYA0000001,0000002,7"};
    EXPECT_EQ(Received(), expected);

    // Any other error number of the no-wait form is the controller's error.
    m_model->RefuseNoWait(false);
    m_model->AddCommand(
        "TPS", [](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Error("2"); });
    EXPECT_EQ(Send("TPS1"), TevokMicResult(TEVOKMIC_ERROR_INVALIDARG));
}

TEST_F(MicProtocolTest, ShortReplyFailsAtOnce)
{
    OpenList();
    m_model->AnswerShortNext();
    std::string answer;
    EXPECT_EQ(Get("rIS7", answer), TevokMicResult(TEVOKMIC_ERROR_BADRESPONSE));
    // Opened once in all: a short reply is reported without reconnecting or trying again.
    EXPECT_EQ(m_model->OpenCount(), 1);
}

// A reply as long as the reply buffer is still read as one terminated line.
TEST_F(MicProtocolTest, ReplyFillingTheBufferIsTerminated)
{
    // With "aLNG" in front the line has 204 characters, so 85 are cut off and the read still
    // succeeds.
    const std::string data(200, '7');
    m_model->AddCommand(
        "LNG", [&](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Data(data); });
    OpenList();
    std::string answer;
    ASSERT_EQ(Get("rLNG", answer), S_OK);
    EXPECT_EQ(answer, std::string(115, '7')); // 119 characters of the line, less "aLNG"
    EXPECT_EQ(LastResponse().size(), 119u);
}

TEST_F(MicProtocolTest, SilentControllerEndsInTransmitFailureAfterThreeRoundsAndReconnects)
{
    OpenList();
    // Connecting first keeps the initial opening out of the reconnects counted below.
    ASSERT_EQ(m_port->Connect(), S_OK);
    const int opens = m_model->OpenCount();
    m_model->SetSilent(true);
    // The manual clock moves when something sleeps, so the difference is exactly the time spent
    // waiting.
    const std::uint64_t start = m_clock->NowMs();
    // The default shows that a failed read leaves the caller's value as it was.
    std::string answer = "keep";
    EXPECT_EQ(Get("rIS7", answer), TevokMicResult(TEVOKMIC_ERROR_TRANSMITFAIL));
    EXPECT_EQ(answer, "keep");
    // 3 rounds of 35 reads, each the driver's time-out, and a 400 ms pause before each reopening.
    EXPECT_EQ(m_clock->NowMs() - start, 3 * 35 * hw::MicroscopeModel::kReadTimeoutMs + 3 * 400);
    EXPECT_GT(m_model->OpenCount(), opens + 2);
    const std::string log = ServerLogText();
    EXPECT_NE(log.find("TimeOut Error[Failed : Unknown](device 0)"), std::string::npos);
    EXPECT_NE(log.find("ZEL_ERROR_TRANSMITFAIL<End>"), std::string::npos);

    // The controller speaks again: the port works without any further step.
    m_model->SetSilent(false);
    EXPECT_EQ(Get("rIS7", answer), S_OK);
}

TEST_F(MicProtocolTest, ReplyOnTheLastReadOfARoundNeedsNoReconnect)
{
    // The log may already hold lines of earlier tests, among them time-outs, so only the part from
    // here on is searched.
    const std::size_t logStart = ServerLogText().size();
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    const int opens = m_model->OpenCount();
    // The first 34 reads fail and the 35th, the last of the round, brings the answer, so the
    // connection stays open.
    m_model->FailReads(34);
    std::string answer;
    EXPECT_EQ(Get("rIS7", answer), S_OK);
    EXPECT_EQ(answer, "10");
    EXPECT_EQ(m_model->OpenCount(), opens);

    // The first round uses up 35 failures and reconnects; the second has one more and succeeds on
    // its second read. That gives one more opening and "ReadCount:2" in the log.
    m_model->FailReads(36);
    EXPECT_EQ(Get("rIS7", answer), S_OK);
    EXPECT_EQ(m_model->OpenCount(), opens + 1);
    m_model->AnswerShortNext(); // an error line flushes the log
    Get("rIS7", answer);
    const std::string log = ServerLogText().substr(logStart);
    EXPECT_NE(log.find("ReadCount:35(device 0)"), std::string::npos);
    EXPECT_NE(log.find("ReadCount:2(device 0)"), std::string::npos);
    // A round that runs out isn't logged as a time-out when a later round succeeds.
    EXPECT_EQ(log.find("TimeOut Error"), std::string::npos);
}

TEST_F(MicProtocolTest, RefusedWritesAndADroppedConnectionAreRetriedAfterReconnecting)
{
    OpenList();
    ASSERT_EQ(m_port->Connect(), S_OK);
    const int opens = m_model->OpenCount();
    // Two refusals cost two reconnects, and the third and last attempt gets through.
    m_model->RefuseWrites(2);
    EXPECT_EQ(Send("IS6", "3"), S_OK);
    EXPECT_EQ(m_model->OpenCount(), opens + 2);

    // The next command has to notice the loss and reconnect by itself. The "3" it reads is the
    // value set through IS6 above.
    m_model->DropConnection();
    std::string answer;
    EXPECT_EQ(Get("rIS7", answer), S_OK);
    EXPECT_EQ(answer, "3");

    // Three refusals use up all the attempts, so the command fails.
    m_model->RefuseWrites(3);
    EXPECT_EQ(Send("IS6", "4"), TevokMicResult(TEVOKMIC_ERROR_TRANSMITFAIL));
    EXPECT_NE(ServerLogText().find("Error[Failed : USB Transfer](device 0)"), std::string::npos);
}

TEST_F(MicProtocolTest, ExchangesAreLoggedToTheServerLog)
{
    OpenList();
    std::string answer;
    ASSERT_EQ(Get("rIS7", answer), S_OK);
    ASSERT_EQ(Send("IS6", "9"), S_OK);
    m_model->AnswerShortNext(); // an error line flushes the log
    Get("rIS7", answer);
    const std::string log = ServerLogText();
    // The log shows lines as they went over the wire: "IS6" with argument "9" appears as "cIS69".
    for (const char* text :
         {"SEND[rIS7]", "RECEIVE[aIS710]<End>", "SEND[cIS69]", "RECEIVE[oIS6] Success<End>", "ReadSizeError[rIS7]"}) {
        SCOPED_TRACE(text);
        EXPECT_NE(log.find(text), std::string::npos);
    }
}

TEST_F(MicProtocolTest, WaitForDeviceCollectsCompletionsWithinItsBudget)
{
    OpenList();
    LONG left = -1;
    // With no command outstanding the wait succeeds at once and leaves nothing to collect.
    ASSERT_EQ(m_port->WaitForDevice(5, &left), S_OK);
    EXPECT_EQ(left, 0);

    // Both commands below are sent without waiting, so two completions are owed and the model
    // holds them back.
    m_model->HoldCompletions(true);
    ASSERT_EQ(m_port->put_Overlapped(1), S_OK);
    ASSERT_EQ(Send("XYA", "0000001,0000001,7"), S_OK);
    ASSERT_EQ(Send("IS6", "2"), S_OK);
    m_model->ReleaseCompletion();
    // One of the two completions has arrived; the missing one uses up the budget.
    EXPECT_EQ(m_port->WaitForDevice(5, &left), TevokMicResult(TEVOKMIC_ERROR_PORTTIMEOUT));

    m_model->ReleaseCompletion();
    // The completion collected by the wait that timed out still counts, so the second one is
    // enough.
    EXPECT_EQ(m_port->WaitForDevice(5, &left), S_OK);
    EXPECT_EQ(left, 0);
}

TEST_F(MicProtocolTest, ConnectionCountAndConnectedProperty)
{
    OpenList();
    LONG connected = -1;
    // Closing a port that isn't open changes nothing and says so with S_FALSE.
    EXPECT_EQ(m_port->put_Connected(0), S_FALSE);
    m_port->get_Connected(&connected);
    EXPECT_EQ(connected, 0);
    // A Disconnect without a Connect must not take the count below zero. If it did, the two
    // Connects and one Disconnect that follow would give -1 + 2 - 1 = 0, and the port would read
    // as closed.
    EXPECT_EQ(m_port->Disconnect(), S_OK);
    EXPECT_EQ(m_port->Connect(), S_OK);
    EXPECT_EQ(m_port->Connect(), S_OK);
    EXPECT_EQ(m_port->Disconnect(), S_OK);
    m_port->get_Connected(&connected);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(m_port->Disconnect(), S_OK);
    // One Disconnect too many again: the single Connect after it must be enough to open the port.
    EXPECT_EQ(m_port->Disconnect(), S_OK);
    m_port->get_Connected(&connected);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(m_port->Connect(), S_OK);
    m_port->get_Connected(&connected);
    EXPECT_EQ(connected, 1);
}

// Two threads sending on one port each get their own reply: an exchange is never interleaved.
TEST_F(MicProtocolTest, ConcurrentCommandsEachReceiveTheirOwnReply)
{
    m_model->AddCommand("ECH", Echo);
    // A delayed reply lengthens each exchange, which gives the other thread a chance to break into
    // it.
    m_model->SetReplyLatency(50);
    OpenList();
    // Both threads count here, so the counter is atomic.
    std::atomic<int> mismatches{0};
    auto run = [&](const std::string& tag) {
        for (int i = 0; i < 200; ++i) {
            // The tag makes arguments unique across the threads: "A17" and "B17" can't be mistaken
            // for each other.
            const std::string args = tag + std::to_string(i);
            BSTR cmd = com::AllocBstr("rECH" + args);
            BSTR value = com::AllocBstr(std::string_view(""));
            if (FAILED(m_port->GetStringData(nullptr, cmd, &value)) || TakeText(value) != args)
                ++mismatches;
            else
                value = nullptr;
            SysFreeString(cmd);
        }
    };
    // COM is initialized per thread, so the second thread has to enter an apartment of its own.
    std::thread a([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        run("A");
        CoUninitialize();
    });
    run("B");
    // Both loops have ended after the join, so the counts below are final.
    a.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(m_model->InterleavedCommands(), 0);
}

TEST_F(MicProtocolTest, SimulatedPortAnswersWithTheCallersDefault)
{
    // The model is plugged in here too, which lets the last check prove that the simulated port
    // sends it nothing.
    OpenList(0);
    std::string answer = "10";
    EXPECT_EQ(Get("rIS7", answer), S_OK);
    EXPECT_EQ(answer, "10");
    // The reply is made up from the command and the caller's default: "a", "IS7" and "10".
    EXPECT_EQ(LastResponse(), "aIS710");
    LONG value = 10;
    BSTR cmd = com::AllocBstr(std::string_view("rIS7"));
    EXPECT_EQ(m_port->GetLongData(nullptr, cmd, &value), S_OK);
    SysFreeString(cmd);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(Send("XYA", "0000001,0000001,7"), S_OK);
    EXPECT_EQ(LastResponse(), "oXYA");
    BSTR address = nullptr;
    EXPECT_EQ(m_port->get_Address(&address), S_OK);
    EXPECT_EQ(TakeText(address), "Olva Nis QX Simulation");
    LONG available = 0;
    m_port->get_IsAvailable(&available);
    EXPECT_EQ(available, 1);
    EXPECT_TRUE(Received().empty());
}

TEST_F(MicProtocolTest, SimulatedPortReportsTheLampAfterAnObservationChange)
{
    OpenList(0);
    ASSERT_EQ(Send("MCC1"), S_OK);
    const std::vector<std::string> mcc = {"DEVICE VALUE: LAMP ISON 1", "DEVICE VALUE: LAMP VOLTAGE 255",
                                          "DEVICE VALUE: FIBERILLUMINATIONS ISINTERNALOPENED 0"};
    EXPECT_EQ(m_sink.Lines(), mcc);
    // Cleared between commands, so that each comparison sees the lines of one command only.
    m_sink.Reset();
    ASSERT_EQ(Send("cRcw"), S_OK);
    EXPECT_EQ(m_sink.Lines(), mcc);
    m_sink.Reset();
    // A stage move isn't an observation change, so no lamp lines may follow.
    ASSERT_EQ(Send("XYA0000001,0000001,7"), S_OK);
    EXPECT_TRUE(m_sink.Lines().empty());
}

} // namespace

namespace {

TEST_F(MicProtocolTest, StatusCommandsMapTheirValues)
{
    std::string heater = "1";
    // The handler holds a reference to heater, so setting the variable changes the next answer.
    m_model->AddCommand(
        "GRR", [&](hw::ControllerState&, const hw::ControllerCommand&) { return hw::ControllerAnswer::Data(heater); });
    m_model->AddCommand("GHS", Accept);
    OpenList();
    auto get = [&](const char* command, EnumStatus in, EnumStatus& out) {
        BSTR cmd = com::AllocBstr(std::string_view(command));
        // The status goes in as the caller's default and is overwritten by the answer.
        out = in;
        const HRESULT hr = m_port->GetStatusData(nullptr, cmd, &out);
        SysFreeString(cmd);
        return hr;
    };
    const struct {
        const char* answer;
        // Only "1" and "0" have a status of their own; the other two numbers become StatusUnknown.
        EnumStatus expected;
    } reads[] = {{"1", StatusTrue}, {"0", StatusFalse}, {"2", StatusUnknown}, {"17", StatusUnknown}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.answer);
        heater = r.answer;
        EnumStatus out{};
        EXPECT_EQ(get("rGRR", StatusFalse, out), S_OK);
        EXPECT_EQ(out, r.expected);
    }
    EnumStatus out{};
    ASSERT_EQ(m_port->put_Overlapped(1), S_OK);
    m_model->ClearReceived();
    // The port answers this name from its own property and sends nothing. The default is
    // StatusFalse, so StatusTrue can't be a mere echo.
    EXPECT_EQ(get("OVERLAPPED", StatusFalse, out), S_OK);
    EXPECT_EQ(out, StatusTrue);
    EXPECT_TRUE(Received().empty());
    // Back to the waiting form, so the commands below go out with "c".
    ASSERT_EQ(m_port->put_Overlapped(0), S_OK);

    BSTR cmd = com::AllocBstr(std::string_view("GHS"));
    EXPECT_EQ(m_port->SendStatusData(nullptr, cmd, StatusUnknown), E_INVALIDARG);
    // A value outside the enumeration isn't refused: 5 goes out as "1".
    EXPECT_EQ(m_port->SendStatusData(nullptr, cmd, static_cast<EnumStatus>(5)), S_OK);
    EXPECT_EQ(m_port->SendStatusData(nullptr, cmd, StatusFalse), S_OK);
    SysFreeString(cmd);
    // Two lines for three calls: StatusUnknown was turned down before anything was sent.
    const std::vector<std::string> expected = {"cGHS1", "cGHS0"};
    EXPECT_EQ(Received(), expected);
}

TEST_F(MicProtocolTest, ControllerThatCannotBeOpenedLeavesThePortClosed)
{
    OpenList();
    // Unplugged only after the list was made, so the port exists while its controller is gone.
    m_model->Unplug();
    LONG available = -1;
    EXPECT_EQ(m_port->get_IsAvailable(&available), S_OK);
    EXPECT_EQ(available, 0);
    // Opening the port explicitly reports the missing connection, whereas a command on the closed
    // port reports a failed transmission.
    EXPECT_EQ(m_port->put_Connected(1), TevokMicResult(TEVOKMIC_ERROR_NOTCONNECTED));
    std::string answer;
    EXPECT_EQ(Get("rIS7", answer), TevokMicResult(TEVOKMIC_ERROR_TRANSMITFAIL));
    EXPECT_EQ(Send("IS6", "1"), TevokMicResult(TEVOKMIC_ERROR_TRANSMITFAIL));
    EXPECT_TRUE(Received().empty());
}

} // namespace
