/*
 * Runs a TileStore against fake capture devices in a sandbox folder and checks its images, cache
 * files and memory handling. A captured frame becomes a display image in a slot of its cell and a
 * raw file in the store's private folder; a change of well drops the images and reads them back
 * from those files. Slots 0 to 2 hold the single channels and slots 3 to 6 the mixes built from
 * them according to the channel mask. The tests build a new store for each scenario, so that no
 * images, budget or mask carry over. One test runs capture, transform and painting on separate
 * threads over the same store.
 */
#include "TileStore.h"

#include "TestSandbox.h"
#include "TransformParam.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace widefield;
namespace fs = std::filesystem;

namespace {

// Frames of a given size per channel, each sample a constant grey; can fail or deliver short.
class FrameDevices : public TileDevices {
public:
    // The defaults describe a complete 1600 x 1200 frame of 16-bit samples, 3840000 bytes. Tests
    // fill this struct by position, so the order of the fields matters.
    struct Spec {
        int width = 1600;
        int height = 1200;
        std::uint16_t value = 0x8000;
        long shortBy = 0; // bytes missing from the delivered frame
        bool fail = false;
        bool wholeBuffer = false; // the samples fill the whole frame; only the byte count is short
    };
    // Keyed by channel number, which starts at 1; the image slot of a channel is one less. A
    // channel without an entry delivers the default frame.
    std::map<int, Spec> specs;

    bool MoveToTile(int, int, int, bool) override { return true; }
    bool CaptureImage(int channel, TileFrame& frame) override
    {
        // The count check comes first because operator[] on a map would insert an entry for a
        // channel that was not configured.
        const Spec s = specs.count(channel) ? specs[channel] : Spec{};
        if (s.fail)
            return false;
        const long bytes = long(s.width) * s.height * 2 - s.shortBy;
        // The sample buffer normally shrinks with the byte count. With wholeBuffer it keeps its
        // full size, so a shortage shows only in frame.bytes: 1600 x 1200 with shortBy 2 gives
        // 1920000 samples but 3839998 bytes.
        frame.samples.assign(std::size_t((s.wholeBuffer ? long(s.width) * s.height * 2 : bytes) / 2), s.value);
        frame.bytes = bytes;
        frame.width = s.width;
        frame.height = s.height;
        return true;
    }
};

std::string TempFolder()
{
    const std::string dir = tevok::test::SandboxDir() + "/temp/";
    fs::create_directories(dir);
    return dir;
}

// The budget of 2^40 bytes is far above what these tests allocate, so mixes are freed only where a
// test lowers it. Stores made from these options share one temp folder and tell their files apart
// by their private subfolders.
TileStoreOptions Options(int threads = 4)
{
    TileStoreOptions o;
    o.layout = ChooseGridLayout(0, false);
    o.tempFolder = TempFolder();
    o.testFrameFolder = tevok::test::SandboxDir() + "/widefield/";
    o.transformThreads = threads;
    o.memoryBudget = std::uint64_t(1) << 40;
    o.trace = [](const char*) {};
    return o;
}

// An error, such as a missing file, is reported as 0, so a comparison with an expected size also
// proves that the file exists.
std::uintmax_t FileSize(const std::string& path)
{
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    return ec ? 0 : size;
}

} // namespace

