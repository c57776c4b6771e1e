// Pool memory with tags and accounting, the I/O error log and driver debug output.
#include "KernelInternal.h"

#include "kernel/KernelHost.h"
#include "win/Debug.h"

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>

namespace {

// Every block starts with this header, so that a free knows its tag and size. 16 bytes keep the
// caller's memory 16-byte aligned.
struct alignas(16) PoolHeader {
    // Bytes the caller asked for, without the header. ExFreePool takes it off the tag's total, and
    // IoWriteErrorLogEntry uses it to bound the dump.
    std::size_t size;
    ULONG tag;
    // Holds kLiveMagic from the allocation until ExFreePool sets it to 0.
    ULONG magic;
};
constexpr ULONG kLiveMagic = 0x4C4F4F50; // "POOL"

// What is outstanding now, not a running total. An entry that falls back to zero stays in the map.
struct TagStats {
    std::size_t bytes = 0;
    std::size_t blocks = 0;
};

struct PoolState {
    win::Mutex mutex;
    std::map<ULONG, TagStats> stats TEVOK_GUARDED_BY(mutex);
    // Asked before each allocation; an empty function means that no filter is set.
    std::function<bool(SIZE_T, ULONG)> failure TEVOK_GUARDED_BY(mutex);
};

// A function-local static is built on first use, once even with several threads, so pool calls
// also work during static initialization.
PoolState& Pool()
{
    static PoolState state;
    return state;
}

struct LogState {
    win::Mutex mutex;
    std::condition_variable_any changed;
    std::deque<kernel::ErrorLogEntry> entries TEVOK_GUARDED_BY(mutex);
};

LogState& Log()
{
    static LogState state;
    return state;
}

// When the log is full the oldest entry goes: the 4097th write drops the first.
constexpr std::size_t kLogCapacity = 4096;
// The dump room is computed from this constant, so it has to match the real start of DumpData.
static_assert(offsetof(IO_ERROR_LOG_PACKET, DumpData) == IO_ERROR_LOG_PACKET_HEADER_SIZE);
constexpr ULONG kErrorLogTag = MakePoolTag('E', 'l', 'o', 'g');

} // namespace

