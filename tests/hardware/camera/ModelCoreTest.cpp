// The controller model's protocol core: the format record, the command protocol and the frames.
#include "camera/CommandProtocol.h"
#include "camera/FormatDescriptor.h"
#include "camera/FrameGenerator.h"

#include <gtest/gtest.h>

#include <string>

using namespace camera;

namespace {

std::string Text(const Bytes& b) { return std::string(b.begin(), b.end()); }

// An absent reply stays apart from an empty one, so that a case can expect silence. The length is
// passed without the string's terminator, which would otherwise become part of the command.
std::optional<std::string> Send(CommandProtocol& p, const std::string& command)
{
    const auto reply = p.Receive(reinterpret_cast<const std::uint8_t*>(command.data()), command.size());
    if (!reply)
        return std::nullopt;
    return Text(*reply);
}

} // namespace

TEST(FormatRecordTest, LaysOutFlagsSizesAndRates)
{
    const FormatRecord r = EncodeFormatRecord({0x21, {{1280, 1024}, {640, 480}}, {15, 7}});
    // After the flags and the size count come width and height as 16-bit values, low byte first:
    // 1280 is 0x0500 and stands as 00 05, 480 is 0x01E0 and stands as E0 01. Then follow the rate
    // count, the rates and a zero filler.
    const std::uint8_t expected[] = {0x21, 2, 0x00, 0x05, 0x00, 0x04, 0x80, 0x02, 0xE0, 0x01, 2, 15, 7, 0};
    for (std::size_t i = 0; i < sizeof expected; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(r[i], expected[i]);
    }
}

TEST(FormatRecordTest, RatesThatDoNotFitAreCut)
{
    // 15 sizes leave two bytes for the rate count and one rate.
    FormatList list{kFormatY8, std::vector<FrameSize>(15, {320, 240}), {1, 2, 3, 4}};
    // Flags and size count take 2 bytes and 15 sizes take 60, so the rate count lands at 62 and
    // the first rate at 63. Rates 2, 3 and 4 are dropped, but the count is not lowered to match.
    const FormatRecord r = EncodeFormatRecord(list);
    EXPECT_EQ(r[62], 4); // the count says four, as a faulty controller might
    EXPECT_EQ(r[63], 1);
}