TEST(TileStore, FrameIsHalvedCachedAndReloadedAfterAWellChange)
{
    TileStore store(Options());
    const std::string folder = store.CacheFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.rfind(TempFolder(), 0), 0u) << folder;
    struct stat st { };
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The folder may be read, written and entered by its owner only; any group or other bit fails
    // the check.
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    FrameDevices devices;
    // The well must be set before the capture, because the current well becomes the first digit of
    // the cache file's name.
    ASSERT_TRUE(store.CheckWellChanged(2, {}));
    ASSERT_EQ(store.CaptureTileChannel(devices, 3, 12, 2, nullptr), CaptureResult::Stored);
    // The store does not mark a cell as captured by itself; the caller sets state 2 once its
    // channels are in.
    store.SetCellState(3, 12, 2);
    const auto image = store.GetSlotImage(3, 12, 1);
    ASSERT_TRUE(image && image->IsValid());
    EXPECT_EQ(image->GetWidth(), 800u);
    EXPECT_EQ(image->GetHeight(), 600u);
    // The digits are the well (2), the slot (1, for channel 2), the column (03) and the row (12).
    const std::string file = folder + "QX_WF_210312.buf";
    EXPECT_EQ(store.GetCacheName(3, 12, 1, 2), "QX_WF_210312.buf");
    // The file holds the raw frame, 1600 * 1200 * 2 = 3840000 bytes, although the image in memory
    // was halved to 800 x 600. A reload can therefore go through the same conversion as a capture.
    EXPECT_EQ(FileSize(file), 3840000u);

    // Another well starts empty; the files stay for the well that was left.
    ASSERT_TRUE(store.CheckWellChanged(3, {}));
    EXPECT_FALSE(store.GetSlotImage(3, 12, 1));
    EXPECT_NE(store.GetCellState(3, 12), 2);
    // The answer for well 2 comes from what is on disk, since its image is already gone from
    // memory.
    EXPECT_TRUE(store.HasTileData(3, 12, 2));
    EXPECT_FALSE(store.HasTileData(3, 12, 4));
    EXPECT_EQ(FileSize(file), 3840000u);

    ASSERT_TRUE(store.CheckWellChanged(2, {}));
    const auto back = store.GetSlotImage(3, 12, 1);
    ASSERT_TRUE(back && back->IsValid());
    EXPECT_EQ(back->GetWidth(), 800u);
    EXPECT_EQ(back->GetHeight(), 600u);
    // The reload sets state 2 again without a call to SetCellState.
    EXPECT_EQ(store.GetCellState(3, 12), 2);
    // The display keeps the high byte of a sample: 0x8000 becomes index 0x80.
    EXPECT_EQ(back->GetPixelIndex(10, 10), 0x80);

    // A well that does not change, or well 0, reloads nothing.
    EXPECT_FALSE(store.CheckWellChanged(2, {}));
    EXPECT_FALSE(store.CheckWellChanged(0, {}));
}

TEST(TileStore, WellDigitIsZeroWithoutTheFourWellDish)
{
    TileStore store(Options());
    FrameDevices devices;
    devices.specs[1] = {640, 480};
    // No well has been set here, so the file is written with 0 as its well digit. Column 14 and
    // row 19 take two digits each.
    ASSERT_EQ(store.CaptureTileChannel(devices, 14, 19, 1, nullptr), CaptureResult::Stored);
    EXPECT_EQ(store.GetCacheName(14, 19, 0, 0), "QX_WF_001419.buf");
    EXPECT_EQ(FileSize(store.CacheFolder() + "QX_WF_001419.buf"), 614400u);
    // Images narrower than 1281 pixels keep their size.
    EXPECT_EQ(store.GetSlotImage(14, 19, 0)->GetWidth(), 640u);
}

TEST(TileStore, TruncatedCacheFileIsSkippedOnReload)
{
    TileStore store(Options());
    FrameDevices devices;
    ASSERT_TRUE(store.CheckWellChanged(1, {}));
    ASSERT_EQ(store.CaptureTileChannel(devices, 0, 0, 1, nullptr), CaptureResult::Stored);
    ASSERT_EQ(store.CaptureTileChannel(devices, 1, 0, 1, nullptr), CaptureResult::Stored);
    store.SetCellState(0, 0, 2);
    store.SetCellState(1, 0, 2);
    // Two bytes, one sample, are cut from the 3840000. The cut is made on disk while the image is
    // still in memory, so it has an effect only at the next reload.
    fs::resize_file(store.CacheFolder() + "QX_WF_100000.buf", 3839998);

    // Leaving for well 4 and coming back forces the reload; asking for well 1 again straight away
    // would count as no change.
    ASSERT_TRUE(store.CheckWellChanged(4, {}));
    ASSERT_TRUE(store.CheckWellChanged(1, {}));
    EXPECT_FALSE(store.GetSlotImage(0, 0, 0));
    // The cell with the short file falls back to state 1, while its neighbour with a complete file
    // is loaded to 2. One bad file does not end the reload.
    EXPECT_EQ(store.GetCellState(0, 0), 1);
    ASSERT_TRUE(store.GetSlotImage(1, 0, 0));
    EXPECT_EQ(store.GetCellState(1, 0), 2);
}