extern "C" {

// The pool type makes no difference here. Size 0 still gives a distinct non-null block that counts
// as one block of 0 bytes.
PVOID ExAllocatePoolWithTag(POOL_TYPE, SIZE_T size, ULONG tag)
{
    PoolState& pool = Pool();
    {
        win::LockGuard lock(pool.mutex);
        // The filter runs with the pool lock held, so it should not allocate, free or query the
        // pool itself.
        if (pool.failure && pool.failure(size, tag))
            return nullptr;
    }
    // The limit also keeps the sum below from wrapping: with a 64-bit size of all ones, adding the
    // 16 header bytes would give 15.
    if (size > (SIZE_T(1) << 40))
        return nullptr;
    auto* header = static_cast<PoolHeader*>(std::malloc(sizeof(PoolHeader) + size));
    if (!header)
        return nullptr;
    header->size = size;
    header->tag = tag;
    header->magic = kLiveMagic;
    {
        win::LockGuard lock(pool.mutex);
        TagStats& s = pool.stats[tag];
        s.bytes += size;
        ++s.blocks;
    }
    // The caller gets the address 16 bytes into the block; ExFreePool steps back by the same
    // amount.
    return header + 1;
}

PVOID ExAllocatePool(POOL_TYPE type, SIZE_T size)
{
    // Untagged blocks share one tag, so they can still be queried through PoolMonitor.
    return ExAllocatePoolWithTag(type, size, MakePoolTag('N', 'o', 'n', 'e'));
}

void ExFreePool(PVOID p)
{
    if (!p)
        return;
    auto* header = static_cast<PoolHeader*>(p) - 1;
    if (header->magic != kLiveMagic) {
        // A wrong magic means that the size and tag cannot be relied on either, so the process
        // stops instead of spoiling the accounting and the heap.
        OutputDebugString("kernel: ExFreePool of a block that is not live pool memory\n");
        std::abort();
    }
    header->magic = 0;
    {
        PoolState& pool = Pool();
        win::LockGuard lock(pool.mutex);
        // The header supplies tag and size, so the memory is released after the accounting.
        TagStats& s = pool.stats[header->tag];
        s.bytes -= header->size;
        --s.blocks;
    }
    std::free(header);
}

// The tag passed in is ignored; the accounting uses the one stored at allocation.
void ExFreePoolWithTag(PVOID p, ULONG) { ExFreePool(p); }

// Returns zeroed pool memory, so fields the driver leaves alone are logged as 0. The entry must
// end in IoWriteErrorLogEntry or IoFreeErrorLogEntry.
PVOID IoAllocateErrorLogEntry(PVOID, UCHAR entrySize)
{
    if (entrySize < IO_ERROR_LOG_PACKET_HEADER_SIZE || entrySize > ERROR_LOG_MAXIMUM_SIZE)
        return nullptr;
    void* p = ExAllocatePoolWithTag(NonPagedPool, entrySize, kErrorLogTag);
    if (p)
        std::memset(p, 0, entrySize);
    return p;
}

// Copies the packet into the log and frees it, so the caller must not touch the entry afterwards.
// The entry has to be pool memory, because its size is read from the header in front of it.
void IoWriteErrorLogEntry(PVOID entry)
{
    if (!entry)
        return;
    const auto* header = static_cast<PoolHeader*>(entry) - 1;
    const auto* packet = static_cast<const IO_ERROR_LOG_PACKET*>(entry);
    kernel::ErrorLogEntry e;
    e.errorCode = packet->ErrorCode;
    e.uniqueErrorValue = packet->UniqueErrorValue;
    e.finalStatus = packet->FinalStatus;
    e.majorFunctionCode = packet->MajorFunctionCode;
    e.retryCount = packet->RetryCount;
    e.numberOfStrings = packet->NumberOfStrings;
    e.stringOffset = packet->StringOffset;
    e.eventCategory = packet->EventCategory;
    e.sequenceNumber = packet->SequenceNumber;
    e.ioControlCode = packet->IoControlCode;
    e.deviceOffset = packet->DeviceOffset.QuadPart;
    // The dump never reaches past the entry that was allocated.
    const std::size_t room = header->size - IO_ERROR_LOG_PACKET_HEADER_SIZE;
    // With 8 bytes allocated behind the packet header and a DumpDataSize of 20, 8 bytes are kept.
    const std::size_t dump = std::min<std::size_t>(packet->DumpDataSize, room);
    const auto* bytes = reinterpret_cast<const BYTE*>(packet->DumpData);
    e.dump.assign(bytes, bytes + dump);
    // Outside a device context the writer keeps its default value.
    if (kernel::detail::DeviceContext* device = kernel::detail::CurrentDevice())
        e.writer = device->serviceName;
    ExFreePool(entry);
    LogState& log = Log();
    {
        win::LockGuard lock(log.mutex);
        log.entries.push_back(std::move(e));
        if (log.entries.size() > kLogCapacity)
            log.entries.pop_front();
    }
    log.changed.notify_all();
}

void IoFreeErrorLogEntry(PVOID entry) { ExFreePool(entry); }

// Text beyond 511 characters is cut from the output, but the result is the full formatted length:
// a message of 600 characters returns 600. A formatting error returns 0.
ULONG DbgPrint(const char* format, ...)
{
    char text[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    OutputDebugString(text);
    return n < 0 ? 0 : ULONG(n);
}

} // extern "C"

namespace kernel {

// A snapshot, oldest entry first; later writes do not change it.
std::vector<ErrorLogEntry> ErrorLog::Entries()
{
    LogState& log = Log();
    win::LockGuard lock(log.mutex);
    return {log.entries.begin(), log.entries.end()};
}

void ErrorLog::Clear()
{
    LogState& log = Log();
    win::LockGuard lock(log.mutex);
    log.entries.clear();
}

// Counts the entries present, including those from before the call, so use Clear first to wait for
// new ones. A count above kLogCapacity can only time out.
bool ErrorLog::WaitForEntries(std::size_t count, DWORD timeoutMs)
{
    LogState& log = Log();
    // One fixed deadline, so wakeups for too few entries do not extend the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    kernel::detail::CvLock lock(log.mutex);
    while (log.entries.size() < count)
        if (log.changed.wait_until(lock, deadline) == std::cv_status::timeout)
            return log.entries.size() >= count;
    return true;
}

// A tag that was never used gives 0, and find avoids adding it to the map.
std::size_t PoolMonitor::OutstandingBytes(ULONG tag)
{
    PoolState& pool = Pool();
    win::LockGuard lock(pool.mutex);
    auto it = pool.stats.find(tag);
    return it == pool.stats.end() ? 0 : it->second.bytes;
}

std::size_t PoolMonitor::OutstandingBlocks(ULONG tag)
{
    PoolState& pool = Pool();
    win::LockGuard lock(pool.mutex);
    auto it = pool.stats.find(tag);
    return it == pool.stats.end() ? 0 : it->second.blocks;
}

// Affects later allocations; an empty function switches the filter off.
void PoolMonitor::SetFailureFilter(std::function<bool(SIZE_T size, ULONG tag)> filter)
{
    PoolState& pool = Pool();
    win::LockGuard lock(pool.mutex);
    pool.failure = std::move(filter);
}

} // namespace kernel
