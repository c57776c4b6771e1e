// The capture pin's video data ranges, built from the controller's 64-byte format descriptor, and
// the format decisions made on them: intersection, proposal and the check of a format to open.
#pragma once

#include "kernel/Ks.h"

#include <cstddef>
#include <cstdint>

namespace kscam {

constexpr std::size_t kFormatDescriptorSize = 64;
// The running index of the table is 8 bits wide.
constexpr ULONG kMaxDataRanges = 255;
// Largest frame a ring slot holds.
constexpr ULONG kRingSlotSize = 0xE20000;

// The default descriptor taken when the controller's cannot be read: RGB24, 640 x 480, 15 fps.
void DefaultFormatDescriptor(UCHAR (&descriptor)[kFormatDescriptorSize]);

// Sizes of a range of one format, size and rate.
struct FormatInfo {
    const GUID* subFormat;
    DWORD compression;
    WORD bitCount;
    BOOL fixedSize;
};
// The format of flag bit `bit` (0 RGB24 ... 5 MJPG).
const FormatInfo& FormatOfBit(unsigned bit);
ULONG SampleSize(unsigned bit, ULONG width, ULONG height);
// The size of a device-independent bitmap: rows padded to 4 bytes.
ULONG DibSize(const KS_BITMAPINFOHEADER& header);

class FormatTable {
public:
    // Builds the ranges: formats in flag-bit order, then sizes, then rates, as the descriptor
    // lists them. A descriptor whose flags carry bit 6 or 7 counts as RGB24 only; a size count of
    // 0 or above 15 as one 640 x 480 size. Rates of 0 are skipped, the rate list is read only
    // within the 64 bytes, and the table stops at kMaxDataRanges.
    void Build(const UCHAR (&descriptor)[kFormatDescriptorSize]);

    ULONG Count() const { return m_count; }
    const KS_DATARANGE_VIDEO& Range(ULONG i) const { return m_ranges[i]; }
    // The pointer array the stream information publishes.
    PKSDATAFORMAT* Formats() { return m_pointers; }
    const PKSDATAFORMAT* Formats() const { return m_pointers; }

    // The data intersection of the port: the first range that matches the caller's gives the
    // format. `reported` is the number of bytes written.
    NTSTATUS Intersect(const KSDATARANGE& callerRange, PVOID buffer, ULONG bufferSize, ULONG* reported) const;
    // Whether a range has the proposal's major format, subformat and (video-info) specifier.
    bool Proposes(const KSDATAFORMAT& format) const;
    // The check of a format to open: `format` and `size` are the request's KSDATAFORMAT with its
    // KS_VIDEOINFOHEADER. The header must lie within the request, its bitmap header must be at
    // least 40 bytes, and width, height and image size must be those of a range of the subformat
    // whose frame fits a ring slot. On success *header points at the video info header.
    bool AcceptsOpen(const KSDATAFORMAT* format, ULONG size, const KS_VIDEOINFOHEADER** header) const;

private:
    void Append(unsigned bit, ULONG width, ULONG height, ULONG rate);

    ULONG m_count = 0;
    KS_DATARANGE_VIDEO m_ranges[kMaxDataRanges]{};
    PKSDATAFORMAT m_pointers[kMaxDataRanges]{};
};

} // namespace kscam