TEST(TileStore, ShortOrFailedFrameLeavesNoImageAndNoFile)
{
    struct Case {
        const char* name;
        FrameDevices::Spec spec;
        CaptureResult result;
    };
    // A full frame is 3840000 bytes, so 1920000 is half of it and 3200 is one line of 1600
    // samples. The whole-buffer cases show that the delivered byte count decides, not the size of
    // the sample vector.
    const Case cases[] = {
        {"two bytes short", {1600, 1200, 0x8000, 2, false}, CaptureResult::Failed},
        {"half a frame", {1600, 1200, 0x8000, 1920000, false}, CaptureResult::Failed},
        {"capture failed", {1600, 1200, 0x8000, 0, true}, CaptureResult::Failed},
        {"no size", {0, 1200, 0x8000, 0, false}, CaptureResult::Failed},
        {"whole frame", {1600, 1200, 0x8000, 0, false}, CaptureResult::Stored},
        // A buffer of the whole layout with fewer bytes delivered: its end was never written.
        {"two bytes short in a whole buffer", {1600, 1200, 0x8000, 2, false, true}, CaptureResult::Failed},
        {"a line short in a whole buffer", {1600, 1200, 0x8000, 3200, false, true}, CaptureResult::Failed},
        {"just over half in a whole buffer", {1600, 1200, 0x8000, 1920000 - 2, false, true}, CaptureResult::Failed},
        {"whole frame in a whole buffer", {1600, 1200, 0x8000, 0, false, true}, CaptureResult::Stored},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store per case has its own empty folder, so a file or image left by an earlier
        // case can't satisfy the checks.
        TileStore store(Options());
        FrameDevices devices;
        devices.specs[3] = c.spec;
        EXPECT_EQ(store.CaptureTileChannel(devices, 5, 6, 3, nullptr), c.result);
        const bool stored = c.result == CaptureResult::Stored;
        // The image, the file and the cache name must agree: all three exist after a stored frame
        // and none after a failed one. GetCacheName gives an empty string where there is no file
        // to name.
        EXPECT_EQ(store.GetSlotImage(5, 6, 2) != nullptr, stored);
        EXPECT_EQ(fs::exists(store.CacheFolder() + "QX_WF_020506.buf"), stored);
        EXPECT_EQ(store.GetCacheName(5, 6, 2, 0).empty(), !stored);
    }
}

TEST(TileStore, PlantedLinkIsNotWrittenThrough)
{
    TileStore store(Options());
    const std::string victim = tevok::test::SandboxDir() + "/victim.txt";
    tevok::test::WriteFileText(victim, "keep");
    const std::string name = store.CacheFolder() + "QX_WF_000102.buf";
    // The link takes the exact path that the capture of column 1, row 2, channel 1 will write:
    // slot digit 0, then 01 and 02.
    ASSERT_EQ(::symlink(victim.c_str(), name.c_str()), 0);

    FrameDevices devices;
    devices.specs[1] = {640, 480};
    EXPECT_EQ(store.CaptureTileChannel(devices, 1, 2, 1, nullptr), CaptureResult::Stored);
    EXPECT_EQ(tevok::test::ReadFileText(victim), "keep");
    struct stat st { };
    // lstat looks at the directory entry itself. stat would follow a link and report a regular
    // file even if the link were still there.
    ASSERT_EQ(::lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_size, 614400);
}

