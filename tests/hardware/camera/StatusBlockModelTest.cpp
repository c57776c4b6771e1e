// The controller model's status block: its text layout, its defaults, the commands that change it,
// the hook, and the "Uname" and "r_UFRATE" answers.
#include "camera/CameraControllerModel.h"
#include "camera/CommandProtocol.h"
#include "camera/StatusBlockModel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using namespace camera;

namespace {

// A missing reply becomes a text of its own, so that a comparison fails with a readable message
// and no empty optional is read.
std::string Send(CommandProtocol& p, const std::string& command)
{
    const auto reply = p.Receive(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
    return reply ? std::string(reply->begin(), reply->end()) : std::string("(no reply)");
}

// The first character of each field in the reply text (field 24 has none), as the camera server
// locates them; written out here rather than derived from the model's own table.
constexpr int kFirstCharacter[kStatusFieldCount] = {
    39, 183, 71,  179, 163, 83,  75,  79,  87,  115, 119, 123, 127, 131, 135, 143, 139, 175, 171, 167,
    91, 95,  99,  107, -1,  103, 199, 203, 207, 215, 211, 235, 231, 55,  51,  191, 259, 79,  87,  91,
    95, 247, 251, 59,  219, 243, 279, 283, 287, 223, 227, 195, 275, 111, 315, 311, 319, 323,
};

// A field of a reply as the camera server reads it: 4 hexadecimal digits as a signed 16-bit number.
int FieldOf(const std::string& reply, int field)
{
    const int at = kFirstCharacter[field];
    // The sentinel -99999 lies outside the signed 16-bit range, so it cannot pass for a field
    // value. The test for -1 comes before the cast, which would turn it into a huge size, and the
    // length test keeps substr within the text.
    if (at < 0 || reply.size() < static_cast<std::size_t>(at) + 4)
        return -99999;
    // The digits are read as unsigned and then narrowed, which restores the sign: "FFFF" is 65535
    // and becomes -1, "800A" becomes -32758.
    return static_cast<std::int16_t>(std::stoul(reply.substr(at, 4), nullptr, 16));
}

std::string Hex(int value)
{
    char text[5];
    // The mask keeps the text at 4 digits. Without it -2 would print as FFFFFFFE and be cut to
    // FFFF, the text of -1.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value & 0xFFFF));
    return text;
}

} // namespace

TEST(StatusBlockModelTest, EachFieldStandsAtItsCharacterInA327CharacterReply)
{
    for (int field = 0; field < kStatusFieldCount; ++field) {
        if (field == 24)
            continue;
        SCOPED_TRACE("field " + std::to_string(field));
        // A fresh protocol for each field keeps values from earlier rounds out of the reply, which
        // matters because some fields share a place.
        CommandProtocol p;
        // Each field gets its own digits, so a wrong offset shows up: field 1 writes A101 and
        // field 57 writes D939. The top bit is set in all of them, so Get must return a negative
        // number.
        const int value = 0xA000 + 0x0101 * field;
        p.Status().Fields().Set(field, value);
        const std::string reply = Send(p, "r_INFS");
        ASSERT_EQ(reply.size(), kStatusBlockLength);
        EXPECT_EQ(reply.substr(kFirstCharacter[field], 4), Hex(value));
        EXPECT_EQ(StatusFieldOffset(field), kFirstCharacter[field]);
        EXPECT_EQ(p.Status().Fields().Get(field), static_cast<std::int16_t>(value));
    }
    // Fields 37 to 40 share the places of 7, 8, 20 and 21.
    StatusFields fields;
    // Writing 37 and reading 7 proves that both use the same characters. Field 24 has no place, so
    // a write to it is dropped and a read gives 0.
    fields.Set(37, 12);
    EXPECT_EQ(fields.Get(7), 12);
    fields.Set(24, 5);
    EXPECT_EQ(fields.Get(24), 0);
    EXPECT_EQ(StatusFieldOffset(24), -1);
}

TEST(StatusBlockModelTest, TheReplyIsThePrefixRowZeroAndNineRowsOfHexDigits)
{
    CommandProtocol p;
    p.Status().SetController("KS-C2", "001.006.1700.000DEMO");
    const std::string reply = Send(p, "r_INFS");
    ASSERT_EQ(reply.size(), 327u);
    EXPECT_EQ(reply.substr(0, 7), "r_INFS ");
    // Row zero fills characters 7 to 38: 7 for the name with its colon and space, 20 for the
    // version and 5 spaces of padding. The digits start at 39, and the remaining 288 characters
    // are nine rows of 32.
    EXPECT_EQ(reply.substr(7, 32), "KS-C2: 001.006.1700.000DEMO     ");
    EXPECT_EQ(reply.substr(39).find_first_not_of("0123456789ABCDEF"), std::string::npos) << reply;
    EXPECT_EQ(Send(p, "Uname"), "Uname KS-C2: Ver=001.006.1700.000DEMO");
    // Negative values are written as their 16 bits.
    p.Status().Fields().Set(5, -1);
    EXPECT_EQ(FieldOf(Send(p, "r_INFS"), 5), -1);
    EXPECT_EQ(Send(p, "r_INFS").substr(83, 4), "FFFF");
}

TEST(StatusBlockModelTest, DefaultsDescribeARealisticCamera)
{
    CommandProtocol p;
    const std::string reply = Send(p, "r_INFS");
    struct Default {
        int field;
        int value;
        const char* what;
    };
    // Values are given as FieldOf returns them, signed. In field 31 the top bit marks a time in
    // tenths of a second, so 0x800A is ten tenths. Fields 54 and 55 are the low and high half of
    // the time in milliseconds.
    const Default defaults[] = {
        {33, 21, "head type"},
        {43, 5, "controller type"},
        {27, 6, "format Y16"},
        {49, 1280, "width"},
        {50, 1024, "height"},
        {28, 1, "transfer mode"},
        {1, 1, "scan code"},
        {32, 19, "exposure index (1 s)"},
        {31, static_cast<std::int16_t>(0x800A), "time code of 1 s"},
        {54, 1000, "detailed time, low half"},
        {55, 0, "detailed time, high half"},
        {45, 100, "detailed gain 1.00"},
        {35, 0, "not suspended"},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(d.what);
        EXPECT_EQ(FieldOf(reply, d.field), d.value);
    }
    EXPECT_GT(FieldOf(reply, 42), 0) << "target brightness";
    EXPECT_EQ(FieldOf(reply, 41), FieldOf(reply, 42)) << "picture on target";
    // The frame rate is answered as a sentence of its own, and SetFrameRate changes the number in
    // it.
    const std::string rate = Send(p, "r_UFRATE");
    EXPECT_EQ(rate, "r_UFRATE Frame rate is 15");
    p.Status().SetFrameRate(7);
    EXPECT_EQ(Send(p, "r_UFRATE"), "r_UFRATE Frame rate is 7");
}

TEST(StatusBlockModelTest, AcknowledgedCommandsUpdateTheirFields)
{
    struct Change {
        std::vector<std::string> commands;
        std::vector<std::pair<int, int>> fields; // field, value read back (signed 16-bit)
    };
    // "s_CSPD" stores its argument plus 7 in field 32, so 13 gives 20 and 36 gives 43. Long times
    // split into halves: 600000 ms is 9 * 65536 + 10176, so field 55 reads 9. "s_TONE R" stores
    // the letter's code 82, while "s_TONE 5" stores the number. Where two commands are listed, the
    // first moves the field off the value that the second must set, so that a second command
    // without effect would be noticed.
    const Change changes[] = {
        {{"s_CSPD 13"}, {{32, 20}, {31, 15}, {54, 667}, {55, 0}}},
        {{"s_CSPD 0"},
         {{32, 7}, {31, static_cast<std::int16_t>(0x8000 + 600)}, {54, static_cast<std::int16_t>(60000)}}},
        {{"s_CSPD 36"}, {{32, 43}, {31, 0x7FFF}, {54, 1}}},
        {{"s_CLSP 600"},
         {{32, 0},
          {31, static_cast<std::int16_t>(0x8000 + 6000)},
          {54, static_cast<std::int16_t>(600000 & 0xFFFF)},
          {55, 9}}},
        {{"s_CLSP 90"}, {{32, 6}, {31, static_cast<std::int16_t>(0x8000 + 900)}}},
        {{"s_CANG 12"}, {{7, 12}}},
        {{"s_CAGS 2350"}, {{45, 2350}}},
        {{"s_CMSP 70000"}, {{54, static_cast<std::int16_t>(70000 & 0xFFFF)}, {55, 1}}},
        {{"t_UORAW"}, {{27, 3}}},
        {{"t_UORGB"}, {{27, 0}}},
        {{"t_UOY8"}, {{27, 4}}},
        {{"t_UORGB", "t_UOY16"}, {{27, 6}}},
        {{"t_UH1600X1200"}, {{49, 1600}, {50, 1200}}},
        {{"t_UH320X240"}, {{49, 320}, {50, 240}}},
        {{"s_CMDFA"}, {{1, 0}}},
        {{"s_CMDFT"}, {{1, 2}}},
        {{"s_CMCN3"}, {{1, 3}}},
        {{"s_CMDFA4"}, {{1, 2}}},
        {{"s_CMROI3"}, {{1, 3}}},
        {{"s_CMROI1"}, {{1, 19}}},
        {{"s_CMDFA", "s_CMFUL"}, {{1, 1}}},
        {{"s_TONE R"}, {{20, 82}}},
        {{"s_TONE R "}, {{20, 82}}},
        {{"s_TONE R", "s_TONE 5"}, {{20, 5}}},
        {{"s_AEMD MN"}, {{2, 2}}},
        {{"s_AEMD SA"}, {{2, 1}}},
        {{"s_AEMD MN", "s_AEMD PR"}, {{2, 0}}},
        {{"s_AEMD FA"}, {{2, 3}}},
        {{"s_FZON"}, {{35, 1}}},
        {{"s_FZON", "s_FZOFF"}, {{35, 0}}},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.commands.back());
        CommandProtocol p;
        // The acknowledgement repeats the command up to its first space. For a command without an
        // argument find gives npos, and substr then returns the whole text.
        for (const std::string& command : c.commands)
            ASSERT_EQ(Send(p, command), command.substr(0, command.find(' ')) + " 200");
        const std::string reply = Send(p, "r_INFS");
        for (const auto& [field, value] : c.fields)
            EXPECT_EQ(FieldOf(reply, field), value) << "field " << field;
    }
}

