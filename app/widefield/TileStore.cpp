/*
 * Holds microscope tile images per cell and slot, mixes channels into colour slots, and keeps raw
 * frames in a private cache folder so a well can be shown again. Frames come from a capture or
 * through the queue, where a loading step marks entries ready and the converter thread turns them
 * into slot images. Changing the channel mask hands cells to a pool of workers, which build the
 * missing mixes. m_mutex guards slots, names, masks and the byte count; m_queueMutex guards the
 * queue; a cell lock, taken before m_mutex, keeps palettes still during a mix. A queue entry
 * flagged pending must be loaded, dropped or cleared, or the converter keeps waiting for it.
 */
#include "TileStore.h"

#include "ImageOps.h"
#include "LogFile.h"
#include "TransformParam.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace widefield {
namespace {

constexpr std::uint64_t kProbeBytes = 0x1400000; // 20 MiB
// One entry per cell and channel, indexed as cell * kChannelCount + channel; dividing or taking
// the remainder by kChannelCount gives the two parts back.
constexpr int kQueueSize = kCellCount * kChannelCount;
constexpr const char* kFolderPrefix = "QX_WF.";
constexpr const char* kShortage = "### image was deleted due to memory free space shortage.\n";

// Gives the bytes SetSlot adds to or takes from the running total: padded rows times height, plus
// four bytes per palette entry. An 8-bit 640x480 image with 256 colours counts 307200 + 1024 =
// 308224. A null or invalid image counts 0, so emptying a slot needs no special case.
std::uint64_t ImageSize(const CxImage* image)
{
    if (!image || !image->IsValid())
        return 0;
    return std::uint64_t(image->GetEffWidth()) * image->GetHeight() + std::uint64_t(image->GetNumColors()) * 4;
}

// Reads the kernel's own estimate, falling back to free pages times page size. Returns 0 when
// neither is available, which the constructor would turn into a budget of 0.
std::uint64_t AvailableMemory()
{
    std::ifstream in("/proc/meminfo");
    std::string key;
    std::uint64_t kib = 0;
    std::string unit;
    // Each turn takes three words, such as "MemAvailable:", a number and "kB". This holds for the
    // leading lines of the file, where the wanted key stands.
    while (in >> key >> kib >> unit)
        if (key == "MemAvailable:")
            return kib * 1024;
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0 ? std::uint64_t(pages) * std::uint64_t(size) : 0;
}

// Repeats write until everything is out, because one call may accept only part of the data. An
// interrupted call is retried; a result of 0 counts as failure, so the loop can't spin without
// progress.
bool WriteAll(int fd, const void* data, std::size_t size)
{
    const auto* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Counterpart of WriteAll. Reaching the end of the file early gives 0 from read and so returns
// false: a file that shrank after its size was taken is not accepted half filled.
bool ReadAll(int fd, void* data, std::size_t size)
{
    auto* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = ::read(fd, p, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// Empties a folder of ours (files only, links removed, never followed) and removes it.
void RemoveFolder(int parentFd, const char* name)
{
    // O_NOFOLLOW makes the open fail on a symbolic link, so a link's target is never emptied. The
    // final removal then fails on the link as well, since it accepts only a directory.
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        if (DIR* dir = ::fdopendir(fd)) {
            while (const dirent* e = ::readdir(dir))
                if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                    ::unlinkat(fd, e->d_name, 0);
            ::closedir(dir); // closes fd
        } else {
            ::close(fd);
        }
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);
}

} // namespace

// Each hex digit of the mask stands for one channel. Slots 0 to 2 hold single channels and 3 to 6
// hold mixes, an order the rest of the code relies on when it tests for slot 3 and up. A mask of 0
// or an unlisted one gives -1, which callers take as nothing to show.
int SlotOfMask(int mask)
{
    switch (mask) {
    case 0x001: return 0;
    case 0x010: return 1;
    case 0x100: return 2;
    case 0x011: return 3;
    case 0x101: return 4;
    case 0x110: return 5;
    case 0x111: return 6;
    default: return -1;
    }
}

// Inverse of SlotOfMask; the table must stay in the same order as its cases. A slot out of range
// gives 0, a mask with no channels.
int MaskOfSlot(int slot)
{
    static constexpr int kMasks[kSlotCount] = {0x001, 0x010, 0x100, 0x011, 0x101, 0x110, 0x111};
    return slot >= 0 && slot < kSlotCount ? kMasks[slot] : 0;
}

// Raw frames have no header, so the file's length alone tells the dimensions, at two bytes per
// pixel: 640 * 480 * 2 = 614400. Only exact matches pass, and on failure width and height are left
// as they were.
bool FrameSizeOfFile(std::uint64_t bytes, int& width, int& height)
{
    switch (bytes) {
    case 614400: width = 640, height = 480; return true;
    case 960000: width = 800, height = 600; return true;
    case 2457600: width = 1280, height = 960; return true;
    case 3840000: width = 1600, height = 1200; return true;
    default: return false;
    }
}

// Explicit dimensions win only when both are positive; with width 1280 and height 0 the resolution
// code decides. An unlisted code falls back to 800x600.
void ConditionFrameSize(int width, int height, int resolutionCode, int& outWidth, int& outHeight)
{
    if (width > 0 && height > 0) {
        outWidth = width, outHeight = height;
        return;
    }
    switch (resolutionCode) {
    case 2: outWidth = 1600, outHeight = 1200; break;
    case 5: outWidth = 1280, outHeight = 960; break;
    case 3:
    case 4: outWidth = 640, outHeight = 480; break;
    default: outWidth = 800, outHeight = 600; break;
    }
}

Palette MakeTonePalette(const TransformParam& param)
{
    Palette palette{};
    for (int i = 0; i < 256; ++i) {
        int t = i;
        // Equal High and Low would divide by zero, so that case keeps the plain ramp, as does a
        // histogram that is switched off.
        if (param.Histogram && param.HistogramHigh != param.HistogramLow) {
            const double v = double(param.HistogramMax - param.HistogramMin) * (i - param.HistogramLow) /
                    (param.HistogramHigh - param.HistogramLow) +
                param.HistogramMin;
            t = ClampRound(v, param.HistogramMin, param.HistogramMax);
        }
        const BYTE g = BYTE(std::clamp(t, 0, 255));
        palette[i] = RGBQUAD{g, g, g, 0};
    }
    return palette;
}

// Makes two sets per channel: tone palettes, which the mixes read, and display palettes, which the
// single-channel images are shown with. A null parameter, or one with nothing to build, leaves a
// null palette, and the methods that apply palettes then leave the image's own in place.
ChannelPalettes BuildChannelPalettes(const std::array<TransformParam*, kChannelCount>& params, bool force)
{
    ChannelPalettes out;
    for (int i = 0; i < kChannelCount; ++i) {
        TransformParam* p = params[i];
        if (!p)
            continue;
        if (force || p->Histogram) {
            const Palette tone = MakeTonePalette(*p);
            // The tone palette is also written back into the caller's parameter, so this function
            // changes its input.
            std::copy(tone.begin(), tone.end(), p->tonePalette);
            out.tone[i] = std::make_shared<const Palette>(tone);
        }
        const RGBQUAD* display = i == 0 ? p->BuildPalette(force) : p->BuildTintPalette(force);
        if (display) {
            // The 256 entries are copied into shared storage, so threads can go on using them
            // whatever later happens to the parameter's own table.
            auto copy = std::make_shared<Palette>();
            std::copy(display, display + 256, copy->begin());
            out.display[i] = std::move(copy);
        }
    }
    return out;
}

// ---- transform worker pool ----

struct TileStore::Pool {
    win::Mutex mutex;
    std::condition_variable_any changed;
    std::vector<std::thread> threads;
    std::vector<std::vector<Cell>> lists;
    ChannelPalettes palettes;
    // Goes up by one per batch. A worker compares it with the last value it saw, so it runs each
    // batch once and a spurious wake-up does nothing.
    std::uint64_t generation = 0;
    // Workers that have not finished the current batch; the one that brings it to 0 wakes
    // StartTransform.
    int remaining = 0;
    bool stop = false;
};

int TileStore::TransformThreadCount() const { return static_cast<int>(m_pool->threads.size()); }

// Sleeps until a new batch or the stop flag, copies its share, and works on it without the pool's
// lock so that the workers run side by side.
void TileStore::WorkerLoop(int index)
{
    Pool& pool = *m_pool;
    std::uint64_t seen = 0;
    for (;;) {
        std::vector<Cell> list;
        ChannelPalettes palettes;
        {
            std::unique_lock<win::Mutex> lock(pool.mutex);
            pool.changed.wait(lock, [&] { return pool.stop || pool.generation != seen; });
            // Stop is tested before the batch is taken, so a worker that is told to end starts no
            // further work.
            if (pool.stop)
                return;
            seen = pool.generation;
            list = pool.lists[index];
            palettes = pool.palettes;
        }
        TransformCells(list, palettes, index);
        std::unique_lock<win::Mutex> lock(pool.mutex);
        // The count goes down even when TransformCells reported a failure; otherwise
        // StartTransform would wait for ever. A worker with an empty list counts as well.
        if (--pool.remaining == 0)
            pool.changed.notify_all();
    }
}

// ---- construction ----

TileStore::TileStore(TileStoreOptions options) : m_options(std::move(options)), m_pool(std::make_unique<Pool>())
{
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        m_states.fill(1);
        m_selection = {0, m_options.layout.columns - 1, 0, m_options.layout.rows - 1};
        // A budget of 0 in the options means half of the memory available at start.
        m_budget = m_options.memoryBudget ? m_options.memoryBudget : AvailableMemory() / 2;
    }
    {
        win::LockGuard<win::Mutex> lock(m_queueMutex);
        m_queue.resize(kQueueSize);
    }

    std::string temp = m_options.tempFolder;
    if (!temp.empty() && temp.back() != '/')
        temp += '/';
    if (!temp.empty()) {
        // Clears leftovers of ended runs before this run's folder exists.
        RemoveDeadRunFolders(temp);
        std::string pattern = temp + kFolderPrefix + std::to_string(::getpid()) + ".XXXXXX";
        // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated
        // array and not the string itself. The process id in the name is what RemoveDeadRunFolders
        // checks in later runs.
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data())) {
            m_folder = std::string(buffer.data()) + "/";
            // The folder is kept open and cache files are reached relative to this descriptor, so
            // they stay in this folder even if its path comes to mean something else. A negative
            // value means there is no cache folder.
            m_folderFd = ::open(buffer.data(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (m_folderFd < 0) {
                ::rmdir(buffer.data());
                m_folder.clear();
            }
        }
    }

    const int threads = std::clamp(m_options.transformThreads, 1, 16);
    // The lists must have their final size before the first thread starts, because each worker
    // indexes them by its own number.
    m_pool->lists.resize(threads);
    for (int i = 0; i < threads; ++i)
        m_pool->threads.emplace_back([this, i] { WorkerLoop(i); });
}

// The order matters: threads that touch slots, names or the folder are ended before the files and
// the folder go.
TileStore::~TileStore()
{
    // Emptying the queue first lets a converter that waits for a frame pass over the remaining
    // entries; without it the join below could block for ever. A running cache copy skips its
    // remaining cells for the same reason.
    ClearQueue();
    WaitConverter();
    JoinCacheCopy();
    {
        win::LockGuard<win::Mutex> lock(m_pool->mutex);
        m_pool->stop = true;
    }
    m_pool->changed.notify_all();
    for (std::thread& t : m_pool->threads)
        t.join();
    DeleteAllTileFiles();
    if (m_folderFd >= 0) {
        ::close(m_folderFd);
        // m_folder ends in a slash, which is cut off here so that the last part can be split from
        // its parent. If there were no slash, npos + 1 wraps to 0 and the whole string is the
        // name.
        std::string folder = m_folder.substr(0, m_folder.size() - 1);
        const std::size_t slash = folder.rfind('/');
        const std::string parent = slash == std::string::npos ? "." : folder.substr(0, slash + 1);
        const int parentFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (parentFd >= 0) {
            RemoveFolder(parentFd, folder.substr(slash + 1).c_str());
            ::close(parentFd);
        }
    }
}

// Removes cache folders left by processes that no longer exist. The name is built as prefix,
// process id, dot and random part: in "QX_WF.1234.abcdef" the number must fill the space between
// the dots exactly, so "QX_WF.12x.abcdef" and "QX_WF..abcdef" are passed over.
void TileStore::RemoveDeadRunFolders(const std::string& tempFolder)
{
    const int parentFd = ::open(tempFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return;
    std::vector<std::string> dead;
    // closedir closes the descriptor it was given, so it gets a duplicate; parentFd is still
    // needed for the checks and removals.
    if (DIR* dir = ::fdopendir(::dup(parentFd))) {
        const std::size_t prefix = std::strlen(kFolderPrefix);
        while (const dirent* e = ::readdir(dir)) {
            const std::string name = e->d_name;
            if (name.compare(0, prefix, kFolderPrefix) != 0)
                continue;
            const std::size_t dot = name.find('.', prefix);
            if (dot == std::string::npos || dot == prefix)
                continue;
            char* end = nullptr;
            const long pid = std::strtol(name.c_str() + prefix, &end, 10);
            // Zero and negative numbers must not reach kill, which would take them as process
            // groups.
            if (end != name.c_str() + dot || pid <= 0)
                continue;
            struct stat st { };
            // The entry itself is examined, not what it points to, so a link to a directory is
            // skipped, as is a folder that belongs to another user.
            if (::fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
                st.st_uid != ::getuid())
                continue;
            // Signal 0 only asks whether the process exists. ESRCH alone proves that it is gone; a
            // refusal for lack of permission means it is alive, and its folder stays.
            if (::kill(pid_t(pid), 0) == 0 || errno != ESRCH)
                continue;
            // Names are collected first and removed after the listing has ended, so the directory
            // does not change while it is being read.
            dead.push_back(name);
        }
        ::closedir(dir);
    }
    for (const std::string& name : dead)
        RemoveFolder(parentFd, name.c_str());
    ::close(parentFd);
}

// Well 1, channel 0, column 3, row 12 gives "QX_WF_100312.buf". Names can't collide as long as the
// well and channel take one digit and the column and row at most two. Test frames follow the same
// pattern with well 1.
std::string TileStore::CacheFileName(int well, int channelIndex, int column, int row)
{
    char name[32];
    std::snprintf(name, sizeof name, "QX_WF_%01d%01d%02d%02d.buf", well, channelIndex, column, row);
    return name;
}

void TileStore::Trace(const char* text) const
{
    if (m_options.trace)
        m_options.trace(text);
    else
        DebugTrace("%s", text);
}

bool TileStore::InLayout(int column, int row) const
{
    return column >= 0 && row >= 0 && column < m_options.layout.columns && row < m_options.layout.rows;
}

// ---- simple state ----

std::string TileStore::GetCacheName(int column, int row, int slot, int well) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    // Names are stored with the wells of one cell and slot side by side. The arguments are not
    // checked here, so they must be in range.
    return m_names[Index(column, row, slot) * kWellCount + well];
}

void TileStore::SetChannelsInUse(int mask)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    m_channelsInUse = mask;
}