TEST(TileStore, PrivateFolderIsRemovedAndADeadRunsFolderCleared)
{
    const std::string temp = TempFolder();
    const pid_t child = ::fork();
    // _exit ends the child at once, without running the exit handlers and buffer flushes it
    // inherited from the test process.
    if (child == 0)
        ::_exit(0);
    // The child must also be waited for: until then it remains as a zombie and its process id
    // still counts as in use.
    ASSERT_GT(child, 0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = temp + "QX_WF." + std::to_string(child) + ".abcdef";
    // This folder carries the id of the running test process, so the store must take it for one in
    // use and leave it, although no store made it.
    const std::string alive = temp + "QX_WF." + std::to_string(::getpid()) + ".kept00";
    fs::create_directories(dead);
    fs::create_directories(alive);
    tevok::test::WriteFileText(dead + "/QX_WF_000000.buf", "old");

    std::string folder;
    {
        TileStore store(Options());
        folder = store.CacheFolder();
        // A new store clears leftovers of ended processes. The process id in the folder's name
        // tells which are dead, and a folder is removed together with the files in it.
        EXPECT_FALSE(fs::exists(dead));
        EXPECT_TRUE(fs::exists(alive));
        FrameDevices devices;
        devices.specs[1] = {640, 480};
        store.CaptureTileChannel(devices, 0, 0, 1, nullptr);
        EXPECT_TRUE(fs::exists(folder + "QX_WF_000000.buf"));
    }
    // The store's destructor, run at the end of the block above, deletes the private folder with
    // its files.
    EXPECT_FALSE(fs::exists(folder));
    fs::remove_all(alive);
}

namespace {

// A store whose cell (0, 0) holds all three channels, in state 2.
void FillCell(TileStore& store, int column, int row, const std::map<int, FrameDevices::Spec>& specs = {})
{
    FrameDevices devices;
    devices.specs = specs;
    for (int channel = 1; channel <= 3; ++channel)
        if (!specs.count(channel) || !specs.at(channel).fail) {
            ASSERT_EQ(store.CaptureTileChannel(devices, column, row, channel, nullptr), CaptureResult::Stored);
        }
    store.SetCellState(column, row, 2);
}

// Lists the mixes a cell holds, in ascending slot order, so that tests can compare against a
// literal vector. Slots below 3 are single channels and are skipped.
std::vector<int> MixSlots(const TileStore& store, int column, int row)
{
    std::vector<int> slots;
    for (int slot = 3; slot < kSlotCount; ++slot)
        if (store.GetSlotImage(column, row, slot))
            slots.push_back(slot);
    return slots;
}

} // namespace

TEST(TileStore, MixRules)
{
    struct Case {
        int mask;
        int inUse;
        std::vector<int> built;
    };
    // Each hex digit of a mask stands for one channel, the lowest for channel 1. Slot 3 mixes
    // channels 1 and 2, slot 4 channels 1 and 3, slot 5 channels 2 and 3, and slot 6 all three. A
    // mix needs at least two channels and all of them in use: 0x111 with only 0x110 in use builds
    // nothing, not the smaller mix.
    const Case cases[] = {
        {0x110, 0x110, {5}}, {0x011, 0x011, {3}}, {0x101, 0x101, {4}}, {0x111, 0x110, {}},
        {0x111, 0x111, {6}}, {0x011, 0x110, {}},  {0x001, 0x111, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "mask " << c.mask << " in use " << c.inUse);
        TileStore store(Options());
        FillCell(store, 0, 0, {{1, {640, 480}}, {2, {640, 480}}, {3, {640, 480}}});
        store.SetChannelsInUse(c.inUse);
        store.SetChannelMask(c.mask, false, {});
        EXPECT_EQ(MixSlots(store, 0, 0), c.built);
    }
}

TEST(TileStore, MixOfTwoSourceSizesIsMadeAtTheLastSourcesSize)
{
    struct Case {
        FrameDevices::Spec ph, fl1;
        DWORD width, height;
    };
    const Case cases[] = {
        {{640, 480, 0x4000}, {1280, 960, 0x8000}, 640, 480}, // FL1 halved to 640 x 480
        {{800, 600, 0x4000}, {640, 480, 0x8000}, 640, 480}, // Ph resampled to FL1's size
        {{640, 480, 0x4000}, {800, 600, 0x8000}, 800, 600}, // Ph resampled up
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.ph.width << " and " << c.fl1.width);
        TileStore store(Options());
        store.SetChannelsInUse(0x011);
        // Channel 3 fails on purpose, so the cell has just the two sources that the mask 0x011
        // asks for.
        FillCell(store, 2, 3, {{1, c.ph}, {2, c.fl1}, {3, {0, 0, 0, 0, true}}});
        store.SetChannelMask(0x011, false, {});
        const auto mix = store.GetSlotImage(2, 3, 3);
        ASSERT_TRUE(mix && mix->IsValid());
        EXPECT_EQ(mix->GetWidth(), c.width);
        EXPECT_EQ(mix->GetHeight(), c.height);
        EXPECT_EQ(mix->GetBpp(), 24);
        // The sources survive the mix unchanged.
        EXPECT_EQ(store.GetSlotImage(2, 3, 0)->GetWidth(), DWORD(c.ph.width));
        // Every pixel of the mix comes from both sources, none from outside them.
        const RGBQUAD corner = mix->GetPixelColor(long(c.width) - 1, long(c.height) - 1);
        const RGBQUAD centre = mix->GetPixelColor(long(c.width) / 2, long(c.height) / 2);
        EXPECT_EQ(corner.rgbRed, centre.rgbRed);
        EXPECT_EQ(corner.rgbGreen, centre.rgbGreen);
        EXPECT_EQ(corner.rgbBlue, centre.rgbBlue);
    }
}

