// The repair of ".ids" files written by old program versions, which left out the blocks of the
// rounds a point was not yet executed in: zero blocks are put in front of the file's content.
#pragma once

#include "win/Files.h"

#include <cstdint>
#include <functional>
#include <string>

// One file handle, closed by Close or when the holder goes.
class RawFile {
public:
    RawFile() = default;
    ~RawFile();
    RawFile(const RawFile&) = delete;
    RawFile& operator=(const RawFile&) = delete;

    // The arguments of CreateFile; false when the file could not be opened.
    bool Open(const std::string& path, DWORD access, DWORD shareMode, DWORD disposition,
              DWORD flags = FILE_ATTRIBUTE_NORMAL);
    // What closing returned; 0 when nothing was open.
    BOOL Close();
    HANDLE Handle() const { return m_handle; }
    bool IsOpen() const { return m_handle != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_handle = INVALID_HANDLE_VALUE;
};

// Old versions up to 2.20 build 135 wrote the short files.
constexpr int kLastVersionWithShortIds = 2200135;

// The bytes of one frame of an image record for the repair: width x height x 2, the record's own
// size when above 0, else its resolution code's. 0 for a size larger than any frame the cameras
// deliver, which no repair may trust.
std::uint64_t IdsRepairFrameBytes(int width, int height, int resolution);

// How many of the first `leading` blocks of the file are missing from it: `leading` less the
// blocks at its start that read as empty (all zero in their first `frameBytes`, or not there);
// counting stops at the first block that holds data.
int CountMissingIdsBlocks(const std::string& path, std::uint64_t blockBytes, std::uint64_t frameBytes, int leading);

// Puts `zeroBlocks` blocks of zeros before the file's content. The new content is made in a
// temporary file beside it and renamed over the file only when complete; the file as it was is
// kept as path + ".org", unless an ".org" is there already, which is never replaced. `progress`
// is told each block written (from 1) and may return false to stop, which leaves the file as it was.
// False when the file was not replaced.
bool PadIdsFile(const std::string& path, int zeroBlocks, std::uint64_t blockBytes,
                const std::function<bool(int block)>& progress);
