// Decoding of the 64-byte status block into status lines.
#include "StatusBlock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Keeps the status lines in the order they were decoded and drops the log entries, which share the
// same vector and are told apart by isLine.
std::vector<std::string> Lines(const std::vector<StatusEntry>& entries)
{
    std::vector<std::string> out;
    for (const StatusEntry& e : entries)
        if (e.isLine)
            out.push_back(e.text);
    return out;
}

// Builds a block by overwriting single bytes, given as offset and value. The base is taken by
// value, so a shared base block stays unchanged between cases. Offsets must lie within the 64
// bytes, 0 to 63.
MicStatusBlock With(std::initializer_list<std::pair<int, std::uint8_t>> bytes, MicStatusBlock b = {})
{
    for (auto [at, v] : bytes)
        b[static_cast<std::size_t>(at)] = v;
    return b;
}

TEST(StatusBlock, FirstBlockFiresEveryValueInOrderAndNoErrorLineWithoutErrors)
{
    const std::vector<std::string> lines = Lines(DecodeFirstStatus(MicStatusBlock{}));
    // A first block has no predecessor, so even zeros are reported. ISTEMPERATURESTABLED is 1 on a
    // zero block because the bits behind it mark an unstable temperature. X and Y are padded to
    // seven characters, Z to eight and the voltage to three with zeros; temperatures are padded
    // with spaces to seven.
    const std::vector<std::string> expected = {
        "DEVICE VALUE: XYDRIVE XPOSITION 0000000",
        "DEVICE VALUE: XYDRIVE YPOSITION 0000000",
        "DEVICE VALUE: ZDRIVE ZPOSITION 00000000",
        "DEVICE VALUE: NOSEPIECE POSITION 0",
        "DEVICE VALUE: FILTERBLOCKCASSETTE POSITION 0",
        "DEVICE VALUE: LAMP ISON 0",
        "DEVICE VALUE: LAMP VOLTAGE 000",
        "DEVICE VALUE: FIBERILLUMINATIONS ISON 0",
        "DEVICE VALUE: FIBERILLUMINATIONS ISOPENED 0",
        "DEVICE VALUE: FIBERILLUMINATIONS ISINTERNALOPENED 0",
        "DEVICE VALUE: FIBERILLUMINATIONS POSITION 0",
        "DEVICE VALUE: TEMPERATURECONTROLLER ISON 0",
        "DEVICE VALUE: TEMPERATURECONTROLLER ISTEMPERATURESTABLED 1",
        "DEVICE VALUE: TEMPERATURECONTROLLER ISFANCONTROL 0",
        "DEVICE VALUE: ORLAN2S ISCHAMBERCOVEROPENED 0",
        "DEVICE VALUE: ORLAN2S ISFILTERCOVEROPENED 0",
        "DEVICE VALUE: ERGOCONTROLLER ISMOUNTED 0",
        "DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER 0",
        "DEVICE VALUE: ERGOCONTROLLER MEMORY TRIGGER 0",
        "DEVICE VALUE: DISH POSITION 0",
        "DEVICE VALUE: PRESETS OBSERVATIONMODE 0",
        "DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREA       0",
        "DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREB       0",
        "DEVICE VALUE: TEMPERATURECONTROLLER OUTSIDETEMPERATURE       0",
        "DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE       0",
    };
    EXPECT_EQ(lines, expected);
}

TEST(StatusBlock, FirstBlockValuesAreMaskedAndSigned)
{
    // Positions are four bytes, highest first: FF FF FF 9C is -100 and 00 01 00 00 is 65536.
    // Temperatures are two bytes and unsigned, so 01 72 is 370 and FF FF is 65535, not -1. The
    // nosepiece keeps the low two bits, which turns 0xFE into 2. The sign takes one of the padded
    // places, hence -000100.
    const MicStatusBlock b = With({{2, 0xFF},
                                   {3, 0xFF},
                                   {4, 0xFF},
                                   {5, 0x9C}, // X -100
                                   {9, 0x05}, // Y 5
                                   {10, 0x00},
                                   {11, 0x01},
                                   {12, 0x00},
                                   {13, 0x00}, // Z 65536
                                   {14, 0xFE},
                                   {17, 5},
                                   {20, 0xFB},
                                   {23, 0x01},
                                   {46, 0x01},
                                   {47, 0x72},
                                   {52, 0xFF},
                                   {53, 0xFF}});
    const std::vector<std::string> lines = Lines(DecodeFirstStatus(b));
    for (const char* line : {"DEVICE VALUE: XYDRIVE XPOSITION -000100", "DEVICE VALUE: XYDRIVE YPOSITION 0000005",
                             "DEVICE VALUE: ZDRIVE ZPOSITION 00065536", "DEVICE VALUE: NOSEPIECE POSITION 2",
                             "DEVICE VALUE: LAMP VOLTAGE 005", "DEVICE VALUE: FIBERILLUMINATIONS POSITION 3",
                             "DEVICE VALUE: TEMPERATURECONTROLLER ISTEMPERATURESTABLED 0",
                             "DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREA     370",
                             "DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE   65535"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end());
    }
}