TEST(StatusBlockModelTest, RefusedOrMalformedCommandsChangeNothing)
{
    // The list covers an index one past the last valid 36, negative and non-numeric arguments,
    // missing arguments, a fraction, incomplete or zero sizes and unknown names.
    const char* const commands[] = {
        "s_CSPD 37", "s_CSPD -1", "s_CSPD x", "s_CSPD",  "s_CLSP 17", "s_CLSP", "s_CANG",    "s_CAGS 1.5",
        "t_UH1600",  "t_UHX1200", "t_UH0X0",  "t_UOYUV", "s_AEMD XX", "s_TONE", "s_CMSP -5", "s_CMXYZ",
    };
    CommandProtocol fresh;
    const std::string before = Send(fresh, "r_INFS");
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        CommandProtocol p;
        Send(p, command);
        // The whole reply is compared with that of an untouched protocol, so a change to any field
        // in the block is caught. The answer to the bad command itself is not checked.
        EXPECT_EQ(Send(p, "r_INFS"), before);
    }
    // A command the controller refuses or does not answer is not carried out.
    for (const ReplyMode mode : {ReplyMode::Error, ReplyMode::Bad, ReplyMode::Silent}) {
        SCOPED_TRACE(static_cast<int>(mode));
        CommandProtocol p;
        p.SetReplyMode(mode);
        Send(p, "t_UORGB");
        Send(p, "s_CANG 9");
        // Normal mode has to return before the query, which would otherwise get the refusal, the
        // bad reply or silence in place of the status block.
        p.SetReplyMode(ReplyMode::Normal);
        EXPECT_EQ(Send(p, "r_INFS"), before);
    }
}

