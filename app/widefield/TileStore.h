// The wide field's tiles: seven 8-bit or 24-bit display images per grid cell (three channels and four
// mixes), the cell states, the raw frames cached per dish well in a private folder, the reload after a
// well change, the frame queue and its converter, the palette ("transform") workers and the memory
// budget. Shared by the interface thread (painting, commands, reload, transform set-up), the capture
// thread, the loader, the converter, the cache copy and the workers: one lock guards slots, states and
// names, images are held by shared ownership so that a painter never draws a freed image, and a
// palette changes only under the lock, which painters hold while they draw.
#pragma once

#include "WideFieldGeometry.h"

#include "FilterSettings.h"
#include "imaging/CxImage.h"
#include "win/ThreadSafety.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class TransformParam;

namespace widefield {

constexpr int kSlotCount = 7;
constexpr int kWellCount = 5;
constexpr int kChannelCount = 3;
// Slot masks: 0x001 Ph, 0x010 FL1, 0x100 FL2, then the mixes 0x011, 0x101, 0x110, 0x111.
int SlotOfMask(int mask);
int MaskOfSlot(int slot);
constexpr int ChannelMask(int channelIndex) { return 1 << (4 * channelIndex); }

// Frame size from a cache or test file's size; false for any size not in the table.
bool FrameSizeOfFile(std::uint64_t bytes, int& width, int& height);
// The image size of a capture condition: its own, or where either is 0 or less, its resolution code's.
void ConditionFrameSize(int width, int height, int resolutionCode, int& outWidth, int& outHeight);

using Palette = std::array<RGBQUAD, 256>;
// Per channel index (0 Ph, 1 FL1, 2 FL2): tone and display palettes, each possibly absent.
struct ChannelPalettes {
    std::array<std::shared_ptr<const Palette>, kChannelCount> tone;
    std::array<std::shared_ptr<const Palette>, kChannelCount> display;
};
// From the channels' objective-1 records (null entries give no palettes). Without `force` a channel
// with nothing switched on gets no display palette, and a tone palette only with its histogram on.
ChannelPalettes BuildChannelPalettes(const std::array<TransformParam*, kChannelCount>& params, bool force);
Palette MakeTonePalette(const TransformParam& param);

// One captured frame: 16-bit samples, first row on top, `bytes` as the camera delivered them, and the
// size the capture condition asked for.
struct TileFrame {
    std::vector<std::uint16_t> samples;
    long bytes = 0;
    int width = 0;
    int height = 0;
};

// What the tiling capture needs of the devices. The main window implements it with its capture and
// the wrappers' stage and camera settings; tests use a double.
class TileDevices {
public:
    virtual ~TileDevices() = default;
    // Stage to (x, y) and camera set for `channel` (1 Ph, 2 FL1, 3 FL2); false when either failed.
    virtual bool MoveToTile(int x, int y, int channel, bool first) = 0;
    // False when the capture failed.
    virtual bool CaptureImage(int channel, TileFrame& frame) = 0;
};

enum class CaptureResult {
    Stored,
    Failed, // no image, no file; the run goes on
    ImageFailed // the 8-bit image could not be made; the run stops
};

struct TileStoreOptions {
    GridLayout layout;
    std::string tempFolder; // the private run folder is made inside it
    std::string testFrameFolder; // test frames of the simulation
    CFilterSettings filters;
    int transformThreads = 4; // clamped to 1..16
    std::uint64_t memoryBudget = 0; // bytes of images; 0: half the memory available now
    int cameraModel = 0; // block size of the transform reservation
    std::function<void(const char*)> trace; // debug traces; DebugTrace when empty
};

class TileStore {
public:
    // Runs `work` (the hand-over of a transform to the workers and the wait for them) and returns when
    // it has ended.
    using WorkerWait = std::function<void(const std::function<void()>& work)>;

    explicit TileStore(TileStoreOptions options);
    ~TileStore();
    TileStore(const TileStore&) = delete;
    TileStore& operator=(const TileStore&) = delete;

    // Removes the folders that runs no longer alive left in `tempFolder`.
    static void RemoveDeadRunFolders(const std::string& tempFolder);

    // Empty when the private folder could not be made (nothing is then cached).
    const std::string& CacheFolder() const { return m_folder; }
    static std::string CacheFileName(int well, int channelIndex, int column, int row);
    // The cell's cache name for (slot, well); empty when there is none.
    std::string GetCacheName(int column, int row, int slot, int well) const TEVOK_EXCLUDES(m_mutex);

