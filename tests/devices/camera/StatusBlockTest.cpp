// The status block: its field reader, the reader through a controller, and the cache that lets
// reads within 25 ms share one transfer.
#include "CameraTestSupport.h"
#include "StatusTestSupport.h"

#include <algorithm>

using namespace camtest;

namespace {

// Bit 15 is the sign: 8010 is 32784 - 65536 = -32752. Reading stops at the first character that is
// no hexadecimal digit, so "12G4" gives 0x12 = 18 and "G000" gives 0, which a caller cannot tell
// from a stored zero.
TEST(StatusField, ReadsFourHexadecimalDigitsAsASigned16BitValue)
{
    struct Case {
        const char* digits;
        LONG value;
    };
    for (const Case& c : {Case{"000A", 10}, Case{"FFFF", -1}, Case{"8000", -32768}, Case{"8010", -32752},
                          Case{"7fff", 32767}, Case{"12G4", 0x12}, Case{"G000", 0}}) {
        SCOPED_TRACE(c.digits);
        std::string block = StatusBlockWith({});
        // Replaces four characters by four, so the block keeps its length and the other fields
        // their places.
        block.replace(static_cast<std::size_t>(StatusFieldOffset(7)), 4, c.digits);
        EXPECT_EQ(GetStatusField(block, 7), c.value);
    }
}

TEST(StatusField, FieldsSitAtTheirPlacesInTheRows)
{
    struct Case {
        int field;
        int firstCharacter;
    };
    // An offset of -1 marks a number without a place, as for 24 and 58. Field 57 is the block's
    // end: 323 + 4 digits = 327 characters.
    for (const Case& c : {Case{0, 39}, Case{1, 183}, Case{16, 139}, Case{33, 55}, Case{36, 259}, Case{37, 79},
                          Case{43, 59}, Case{54, 315}, Case{55, 311}, Case{57, 323}, Case{24, -1}, Case{58, -1}}) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(StatusFieldOffset(c.field), c.firstCharacter);
    }
    // A field shares its place with another: both read the same digits.
    const std::string block = StatusBlockWith({{7, 0x1234}});
    EXPECT_EQ(GetStatusField(block, 37), 0x1234);
}

TEST(StatusField, DetailedTimeJoinsItsTwoHalves)
{
    // Field 55 is the upper half and 54 the lower: 1 * 65536 + 0x86A0 (34464) = 100000. The second
    // case shows that the lower half joins without its sign; read alone as a field, FFFF would be
    // -1.
    EXPECT_EQ(CombinedDetailedTime(StatusBlockWith({{55, 0x0001}, {54, 0x86A0}})), 100000);
    EXPECT_EQ(CombinedDetailedTime(StatusBlockWith({{55, 0x0000}, {54, 0xFFFF}})), 0xFFFF);
}

// The reader through a controller: the model answers the block the test gives it.
class StatusRead : public CameraProtocolTest {
protected:
    void SetUp() override
    {
        CameraProtocolTest::SetUp();
        // The block is in the model before the list is opened, so a status query made during
        // opening gets it too. Entry 0 is the simulated controller, which makes the plugged camera
        // entry 1.
        PlugCamera().SetValue("r_INFS", StatusReplyWith({{20, 3}}));
        OpenList(1);
    }
    // Counts what reached the model. A read served from the cache sends no command and leaves the
    // count as it was.
    std::size_t StatusTransfers()
    {
        const std::vector<std::string> commands = Model().Protocol().Commands();
        return static_cast<std::size_t>(std::count(commands.begin(), commands.end(), "r_INFS"));
    }
};