void TileStore::SetSelection(const Selection& selection)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    m_selection = selection;
}

Selection TileStore::GetSelection() const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_selection;
}

int TileStore::GetCellState(int column, int row) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_states[CellIndex(column, row)];
}

void TileStore::SetCellState(int column, int row, int state)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    m_states[CellIndex(column, row)] = state;
}

int TileStore::GetShownWell() const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_shownWell;
}

// Changes only the number, held within range. The slots keep the images of the former well;
// CheckWellChanged is the call that reloads them too.
void TileStore::SetShownWell(int well)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    m_shownWell = std::clamp(well, 0, kWellCount - 1);
}

int TileStore::GetDisplayedMask() const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_displayedMask;
}

// The old mask is remembered so that the view can go on drawing its slot while the workers build
// the new one. The lock is released before StartTransform, whose workers need it themselves.
bool TileStore::SetChannelMask(int mask, bool dropMixes, const ChannelPalettes& forced,
                               const WorkerWait& waitForWorkers)
{
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        m_previousMask = m_displayedMask;
        m_displayedMask = mask;
    }
    return StartTransform(dropMixes, forced, waitForWorkers);
}

// Picks the first channel in use, or leaves 0 when there is none, in which case no slot is drawn.
void TileStore::ResetChannelMask()
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    m_displayedMask = 0;
    for (int ch = 0; ch < kChannelCount && m_displayedMask == 0; ++ch)
        if (m_channelsInUse & ChannelMask(ch))
            m_displayedMask = ChannelMask(ch);
    m_previousMask = 0;
}

