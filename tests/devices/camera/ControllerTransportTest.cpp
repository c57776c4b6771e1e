// The controller's text command transport through the camera driver to the controller model: what
// is written, how replies are judged and logged, the first set-up with the tone table, and one
// exchange at a time when several threads call.
#include "CameraTestSupport.h"

#include <algorithm>
#include <functional>
#include <thread>

using namespace camtest;

namespace {

std::size_t CountOf(const std::vector<std::string>& commands, const std::string& command)
{
    return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), command));
}

// The search resumes one character after each hit, so overlapping matches count too: "aa" occurs
// twice in "aaa".
std::size_t Occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

class ControllerTransport : public CameraProtocolTest {
protected:
    // The base set-up has to run first, and the camera must be plugged in before the list is
    // opened, because opening the list is what finds and sets up the controller.
    void SetUp() override
    {
        CameraProtocolTest::SetUp();
        PlugCamera();
        OpenList(1);
    }
    // The history already holds the commands of the controller's set-up, so a test looks at the
    // last entry or a difference, not at the whole list.
    std::vector<std::string> Commands() { return Model().Protocol().Commands(); }
};

TEST_F(ControllerTransport, WritesTheCommandAndItsArgumentAsOneTextWithoutTerminator)
{
    struct Case {
        const char* command;
        const char* argument;
        const char* written;
    };
    // An empty argument must add no separating space: "s_FZOFF" goes out as it is, while "s_GAIN"
    // with "12" is joined by one space. The third case shows that spaces and punctuation inside an
    // argument pass unchanged.
    for (const Case& c : {Case{"s_GAIN", "12", "s_GAIN 12"}, Case{"s_FZOFF", "", "s_FZOFF"},
                          Case{"s_FAR", "R 560,344,160,272/1280,960", "s_FAR R 560,344,160,272/1280,960"}}) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(Send(c.command, c.argument), S_OK);
        EXPECT_EQ(Commands().back(), c.written);
        const std::string log = ServerLogText();
        EXPECT_NE(log.find(std::string("Send[") + c.written + "]"), std::string::npos);
        // The reply echoes the command word alone, so "s_GAIN 12" is answered by "s_GAIN 200" and
        // the argument does not come back.
        EXPECT_NE(log.find(std::string("Recv[") + c.command + " 200]"), std::string::npos);
    }
}

TEST_F(ControllerTransport, JudgesTheAcknowledgementByTheEchoAndTwoHundred)
{
    struct Case {
        camera::ReplyMode mode;
        HRESULT result;
        const char* logged; // nullptr: no error line
    };
    // Both failures return the same result code, so only the log text tells a refused command from
    // a reply that could not be recognised.
    for (const Case& c :
         {Case{camera::ReplyMode::Normal, S_OK, nullptr},
          Case{camera::ReplyMode::Error, TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE), "Recv Error(Error code)[s_GAIN]"},
          Case{camera::ReplyMode::Bad, TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE),
               "Recv Error(Bad Response)[s_GAIN]"}}) {
        SCOPED_TRACE(c.logged ? c.logged : "acknowledged");
        Model().SetReplyMode(c.mode);
        // The log accumulates over the whole test. That no error was logged can therefore only be
        // shown by an unchanged count, not by the text being absent.
        const std::size_t errorsBefore = Occurrences(ServerLogText(), "Recv Error");
        EXPECT_EQ(Send("s_GAIN", "7"), c.result);
        const std::string log = ServerLogText();
        if (c.logged)
            EXPECT_NE(log.find(c.logged), std::string::npos);
        else
            EXPECT_EQ(Occurrences(log, "Recv Error"), errorsBefore);
    }
    Model().SetReplyMode(camera::ReplyMode::Normal);
}

