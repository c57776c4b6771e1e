// The file the AVI mux writes: one video stream in a RIFF "AVI " form with its header list, the
// frames in the "movi" list and the "idx1" index. The header is written first with room for its
// final values and written again when the file is finished, so the writer needs positioned writes.
#pragma once

#include "DevicesExport.h"
#include "kernel/Ks.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace dshow {

class DSHOW_DEVICES_EXPORT AviMuxFile {
public:
    // Writes `size` bytes at `offset`; false on failure.
    using WriteAt = std::function<bool(std::uint64_t offset, const void* data, std::size_t size)>;

    // `header` is the video stream's format; biCompression decides compressed ("dc") or
    // uncompressed ("db") frame chunks.
    AviMuxFile(const KS_VIDEOINFOHEADER& header, WriteAt write);

    bool Begin();
    // Appends one frame; false on a write failure or when the file would outgrow the form's
    // 32-bit sizes (the frame is then left out).
    bool AddFrame(const void* data, std::uint32_t size, bool keyFrame);
    // Writes the index and the final header.
    bool Finish();
    std::uint32_t Frames() const { return static_cast<std::uint32_t>(m_index.size()); }

private:
    std::vector<std::uint8_t> Header() const;

    struct IndexEntry {
        std::uint32_t offset; // from the "movi" type code
        std::uint32_t size;
        bool keyFrame;
    };
    const KS_VIDEOINFOHEADER m_format;
    WriteAt m_write;
    std::uint64_t m_end = 0;
    std::uint32_t m_largest = 0;
    std::vector<IndexEntry> m_index;
};

} // namespace dshow