// While a transform runs, the new mask's mixes may not be there yet, so the previous mask's slot
// is given. The shared pointer keeps the image alive even if the slot is emptied afterwards; null
// means an empty slot, no valid mask or a cell outside the layout.
std::shared_ptr<const CxImage> TileStore::GetTileImage(int column, int row) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    const int slot = SlotOfMask(m_transformRunning ? m_previousMask : m_displayedMask);
    if (slot < 0 || !InLayout(column, row))
        return nullptr;
    return m_slots[Index(column, row, slot)];
}

// Copies under the lock that SetChannelPalettes also takes, so the copy can't catch a palette half
// written.
bool TileStore::CopyTileImage(int column, int row, CxImage& out) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    const int slot = SlotOfMask(m_transformRunning ? m_previousMask : m_displayedMask);
    if (slot < 0 || !InLayout(column, row))
        return false;
    const std::shared_ptr<CxImage>& image = m_slots[Index(column, row, slot)];
    if (!image || !image->IsValid())
        return false;
    out = *image;
    return out.IsValid();
}

std::shared_ptr<const CxImage> TileStore::GetSlotImage(int column, int row, int slot) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    if (slot < 0 || slot >= kSlotCount || !InLayout(column, row))
        return nullptr;
    return m_slots[Index(column, row, slot)];
}

// Draws in place without a copy. The callback runs with m_mutex held, which keeps the image and
// its palette unchanged but makes other threads wait, so it should be short.
void TileStore::DrawTile(int column, int row, const std::function<void(const CxImage&)>& draw) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    const int slot = SlotOfMask(m_transformRunning ? m_previousMask : m_displayedMask);
    if (slot < 0 || !InLayout(column, row))
        return;
    if (const std::shared_ptr<CxImage>& image = m_slots[Index(column, row, slot)]; image && image->IsValid())
        draw(*image);
}

// Slot images are replaced through here so that m_imageBytes stays in step with them. The caller
// must hold m_mutex and pass indexes in range; a null image empties the slot.
void TileStore::SetSlot(int column, int row, int slot, std::shared_ptr<CxImage> image)
{
    std::shared_ptr<CxImage>& target = m_slots[Index(column, row, slot)];
    // The subtraction stops at 0, because the total is unsigned and would otherwise wrap to a huge
    // value and look like a constant shortage.
    m_imageBytes -= std::min(m_imageBytes, ImageSize(target.get()));
    target = std::move(image);
    m_imageBytes += ImageSize(target.get());
}

// For the shown well, also written as 0, the cell's state answers: 2 means that images were
// converted. Other wells have no images in memory, so a recorded cache name in one of the slots
// stands for data.
bool TileStore::HasTileData(int column, int row, int well) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    if (well == 0 || well == m_shownWell)
        return m_states[CellIndex(column, row)] == 2;
    if (well < 0 || well >= kWellCount)
        return false;
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (!m_names[Index(column, row, slot) * kWellCount + well].empty())
            return true;
    return false;
}

