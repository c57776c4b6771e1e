/*
 * Restores leading blocks absent from a file made of equal-sized blocks. CountMissingIdsBlocks
 * finds how many of the expected empty blocks are not there, and PadIdsFile puts that many zero
 * blocks in front of the old content. The new content is built in a temporary file beside the
 * original, which keeps its name and data until the final rename.
 */
#include "IdsRepair.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

RawFile::~RawFile() { Close(); }

bool RawFile::Open(const std::string& path, DWORD access, DWORD shareMode, DWORD disposition, DWORD flags)
{
    Close();
    m_handle = CreateFile(path.c_str(), access, shareMode, nullptr, disposition, flags, nullptr);
    return IsOpen();
}

// Resetting the handle makes a second call harmless, so the destructor can follow an explicit
// Close.
BOOL RawFile::Close()
{
    if (!IsOpen())
        return 0;
    const BOOL closed = CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    return closed;
}

std::uint64_t IdsRepairFrameBytes(int width, int height, int resolution)
{
    int w = 800;
    int h = 600;
    switch (resolution) {
    case 2: w = 1600, h = 1200; break;
    case 3:
    case 4: w = 640, h = 480; break;
    case 5: w = 1280, h = 960; break;
    default: break;
    }
    // Explicit dimensions win only when both are positive; otherwise the resolution index decides.
    // At two bytes a pixel, index 3 gives 640 * 480 * 2 = 614400. Anything beyond 1600 by 1200
    // yields 0.
    if (width > 0 && height > 0) {
        w = width;
        h = height;
    }
    if (w > 1600 || h > 1200)
        return 0;
    return static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h) * 2u;
}

namespace {

// Reads up to `size` bytes at `offset`; the count read, 0 at the end or on an error.
std::uint64_t ReadAt(HANDLE file, std::uint64_t offset, std::vector<char>& buffer, std::uint64_t size)
{
    LARGE_INTEGER position;
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, position, nullptr, FILE_BEGIN))
        return 0;
    std::uint64_t done = 0;
    while (done < size) {
        // The file calls take a 32-bit count, so larger blocks go in pieces of at most 1 GiB.
        const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(size - done, 1u << 30));
        DWORD read = 0;
        if (!ReadFile(file, buffer.data() + done, chunk, &read, nullptr) || read == 0)
            break;
        done += read;
    }
    return done;
}

bool WriteAllTo(HANDLE file, const char* data, std::uint64_t size)
{
    std::uint64_t done = 0;
    while (done < size) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::uint64_t>(size - done, 1u << 30));
        DWORD written = 0;
        // Zero bytes written counts as failure, or the loop would never end.
        if (!WriteFile(file, data + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

int CountMissingIdsBlocks(const std::string& path, std::uint64_t blockBytes, std::uint64_t frameBytes, int leading)
{
    RawFile file;
    if (!file.Open(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING))
        return 0;
    const std::uint64_t checked = std::min(frameBytes, blockBytes);
    std::vector<char> buffer(checked);
    // Starts from all expected blocks and takes one off for each empty block at the front,
    // stopping at the first with data. With leading 3 and data first met in block 1, the result is
    // 2. A block too short to fill the checked range counts as empty.
    int missing = leading;
    for (int l = 0; l < leading; ++l) {
        const std::uint64_t read = ReadAt(file.Handle(), static_cast<std::uint64_t>(l) * blockBytes, buffer, checked);
        bool data = false;
        for (std::uint64_t i = 0; i < read && !data; ++i)
            data = buffer[i] != 0;
        if (read == checked && data)
            break;
        --missing;
    }
    return missing;
}

bool PadIdsFile(const std::string& path, int zeroBlocks, std::uint64_t blockBytes,
                const std::function<bool(int block)>& progress)
{
    if (zeroBlocks <= 0 || blockBytes == 0)
        return false;
    const std::string temp = path + ".repair";
    bool complete = false;
    {
        RawFile source;
        if (!source.Open(path, GENERIC_READ, 0, OPEN_EXISTING))
            return false;
        // A temporary left by a repair that was stopped is made anew.
        DeleteFile(temp.c_str());
        RawFile target;
        if (!target.Open(temp, GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW))
            return false;
        // The buffer is still all zeros for the first loop; the copy loop then overwrites it, so
        // the order matters.
        std::vector<char> buffer(blockBytes, 0);
        int block = 0;
        bool failed = false;
        for (int i = 0; i < zeroBlocks && !failed; ++i) {
            // Progress gets a running count over both loops and cancels by returning false. Two
            // zero blocks before 2.5 old ones give calls 1 to 5.
            failed = !WriteAllTo(target.Handle(), buffer.data(), blockBytes) || (progress && !progress(++block));
        }
        for (std::uint64_t offset = 0; !failed; offset += blockBytes) {
            const std::uint64_t read = ReadAt(source.Handle(), offset, buffer, blockBytes);
            if (read == 0)
                break;
            // Writes only the bytes read, so a partial last block keeps its length.
            failed = !WriteAllTo(target.Handle(), buffer.data(), read) || (progress && !progress(++block));
        }
        complete = !failed && FlushFileBuffers(target.Handle());
        // Close comes first in the expression so that it runs even after a failure.
        complete = target.Close() && complete;
    }
    if (!complete) {
        DeleteFile(temp.c_str());
        return false;
    }
    // The old content stays under the backup name: a second link, made only when there is none.
    const std::string backup = path + ".org";
    // An existing backup is kept, so repeated repairs do not replace the first one. The copy is
    // tried where linking fails for another reason.
    if (::link(path.c_str(), backup.c_str()) != 0 && errno != EEXIST && !CopyFile(path.c_str(), backup.c_str(), TRUE)) {
        DeleteFile(temp.c_str());
        return false;
    }
    // Replaces the name in one step; the old content remains reachable through the backup.
    if (!MoveFileEx(temp.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFile(temp.c_str());
        return false;
    }
    return true;
}