TEST(StatusBlock, ErrorLineTakesTheFirstConditionThatHolds)
{
    const struct {
        MicStatusBlock block;
        const char* line; // nullptr: no error line on a first block
    } cases[] = {
        {MicStatusBlock{}, nullptr},
        {With({{1, 0x01}, {56, 0x01}}), "DEVICE VALUE: ORLAN2S ERRORINFO 3"},
        {With({{1, 0x02}, {27, 0x01}}), "DEVICE VALUE: ORLAN2S ERRORINFO 1"},
        {With({{56, 0x10}, {1, 0x20}}), "DEVICE VALUE: ORLAN2S ERRORINFO 2"},
        {With({{56, 0x20}, {1, 0x20}}), "DEVICE VALUE: ORLAN2S ERRORINFO 5"}, // bit 5 of byte 56 is no error
        {With({{27, 0x01}}), "DEVICE VALUE: ORLAN2S ERRORINFO 4"},
        {With({{1, 0x04}}), nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line ? c.line : "none");
        const std::vector<std::string> lines = Lines(DecodeFirstStatus(c.block));
        // The error line leads the list when there is one, so looking at the front is enough both
        // to find it and to show that it is absent.
        if (c.line)
            EXPECT_EQ(lines.front(), c.line);
        else
            EXPECT_EQ(lines.front().find("ERRORINFO"), std::string::npos);
    }
}

TEST(StatusBlock, LaterBlocksFireOnlyWhatChanged)
{
    // The base holds nonzero values, including an active error and an unstable temperature, so
    // that cases can clear a state as well as set one.
    const MicStatusBlock base = With({{1, 0x01}, {14, 0x01}, {17, 120}, {22, 0x01}, {43, 0x02}});
    const struct {
        const char* name;
        MicStatusBlock next;
        std::vector<std::string> lines;
    } cases[] = {
        {"same block", base, {}},
        {"unused error bit", With({{1, 0x05}}, base), {}},
        {"error cleared", With({{1, 0x00}}, base), {"DEVICE VALUE: ORLAN2S ERRORINFO 0"}},
        {"lamp voltage", With({{17, 121}}, base), {"DEVICE VALUE: LAMP VOLTAGE 121"}},
        {"unlisted nosepiece bits", With({{14, 0x05}}, base), {}},
        {"nosepiece", With({{14, 0x02}}, base), {"DEVICE VALUE: NOSEPIECE POSITION 2"}},
        {"one X byte", With({{5, 0x01}}, base), {"DEVICE VALUE: XYDRIVE XPOSITION 0000001"}},
        {"stable", With({{22, 0x00}}, base), {"DEVICE VALUE: TEMPERATURECONTROLLER ISTEMPERATURESTABLED 1"}},
        {"temperature low byte",
         With({{51, 0x01}}, base),
         {"DEVICE VALUE: TEMPERATURECONTROLLER OUTSIDETEMPERATURE       1"}},
        {"dish and unit error",
         With({{43, 0x03}, {56, 0x02}}, base),
         {"DEVICE VALUE: ORLAN2S ERRORINFO 3", "DEVICE VALUE: DISH POSITION 3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(DecodeNextStatus(base, c.next)), c.lines);
    }
}

TEST(StatusBlock, StableChangesAreLoggedWithTheirGeneration)
{
    const std::vector<StatusEntry> first = DecodeFirstStatus(MicStatusBlock{});
    const std::vector<StatusEntry> next = DecodeNextStatus(MicStatusBlock{}, With({{23, 0x01}}));
    auto logOf = [](const std::vector<StatusEntry>& entries, const std::string& label) {
        for (const StatusEntry& e : entries)
            if (!e.isLine && e.label == label)
                return e.text;
        return std::string("<none>");
    };
    // The offsets in this text are hexadecimal: 0x37 and 0x38 are bytes 55 and 56.
    EXPECT_EQ(logOf(first, "_GetStatusFirst"), "0x01=[00], 0x37=[00], 0x38=[00]");
    EXPECT_EQ(logOf(first, "ISTEMPERATURESTABLED"), "1st[1]");
    // The prefix names the decoder, "1st" for a first block and "2nd" for a later one, and the
    // brackets hold the decoded value. Setting bit 0 of byte 23 turns stable from 1 to 0.
    EXPECT_EQ(logOf(next, "ISTEMPERATURESTABLED"), "2nd[0]");
}

} // namespace
