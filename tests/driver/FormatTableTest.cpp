// The capture pin's data ranges from the controller's format descriptor, the intersection and the
// check of a format to open.
#include "FormatTable.h"

#include "camera/FormatDescriptor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace kscam;

namespace {

// Feeds encoded format descriptors to the driver's table and checks what comes out. A record is
// encoded from flags, sizes and rates, sometimes patched byte by byte, and Build turns it into
// data ranges. The later tests then follow the order a client uses: a range goes through
// Intersect, which yields an openable format, and AcceptsOpen judges that format, unchanged or
// altered in one field. The expected numbers are written out by hand, so a change in the table's
// arithmetic shows up here.
TEVOK_DEFINE_GUID(kSubtypeMjpg, 0x47504A4D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// Data1 is the FOURCC with its first letter in the low byte: 0x59, 0x34, 0x31, 0x50 spell Y41P.
// The remaining fields are the tail that FOURCC media subtypes share.
TEVOK_DEFINE_GUID(kSubtypeY41p, 0x50313459, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// Copies exactly kFormatDescriptorSize bytes, so the record must be at least that long. Tests that
// patch single bytes use this overload, because encoding a list again would undo the patch.
FormatTable Build(const camera::FormatRecord& record)
{
    UCHAR d[kFormatDescriptorSize];
    std::memcpy(d, record.data(), sizeof d);
    FormatTable table;
    table.Build(d);
    return table;
}

FormatTable Build(const camera::FormatList& list) { return Build(camera::EncodeFormatRecord(list)); }

// The fields that tell one range from another. The interval is in units of 100 ns, so 15 frames
// per second give 10000000 / 15 = 666666, with the fraction dropped.
struct RangeKey {
    GUID sub;
    LONG width;
    LONG height;
    LONGLONG interval;
    BOOL fixed;
};

// A format to open: the range's KSDATAFORMAT and video header, as the intersection hands it out.
std::vector<UCHAR> OpenFormat(const FormatTable& table, ULONG range)
{
    std::vector<UCHAR> buffer(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER));
    ULONG reported = 0;
    EXPECT_EQ(table.Intersect(table.Range(range).DataRange, buffer.data(), buffer.size(), &reported), STATUS_SUCCESS);
    return buffer;
}

// Returns a reference into the buffer, so a write changes the request itself. The buffer must hold
// the whole structure, and the reference must not be kept across a resize.
KS_BITMAPINFOHEADER& Bitmap(std::vector<UCHAR>& format)
{
    return reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data())->VideoInfoHeader.bmiHeader;
}

} // namespace

TEST(FormatTableTest, RangesFollowFormatsThenSizesThenRates)
{
    // Flags 0x21 set bits 0 and 5, RGB24 and MJPG. Two formats, two sizes and two rates make 8
    // ranges, with the rate changing fastest.
    const FormatTable table = Build({0x21, {{1280, 1024}, {640, 480}}, {15, 7}});
    const RangeKey expected[] = {
        {KSDATAFORMAT_SUBTYPE_RGB24, 1280, 1024, 666666, TRUE},
        {KSDATAFORMAT_SUBTYPE_RGB24, 1280, 1024, 1428571, TRUE},
        {KSDATAFORMAT_SUBTYPE_RGB24, 640, 480, 666666, TRUE},
        {KSDATAFORMAT_SUBTYPE_RGB24, 640, 480, 1428571, TRUE},
        {kSubtypeMjpg, 1280, 1024, 666666, FALSE},
        {kSubtypeMjpg, 1280, 1024, 1428571, FALSE},
        {kSubtypeMjpg, 640, 480, 666666, FALSE},
        {kSubtypeMjpg, 640, 480, 1428571, FALSE},
    };
    ASSERT_EQ(table.Count(), std::size(expected));
    for (ULONG i = 0; i < table.Count(); ++i) {
        SCOPED_TRACE(i);
        const KS_DATARANGE_VIDEO& r = table.Range(i);
        EXPECT_TRUE(r.DataRange.SubFormat == expected[i].sub);
        EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biWidth, expected[i].width);
        EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biHeight, expected[i].height);
        EXPECT_EQ(r.VideoInfoHeader.AvgTimePerFrame, expected[i].interval);
        EXPECT_EQ(r.ConfigCaps.MinFrameInterval, expected[i].interval);
        EXPECT_EQ(r.bFixedSizeSamples, expected[i].fixed);
        EXPECT_EQ(r.DataRange.FormatSize, sizeof(KS_DATARANGE_VIDEO));
        // The pointer list must lead to the ranges of this very table, even though Build returned
        // it by value.
        EXPECT_EQ(table.Formats()[i], &r.DataRange);
    }
}