// Gives 2 for cells with data, 1 for selected cells without and 0 for the rest, so data takes
// precedence over selection. Each cell is looked up under its own lock, so changes made meanwhile
// may show in part of the result.
std::array<int, kCellCount> TileStore::GuideStates(int well) const
{
    std::array<int, kCellCount> states{};
    const Selection area = GetSelection();
    for (int c = 0; c < m_options.layout.columns; ++c)
        for (int r = 0; r < m_options.layout.rows; ++r)
            states[CellIndex(c, r)] = HasTileData(c, r, well) ? 2 : area.Contains(c, r) ? 1 : 0;
    return states;
}

// ---- files ----

int TileStore::CreateCacheFile(const std::string& name) const
{
    if (m_folderFd < 0)
        return -1;
    // Whatever stands under the name goes first, a planted link included; the new file is ours alone.
    ::unlinkat(m_folderFd, name.c_str(), 0);
    return ::openat(m_folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Loads a raw frame, either from the cache folder, where links are refused, or from an ordinary
// path. The entry's size fields are set only on success; on failure its buffer is emptied. Flags
// and palettes are left to the caller.
bool TileStore::ReadFrameFile(const std::string& path, bool inCacheFolder, QueueEntry& entry) const
{
    int fd = -1;
    if (inCacheFolder) {
        if (m_folderFd < 0)
            return false;
        fd = ::openat(m_folderFd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    } else {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }
    if (fd < 0)
        return false;
    struct stat st { };
    int width = 0;
    int height = 0;
    // The size comes from the open descriptor, so it belongs to the same file that is then read,
    // even if the name is replaced in between.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && FrameSizeOfFile(std::uint64_t(st.st_size), width, height);
    if (ok) {
        try {
            // Samples take two bytes each: a file of 960000 bytes fills 480000 samples, read as
            // 800x600.
            entry.buffer.assign(std::size_t(st.st_size) / 2, 0);
        } catch (const std::bad_alloc&) {
            ok = false;
        }
    }
    ok = ok && ReadAll(fd, entry.buffer.data(), std::size_t(st.st_size));
    ::close(fd);
    if (!ok) {
        entry.buffer = {};
        return false;
    }
    entry.width = width;
    entry.height = height;
    entry.bytes = std::uint64_t(st.st_size);
    return true;
}

// ---- capture ----

CaptureResult TileStore::CaptureTileChannel(TileDevices& devices, int column, int row, int channel,
                                            const std::shared_ptr<const Palette>& display)
{
    if (channel < 1 || channel > kChannelCount || !InLayout(column, row))
        return CaptureResult::Failed;
    TileFrame frame;
    if (!devices.CaptureImage(channel, frame))
        return CaptureResult::Failed;
    // A frame shorter than the condition's size would be read past its end: a failed capture.
    const std::uint64_t pixels = std::uint64_t(std::max(frame.width, 0)) * std::uint64_t(std::max(frame.height, 0));
    if (pixels == 0 || frame.bytes < 0 || std::uint64_t(frame.bytes) < pixels * 2 || frame.samples.size() < pixels)
        return CaptureResult::Failed;

    auto image = std::make_shared<CxImage>();
    if (!image->CreateFromY16TopToBottom(DWORD(frame.width), DWORD(frame.height), frame.samples.data()))
        return CaptureResult::ImageFailed;
    if (display)
        image->SetPalette(display->data(), 256);
    // Frames wider than 1280 are kept in memory at half size, as in RunConverter, so 1600x1200
    // becomes 800x600. The cache file still gets the full samples.
    if (frame.width > 1280) {
        auto half = std::make_shared<CxImage>();
        if (!half->Half2(*image))
            return CaptureResult::ImageFailed;
        image = std::move(half);
    }

    const int ch = channel - 1;
    int well = 0;
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        // The well is read under the same lock that stores the image, so the file written below
        // carries the well the image was stored for, even if another well is shown meanwhile.
        well = m_shownWell;
        SetSlot(column, row, ch, std::move(image));
    }
    const std::string name = CacheFileName(well, ch, column, row);
    const std::size_t bytes = std::min<std::uint64_t>(std::uint64_t(frame.bytes), frame.samples.size() * 2);
    bool written = false;
    if (const int fd = CreateCacheFile(name); fd >= 0) {
        written = WriteAll(fd, frame.samples.data(), bytes);
        // A write error may be reported only at close, so its result counts too. The short-circuit
        // order makes sure that close runs even after a failed write.
        written = ::close(fd) == 0 && written;
        if (!written)
            ::unlinkat(m_folderFd, name.c_str(), 0);
    }
    // The name is recorded only once the file is complete, so readers are never sent to one still
    // being written.
    if (written) {
        win::LockGuard<win::Mutex> lock(m_mutex);
        m_names[Index(column, row, ch) * kWellCount + well] = name;
    }
    return CaptureResult::Stored;
}

// Writes tone or display palettes into the three single-channel images; mixes are left alone.
// Images that are not 8-bit are skipped.
void TileStore::SetChannelPalettes(int column, int row, const ChannelPalettes& palettes, bool tone)
{
    if (!InLayout(column, row))
        return;
    // The cell's lock comes before m_mutex, as in BuildMixedImage. Reversing the order in one
    // place could leave two threads waiting for each other.
    win::LockGuard<win::Mutex> cellLock(m_cellLocks[CellIndex(column, row)]);
    win::LockGuard<win::Mutex> lock(m_mutex);
    for (int ch = 0; ch < kChannelCount; ++ch) {
        const std::shared_ptr<const Palette>& palette = tone ? palettes.tone[ch] : palettes.display[ch];
        const std::shared_ptr<CxImage>& image = m_slots[Index(column, row, ch)];
        if (palette && image && image->IsValid() && image->GetBpp() == 8)
            image->SetPalette(palette->data(), 256);
    }
}

void TileStore::ApplyPalettes(int column, int row, const ChannelPalettes& palettes, bool tone)
{
    SetChannelPalettes(column, row, palettes, tone);
}

// ---- mixes ----

int TileStore::PendingMixSlotLocked(int column, int row) const
{
    if (!InLayout(column, row) || m_states[CellIndex(column, row)] != 2)
        return 0;
    const int slot = SlotOfMask(m_displayedMask);
    if (slot < 3)
        return 0;
    // These three tests refuse a mix that needs a channel not in use: without 0x001 only slot 5,
    // which is 0x110, is left. With 0x110 in use, a displayed mask of 0x110 passes all three,
    // while 0x111, slot 6, stops at the first.
    if (!(m_channelsInUse & 0x001) && slot != 5)
        return 0;
    if (!(m_channelsInUse & 0x010) && slot != 4)
        return 0;
    if (!(m_channelsInUse & 0x100) && slot != 3)
        return 0;
    if (m_slots[Index(column, row, slot)])
        return 0;
    const int mask = MaskOfSlot(slot);
    // Every channel of the mix must have its image already; otherwise the mix waits for a later
    // pass.
    for (int ch = 0; ch < kChannelCount; ++ch)
        if ((mask & ChannelMask(ch)) && !m_slots[Index(column, row, ch)])
            return 0;
    return slot;
}

int TileStore::GetPendingMixSlot(int column, int row) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return PendingMixSlotLocked(column, row);
}

// Builds the mix for the displayed mask from the cell's channel images. True also covers having
// nothing to build; false means that halving, resampling or mixing failed. The pixel work runs
// without m_mutex, so drawing and other cells are not held up.
bool TileStore::BuildMixedImage(int column, int row)
{
    if (!InLayout(column, row))
        return true;
    // Palettes are written under the cell's lock too, so the sources' palettes hold still while the
    // mix reads them; other cells' mixes go on in parallel.
    win::LockGuard<win::Mutex> cellLock(m_cellLocks[CellIndex(column, row)]);
    int slot = 0;
    std::array<std::shared_ptr<CxImage>, kChannelCount> sources;
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        slot = PendingMixSlotLocked(column, row);
        if (slot == 0)
            return true;
        // Holding shared pointers keeps the sources alive if their slots are emptied during the
        // mix.
        for (int ch = 0; ch < kChannelCount; ++ch)
            if (MaskOfSlot(slot) & ChannelMask(ch))
                sources[ch] = m_slots[Index(column, row, ch)];
    }

    // Sources wider than 800 are halved; the mix takes the last source's size, and a source of
    // another size is resampled to it, so that the mix never reads outside a source's pixels.
    std::array<CxImage, kChannelCount> copies;
    std::array<const CxImage*, kChannelCount> inputs{};
    DWORD width = 0;
    DWORD height = 0;
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (!sources[ch])
            continue;
        inputs[ch] = sources[ch].get();
        // For example, a 1280x960 first channel is halved to 640x480; if the last channel is
        // 800x600, that becomes the target and the first is resampled up to it.
        if (inputs[ch]->GetWidth() > 800) {
            if (!copies[ch].Half2(*inputs[ch]))
                return false;
            inputs[ch] = &copies[ch];
        }
        width = inputs[ch]->GetWidth();
        height = inputs[ch]->GetHeight();
    }
    for (int ch = 0; ch < kChannelCount; ++ch) {
        if (!inputs[ch] || (inputs[ch]->GetWidth() == width && inputs[ch]->GetHeight() == height))
            continue;
        // The result goes into a separate image first, because the input may be copies[ch] itself,
        // halved above.
        CxImage resampled;
        if (!const_cast<CxImage*>(inputs[ch])->Resample(long(width), long(height), 1, &resampled))
            return false;
        copies[ch] = std::move(resampled);
        inputs[ch] = &copies[ch];
    }

    auto mix = std::make_shared<CxImage>();
    if (!MixChannelsAveraged(width, height, inputs[0], inputs[1], inputs[2], nullptr, mix.get(), m_options.filters,
                             false))
        return false;
    win::LockGuard<win::Mutex> lock(m_mutex);
    // The lock was free during the mix, so the mask, the sources or the slot may have changed. If
    // the same mix is no longer wanted, the result is dropped and the call still succeeds.
    if (PendingMixSlotLocked(column, row) == slot)
        SetSlot(column, row, slot, std::move(mix));
    return true;
}