// A command sent with its value in one text is acknowledged by its word or its whole text, also
// when the value itself begins like the code ("s_CANG 2" answered "s_CANG 200").
TEST_F(ControllerTransport, AValueThatBeginsLikeTheCodeIsStillAcknowledged)
{
    for (const char* command : {"s_CANG 2", "s_CANG 20", "s_CANG 200", "s_CANG 7"}) {
        SCOPED_TRACE(command);
        // The model's own answer to "s_CANG 2" is "s_CANG 200", which also starts with the
        // complete text sent. Cutting that text off first would leave "00" and wrongly refuse the
        // command.
        EXPECT_EQ(Send(command, ""), S_OK) << "word echoed";
        const std::string whole = std::string(command) + " 200";
        // The queued reply replaces the model's own answer for the next command; here it is
        // "s_CANG 2 200", with the value echoed before the code.
        Model().QueueRawReply(camera::Bytes(whole.begin(), whole.end()));
        EXPECT_EQ(Send(command, ""), S_OK) << "whole text echoed";
    }
    // Accepting two forms of echo must not loosen the check of the code: the whole text is echoed
    // correctly here, but 201 is not 200.
    const std::string refused = "s_CANG 2 201";
    Model().QueueRawReply(camera::Bytes(refused.begin(), refused.end()));
    EXPECT_EQ(Send("s_CANG 2", ""), TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE));
}

TEST_F(ControllerTransport, ACommandOrReplyTheDriverCannotCarryIsATransmissionFailure)
{
    // The driver gives up on a transfer after its time-limit.
    win::ScopedClock fast(std::make_shared<win::AcceleratedClock>(1000.0));
    struct Case {
        const char* name;
        // Each case breaks a different half of the exchange, the reply or the taking of the
        // command. The result is the same for both, and the log prefix "Recv" or "Send" names the
        // half that failed.
        std::function<void(bool)> silence;
        const char* logged;
    };
    for (const Case& c :
         {Case{"no reply",
               [&](bool on) { Model().SetReplyMode(on ? camera::ReplyMode::Silent : camera::ReplyMode::Normal); },
               "Recv Error[s_GAIN]"},
          Case{"command not taken", [&](bool on) { Model().SetSilent(on); }, "Send Error[s_GAIN]"}}) {
        SCOPED_TRACE(c.name);
        c.silence(true);
        EXPECT_EQ(Send("s_GAIN", "7"), TevokCamResult(TEVOKCAM_ERROR_TRANSMITFAIL));
        // A failed query must leave the caller's string alone, so it starts with a text that no
        // reply could produce.
        std::string value = "kept";
        EXPECT_EQ(Get("s_GAIN", value), TevokCamResult(TEVOKCAM_ERROR_TRANSMITFAIL));
        EXPECT_EQ(value, "kept");
        c.silence(false);
        EXPECT_NE(ServerLogText().find(c.logged), std::string::npos);
    }
    // Nothing of the failed exchanges may linger, such as a late reply taken for the answer to
    // this command.
    EXPECT_EQ(Send("s_GAIN", "7"), S_OK) << "the next command starts afresh";
}

TEST_F(ControllerTransport, FreezeCommandIsReadThreeTimesInAnyLetterCaseAndOnlyTheLastAttemptIsNotRetried)
{
    // The controller answers the one write once; the later reads wait out the driver's time-limit.
    win::ScopedClock fast(std::make_shared<win::AcceleratedClock>(1000.0));
    Model().SetReplyMode(camera::ReplyMode::Error);
    // The odd letter case checks that the command is recognised whatever its case. The result is
    // that of the last attempt: the first read gets the error reply, but the third times out, so a
    // transmission failure is returned and not a bad response.
    EXPECT_EQ(Send("S_fzon"), TevokCamResult(TEVOKCAM_ERROR_TRANSMITFAIL));
    Model().SetReplyMode(camera::ReplyMode::Normal);
    const std::string log = ServerLogText();
    // One line for each of the three reads: the error reply, a time-out that is retried, and the
    // final time-out. The line end in the last pattern keeps it from matching the line that ends
    // in "Retry...".
    EXPECT_EQ(Occurrences(log, "Recv Error(Error code)[S_fzon] Retry...\n"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "Recv Error[S_fzon] Retry...\n"), 1u) << log;
    EXPECT_EQ(Occurrences(log, "Recv Error[S_fzon]\n"), 1u) << log;
}