TEST(FormatTableTest, RgbRangeCarriesItsSizesAndRates)
{
    const FormatTable table = Build(camera::FormatList{});
    ASSERT_EQ(table.Count(), 1u);
    const KS_DATARANGE_VIDEO& r = table.Range(0);
    // The default list gives one RGB24 range: 640 * 480 * 3 = 921600 bytes a frame, and 921600 * 8
    // bits * 15 frames = 110592000 bits per second.
    EXPECT_EQ(r.DataRange.SampleSize, 921600u);
    EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biSizeImage, 921600u);
    EXPECT_EQ(r.VideoInfoHeader.AvgTimePerFrame, 666666);
    EXPECT_EQ(r.VideoInfoHeader.dwBitRate, 110592000u);
    EXPECT_EQ(r.ConfigCaps.MaxBitsPerSecond, 110592000);
    EXPECT_EQ(r.ConfigCaps.MaxOutputSize.cx, 640);
    EXPECT_EQ(r.ConfigCaps.CropGranularityX, 8);
    EXPECT_EQ(r.StreamDescriptionFlags, KS_VIDEOSTREAM_CAPTURE);
    EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biSize, 40u);
    EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biPlanes, 1);
    EXPECT_EQ(r.VideoInfoHeader.bmiHeader.biBitCount, 24);
}

TEST(FormatTableTest, MalformedDescriptorsAreReadSafely)
{
    struct Case {
        const char* name;
        camera::FormatRecord record;
        ULONG ranges;
    };
    // A size takes 4 bytes from offset 2, so after one assumed size the rate count lies at offset
    // 6. The two rates behind it, 30 and 10, give the two ranges expected.
    camera::FormatRecord sizeCountZero = camera::EncodeFormatRecord({0x08, {}, {}});
    sizeCountZero[6] = 2; // the rate count where one size would end
    sizeCountZero[7] = 30;
    sizeCountZero[8] = 10;
    camera::FormatRecord longRateList =
        camera::EncodeFormatRecord({0x01, std::vector<camera::FrameSize>(15, {64, 48}), {5}});
    // Fifteen sizes fill offsets 2 to 61, which puts the rate count at 62 and the only real rate,
    // 5, at 63. One rate for each of 15 sizes gives 15 ranges, whatever the count claims.
    longRateList[62] = 200; // a rate count that runs past the record
    camera::FormatRecord sizeCountHigh = camera::EncodeFormatRecord({0x01, {{64, 48}}, {15}});
    // The count now says 20 sizes, but the bytes behind it are still laid out for one. The
    // fallback to one size therefore finds the rate count at offset 6 and the rate 15 after it.
    sizeCountHigh[1] = 20;
    const Case cases[] = {
        {"flags with bit 6 count as RGB24 only", camera::EncodeFormatRecord({0x7E, {{320, 240}}, {15}}), 1},
        {"size count 0 gives one 640 x 480 size", sizeCountZero, 2},
        {"size count above 15 gives one 640 x 480 size", sizeCountHigh, 1},
        {"rates of 0 are skipped", camera::EncodeFormatRecord({0x01, {{320, 240}}, {0, 15, 0}}), 1},
        {"the rate list stops at the record's end", longRateList, 15},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const FormatTable table = Build(c.record);
        EXPECT_EQ(table.Count(), c.ranges);
        for (ULONG i = 0; i < table.Count(); ++i)
            EXPECT_GT(table.Range(i).VideoInfoHeader.AvgTimePerFrame, 0);
    }
    const FormatTable zero = Build(sizeCountZero);
    ASSERT_EQ(zero.Count(), 2u);
    EXPECT_EQ(zero.Range(0).VideoInfoHeader.bmiHeader.biWidth, 640);
    EXPECT_EQ(zero.Range(1).VideoInfoHeader.AvgTimePerFrame, 1000000);
    EXPECT_TRUE(Build(camera::EncodeFormatRecord({0x7E, {{320, 240}}, {15}})).Range(0).DataRange.SubFormat ==
                KSDATAFORMAT_SUBTYPE_RGB24);
}

TEST(FormatTableTest, TableIsCappedAt255Ranges)
{
    // Six formats, eleven sizes and sixteen rates would make 1056 ranges.
    const FormatTable table = Build(
        {0x3F, std::vector<camera::FrameSize>(11, {64, 48}), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}});
    ASSERT_EQ(table.Count(), kMaxDataRanges);
    EXPECT_EQ(table.Formats()[kMaxDataRanges - 1], &table.Range(kMaxDataRanges - 1).DataRange);
}