void TileStore::DeleteMixesLocked(int column, int row)
{
    for (int slot = 3; slot < kSlotCount; ++slot)
        DeleteTileSlotLocked(column, row, slot);
}

void TileStore::DeleteTileMixes(int column, int row)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    DeleteMixesLocked(column, row);
}

// ---- memory ----

void TileStore::SetMemoryBudget(std::uint64_t bytes)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    m_budget = bytes;
}

std::uint64_t TileStore::ImageBytes() const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_imageBytes;
}

// Compares the store's own count of image bytes with the budget, not the memory that is free at
// this moment. Reaching the budget exactly is not yet a shortage.
bool TileStore::ShortOfMemory(std::uint64_t extra) const
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    return m_imageBytes + extra > m_budget;
}

// Empties one mix slot per call: the first that holds an image in the chosen cells. A negative
// column or row selects all of them. With slot 3 displayed and slots 4 and 6 filled, the first
// call frees 4 and the next frees 6. Cache names and files stay untouched. The caller must hold
// m_mutex.
bool TileStore::FreeMixedImagesLocked(int column, int row, bool includeDisplayed)
{
    const int displayed = SlotOfMask(m_displayedMask);
    // While the workers run, the view draws the previous mask's slot.
    const int drawn = m_transformRunning ? SlotOfMask(m_previousMask) : -1;
    const auto selected = [&](int c, int r) { return (column < 0 || c == column) && (row < 0 || r == row); };
    for (int slot = 3; slot < kSlotCount; ++slot) {
        // The displayed slot goes only on request, but the slot being drawn during a transform is
        // kept in both cases, or the view would go blank.
        if ((slot == displayed && !includeDisplayed) || slot == drawn)
            continue;
        bool any = false;
        for (int c = 0; c < m_options.layout.columns && !any; ++c)
            for (int r = 0; r < m_options.layout.rows && !any; ++r)
                any = selected(c, r) && m_slots[Index(c, r, slot)];
        if (!any)
            continue;
        for (int c = 0; c < m_options.layout.columns; ++c)
            for (int r = 0; r < m_options.layout.rows; ++r)
                if (selected(c, r))
                    SetSlot(c, r, slot, nullptr);
        return true;
    }
    return false;
}

void TileStore::FreeMixedImages(int column, int row, bool includeDisplayed)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    FreeMixedImagesLocked(column, row, includeDisplayed);
}

// Makes room before a mix, within this cell only. The first pass spares the displayed mix; the
// second gives that up too. This is one attempt at each, so memory may still be short afterwards.
void TileStore::EnsureFreeMemory(int column, int row)
{
    if (!ShortOfMemory(kProbeBytes))
        return;
    Trace(kShortage);
    FreeMixedImages(column, row, false);
    if (!ShortOfMemory(kProbeBytes))
        return;
    Trace(kShortage);
    FreeMixedImages(column, row, true);
}