TEST(CommandProtocolTest, RepliesByModeAndKind)
{
    struct Case {
        ReplyMode mode;
        std::string command;
        std::optional<std::string> reply;
    };
    const Case cases[] = {
        {ReplyMode::Normal, "s_GAIN 12", "s_GAIN 200"}, {ReplyMode::Normal, "s_ACMDOF", "s_ACMDOF 200"},
        {ReplyMode::Normal, "r_TEMP", "r_TEMP 0"},      {ReplyMode::Normal, "r_INFS", "r_INFS 1,2,3"},
        {ReplyMode::Error, "s_GAIN 12", "s_GAIN 201"},  {ReplyMode::Bad, "s_GAIN 12", "x_BAD 200"},
        {ReplyMode::Silent, "s_GAIN 12", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Each case gets its own protocol, so the command list below must hold exactly one entry.
        // The entry is expected in silent mode too: a command is recorded even if it gets no
        // answer.
        CommandProtocol p;
        // A value set by hand replaces the long status block that "r_INFS" otherwise answers with.
        p.SetValue("r_INFS", "1,2,3");
        p.SetReplyMode(c.mode);
        EXPECT_EQ(Send(p, c.command), c.reply);
        ASSERT_EQ(p.Commands().size(), 1u);
        EXPECT_EQ(p.Commands()[0], c.command);
    }
}

TEST(CommandProtocolTest, RawReplyAnswersTheNextCommandOnce)
{
    CommandProtocol p;
    p.QueueRawReply(Bytes(600, 'a'));
    EXPECT_EQ(Send(p, "s_X")->size(), 600u);
    EXPECT_EQ(Send(p, "s_X"), "s_X 200");
}

TEST(CommandProtocolTest, ToneTableIsTakenAsRawDataBetweenItsCommands)
{
    CommandProtocol p;
    EXPECT_EQ(Send(p, "k_TNRW"), "k_TNRW 200");
    const Bytes block(CommandProtocol::kToneTableBytes, 0x5A);
    // The parts of 4096, 4096 and 32 bytes add up to 8224. None of them gets a reply, and the next
    // text after the last part is read as a command again.
    EXPECT_FALSE(p.Receive(block.data(), 4096));
    EXPECT_FALSE(p.Receive(block.data() + 4096, 4096));
    EXPECT_FALSE(p.Receive(block.data() + 8192, 32));
    EXPECT_EQ(Send(p, "u_TNRW"), "u_TNRW 200");
    EXPECT_EQ(p.ToneTable(), block);
    // The raw parts must not show up as commands, even though they came in through the same
    // Receive.
    EXPECT_EQ(p.Commands(), (std::vector<std::string>{"k_TNRW", "u_TNRW"}));
    EXPECT_EQ(Send(p, "s_TONE R"), "s_TONE 200");
    EXPECT_EQ(p.LastArgument("s_TONE"), "R");
}

TEST(FrameGeneratorTest, UncompressedFramesCarryTheirSequenceAndSize)
{
    struct Case {
        FrameSettings s;
        std::uint32_t bytes;
    };
    // The sizes follow from the bytes per pixel: 640 * 480 * 3 is 921600 for Rgb24, 320 * 240 * 2
    // is 153600 for Y160, and 642 * 2 * 3 / 2 is 1926 for Y41p. The true flag adds one row to the
    // Y8 frame, and the last number lengthens or shortens the frame by that many bytes.
    const Case cases[] = {
        {{FrameFormat::Rgb24, 640, 480}, 921600},
        {{FrameFormat::Y8, 640, 480, true}, 640 * 481},
        {{FrameFormat::Y160, 320, 240}, 153600},
        {{FrameFormat::Y41p, 642, 2}, 1926},
        {{FrameFormat::Rgb24, 640, 480, false, -10}, 921590},
        {{FrameFormat::Rgb24, 640, 480, false, 100}, 921700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        const Bytes f = FrameGenerator::Make(c.s, 77);
        // The size is asserted first, because SequenceOf gets a bare pointer and no length.
        ASSERT_EQ(f.size(), c.bytes);
        EXPECT_EQ(FrameGenerator::SequenceOf(f.data()), 77u);
        EXPECT_TRUE(FrameGenerator::Verify(c.s, f.data(), f.size()));
    }
    const FrameSettings s;
    Bytes f = FrameGenerator::Make(s, 3);
    // One flipped bit in the picture data must be enough for Verify to fail.
    f[1000] ^= 1;
    EXPECT_FALSE(FrameGenerator::Verify(s, f.data(), f.size()));
}

TEST(FrameGeneratorTest, MjpegFramesNameTheirSizeInTheFrameHeader)
{
    FrameSettings s{FrameFormat::Mjpg, 1280, 1024};
    Bytes f = FrameGenerator::Make(s, 5);
    ASSERT_GE(f.size(), 16u);
    EXPECT_EQ(f[0], 0xFF);
    EXPECT_EQ(f[1], 0xD8);
    EXPECT_EQ(f[2], 0xFF);
    EXPECT_EQ(f[3], 0xC0);
    // Offsets count from the marker at index 2. Height comes before width, each with its high byte
    // first, so 1024 stands as 04 00 at indexes 7 and 8.
    EXPECT_EQ((f[2 + 5] << 8) | f[2 + 6], 1024);
    EXPECT_EQ((f[2 + 7] << 8) | f[2 + 8], 1280);
    EXPECT_EQ(f[f.size() - 2], 0xFF);
    EXPECT_EQ(f[f.size() - 1], 0xD9);

    // The fault moves the frame header marker from index 2 to index 3, so a search that steps
    // through even offsets misses it.
    s.mjpegFault = MjpegFault::OddSofOffset;
    f = FrameGenerator::Make(s, 5);
    EXPECT_EQ(f[3], 0xFF);
    EXPECT_EQ(f[4], 0xC0);
    s.mjpegFault = MjpegFault::NotJpeg;
    EXPECT_NE(FrameGenerator::Make(s, 5)[0], 0xFF);
}