TEST_F(StatusRead, AnswersTheFieldOfACompleteBlockAndRefusesAShorterOne)
{
    struct Case {
        const char* name;
        std::string reply;
        HRESULT result;
        LONG value;
    };
    const std::string full = StatusReplyWith({{49, 1280}, {50, 960}});
    for (const Case& c :
         {Case{"complete", full, S_OK, 1280},
          Case{"one character short", full.substr(0, full.size() - 1), TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE), 77},
          Case{"a query's default answer", "0", TevokCamResult(TEVOKCAM_ERROR_BADRESPONSE), 77}}) {
        SCOPED_TRACE(c.name);
        Model().SetValue("r_INFS", c.reply);
        m_clock->Advance(1000); // past the cache
        // 77 is a marker: a refused block must leave the caller's value untouched.
        LONG value = 77;
        // Only the low 16 bits, the code part of the HRESULT, are compared; severity and facility
        // are not tested here.
        EXPECT_EQ(ReadStatusField(m_device, 49, &value) & 0xFFFF, c.result & 0xFFFF);
        EXPECT_EQ(value, c.value);
    }
}

TEST_F(StatusRead, ReadsWithin25MillisecondsShareOneTransfer)
{
    struct Case {
        std::uint64_t after;
        std::size_t transfers;
    };
    // Moves past any status read made while opening, so that the next read is a transfer and
    // starts the age at 0.
    m_clock->Advance(1000);
    LONG value = 0;
    ASSERT_EQ(ReadStatusField(m_device, 20, &value), S_OK);
    std::size_t transfers = StatusTransfers();
    // Each delay counts from the last read that went to the controller.
    for (const Case& c : {Case{20, 0}, Case{5, 0}, Case{1, 1}, Case{26, 1}, Case{1500, 1}}) {
        SCOPED_TRACE(c.after);
        m_clock->Advance(c.after);
        ASSERT_EQ(ReadStatusField(m_device, 20, &value), S_OK);
        EXPECT_EQ(StatusTransfers(), transfers + c.transfers);
        transfers = StatusTransfers();
    }
}

TEST_F(StatusRead, OnlyTheExactStatusQueryIsServedFromTheCache)
{
    m_clock->Advance(1000);
    std::string block;
    ASSERT_EQ(Get("r_INFS", block), S_OK);
    EXPECT_EQ(block, "r_INFS " + StatusReplyWith({{20, 3}}));
    EXPECT_EQ(LastResponse(), block);
    const std::size_t before = Model().Protocol().Commands().size();
    std::string other;
    // The clock has not moved since the first query, so only the different spelling can send this
    // one to the controller.
    EXPECT_EQ(Get("R_INFS", other), S_OK);
    EXPECT_EQ(Model().Protocol().Commands().size(), before + 1);
}

// Monotonic time moves on while the wall clock is set back an hour.
class WallClockSetBack final : public win::Clock {
public:
    std::uint64_t NowMs() const override { return m_now.load(); }
    // Wall time follows the monotonic time less whatever Step has taken back, so the two clocks
    // can part in a single step.
    std::int64_t UnixMs() const override { return 1767225600000LL + static_cast<std::int64_t>(m_now.load()) - m_back; }
    std::optional<std::chrono::nanoseconds> RealWaitFor(std::uint64_t virtualMs) const override
    {
        return std::chrono::milliseconds(virtualMs);
    }
    void Step(std::uint64_t ms, std::int64_t wallBack)
    {
        m_now += ms;
        m_back += wallBack;
    }

private:
    // Atomic, so that another thread may read the time while a test steps it.
    std::atomic<std::uint64_t> m_now{1000};
    std::atomic<std::int64_t> m_back{0};
};

TEST_F(StatusRead, TheCacheAgesByTheMonotonicClockNotTheWallClock)
{
    auto clock = std::make_shared<WallClockSetBack>();
    win::ScopedClock scoped(clock);
    LONG value = 0;
    ASSERT_EQ(ReadStatusField(m_device, 20, &value), S_OK);
    // Counted after the first read, because whether that read was a transfer depends on what was
    // cached under the fixture's clock.
    const std::size_t transfers = StatusTransfers();
    // The block is now 30 ms old by monotonic time, past the 25 ms. By the wall clock its age
    // would be 30 - 3600000 = -3599970 ms, and a cache that used it would go on serving the old
    // block.
    clock->Step(30, 3600 * 1000);
    ASSERT_EQ(ReadStatusField(m_device, 20, &value), S_OK);
    EXPECT_EQ(StatusTransfers(), transfers + 1);
}

} // namespace