// Makes room for n mixes at once by a rough size for each: 12 mixes count as 18000000 bytes, or
// 12000000 with a cooled camera. At most one mix slot is freed, over all cells, and never the
// displayed one.
void TileStore::ReserveTransformMemory(int n)
{
    const std::uint64_t block = IsCooledCamera(m_options.cameraModel) ? 1000000 : 1500000;
    if (n <= 0 || !ShortOfMemory(block * std::uint64_t(n)))
        return;
    Trace(kShortage);
    FreeMixedImages(-1, -1, false);
}

// ---- deletion ----

void TileStore::DeleteTileSlotLocked(int column, int row, int slot)
{
    SetSlot(column, row, slot, nullptr);
    std::string& name = m_names[Index(column, row, slot) * kWellCount + m_shownWell];
    if (!name.empty()) {
        if (m_folderFd >= 0)
            ::unlinkat(m_folderFd, name.c_str(), 0);
        name.clear();
    }
}

void TileStore::DeleteTileSlot(int column, int row, int slot)
{
    win::LockGuard<win::Mutex> lock(m_mutex);
    DeleteTileSlotLocked(column, row, slot);
}

void TileStore::DeleteSelectionTiles()
{
    // The copy must have ended, or it could record new files after the deletion. It is joined
    // before m_mutex is taken, because the copy needs that lock to finish. The same holds for the
    // two deletions below.
    JoinCacheCopy();
    win::LockGuard<win::Mutex> lock(m_mutex);
    for (int c = m_selection.firstColumn; c <= m_selection.lastColumn; ++c)
        for (int r = m_selection.firstRow; r <= m_selection.lastRow; ++r)
            for (int slot = 0; slot < kSlotCount; ++slot)
                DeleteTileSlotLocked(c, r, slot);
}

void TileStore::DeleteWellTiles()
{
    JoinCacheCopy();
    win::LockGuard<win::Mutex> lock(m_mutex);
    // Goes over the full array and not just the current layout, so nothing is left in cells
    // outside it.
    for (int c = 0; c < kMaxColumns; ++c)
        for (int r = 0; r < kMaxRows; ++r)
            for (int slot = 0; slot < kSlotCount; ++slot)
                DeleteTileSlotLocked(c, r, slot);
}

void TileStore::DeleteAllTileFiles()
{
    JoinCacheCopy();
    win::LockGuard<win::Mutex> lock(m_mutex);
    for (int c = 0; c < kMaxColumns; ++c)
        for (int r = 0; r < kMaxRows; ++r)
            for (int slot = 0; slot < kSlotCount; ++slot) {
                SetSlot(c, r, slot, nullptr);
                // Unlike DeleteWellTiles, this removes the files of all wells, shown or not.
                for (int well = 0; well < kWellCount; ++well) {
                    std::string& name = m_names[Index(c, r, slot) * kWellCount + well];
                    if (!name.empty() && m_folderFd >= 0)
                        ::unlinkat(m_folderFd, name.c_str(), 0);
                    name.clear();
                }
            }
}

// ---- queue, loader, converter, cache copy ----

void TileStore::ClearQueue()
{
    {
        win::LockGuard<win::Mutex> lock(m_queueMutex);
        for (QueueEntry& e : m_queue)
            e = QueueEntry{};
    }
    m_queueChanged.notify_all();
}

// Announces the frames to come, for selected cells and channels in use. Call it before
// StartConverter, which passes over entries that are not pending; LoadTestFrame or DropTestFrame
// must then settle each one.
void TileStore::QueueTestFrames()
{
    ClearQueue();
    Selection selection;
    int inUse = 0;
    {
        // The settings are copied and m_mutex released before the queue is locked, so the two
        // locks are not held together.
        win::LockGuard<win::Mutex> lock(m_mutex);
        selection = m_selection;
        inUse = m_channelsInUse;
    }
    win::LockGuard<win::Mutex> lock(m_queueMutex);
    for (int c = selection.firstColumn; c <= selection.lastColumn; ++c)
        for (int r = selection.firstRow; r <= selection.lastRow; ++r)
            for (int ch = 0; ch < kChannelCount; ++ch)
                if (inUse & ChannelMask(ch))
                    m_queue[CellIndex(c, r) * kChannelCount + ch].pending = true;
}

// Reads one announced frame and hands it to the converter with the palettes to use. Returns false
// if the file can't be used or the entry is no longer expected.
bool TileStore::LoadTestFrame(int column, int row, int channel, const ChannelPalettes& palettes)
{
    if (channel < 1 || channel > kChannelCount || !InLayout(column, row))
        return false;
    const int ch = channel - 1;
    QueueEntry loaded;
    // The file is read before the queue is locked, so a slow disk does not stop the converter. The
    // folder and name are joined without a separator, so the folder must end in one.
    const bool ok = ReadFrameFile(m_options.testFrameFolder + CacheFileName(1, ch, column, row), false, loaded);
    {
        win::LockGuard<win::Mutex> lock(m_queueMutex);
        QueueEntry& e = m_queue[CellIndex(column, row) * kChannelCount + ch];
        // The entry may have been dropped or cleared during the read; the loaded data is then
        // discarded.
        if (!e.pending)
            return false;
        if (!ok) {
            // Withdrawing the entry lets the converter go on instead of waiting for a frame that
            // won't come.
            e.pending = false;
        } else {
            e.buffer = std::move(loaded.buffer);
            e.width = loaded.width;
            e.height = loaded.height;
            e.bytes = loaded.bytes;
            e.tone = palettes.tone[ch];
            e.display = palettes.display[ch];
            e.ready = true;
        }
    }
    m_queueChanged.notify_all();
    return ok;
}

// Gives up on an announced frame. One that is already loaded is left for the converter.
void TileStore::DropTestFrame(int column, int row, int channel)
{
    if (channel < 1 || channel > kChannelCount || !InLayout(column, row))
        return;
    {
        win::LockGuard<win::Mutex> lock(m_queueMutex);
        QueueEntry& e = m_queue[CellIndex(column, row) * kChannelCount + channel - 1];
        if (e.ready)
            return;
        e.pending = false;
    }
    m_queueChanged.notify_all();
}