TEST(FormatTableTest, IntersectionAnswersSizeFormatOrRefusal)
{
    camera::FormatList list{0x05, {{642, 10}}, {15}}; // RGB24 and Y41P
    const FormatTable table = Build(list);
    ASSERT_EQ(table.Count(), 2u);
    const KSDATARANGE& y41p = table.Range(1).DataRange;
    ASSERT_TRUE(y41p.SubFormat == kSubtypeY41p);

    ULONG needed = 0, reported = 0;
    // A buffer of just 4 bytes asks for the size: the answer is 64 bytes of KSDATAFORMAT plus 88
    // of video header, 152. A length between 4 and 152, such as the 100 below, is refused.
    EXPECT_EQ(table.Intersect(y41p, &needed, 4, &reported), STATUS_SUCCESS);
    EXPECT_EQ(needed, 152u);
    EXPECT_EQ(reported, 4u);

    std::vector<UCHAR> small(100);
    EXPECT_EQ(table.Intersect(y41p, small.data(), small.size(), &reported), STATUS_BUFFER_TOO_SMALL);

    std::vector<UCHAR> format = OpenFormat(table, 1);
    const auto* result = reinterpret_cast<const KS_DATAFORMAT_VIDEOINFOHEADER*>(format.data());
    EXPECT_EQ(result->DataFormat.FormatSize, 152u);
    // Y41P takes 12 bits a pixel, so 642 pixels need 963 bytes, and each line is rounded up to a
    // multiple of 4: 964.
    EXPECT_EQ(result->VideoInfoHeader.bmiHeader.biSizeImage, 964u * 10);
    EXPECT_EQ(result->DataFormat.SampleSize, 964u * 10);

    // The whole video range is copied, not just its DataRange: Intersect is handed the leading
    // member but also compares fields behind it, such as CropAlignX.
    KS_DATARANGE_VIDEO other = table.Range(0);
    other.ConfigCaps.CropAlignX = 4;
    EXPECT_EQ(table.Intersect(other.DataRange, format.data(), format.size(), &reported), STATUS_NO_MATCH);
    other = table.Range(0);
    other.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_NONE;
    EXPECT_EQ(table.Intersect(other.DataRange, format.data(), format.size(), &reported), STATUS_NO_MATCH);
}

TEST(FormatTableTest, OpenAcceptsOnlyAFormatOfARangeThatFitsTheRequestAndASlot)
{
    // Flags 0x09 select RGB24 and Y8, so range 0 is RGB24 at 640 x 480, range 1 RGB24 at 4096 x
    // 4096 (50331648 bytes a frame) and range 2 Y8 at 640 x 480.
    const FormatTable table = Build({0x09, {{640, 480}, {4096, 4096}}, {15}});
    struct Case {
        const char* name;
        ULONG range;
        void (*change)(std::vector<UCHAR>&);
        bool accepted;
    };
    // Each case alters one thing in an intersected format. The bitmap header starts at offset 112
    // of 152, so a biSize of 40 just fits and 41 runs one byte past the request. A negative height
    // of the right magnitude means top-down rows and is accepted.
    const Case cases[] = {
        {"as intersected", 0, [](std::vector<UCHAR>&) {}, true},
        {"top-down", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biHeight = -480; }, true},
        {"range's own image size", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biSizeImage = 921600; }, true},
        {"bitmap header under 40 bytes", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biSize = 39; }, false},
        {"bitmap header past the request", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biSize = 41; }, false},
        {"other width", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biWidth = 320; }, false},
        {"other height", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biHeight = 481; }, false},
        {"larger image size", 0, [](std::vector<UCHAR>& f) { Bitmap(f).biSizeImage = 50000000; }, false},
        {"request shorter than its header", 0, [](std::vector<UCHAR>& f) { f.resize(100); }, false},
        {"frame larger than a ring slot", 1, [](std::vector<UCHAR>&) {}, false},
        {"Y8 as intersected", 2, [](std::vector<UCHAR>&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<UCHAR> format = OpenFormat(table, c.range);
        c.change(format);
        const KS_VIDEOINFOHEADER* header = nullptr;
        EXPECT_EQ(table.AcceptsOpen(reinterpret_cast<const KSDATAFORMAT*>(format.data()), format.size(), &header),
                  c.accepted);
        // The header is looked at only after acceptance: a refusal may leave it null, and the
        // shortened request no longer holds a full bitmap header.
        if (c.accepted) {
            EXPECT_EQ(header->bmiHeader.biWidth, Bitmap(format).biWidth);
        }
    }
    EXPECT_FALSE(table.AcceptsOpen(nullptr, 0, nullptr));
}