TEST(TileStore, ShortBudgetFreesMixesInOrderTheDisplayedLast)
{
    TileStore store(Options());
    FillCell(store, 0, 0, {{1, {640, 480}}, {2, {640, 480}}, {3, {640, 480}}});
    FillCell(store, 1, 0, {{1, {640, 480}}, {2, {640, 480}}, {3, {640, 480}}});
    // Mixes built for an earlier mask stay when the mask changes, so after four masks each cell
    // holds all four. 0x111 comes last and makes slot 6 the displayed mix.
    for (int mask : {0x011, 0x101, 0x110, 0x111})
        store.SetChannelMask(mask, false, {});
    ASSERT_EQ(MixSlots(store, 0, 0), (std::vector<int>{3, 4, 5, 6}));

    // The transform's reservation frees one kind per shortage and keeps the displayed mix.
    store.SetMemoryBudget(1);
    store.ReserveTransformMemory(2);
    EXPECT_EQ(MixSlots(store, 0, 0), (std::vector<int>{4, 5, 6}));
    EXPECT_EQ(MixSlots(store, 1, 0), (std::vector<int>{4, 5, 6}));
    // The next two calls free slots 4 and 5 in turn. The third finds only the displayed mix and
    // leaves it, which is where this path differs from EnsureFreeMemory.
    store.ReserveTransformMemory(2);
    store.ReserveTransformMemory(2);
    store.ReserveTransformMemory(2);
    EXPECT_EQ(MixSlots(store, 0, 0), (std::vector<int>{6}));

    // The probe frees the rest, the displayed mix when nothing else is left; only in the cells asked.
    TileStore second(Options());
    FillCell(second, 0, 0, {{1, {640, 480}}, {2, {640, 480}}, {3, {640, 480}}});
    FillCell(second, 1, 0, {{1, {640, 480}}, {2, {640, 480}}, {3, {640, 480}}});
    for (int mask : {0x011, 0x101, 0x110, 0x111})
        second.SetChannelMask(mask, false, {});
    second.SetMemoryBudget(1);
    // Here one call frees two kinds, slots 3 and 4, and the next call takes 5 and 6. Cell (1, 0)
    // was not asked for and keeps its four mixes.
    second.EnsureFreeMemory(0, 0);
    EXPECT_EQ(MixSlots(second, 0, 0), (std::vector<int>{5, 6}));
    EXPECT_EQ(MixSlots(second, 1, 0), (std::vector<int>{3, 4, 5, 6}));
    second.EnsureFreeMemory(0, 0);
    EXPECT_EQ(MixSlots(second, 0, 0), (std::vector<int>{}));
    // The pair (-1, -1) names no single cell and makes the call cover the grid, so it reaches cell
    // (1, 0) too.
    second.EnsureFreeMemory(-1, -1);
    EXPECT_EQ(MixSlots(second, 1, 0), (std::vector<int>{5, 6}));

    // With room, nothing is freed.
    second.SetMemoryBudget(std::uint64_t(1) << 40);
    second.EnsureFreeMemory(-1, -1);
    EXPECT_EQ(MixSlots(second, 1, 0), (std::vector<int>{5, 6}));
}