TEST_F(ControllerTransport, QueryAnswersTheTextAfterTheCommandAndRefusesAnotherWord)
{
    Model().SetValue("r_FCV2", "1A2B");
    std::string value;
    EXPECT_EQ(Get("r_FCV2", value), S_OK);
    EXPECT_EQ(value, "1A2B");

    Model().SetReplyMode(camera::ReplyMode::Bad);
    value = "kept";
    EXPECT_EQ(Get("r_FCV2", value), TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE));
    EXPECT_EQ(value, "kept");
    // A query logs the reply it received, "x_BAD 200", whereas a refused send logs the command
    // that was sent.
    EXPECT_NE(ServerLogText().find("Recv Error(Bad Response)[x_BAD 200]"), std::string::npos);
    Model().SetReplyMode(camera::ReplyMode::Normal);
}

TEST_F(ControllerTransport, AReplyThatFillsTheWholeBufferIsTakenByItsCount)
{
    std::string reply = "r_LONG ";
    // "r_LONG " takes 7 characters and the padding 4089, which makes exactly 4096. A full buffer
    // has no room for a terminating zero, so the length can come only from the number of bytes
    // read.
    reply.resize(4096, 'x');
    Model().QueueRawReply(camera::Bytes(reply.begin(), reply.end()));
    std::string value;
    ASSERT_EQ(Get("r_LONG", value), S_OK);
    EXPECT_EQ(value, reply.substr(7));
}

TEST_F(ControllerTransport, LongAndStatusQueriesConvertTheReply)
{
    struct Case {
        const char* reply;
        LONG number;
        EnumStatus status;
    };
    // Conversion stops at the first character that is not a digit, so "17abc" gives 17, and text
    // without a leading number gives 0. The status follows from that number: 1 is true, 0 is false
    // and anything else is unknown, which makes "x" false.
    for (const Case& c : {Case{"17abc", 17, StatusUnknown}, Case{"1", 1, StatusTrue}, Case{"0", 0, StatusFalse},
                          Case{"x", 0, StatusFalse}}) {
        SCOPED_TRACE(c.reply);
        Model().SetValue("r_TEST", c.reply);
        CComBSTR command("r_TEST");
        LONG number = 99;
        EXPECT_EQ(m_device->GetLongData(nullptr, command, &number), S_OK);
        EXPECT_EQ(number, c.number);
        EnumStatus status = StatusTrue;
        EXPECT_EQ(m_device->GetStatusData(nullptr, command, &status), S_OK);
        EXPECT_EQ(status, c.status);
    }
    Model().SetReplyMode(camera::ReplyMode::Bad);
    LONG number = 5;
    CComBSTR command("r_TEST");
    EXPECT_EQ(m_device->GetLongData(nullptr, command, &number), TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE));
    // Unlike the text query, which keeps the caller's value, a failed number query overwrites it
    // with -1.
    EXPECT_EQ(number, -1);
    Model().SetReplyMode(camera::ReplyMode::Normal);
    EXPECT_EQ(m_device->SendStatusData(nullptr, command, StatusUnknown), E_INVALIDARG)
        << "an unknown status is not sent";
}

TEST_F(ControllerTransport, EveryThreadGetsTheReplyToItsOwnCommand)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 25;
    // Each thread has its own command and its own value, so a reply handed to the wrong thread
    // shows up as a wrong text.
    for (int t = 0; t < kThreads; ++t)
        Model().SetValue("r_T" + std::to_string(t), "value" + std::to_string(t));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // The thread number is captured by value because the loop variable changes while the threads
    // run. The other captures are references to locals, which stay valid because the threads are
    // joined before the test ends.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // COM is initialised per thread, so each worker does it before its first call and
            // undoes it after its last.
            CoInitialize(nullptr);
            const std::string command = "r_T" + std::to_string(t);
            for (int i = 0; i < kRounds; ++i) {
                BSTR cmd = com::AllocBstr(command);
                BSTR value = nullptr;
                const HRESULT hr = m_device->GetStringData(nullptr, cmd, &value);
                SysFreeString(cmd);
                // Failures are only counted here, in an atomic, and checked once on the test
                // thread: 4 threads with 25 rounds give 100 queries, and none may fail.
                if (hr != S_OK || TakeText(value) != "value" + std::to_string(t))
                    ++wrong;
            }
            CoUninitialize();
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ControllerTransport, ConnectionsNestAndOnlyARealControllerCountsThem)
{
    LONG connected = -1;
    EXPECT_EQ(m_device->Connect(), S_OK);
    EXPECT_EQ(m_device->Connect(), S_OK);
    // Two connects and one disconnect leave a count of 1, so the first disconnect does not end the
    // connection for the other user.
    EXPECT_EQ(m_device->Disconnect(), S_OK);
    EXPECT_EQ(m_device->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, 1);
    EXPECT_EQ(m_device->Disconnect(), S_OK);
    EXPECT_EQ(m_device->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, 0);
    EXPECT_EQ(m_device->Disconnect(), S_OK) << "a count of 0 stays 0";

    CComPtr<IC1Device> simulated;
    ASSERT_EQ(m_list->get_Item(0, &simulated), S_OK);
    EXPECT_EQ(simulated->Connect(), S_OK);
    EXPECT_EQ(simulated->get_Connected(&connected), S_OK);
    // The simulated controller accepts the connect with success, yet its count stays 0.
    EXPECT_EQ(connected, 0);
}

