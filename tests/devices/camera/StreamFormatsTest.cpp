// The live stream's format tables, support table and frame time.
#include "StreamFormats.h"

#include "dshow/DShowTypes.h"

#include <gtest/gtest.h>

using namespace capture;

namespace {

// Times are in units of 100 ns and cut to whole units: 10000000 / 15 = 666666 and 10000000 / 30 =
// 333333. Reading starts after "is", so the 200 in the first reply is not taken for the rate, and
// text behind the number, such as "fps", does no harm.
TEST(StreamFormats, FrameTimeComesFromTheNumberAfterIs)
{
    struct Case {
        const char* reply;
        LONGLONG frameTime;
    };
    const Case cases[] = {
        {"r_UFRATE 200 Frame rate is 15", 666666},
        {"Rate is 30fps", 333333},
        {"x30", 333333}, // no "is": the text after the first character
        {"r_UFRATE is ", 0}, // no number: the capability keeps its own time
        {"r_UFRATE is 0", 0}, // a rate of 0 names no time
        {"", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        EXPECT_EQ(FrameTimeFromRateReply(c.reply), c.frameTime);
    }
}

TEST(StreamFormats, SupportDependsOnScanClassTransferModeAndSize)
{
    const int progressiveFine = ScanClass(6, 1);
    EXPECT_EQ(progressiveFine, 4);
    EXPECT_TRUE(IsSupportedSize(progressiveFine, 1, 512));
    EXPECT_FALSE(IsSupportedSize(progressiveFine, 2, 512));
    EXPECT_TRUE(IsSupportedSize(progressiveFine, 3, 512)) << "an unknown mode answers as mode 1";
    EXPECT_FALSE(IsSupportedSize(ScanClass(21, 2), 1, 52));
    // The same class refuses size 52 and accepts 999, so a size the table does not know is not
    // refused as such.
    EXPECT_TRUE(IsSupportedSize(ScanClass(21, 2), 1, 999)) << "an unknown size answers as 320 x 240";
    EXPECT_TRUE(IsSupportedSize(ScanClass(21, 3), 1, 521));
    EXPECT_EQ(ScanClass(16, 66), 6);
    EXPECT_EQ(ScanClass(21, 19), 7);
    EXPECT_EQ(ScanClass(30, 1), 0);
}

TEST(StreamFormats, TablesKeepTheFirstCapabilityOfEachColumn)
{
    // The table has columns for sizes 52 and 54 only. A second record for a filled column is
    // ignored, so 3 stays and not 7; the flag selects a column of its own, which holds 4. Size 999
    // has no column and its record is dropped. Lookups without a match, a negative first argument
    // included, give -1.
    StreamFormatTable table({52, 54});
    table.Record(16, 52, false, 3);
    table.Record(16, 52, false, 7);
    table.Record(16, 52, true, 4);
    table.Record(16, 999, false, 5);
    EXPECT_EQ(table.IndexOf(16, 52, false), 3);
    EXPECT_EQ(table.IndexOf(16, 52, true), 4);
    EXPECT_EQ(table.IndexOf(16, 54, false), -1);
    EXPECT_EQ(table.IndexOf(-1, 52, false), -1);
    // Null for a head without a table, so callers must check the pointer. Heads 5 and 7 get the
    // very same table object.
    EXPECT_EQ(StreamFormatTable::ForHead(9), nullptr);
    EXPECT_NE(StreamFormatTable::ForHead(6), StreamFormatTable::ForHead(21));
    EXPECT_EQ(StreamFormatTable::ForHead(5), StreamFormatTable::ForHead(7));
}

// Each known subtype has a bit of its own, so several fit into one mask; 0 means that the subtype
// has none.
TEST(StreamFormats, FormatBitsOfSubtypes)
{
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_RGB24), 1);
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_CameraRaw74), 2);
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_CameraRaw6C), 4);
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_Y8), 8);
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_Y160), 16);
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_MJPG), 32);
    EXPECT_EQ(FormatBitOf(MEDIASUBTYPE_YUY2), 0);
}

} // namespace