TEST(TileStore, TransformThreadCountsGiveOneMosaic)
{
    TransformParam params[3];
    // The three channels get the same histogram stretch and the middle one a pseudo colour as
    // well, so the transform has real work to do and a wrong palette would show in the pixels.
    for (TransformParam& p : params) {
        p.Histogram = 1;
        p.HistogramLow = 40;
        p.HistogramHigh = 160;
    }
    params[1].Pseudo = 1;
    params[1].PseudoColor = 0x00FF00;
    const ChannelPalettes forced = BuildChannelPalettes({&params[0], &params[1], &params[2]}, true);

    // Builds the same twelve tiles with the given number of threads and returns the number the
    // store really uses and one packed pixel per tile.
    auto mosaic = [&](int threads) {
        TileStore store(Options(threads));
        std::uint16_t value = 0x1000;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r) {
                // Each tile gets its own grey, from 0x1900 up to 0x7C00, so a tile transformed
                // from another tile's data would change the list.
                value = std::uint16_t(value + 0x0900);
                FillCell(store, c, r,
                         {{1, {640, 480, value}}, {2, {640, 480, std::uint16_t(value / 2)}}, {3, {640, 480, 0x7000}}});
            }
        store.SetChannelMask(0x111, true, forced);
        std::vector<std::uint32_t> pixels;
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 4; ++r) {
                const auto mix = store.GetTileImage(c, r);
                EXPECT_TRUE(mix) << c << "," << r;
                if (!mix)
                    continue;
                // One pixel speaks for the whole tile, since its source frames are constant. It is
                // packed as 0xRRGGBB for the comparison.
                const RGBQUAD q = mix->GetPixelColor(7, 9);
                pixels.push_back(std::uint32_t(q.rgbRed) << 16 | q.rgbGreen << 8 | q.rgbBlue);
            }
        return std::make_pair(store.TransformThreadCount(), pixels);
    };
    const auto one = mosaic(1);
    const auto sixteen = mosaic(16);
    EXPECT_EQ(one.first, 1);
    EXPECT_EQ(sixteen.first, 16);
    // The requested count is held between 1 and 16: 20 gives 16 and 0 gives 1.
    EXPECT_EQ(mosaic(20).first, 16);
    EXPECT_EQ(mosaic(0).first, 1);
    EXPECT_EQ(one.second, sixteen.second);
    // Without this count, two equally incomplete lists would also compare as equal.
    EXPECT_EQ(one.second.size(), 12u);
}

TEST(TileStore, TonePaletteStretchesTheHistogramRange)
{
    TransformParam p;
    p.Histogram = 1;
    p.HistogramLow = 50;
    p.HistogramHigh = 150;
    p.HistogramMin = 0;
    p.HistogramMax = 255;
    // Between the limits the output is (i - 50) * 255 / 100, so index 100 gives 127.5. Indices
    // below 50 stay black and those above 150 stay white.
    const Palette tone = MakeTonePalette(p);
    EXPECT_EQ(tone[0].rgbRed, 0);
    EXPECT_EQ(tone[50].rgbRed, 0);
    EXPECT_EQ(tone[100].rgbRed, 128); // 127.5 rounded to even
    EXPECT_EQ(tone[150].rgbGreen, 255);
    EXPECT_EQ(tone[200].rgbBlue, 255);
    // With the histogram switched off the palette is the identity, even though the limits are
    // still set.
    p.Histogram = 0;
    EXPECT_EQ(MakeTonePalette(p)[77].rgbRed, 77);
    // Without forcing, a channel with nothing switched on gets no palettes.
    const ChannelPalettes none = BuildChannelPalettes({&p, nullptr, nullptr}, false);
    EXPECT_FALSE(none.tone[0]);
}