using ControllerSetUp = CameraProtocolTest;

TEST_F(ControllerSetUp, FirstSetUpSwitchesTheControllerAndUploadsTheIdentityToneTable)
{
    // Any value of field 20 other than 82 will do to start the upload; the test below starts from
    // 82 and sees none.
    PlugCamera().SetStatusField(20, 3);
    Model().SetController("KS-C2", "001.006.1700.000");
    OpenList(1);
    const std::vector<std::string> commands = Model().Protocol().Commands();
    // The whole list is compared, so an extra, missing or reordered command fails. The table is
    // selected by "s_TONE R" only after its upload has been acknowledged.
    const std::vector<std::string> expected{"s_ACMDOF", "s_CSLGON", "t_SRFUL",  "r_INFS",
                                            "k_TNRW",   "u_TNRW",   "s_TONE R", "Uname"};
    EXPECT_EQ(commands, expected);

    const camera::Bytes tone = Model().Protocol().ToneTable();
    // 8224 bytes are a header of 32 and 4096 entries of two bytes each.
    ASSERT_EQ(tone.size(), 8224u);
    camera::Bytes identity(8224, 0);
    // The number is stored low byte first, so 0x20 in the second byte means 0x2000 = 8192, the
    // size of the entries in bytes.
    identity[17] = 0x20; // 8192
    identity[20] = 17;
    for (unsigned i = 0; i < 4096; ++i) {
        // Entry i holds i itself, low byte first: entry 291 (0x0123) puts 0x23 at offset 614 and
        // 0x01 at offset 615.
        identity[32 + 2 * i] = static_cast<std::uint8_t>(i & 0xFF);
        identity[33 + 2 * i] = static_cast<std::uint8_t>(i >> 8);
    }
    EXPECT_EQ(tone, identity);
    const std::string log = ServerLogText();
    EXPECT_NE(log.find("Send[k_TNRW]"), std::string::npos);
    EXPECT_NE(log.find("Recv[u_TNRW 200]"), std::string::npos);
    EXPECT_NE(log.find("Send[s_TONE R]"), std::string::npos);
    EXPECT_NE(log.find("I found it !"), std::string::npos);
    EXPECT_EQ(Address(), "KS-C2: Ver=001.006.1700.000") << "the controller's name replaces the address";
    EXPECT_EQ(Model().StatusField(20), 82) << "the loaded table selected";
}

TEST_F(ControllerSetUp, ALoadedToneTableIsNotUploadedAgain)
{
    PlugCamera().SetStatusField(20, 82);
    OpenList(1);
    const std::vector<std::string> commands = Model().Protocol().Commands();
    EXPECT_EQ(CountOf(commands, "k_TNRW"), 0u);
    EXPECT_EQ(CountOf(commands, "s_TONE R"), 0u);
    // Skipping the upload does not cut the set-up short: its last command is still sent.
    EXPECT_EQ(commands.back(), "Uname");
}

TEST_F(ControllerSetUp, AFailedSetUpLeavesTheControllerListedUnderItsNumber)
{
    PlugCamera().SetReplyMode(camera::ReplyMode::Error);
    OpenList(1);
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(Address(), "Camera1");
    // The first refused command ends the set-up. The name is then never queried, which is why the
    // address stays "Camera1".
    EXPECT_EQ(Model().Protocol().Commands(), std::vector<std::string>{"s_ACMDOF"});
}

} // namespace