// Goes through the cells from the last to the first, the same order as RunLoader, so frames are
// taken about as they arrive. For each pending channel it waits for the data, makes the image and
// stores it, then mixes the cell.
void TileStore::RunConverter()
{
    Trace("### WideFieldDlg::ConvertImageCore start\n");
    for (int c = m_options.layout.columns - 1; c >= 0; --c) {
        for (int r = m_options.layout.rows - 1; r >= 0; --r) {
            std::array<std::shared_ptr<const Palette>, kChannelCount> display;
            for (int ch = 0; ch < kChannelCount; ++ch) {
                QueueEntry taken;
                {
                    win::LockGuard<win::Mutex> lock(m_queueMutex);
                    QueueEntry& e = m_queue[CellIndex(c, r) * kChannelCount + ch];
                    // The wait releases and retakes the lock the guard holds.
                    m_queueChanged.wait(m_queueMutex,
                                        [&]() TEVOK_REQUIRES(m_queueMutex) { return !e.pending || e.ready; });
                    if (!e.pending)
                        continue;
                    // The entry stays pending: the cache copy looks for it after the run.
                    taken.buffer = std::move(e.buffer);
                    e.buffer = {};
                    e.ready = false;
                    taken.width = e.width;
                    taken.height = e.height;
                    taken.tone = e.tone;
                    taken.display = e.display;
                }
                char line[80];
                std::snprintf(line, sizeof line, "### WideFieldDlg::ConvertImageCore target:%02d,%02d,%d\n", c, r, ch);
                Trace(line);
                display[ch] = taken.display;
                auto image = std::make_shared<CxImage>();
                if (image->CreateFromY16TopToBottom(DWORD(taken.width), DWORD(taken.height), taken.buffer.data())) {
                    // Tone palettes go on first because the mix below reads its sources through
                    // them.
                    if (taken.tone)
                        image->SetPalette(taken.tone->data(), 256);
                    if (taken.width > 1280) {
                        auto half = std::make_shared<CxImage>();
                        half->Half2(*image);
                        image = std::move(half);
                    }
                }
                win::LockGuard<win::Mutex> lock(m_mutex);
                SetSlot(c, r, ch, std::move(image));
                m_states[CellIndex(c, r)] = 2;
            }
            BuildMixedImage(c, r);
            ChannelPalettes palettes;
            palettes.display = display;
            // Only after the mix do the single-channel images get the palettes they are shown
            // with. Channels that were skipped have a null entry here and keep what they had.
            SetChannelPalettes(c, r, palettes, false);
        }
    }
    Trace("### WideFieldDlg::ConvertImageCore end\n");
}

void TileStore::StartConverter()
{
    // Assigning to a std::thread that is still joinable ends the program, so the former run is
    // joined first.
    WaitConverter();
    m_converter = std::thread([this] { RunConverter(); });
}

void TileStore::WaitConverter()
{
    if (m_converter.joinable())
        m_converter.join();
}

// Feeds the queue from the cache folder for the well shown at the start. Palettes are already in
// the entries, so it adds only samples and sizes. Each pending entry ends up ready or withdrawn,
// so the converter gets past it.
void TileStore::RunLoader()
{
    int well = 0;
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        well = m_shownWell;
    }
    for (int c = m_options.layout.columns - 1; c >= 0; --c)
        for (int r = m_options.layout.rows - 1; r >= 0; --r)
            for (int ch = 0; ch < kChannelCount; ++ch) {
                {
                    win::LockGuard<win::Mutex> lock(m_queueMutex);
                    if (!m_queue[CellIndex(c, r) * kChannelCount + ch].pending)
                        continue;
                }
                const std::string name = GetCacheName(c, r, ch, well);
                QueueEntry loaded;
                const bool ok = !name.empty() && ReadFrameFile(name, true, loaded);
                {
                    win::LockGuard<win::Mutex> lock(m_queueMutex);
                    QueueEntry& e = m_queue[CellIndex(c, r) * kChannelCount + ch];
                    if (!ok) {
                        e.pending = false;
                    } else {
                        e.buffer = std::move(loaded.buffer);
                        e.width = loaded.width;
                        e.height = loaded.height;
                        e.bytes = loaded.bytes;
                        e.ready = true;
                    }
                }
                m_queueChanged.notify_all();
            }
}

// Rebuilds all images of the shown well from its cache files and returns when they are done. The
// caller waits for disk and conversion, though the two overlap on separate threads.
void TileStore::RestructImageFromCache(const ChannelPalettes& palettes)
{
    Trace("### RestructImageFromCache : start\n");
    // Both background threads must be finished before the queue and slots are reset, since they
    // use the same entries.
    JoinCacheCopy();
    WaitConverter();
    ClearQueue();
    std::vector<int> pending;
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        for (int c = 0; c < m_options.layout.columns; ++c)
            for (int r = 0; r < m_options.layout.rows; ++r) {
                for (int slot = 0; slot < kSlotCount; ++slot)
                    SetSlot(c, r, slot, nullptr);
                // Cells start again as selected or empty; the converter raises them to 2 when an
                // image arrives.
                m_states[CellIndex(c, r)] = m_selection.Contains(c, r) ? 1 : 0;
                for (int ch = 0; ch < kChannelCount; ++ch)
                    if (!m_names[Index(c, r, ch) * kWellCount + m_shownWell].empty())
                        pending.push_back(CellIndex(c, r) * kChannelCount + ch);
            }
    }
    {
        win::LockGuard<win::Mutex> lock(m_queueMutex);
        // All entries are flagged before either thread starts. An entry flagged later could
        // already have been passed over by the converter.
        for (int index : pending) {
            QueueEntry& e = m_queue[index];
            e.pending = true;
            e.tone = palettes.tone[index % kChannelCount];
            e.display = palettes.display[index % kChannelCount];
        }
    }
    std::thread loader([this] { RunLoader(); });
    m_converter = std::thread([this] { RunConverter(); });
    loader.join();
    WaitConverter();
    Trace("### RestructImageFromCache : end\n");
}

// A well of 0, one out of range or the one already shown changes nothing and returns false. The
// new number is set before the rebuild, which reads it to choose the files.
bool TileStore::CheckWellChanged(int currentWell, const ChannelPalettes& palettes)
{
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        if (currentWell <= 0 || currentWell >= kWellCount || currentWell == m_shownWell)
            return false;
        m_shownWell = currentWell;
    }
    RestructImageFromCache(palettes);
    return true;
}