TEST(StatusBlockModelTest, TheHookDerivesFieldsBeforeEachStatusAnswer)
{
    CommandProtocol p;
    int calls = 0;
    // Brightness follows exposure time and gain, as a camera's picture does.
    p.Status().SetHook([&](StatusFields& f) {
        ++calls;
        const int ms = StatusBlockModel::TimeIndexMilliseconds(f.Get(32));
        // With the defaults of 1000 ms and gain 100 this gives 1000 * 100 / 1000 = 100. After the
        // two commands below it is 500 * 300 / 1000 = 150. The product is formed in 64 bits,
        // because 600000 ms with a large gain exceeds 32.
        f.Set(41, static_cast<int>(static_cast<long long>(ms) * f.Get(45) / 1000));
    });
    EXPECT_EQ(FieldOf(Send(p, "r_INFS"), 41), 100);
    Send(p, "s_CSPD 14"); // 500 ms
    Send(p, "s_CAGS 300");
    // Fields derived by the hook stay stale after a command until the next status query runs it
    // again.
    EXPECT_EQ(calls, 1) << "commands do not run the hook";
    EXPECT_EQ(FieldOf(Send(p, "r_INFS"), 41), 150);
    EXPECT_EQ(calls, 2);
    // What the hook set stays in the fields.
    EXPECT_EQ(p.Status().Fields().Get(41), 150);
}

// Values set by hand take precedence over the status block and the "Uname" text, while a query
// without such a value, like "r_TEMP", still answers 0.
TEST(StatusBlockModelTest, AValueSetForAQueryStillWins)
{
    CommandProtocol p;
    p.SetValue("r_INFS", "1,2,3");
    p.SetValue("Uname", "X");
    EXPECT_EQ(Send(p, "r_INFS"), "r_INFS 1,2,3");
    EXPECT_EQ(Send(p, "Uname"), "Uname X");
    EXPECT_EQ(Send(p, "r_TEMP"), "r_TEMP 0");
}

TEST(StatusBlockModelTest, TheControllerModelSetsAndReadsFields)
{
    CameraControllerModel model;
    model.SetStatusField(33, 6);
    model.SetStatusField(31, 0x800A);
    EXPECT_EQ(model.StatusField(33), 6);
    // The field is stored as 16 bits and read back signed, so the 0x800A written above returns as
    // -32758.
    EXPECT_EQ(model.StatusField(31), static_cast<std::int16_t>(0x800A));
    model.SetStatusHook([](StatusFields& f) { f.Set(41, 7); });
    model.SetController("KS-C2", "9.9");
    // Block gives the full reply text with its "r_INFS " prefix, so FieldOf and the character
    // positions of a queried reply apply to it unchanged.
    const std::string block = model.Protocol().Status().Block();
    EXPECT_EQ(FieldOf(block, 33), 6);
    EXPECT_EQ(block.substr(7, 10), "KS-C2: 9.9");
}
