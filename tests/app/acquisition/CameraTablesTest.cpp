// The camera wrapper's resolution table both ways and its detailed-gain normalisation.
#include "CameraControl.h"

#include <gtest/gtest.h>

TEST(CameraTables, DetailedGainIsKeptInHundredthsWithinTheFamilysLimits)
{
    // Limits differ by family: 46.5 is kept as 46.0 on a cooled camera and as 45.99 on another,
    // while 0.999 rises to 1.0 on both. Further decimals are dropped, so 12.345 gives 12.34.
    const struct {
        double read;
        bool cooled;
        double kept;
    } rows[] = {
        {0.999, false, 1.0},   {0.999, true, 1.0},     {46.5, true, 46.0},     {46.5, false, 45.99},
        {12.345, true, 12.34}, {12.345, false, 12.34}, {45.995, false, 45.99}, {1.01, true, 1.01},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.read) + (row.cooled ? " cooled" : " other"));
        EXPECT_DOUBLE_EQ(NormaliseDetailedGain(row.read, row.cooled), row.kept);
    }
}

TEST(CameraTables, EveryIndexMapsToItsScanAndSizeAndBack)
{
    const ResolutionEntry expected[] = {{4, 513}, {1, 513}, {4, 512}, {4, 519}, {9, 52}, {4, 518}};
    for (int index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        ResolutionEntry entry{};
        ASSERT_TRUE(ResolutionOfIndex(index, entry));
        EXPECT_EQ(entry.scanMode, expected[index].scanMode);
        EXPECT_EQ(entry.size, expected[index].size);
        // Starts outside the table, so a lookup that reports Found without setting the index
        // cannot pass for index 0.
        int back = -1;
        EXPECT_EQ(IndexOfResolution(entry.scanMode, entry.size, back), ResolutionMatch::Found);
        EXPECT_EQ(back, index);
    }
    // -1 and 6 are the nearest values outside 0 to 5.
    for (int index : {-1, 6, 100}) {
        ResolutionEntry entry{};
        EXPECT_FALSE(ResolutionOfIndex(index, entry)) << index;
    }
}

TEST(CameraTables, CombinationsOutsideTheTableAreUnsupportedOrUnknown)
{
    // The answer does not follow from the table alone: 4/52 and 1/518 both pair values the table
    // uses separately, yet the first is Unsupported and the second Unknown.
    const struct {
        long scan;
        long size;
        ResolutionMatch match;
    } rows[] = {
        {4, 52, ResolutionMatch::Unsupported},  {4, 1, ResolutionMatch::Unsupported},
        {1, 512, ResolutionMatch::Unsupported}, {9, 513, ResolutionMatch::Unsupported},
        {1, 518, ResolutionMatch::Unknown},     {2, 513, ResolutionMatch::Unknown},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.scan) + "/" + std::to_string(row.size));
        // 7 is no table index, so finding it afterwards proves that a failed lookup leaves the
        // caller's index alone.
        int index = 7;
        EXPECT_EQ(IndexOfResolution(row.scan, row.size, index), row.match);
        EXPECT_EQ(index, 7);
    }
}