// Saves the test frames as cache files of the shown well, so that a later switch of wells can
// reload them. It takes the entries still flagged pending, which the converter leaves set, and
// reads the samples again from the test folder because the queue's copy has been moved out.
void TileStore::RunCacheCopy()
{
    Trace("### WideFieldDlg::CreateCacheFromTestImage start\n");
    int well = 0;
    {
        win::LockGuard<win::Mutex> lock(m_mutex);
        well = m_shownWell;
    }
    for (int c = m_options.layout.columns - 1; c >= 0; --c)
        for (int r = m_options.layout.rows - 1; r >= 0; --r)
            for (int ch = 0; ch < kChannelCount; ++ch) {
                {
                    win::LockGuard<win::Mutex> lock(m_queueMutex);
                    if (!m_queue[CellIndex(c, r) * kChannelCount + ch].pending)
                        continue;
                }
                char line[80];
                std::snprintf(line, sizeof line, "### WideFieldDlg::ConvertImageCore cache:%02d,%02d,%d\n", c, r, ch);
                Trace(line);
                QueueEntry frame;
                if (m_folderFd < 0 ||
                    !ReadFrameFile(m_options.testFrameFolder + CacheFileName(1, ch, c, r), false, frame))
                    continue;
                const std::string name = CacheFileName(well, ch, c, r);
                // A file already there (a capture's) is not overwritten.
                const int fd =
                    ::openat(m_folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
                if (fd < 0)
                    continue;
                bool ok = WriteAll(fd, frame.buffer.data(), frame.bytes);
                ok = ::close(fd) == 0 && ok;
                if (!ok) {
                    ::unlinkat(m_folderFd, name.c_str(), 0);
                    continue;
                }
                // Recorded only after a complete write, as in CaptureTileChannel; a partial file
                // has been removed above.
                win::LockGuard<win::Mutex> lock(m_mutex);
                m_names[Index(c, r, ch) * kWellCount + well] = name;
            }
    Trace("### WideFieldDlg::CreateCacheFromTestImage end\n");
}

void TileStore::StartCacheCopy()
{
    JoinCacheCopy();
    m_cacheCopy = std::thread([this] { RunCacheCopy(); });
}

void TileStore::JoinCacheCopy()
{
    if (m_cacheCopy.joinable())
        m_cacheCopy.join();
}

// ---- the transform ----

int TileStore::DistributeTiles(bool dropMixes, std::vector<std::vector<Cell>>& lists)
{
    const int threads = TransformThreadCount();
    lists.assign(threads, {});
    int mixCounter = 0;
    int otherCounter = 0;
    for (int c = m_options.layout.columns - 1; c >= 0; --c)
        for (int r = m_options.layout.rows - 1; r >= 0; --r) {
            // Old mixes must go before the test below, since a cell that still has its mix is not
            // counted as pending.
            if (dropMixes)
                DeleteTileMixes(c, r);
            // Two counters spread the costly cells evenly on their own. With 3 threads, 4 mixes
            // and 5 others, the mixes go to 0, 1, 2, 0 and the others to 0, 1, 2, 0, 1, giving
            // lists of 4, 3 and 2. The pool has at least one thread, so the remainder is defined.
            if (GetPendingMixSlot(c, r) != 0)
                lists[mixCounter++ % threads].push_back({c, r});
            else
                lists[otherCounter++ % threads].push_back({c, r});
        }
    return mixCounter;
}

// One worker's share: make room, set tone palettes, mix, then set display palettes. That order is
// needed because the mix reads the tone palettes. The first failed mix ends the list, and the
// cells after it are left as they were.
bool TileStore::TransformCells(const std::vector<Cell>& cells, const ChannelPalettes& forced, int thread)
{
    char line[80];
    std::snprintf(line, sizeof line, "### TransformUpdated start[thread:%d, num:%d]\n", thread, int(cells.size()));
    Trace(line);
    for (const Cell& cell : cells) {
        EnsureFreeMemory(cell.column, cell.row);
        SetChannelPalettes(cell.column, cell.row, forced, true);
        if (!BuildMixedImage(cell.column, cell.row)) {
            std::snprintf(line, sizeof line, "### TransformUpdated error end[thread:%d]\n", thread);
            Trace(line);
            return false;
        }
        SetChannelPalettes(cell.column, cell.row, forced, false);
    }
    std::snprintf(line, sizeof line, "### TransformUpdated end[thread:%d]\n", thread);
    Trace(line);
    return true;
}

// The same steps on the calling thread, used when there is too little work to share out.
bool TileStore::TransformInPlace(bool dropMixes, const ChannelPalettes& forced)
{
    for (int c = m_options.layout.columns - 1; c >= 0; --c)
        for (int r = m_options.layout.rows - 1; r >= 0; --r) {
            SetChannelPalettes(c, r, forced, true);
            if (dropMixes)
                DeleteTileMixes(c, r);
            bool built = false;
            // A failed mix is taken as lack of memory: each failure frees one of the cell's other
            // mixes before the next try. After three failures the whole pass stops.
            for (int attempt = 0; attempt < 3 && !built; ++attempt) {
                built = BuildMixedImage(c, r);
                if (!built) {
                    Trace(kShortage);
                    FreeMixedImages(c, r, false);
                }
            }
            if (!built)
                return false;
            SetChannelPalettes(c, r, forced, false);
        }
    return true;
}

// Brings all cells up to the current mask and palettes. Fewer than two missing mixes are handled
// at once on this thread; otherwise the pool does the work and this call returns after the last
// worker.
bool TileStore::StartTransform(bool dropMixes, const ChannelPalettes& forced, const WorkerWait& waitForWorkers)
{
    std::vector<std::vector<Cell>> lists;
    const int n = DistributeTiles(dropMixes, lists);
    if (n < 2)
        return TransformInPlace(dropMixes, forced);

    // Set before memory is reserved and workers start: from here on the view draws the previous
    // mask's slot, and that slot is spared when mixes are freed.
    m_transformRunning = true;
    // Captures locals by reference and moves the lists away, so waitForWorkers must run it exactly
    // once and let it finish before returning.
    const std::function<void()> work = [&] {
        ReserveTransformMemory(n);
        Pool& pool = *m_pool;
        std::unique_lock<win::Mutex> lock(pool.mutex);
        pool.lists = std::move(lists);
        pool.palettes = forced;
        // The count and the generation change under one lock, so a worker that wakes finds its
        // list, the palettes and the full count already in place.
        pool.remaining = static_cast<int>(pool.threads.size());
        ++pool.generation;
        pool.changed.notify_all();
        pool.changed.wait(lock, [&] { return pool.remaining == 0; });
    };
    if (waitForWorkers)
        waitForWorkers(work);
    else
        work();
    // With the workers done, drawing switches to the slot of the new mask.
    m_transformRunning = false;
    return true;
}

} // namespace widefield