namespace {

// A test frame whose grey codes its column and row.
void WriteTestFrame(const std::string& folder, int channelIndex, int column, int row, std::size_t bytes = 960000)
{
    // The code sits in the high byte, the part that survives as the pixel index: column 3, row 5
    // gives 0x3500 and reads back as 53. Rows must stay below 16 to remain distinct.
    const auto value = std::uint16_t((column * 16 + row) << 8);
    // The default of 960000 bytes is 800 x 600 samples of two bytes each.
    std::vector<std::uint16_t> samples(bytes / 2, value);
    tevok::test::WriteFileText(folder + TileStore::CacheFileName(1, channelIndex, column, row),
                               std::string(reinterpret_cast<const char*>(samples.data()), bytes));
}

std::vector<std::string> CacheFiles(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    // A directory iterator returns entries in no fixed order, so the names are sorted before they
    // are compared.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

TEST(TileStore, TestFramesAreConvertedAndCopiedOnlyAfterAFinishedRun)
{
    for (const bool stopped : {false, true}) {
        SCOPED_TRACE(stopped ? "stopped" : "finished");
        TileStoreOptions options = Options();
        const Selection selection{2, 3, 4, 5};
        for (int c = 2; c <= 3; ++c)
            for (int r = 4; r <= 5; ++r)
                WriteTestFrame(options.testFrameFolder, 1, c, r);
        // A test frame of a size not in the table is not queued; the camera takes that channel.
        WriteTestFrame(options.testFrameFolder, 1, 2, 4, 960002);
        TileStore store(options);
        store.SetSelection(selection);
        store.SetChannelsInUse(0x010);
        // The frames must be on disk before they are queued, and the queue must be filled before
        // the converter starts on it.
        store.QueueTestFrames();
        store.StartConverter();
        int loaded = 0;
        // The cells come as (3, 5), (3, 4), (2, 5), (2, 4), so the one without a usable frame is
        // last and a stop after two loads leaves (2, 5) unread.
        for (const Cell cell : CaptureOrder(selection)) {
            if (stopped && loaded == 2) {
                store.ClearQueue();
                break;
            }
            // A false result means that no test frame was queued for the cell. It is not counted,
            // which is why a finished run ends at 3 and not 4.
            loaded += store.LoadTestFrame(cell.column, cell.row, 2, {}) ? 1 : 0;
        }
        // The converter must be finished before the copy starts, and the copy must be joined
        // before the folder is listed, or files could still be appearing.
        store.WaitConverter();
        store.StartCacheCopy();
        store.JoinCacheCopy();

        EXPECT_FALSE(store.GetSlotImage(2, 4, 1));
        if (stopped) {
            EXPECT_EQ(loaded, 2);
            // After ClearQueue the copy writes nothing, not even for the two frames that were
            // loaded.
            EXPECT_TRUE(CacheFiles(store.CacheFolder()).empty());
            continue;
        }
        EXPECT_EQ(loaded, 3);
        for (const Cell cell : {Cell{3, 5}, Cell{3, 4}, Cell{2, 5}}) {
            SCOPED_TRACE(testing::Message() << cell.column << "," << cell.row);
            EXPECT_EQ(store.GetCellState(cell.column, cell.row), 2);
            const auto image = store.GetSlotImage(cell.column, cell.row, 1);
            ASSERT_TRUE(image && image->IsValid());
            EXPECT_EQ(image->GetPixelIndex(400, 300), cell.column * 16 + cell.row);
        }
        // The copies carry well digit 0, the store's current well, and slot digit 1 for channel 2.
        EXPECT_EQ(CacheFiles(store.CacheFolder()),
                  (std::vector<std::string>{"QX_WF_010205.buf", "QX_WF_010304.buf", "QX_WF_010305.buf"}));
        EXPECT_EQ(FileSize(store.CacheFolder() + "QX_WF_010305.buf"), 960000u);
    }
}

// Captures, transforms and repaints at once: the images a painter holds are never freed under it and
// palettes change only while no one draws.
TEST(TileStore, CaptureAndTransformRunUnderRepaints)
{
    TileStore store(Options(3));
    TransformParam params[3];
    params[2].Pseudo = 1;
    const ChannelPalettes forced = BuildChannelPalettes({&params[0], &params[1], &params[2]}, true);
    store.SetSelection({0, 3, 0, 4});
    store.SetChannelMask(0x111, false, forced);

    std::atomic<bool> done{false};
    // This thread goes through the steps of a run for each cell: make room, capture the three
    // channels, mark the cell, then rebuild its mix. The old mixes are deleted before the build,
    // so none made from earlier sources remains.
    std::thread capture([&] {
        FrameDevices devices;
        for (int ch = 1; ch <= 3; ++ch)
            devices.specs[ch] = {640, 480, std::uint16_t(0x3000 * ch)};
        for (const Cell cell : CaptureOrder(store.GetSelection())) {
            store.EnsureFreeMemory(-1, -1);
            for (int ch = 1; ch <= 3; ++ch)
                store.CaptureTileChannel(devices, cell.column, cell.row, ch, forced.display[ch - 1]);
            store.SetCellState(cell.column, cell.row, 2);
            store.DeleteTileMixes(cell.column, cell.row);
            store.BuildMixedImage(cell.column, cell.row);
            store.ApplyPalettes(cell.column, cell.row, forced, false);
        }
        done = true;
    });
    // The painter visits the tiles while they are being replaced, including cells that have no
    // image yet. The pixel is read inside the callback, the span in which the store must keep the
    // image alive.
    std::thread painter([&] {
        unsigned sum = 0;
        while (!done)
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 5; ++r)
                    store.DrawTile(c, r, [&](const CxImage& image) { sum += image.GetPixelColor(3, 3).rgbGreen; });
        EXPECT_GE(sum, 0u);
    });
    int transforms = 0;
    while (!done) {
        // Switching between two and three channels makes the displayed slot alternate between 3
        // and 6, so the transforms collide with both the builder and the painter.
        store.SetChannelMask(transforms % 2 ? 0x111 : 0x011, true, forced);
        ++transforms;
    }
    // Both threads use the store and locals of this test by reference, so they must end before the
    // final checks and before the store is destroyed.
    capture.join();
    painter.join();
    // The last mask change in the loop may have come before the last captures. This transform runs
    // on the complete grid, so each of the 20 cells must then have a mix.
    store.SetChannelMask(0x111, true, forced);
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 5; ++r) {
            SCOPED_TRACE(testing::Message() << c << "," << r);
            EXPECT_EQ(store.GetCellState(c, r), 2);
            EXPECT_TRUE(store.GetTileImage(c, r));
        }
}