    void SetChannelsInUse(int mask) TEVOK_EXCLUDES(m_mutex);
    void SetSelection(const Selection& selection) TEVOK_EXCLUDES(m_mutex);
    Selection GetSelection() const TEVOK_EXCLUDES(m_mutex);
    int GetCellState(int column, int row) const TEVOK_EXCLUDES(m_mutex);
    void SetCellState(int column, int row, int state) TEVOK_EXCLUDES(m_mutex);
    int GetShownWell() const TEVOK_EXCLUDES(m_mutex);
    void SetShownWell(int well) TEVOK_EXCLUDES(m_mutex);

    int GetDisplayedMask() const TEVOK_EXCLUDES(m_mutex);
    // Takes the mask (the old one is shown while the transform runs) and runs the transform.
    bool SetChannelMask(int mask, bool dropMixes, const ChannelPalettes& forced, const WorkerWait& waitForWorkers = {})
        TEVOK_EXCLUDES(m_mutex);
    bool IsTransformRunning() const { return m_transformRunning.load(); }
    // On a mode change: the first channel in use (Ph, FL1, FL2, else none), no previous mask.
    void ResetChannelMask() TEVOK_EXCLUDES(m_mutex);

    // The image of the displayed mask (the previous one while the transform runs), or none. Its
    // pixels never change; its palette may, under the lock, so a reader that may meet a capture or
    // a transform draws through DrawTile or takes a copy.
    std::shared_ptr<const CxImage> GetTileImage(int column, int row) const TEVOK_EXCLUDES(m_mutex);
    bool CopyTileImage(int column, int row, CxImage& out) const TEVOK_EXCLUDES(m_mutex);
    std::shared_ptr<const CxImage> GetSlotImage(int column, int row, int slot) const TEVOK_EXCLUDES(m_mutex);
    // Painting: `draw` runs under the store's lock, so no palette changes while it draws.
    void DrawTile(int column, int row, const std::function<void(const CxImage&)>& draw) const TEVOK_EXCLUDES(m_mutex);

    // One channel (1..3) of a tile through the devices' capture.
    CaptureResult CaptureTileChannel(TileDevices& devices, int column, int row, int channel,
                                     const std::shared_ptr<const Palette>& display) TEVOK_EXCLUDES(m_mutex);
    // The captured tile's palettes once its channels are in.
    void ApplyPalettes(int column, int row, const ChannelPalettes& palettes, bool tone) TEVOK_EXCLUDES(m_mutex);
    bool HasTileData(int column, int row, int well) const TEVOK_EXCLUDES(m_mutex);
    // The guide map's 300 states (index column x 20 + row): 2 where `well` has data, else 1 inside
    // the browse area, else 0.
    std::array<int, kCellCount> GuideStates(int well) const TEVOK_EXCLUDES(m_mutex);

    // A well change: every cell's images are freed and the shown well's files read back.
    bool CheckWellChanged(int currentWell, const ChannelPalettes& palettes) TEVOK_EXCLUDES(m_mutex);
    void RestructImageFromCache(const ChannelPalettes& palettes) TEVOK_EXCLUDES(m_mutex);

    // Simulation: test frames queued for the selection, converted while the capture runs, copied to the
    // cache after the run.
    void QueueTestFrames() TEVOK_EXCLUDES(m_mutex, m_queueMutex);
    bool LoadTestFrame(int column, int row, int channel, const ChannelPalettes& palettes) TEVOK_EXCLUDES(m_queueMutex);
    // The channel (1..3) of a tile that the run does not take: its queued test frame is no longer waited for.
    void DropTestFrame(int column, int row, int channel) TEVOK_EXCLUDES(m_queueMutex);
    void StartConverter() TEVOK_EXCLUDES(m_queueMutex);
    void WaitConverter();
    void ClearQueue() TEVOK_EXCLUDES(m_queueMutex);
    void StartCacheCopy() TEVOK_EXCLUDES(m_queueMutex);
    void JoinCacheCopy();

    int GetPendingMixSlot(int column, int row) const TEVOK_EXCLUDES(m_mutex);
    bool BuildMixedImage(int column, int row) TEVOK_EXCLUDES(m_mutex);
    void DeleteTileMixes(int column, int row) TEVOK_EXCLUDES(m_mutex);

    // The transform: mixes of the displayed mask rebuilt with the palettes, on the workers when at
    // least two cells need one. False when the one-thread transform gave up. `waitForWorkers`, when
    // given, runs the hand-over to the workers and the wait for them (its argument), so that the
    // caller can keep its window alive meanwhile; it is not called when the transform runs in place.
    bool StartTransform(bool dropMixes, const ChannelPalettes& forced, const WorkerWait& waitForWorkers = {})
        TEVOK_EXCLUDES(m_mutex);
    int TransformThreadCount() const;

