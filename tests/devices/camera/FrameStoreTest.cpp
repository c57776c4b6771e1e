// The capture manager's frame bookkeeping: which samples become the frame a client reads.
#include "FrameStore.h"

#include "FrameGeometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace capture;

namespace {

// A Y8 sample of 64 x 4 lines, every picture byte `fill`, with an information line after it.
std::vector<BYTE> Sample(BYTE fill, int frameNumber, int usbNumber, bool enableBit = true)
{
    // The information line uses byte offsets up to 55, so the width must stay above that.
    constexpr int kWidth = 64;
    // Five lines of 64 bytes: four of picture and, from offset 256, one of information.
    std::vector<BYTE> s(kWidth * 5, fill);
    BYTE* info = s.data() + kWidth * 4;
    // Cleared first, since the picture byte would otherwise be read as flags and numbers: a fill
    // of 200 at offset 7 has the enable bit 0x80 set.
    std::fill(info, info + kWidth, 0);
    info[7] = enableBit ? 0x80 : 0;
    // Both numbers are split into a low and a high byte that are not adjacent: 49 and 51 for USB,
    // 53 and 55 for the frame. Frame number 5 gives 5 at offset 53 and 0 at 55.
    info[49] = static_cast<BYTE>(usbNumber & 0xFF);
    info[51] = static_cast<BYTE>(usbNumber >> 8);
    info[53] = static_cast<BYTE>(frameNumber & 0xFF);
    info[55] = static_cast<BYTE>(frameNumber >> 8);
    return s;
}

SampleLayout WithInformationLine(int triggerMode = 0)
{
    SampleLayout l;
    l.width = 64;
    // The information line is not counted in the height: the layout says 4 lines while the sample
    // carries 5.
    l.fullHeight = 4;
    l.usedHeight = 4;
    l.frameCode = kFrameY8;
    l.informationLine = true;
    l.triggerMode = triggerMode;
    return l;
}

// Passes a sample on with its true length and drops the outcome details. The result is 1 for a
// sample that was taken and 0 for one that was too short.
int Feed(FrameStore& store, const std::vector<BYTE>& sample)
{
    SampleOutcome outcome;
    return store.SetFrame(sample.data(), static_cast<long>(sample.size()), outcome);
}

TEST(FrameStore, ARepeatedFrameRightAfterAResetIsInvalidAndNotCopied)
{
    FrameStore store;
    store.SetLayout(WithInformationLine());
    // A reset alone does not make the next sample invalid; numbers 5 and 2 have not been seen by
    // this store before.
    store.FreeFrameBuffer(true);
    EXPECT_EQ(Feed(store, Sample(1, 5, 2)), 1);
    EXPECT_FALSE(store.IsInvalidFrame());
    EXPECT_EQ(store.TakeFrame(), std::vector<BYTE>(64 * 4, 1));
    store.FreeFrameBuffer(true); // as a stream start does
    // Only the picture bytes differ from the first sample, so the refusal must come from the
    // numbers and not from comparing pictures.
    Feed(store, Sample(2, 5, 2));
    EXPECT_TRUE(store.IsInvalidFrame()) << "the same frame and USB number as before the reset";
    EXPECT_FALSE(store.IsNewFrame());
    EXPECT_FALSE(store.IsEnabledFrame());
    // The numbers stay readable although the frame itself was refused.
    EXPECT_EQ(store.FrameNumber(), 5);
    EXPECT_EQ(store.UsbNumber(), 2);
}

TEST(FrameStore, WithTriggerModeOnlyEnabledFramesAreCopied)
{
    FrameStore store;
    store.SetLayout(WithInformationLine(1));
    // The enable bit is clear, and with a trigger mode set that is enough to keep the sample from
    // becoming a frame.
    Feed(store, Sample(1, 1, 2, false));
    EXPECT_FALSE(store.IsNewFrame());
    EXPECT_FALSE(store.IsEnabledFrame());
    // The frame number moves on as well, so this sample cannot be mistaken for a repeat of the one
    // before.
    Feed(store, Sample(2, 2, 2, true));
    EXPECT_TRUE(store.IsNewFrame());
    EXPECT_TRUE(store.IsEnabledFrame());
    EXPECT_EQ(store.TakeFrame(), std::vector<BYTE>(64 * 4, 2));
}

TEST(FrameStore, ReadersGetTheOldestUnreadFrame)
{
    // Without an information line there are no frame numbers to go by, yet the order in which
    // frames are handed out must be the same.
    for (bool informationLine : {false, true}) {
        SCOPED_TRACE(informationLine ? "with the information line" : "without");
        FrameStore store;
        SampleLayout layout = WithInformationLine();
        layout.informationLine = informationLine;
        store.SetLayout(layout);
        const auto sample = [&](BYTE fill, int number) {
            auto s = Sample(fill, number, 1);
            // Cuts the sample from 320 to the 256 bytes that this layout expects.
            if (!informationLine)
                s.resize(64 * 4);
            return s;
        };
        Feed(store, sample(1, 1));
        // Frame 1 is still unread, so samples 2 and 3 are let go rather than replacing it.
        Feed(store, sample(2, 2));
        Feed(store, sample(3, 3));
        EXPECT_EQ(store.TakeFrame(), std::vector<BYTE>(64 * 4, 1));
        // Nothing is queued behind the frame just read: samples 2 and 3 are gone, and the next
        // frame is whichever sample arrives after the read.
        EXPECT_FALSE(store.IsNewFrame());
        Feed(store, sample(4, 4));
        EXPECT_TRUE(store.IsNewFrame());
        EXPECT_EQ(store.TakeFrame(), std::vector<BYTE>(64 * 4, 4));
    }
}

TEST(FrameStore, KeepsTheMiddleLinesWhenFewerAreUsed)
{
    FrameStore store;
    SampleLayout layout = WithInformationLine();
    // Two of four lines are kept, so (4 - 2) / 2 = 1 line is skipped at the top and one at the
    // bottom.
    layout.usedHeight = 2;
    store.SetLayout(layout);
    auto s = Sample(0, 1, 1);
    for (int line = 0; line < 4; ++line)
        std::fill(s.begin() + line * 64, s.begin() + (line + 1) * 64, static_cast<BYTE>(10 + line));
    Feed(store, s);
    // The lines are filled with 10, 11, 12 and 13; the middle two, 11 and 12, remain.
    std::vector<BYTE> expected(64, 11);
    expected.insert(expected.end(), 64, 12);
    EXPECT_EQ(store.TakeFrame(), expected);
}

TEST(FrameStore, ASaturatedBlockIsFoundInACopiedFrame)
{
    FrameStore store;
    store.SetLayout(WithInformationLine());
    store.SetSaturationThreshold(200);
    Feed(store, Sample(199, 1, 1));
    EXPECT_FALSE(store.IsSaturation());
    // Reading frees the store for the next sample. Without it the sample of 200s would not be
    // copied, and so would not be examined for saturation.
    store.TakeFrame();
    Feed(store, Sample(200, 2, 1));
    EXPECT_TRUE(store.IsSaturation());
}

TEST(FrameStore, ASampleShorterThanTheLayoutIsDropped)
{
    struct Case {
        const char* what;
        bool informationLine;
        long usedHeight;
        size_t length;
    };
    // A whole sample needs 64 * 4 = 256 bytes, or 320 with the information line. The very short
    // rows have fewer bytes than lines, where dividing length by lines gives 0. With two lines
    // used, the middle would start at byte 64, far beyond the 3 bytes present.
    const Case cases[] = {
        {"a line short", false, 4, 64 * 3},
        {"a byte short", false, 4, 64 * 4 - 1},
        {"the information line missing", true, 4, 64 * 4},
        {"fewer bytes than lines, with the information line", true, 4, 4},
        {"fewer bytes than lines, the middle lines kept", false, 2, 3},
        {"empty", false, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FrameStore store;
        SampleLayout layout = WithInformationLine();
        layout.informationLine = c.informationLine;
        layout.usedHeight = c.usedHeight;
        store.SetLayout(layout);
        auto sample = Sample(0, 1, 1);
        sample.resize(c.length);
        EXPECT_EQ(Feed(store, sample), 0);
        EXPECT_FALSE(store.IsNewFrame());
        EXPECT_TRUE(store.TakeFrame().empty());

        // A drop must leave the store usable, so a complete sample with a new frame number follows
        // on the same store.
        auto whole = Sample(7, 2, 1);
        if (!c.informationLine)
            whole.resize(64 * 4);
        EXPECT_EQ(Feed(store, whole), 1);
        EXPECT_EQ(store.TakeFrame(), std::vector<BYTE>(64 * static_cast<size_t>(c.usedHeight), 7))
            << "the next whole sample is taken";
    }
}

// The streaming thread writes while the client reads: every frame read is one whole sample.
TEST(FrameStore, AFrameReadWhileSamplesArriveIsNeverTorn)
{
    FrameStore store;
    SampleLayout layout = WithInformationLine();
    layout.informationLine = false;
    // A frame of 16384 bytes makes each copy longer, which gives reads and writes more chance to
    // overlap.
    layout.width = 4096;
    store.SetLayout(layout);
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        std::vector<BYTE> s(4096 * 4);
        // The fill byte wraps from 255 to 0, so the writer can run for as long as it is needed.
        for (BYTE fill = 0; !stop.load(); ++fill) {
            std::fill(s.begin(), s.end(), fill);
            SampleOutcome outcome;
            store.SetFrame(s.data(), static_cast<long>(s.size()), outcome);
        }
    });
    int whole = 0;
    // The time limit turns a store that hands out no frames into a failed test instead of an
    // endless loop.
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (whole < 200 && std::chrono::steady_clock::now() < bound) {
        const auto frame = store.TakeFrame();
        // Empty means that no new frame has arrived since the last read; it counts neither as
        // whole nor as torn.
        if (frame.empty())
            continue;
        // A torn frame leaves the loop by break, so that the writer is still stopped and joined
        // below. Returning here with the thread running would end the whole program.
        if (frame.size() != 4096u * 4 ||
            std::count(frame.begin(), frame.end(), frame.front()) != static_cast<long>(frame.size()))
            break;
        ++whole;
    }
    // Must come before the join, which would otherwise wait forever on the writer's loop.
    stop = true;
    writer.join();
    EXPECT_EQ(whole, 200) << "a frame read mixed two samples";
}

TEST(FrameStore, ASimulatedPictureWaitsUntilItIsRead)
{
    FrameStore store;
    int drawn = 0;
    const auto draw = [&](std::vector<BYTE>& picture) {
        std::fill(picture.begin(), picture.end(), static_cast<BYTE>(++drawn));
        return true;
    };
    EXPECT_EQ(store.SetSimulatedFrame(12, draw), 1);
    // The second call still reports 1, because a picture is ready, but the drawing function is not
    // called again.
    EXPECT_EQ(store.SetSimulatedFrame(12, draw), 1);
    EXPECT_EQ(drawn, 1) << "no picture is drawn while one waits";
    EXPECT_EQ(store.TakeFrame(), std::vector<BYTE>(12, 1));
    // The read above is what lets this call reach its drawing function; with a picture waiting the
    // answer would be 1. A function that returns false yields no frame and 0.
    EXPECT_EQ(store.SetSimulatedFrame(12, [](std::vector<BYTE>&) { return false; }), 0);
}

} // namespace
