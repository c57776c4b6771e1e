#include "RecordArray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

TEST(RecordArray, GrowsByAnEighthBetweenFourAnd1024Records)
{
    // An empty list grown to one record gets the room of the rule (4), not just the one record.
    const struct {
        int start;
        int grownTo;
        int room;
    } cases[] = {
        {0, 1, 4}, {0, 2, 4}, {0, 40, 40}, {40, 41, 45}, {9000, 9001, 10024}, {100, 200, 200},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " -> " << c.grownTo);
        CRecordArray<int> list;
        list.SetSize(c.start);
        list.SetSize(c.grownTo);
        EXPECT_EQ(list.GetCapacity(), c.room);
        EXPECT_EQ(list.GetSize(), c.grownTo);

        // Appending many at once is one growth by the same rule.
        CRecordArray<int> appended;
        appended.SetSize(c.start);
        appended.Append(std::vector<int>(c.grownTo - c.start, 7));
        EXPECT_EQ(appended.GetCapacity(), c.room);
        ASSERT_EQ(appended.GetSize(), c.grownTo);
        EXPECT_EQ(appended[c.grownTo - 1], 7);
    }
}

TEST(RecordArray, ShrinkingKeepsTheRoomAndEmptyingFreesIt)
{
    CRecordArray<int> list;
    list.SetSize(41);
    const int room = list.GetCapacity();
    list.SetSize(3);
    EXPECT_EQ(list.GetCapacity(), room);
    list.RemoveAll();
    EXPECT_EQ(list.GetCapacity(), 0);
    EXPECT_TRUE(list.IsEmpty());
}

TEST(RecordArray, RemoveAtKeepsOrderAndSetAtGrowFillsWithDefaults)
{
    CRecordArray<std::string> list;
    for (const char* s : {"a", "b", "c", "d", "e"})
        list.Add(s);
    list.RemoveAt(1, 2);
    ASSERT_EQ(list.GetSize(), 3);
    EXPECT_EQ(list[0] + list[1] + list[2], "ade");
    list.SetAtGrow(5, "f");
    ASSERT_EQ(list.GetSize(), 6);
    EXPECT_EQ(list[3], "");
    EXPECT_EQ(list[5], "f");

    CRecordArray<std::string> copy = list;
    copy[0] = "changed";
    EXPECT_EQ(list[0], "a") << "copies are deep";
}

TEST(RecordArray, AddingOneOfItsOwnRecordsWhileGrowingCopiesItWhole)
{
    // Growing frees the old room; a record taken from the list itself must survive that.
    CRecordArray<std::string> list;
    list.Add(std::string(64, 'x'));
    for (int i = 0; i < 40; ++i) {
        list.Add(list[0]);
        list.SetAtGrow(list.GetSize(), list[list.GetSize() - 1]);
    }
    ASSERT_EQ(list.GetSize(), 81);
    for (int i = 0; i < list.GetSize(); ++i)
        ASSERT_EQ(list[i], std::string(64, 'x')) << i;
}