    void SetMemoryBudget(std::uint64_t bytes) TEVOK_EXCLUDES(m_mutex);
    std::uint64_t ImageBytes() const TEVOK_EXCLUDES(m_mutex);
    void EnsureFreeMemory(int column, int row) TEVOK_EXCLUDES(m_mutex);
    void ReserveTransformMemory(int n) TEVOK_EXCLUDES(m_mutex);
    void FreeMixedImages(int column, int row, bool includeDisplayed) TEVOK_EXCLUDES(m_mutex);

    void DeleteTileSlot(int column, int row, int slot) TEVOK_EXCLUDES(m_mutex);
    void DeleteSelectionTiles() TEVOK_EXCLUDES(m_mutex);
    void DeleteWellTiles() TEVOK_EXCLUDES(m_mutex);
    void DeleteAllTileFiles() TEVOK_EXCLUDES(m_mutex);

private:
    struct QueueEntry {
        std::vector<std::uint16_t> buffer;
        bool pending = false;
        bool ready = false;
        int width = 0;
        int height = 0;
        std::uint64_t bytes = 0;
        std::shared_ptr<const Palette> tone;
        std::shared_ptr<const Palette> display;
    };
    struct Pool;

    static int Index(int column, int row, int slot) { return CellIndex(column, row) * kSlotCount + slot; }
    void Trace(const char* text) const;
    bool InLayout(int column, int row) const;
    // Replaces a slot's image; the old one lives on while a painter holds it.
    void SetSlot(int column, int row, int slot, std::shared_ptr<CxImage> image) TEVOK_REQUIRES(m_mutex);
    void DeleteTileSlotLocked(int column, int row, int slot) TEVOK_REQUIRES(m_mutex);
    void DeleteMixesLocked(int column, int row) TEVOK_REQUIRES(m_mutex);
    bool FreeMixedImagesLocked(int column, int row, bool includeDisplayed) TEVOK_REQUIRES(m_mutex);
    int PendingMixSlotLocked(int column, int row) const TEVOK_REQUIRES(m_mutex);
    void SetChannelPalettes(int column, int row, const ChannelPalettes& palettes, bool tone) TEVOK_EXCLUDES(m_mutex);
    bool ShortOfMemory(std::uint64_t extra) const TEVOK_EXCLUDES(m_mutex);
    // Opens a cache file for writing without following links; -1 on failure.
    int CreateCacheFile(const std::string& name) const;
    bool ReadFrameFile(const std::string& path, bool inCacheFolder, QueueEntry& entry) const;
    void RunConverter() TEVOK_EXCLUDES(m_queueMutex);
    void RunLoader() TEVOK_EXCLUDES(m_queueMutex);
    void RunCacheCopy() TEVOK_EXCLUDES(m_queueMutex);
    bool TransformInPlace(bool dropMixes, const ChannelPalettes& forced) TEVOK_EXCLUDES(m_mutex);
    int DistributeTiles(bool dropMixes, std::vector<std::vector<Cell>>& lists) TEVOK_EXCLUDES(m_mutex);
    bool TransformCells(const std::vector<Cell>& cells, const ChannelPalettes& forced, int thread);
    void WorkerLoop(int index);

    TileStoreOptions m_options;
    std::string m_folder;
    int m_folderFd = -1;

    mutable win::Mutex m_mutex;
    // Per cell: held while its channel palettes change and while its mix is built (taken before
    // m_mutex).
    std::array<win::Mutex, kCellCount> m_cellLocks;
    std::array<std::shared_ptr<CxImage>, kCellCount * kSlotCount> m_slots TEVOK_GUARDED_BY(m_mutex);
    std::array<std::string, kCellCount * kSlotCount * kWellCount> m_names TEVOK_GUARDED_BY(m_mutex);
    std::array<int, kCellCount> m_states TEVOK_GUARDED_BY(m_mutex);
    Selection m_selection TEVOK_GUARDED_BY(m_mutex);
    int m_channelsInUse TEVOK_GUARDED_BY(m_mutex) = 0x111;
    int m_displayedMask TEVOK_GUARDED_BY(m_mutex) = 0x001;
    int m_previousMask TEVOK_GUARDED_BY(m_mutex) = 0;
    int m_shownWell TEVOK_GUARDED_BY(m_mutex) = 0;
    std::uint64_t m_imageBytes TEVOK_GUARDED_BY(m_mutex) = 0;
    std::uint64_t m_budget TEVOK_GUARDED_BY(m_mutex) = 0;
    std::atomic<bool> m_transformRunning{false};

    // The frame queue: producers fill an entry and set ready, the converter waits on the condition.
    win::Mutex m_queueMutex;
    std::condition_variable_any m_queueChanged;
    std::vector<QueueEntry> m_queue TEVOK_GUARDED_BY(m_queueMutex);
    std::thread m_converter;
    std::thread m_cacheCopy;

    std::unique_ptr<Pool> m_pool;
};

} // namespace widefield