TEST(TileStore, DeletionRemovesImagesAndFiles)
{
    TileStore store(Options());
    FrameDevices devices;
    devices.specs[1] = {640, 480};
    ASSERT_TRUE(store.CheckWellChanged(1, {}));
    store.CaptureTileChannel(devices, 0, 0, 1, nullptr);
    store.CaptureTileChannel(devices, 5, 5, 1, nullptr);
    ASSERT_TRUE(store.CheckWellChanged(2, {}));
    store.CaptureTileChannel(devices, 0, 0, 1, nullptr);
    store.CaptureTileChannel(devices, 5, 5, 1, nullptr);

    // The guide map: data of the well asked for, else the browse area.
    store.SetSelection({4, 5, 4, 5});
    store.SetCellState(5, 5, 2);
    // Well 1 is not the one shown, so its cells are judged by their files: 2 with a file, 1 for
    // the rest of the browse area, 0 elsewhere.
    auto states = store.GuideStates(1);
    EXPECT_EQ(states[CellIndex(0, 0)], 2); // well 1 has a file there
    EXPECT_EQ(states[CellIndex(5, 5)], 2);
    EXPECT_EQ(states[CellIndex(4, 4)], 1);
    EXPECT_EQ(states[CellIndex(6, 6)], 0);
    states = store.GuideStates(2); // the shown well: captured cells
    EXPECT_EQ(states[CellIndex(0, 0)], 0); // captured there but not marked so
    EXPECT_EQ(states[CellIndex(5, 5)], 2);

    // A browse or a clear over the selection deletes the shown well's tiles there only.
    store.SetSelection({0, 1, 0, 1});
    store.DeleteSelectionTiles();
    EXPECT_FALSE(store.GetSlotImage(0, 0, 0));
    EXPECT_TRUE(store.GetSlotImage(5, 5, 0));
    // QX_WF_200000.buf is the one file gone. Well 1 keeps its tile at the same cell, and well 2
    // keeps the tile outside the selection.
    EXPECT_EQ(CacheFiles(store.CacheFolder()),
              (std::vector<std::string>{"QX_WF_100000.buf", "QX_WF_100505.buf", "QX_WF_200505.buf"}));

    // A run start deletes every image and the files of every well.
    store.DeleteAllTileFiles();
    EXPECT_FALSE(store.GetSlotImage(5, 5, 0));
    EXPECT_TRUE(CacheFiles(store.CacheFolder()).empty());
    EXPECT_FALSE(store.HasTileData(5, 5, 1));
}

TEST(TileStore, ResetChannelMaskTakesTheFirstChannelInUse)
{
    struct Case {
        int inUse, mask;
    };
    // The lowest digit set wins: 0x110 gives 0x010. With no channel in use the mask becomes 0.
    const Case cases[] = {{0x111, 0x001}, {0x110, 0x010}, {0x100, 0x100}, {0x000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.inUse);
        TileStore store(Options(1));
        store.SetChannelsInUse(c.inUse);
        store.ResetChannelMask();
        EXPECT_EQ(store.GetDisplayedMask(), c.mask);
    }
}
