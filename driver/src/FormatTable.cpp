/*
 * Turns a 64-byte format descriptor into a flat table of video data ranges and answers format
 * questions from it. Build walks formats, sizes and rates and has Append write one range per
 * combination; Intersect, Proposes and AcceptsOpen then search the first m_count entries in order.
 * Build must run before these queries, since an empty table matches nothing. One numbering, the
 * flag bit 0 to 5, links the descriptor, kFormats and SampleSize.
 */
#include "FormatTable.h"

#include <cstring>

namespace kscam {

namespace {

// The first GUID field is the FourCC with its first letter in the lowest byte: 'U' is 0x55, so
// UYVY gives 0x59565955.
TEVOK_DEFINE_GUID(kSubtypeUyvy, 0x59565955, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
TEVOK_DEFINE_GUID(kSubtypeY41p, 0x50313459, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
TEVOK_DEFINE_GUID(kSubtypeY8, 0x20203859, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
TEVOK_DEFINE_GUID(kSubtypeY160, 0x30363159, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
TEVOK_DEFINE_GUID(kSubtypeMjpg, 0x47504A4D, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// The index is the flag bit, so the row order must agree with the case numbers in SampleSize and
// the row count with the loop bound in Build.
const FormatInfo kFormats[6] = {
    {&KSDATAFORMAT_SUBTYPE_RGB24, KS_BI_RGB, 24, TRUE},      {&kSubtypeUyvy, KsFourCC('U', 'Y', 'V', 'Y'), 16, TRUE},
    {&kSubtypeY41p, KsFourCC('Y', '4', '1', 'P'), 12, TRUE}, {&kSubtypeY8, KsFourCC('Y', '8', ' ', ' '), 8, TRUE},
    {&kSubtypeY160, KsFourCC('Y', '1', '6', '0'), 16, TRUE}, {&kSubtypeMjpg, KsFourCC('M', 'J', 'P', 'G'), 24, FALSE},
};

constexpr ULONG kIntersectionSize = sizeof(KSDATAFORMAT) + 48; // plus biSize

// FormatSize is not compared, so code that reads beyond the KSDATAFORMAT has to check the length
// itself.
bool SameTriple(const KSDATAFORMAT& a, const KSDATAFORMAT& b)
{
    return a.MajorFormat == b.MajorFormat && a.SubFormat == b.SubFormat && a.Specifier == b.Specifier;
}

} // namespace

void DefaultFormatDescriptor(UCHAR (&descriptor)[kFormatDescriptorSize])
{
    std::memset(descriptor, 0, sizeof descriptor);
    descriptor[0] = 0x01;
    descriptor[1] = 1;
    // Sizes are stored low byte first: 640 is 0x280, so 0x80 and then 0x02.
    descriptor[2] = 640 & 0xFF;
    descriptor[3] = 640 >> 8;
    descriptor[4] = 480 & 0xFF;
    descriptor[5] = 480 >> 8;
    descriptor[6] = 1;
    descriptor[7] = 15;
}

const FormatInfo& FormatOfBit(unsigned bit) { return kFormats[bit]; }

// Rows are counted without padding. Multiplying comes before dividing because 12 / 8 alone would
// give 1: bit 2 at 640 x 480 needs 460800 bytes. Bits 0 and 5 share the default, so MJPG gets the
// size of an uncompressed 24-bit picture.
ULONG SampleSize(unsigned bit, ULONG width, ULONG height)
{
    switch (bit) {
    case 1:
    case 4: return width * height * 2;
    case 2: return width * height * 12 / 8;
    case 3: return width * height;
    default: return width * height * 24 / 8;
    }
}

ULONG DibSize(const KS_BITMAPINFOHEADER& h)
{
    // For 642 pixels of 24 bits, (15408 + 31) / 8 is 1929 and clearing the low two bits gives
    // 1928: 1926 bytes of pixels plus 2 of padding.
    const ULONG stride = ((static_cast<ULONG>(h.biBitCount) * static_cast<ULONG>(h.biWidth) + 31) / 8) & ~3u;
    const LONG height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
    return stride * static_cast<ULONG>(height);
}

void FormatTable::Build(const UCHAR (&d)[kFormatDescriptorSize])
{
    m_count = 0;
    UCHAR work[kFormatDescriptorSize];
    std::memcpy(work, d, sizeof work);
    UCHAR flags = work[0];
    if (flags & 0xC0)
        flags = 0x01;
    ULONG sizes = work[1];
    if (sizes == 0 || sizes > 15) {
        sizes = 1;
        work[2] = 640 & 0xFF;
        work[3] = 640 >> 8;
        work[4] = 480 & 0xFF;
        work[5] = 480 >> 8;
    }
    // At most 15 sizes put this at 62 or lower, so the count byte lies inside the record; with 15
    // sizes one rate still fits, at offset 63.
    const ULONG rateAt = 2 + 4 * sizes;
    // The rate list as far as it lies within the record.
    ULONG rates = work[rateAt];
    if (rateAt + 1 + rates > kFormatDescriptorSize)
        rates = kFormatDescriptorSize - rateAt - 1;
    for (unsigned bit = 0; bit < 6; ++bit) {
        if (!(flags & (1u << bit)))
            continue;
        for (ULONG i = 0; i < sizes; ++i) {
            const ULONG width = work[2 + 4 * i] | (work[3 + 4 * i] << 8);
            const ULONG height = work[4 + 4 * i] | (work[5 + 4 * i] << 8);
            for (ULONG j = 0; j < rates; ++j) {
                const ULONG rate = work[rateAt + 1 + j];
                if (rate == 0)
                    continue; // no frame interval to give
                // Append does not check for room itself. A full table ends the whole build, so
                // later formats may be missing: six formats with 7 sizes and 10 rates would need
                // 420 ranges, and the table fills up within the fourth format.
                if (m_count == kMaxDataRanges)
                    return;
                Append(bit, width, height, rate);
            }
        }
    }
}

void FormatTable::Append(unsigned bit, ULONG w, ULONG h, ULONG rate)
{
    const FormatInfo& f = kFormats[bit];
    KS_DATARANGE_VIDEO& r = m_ranges[m_count];
    // Intersect compares ConfigCaps byte by byte, so fields and padding not set below must be
    // zero, not left over from an earlier Build.
    std::memset(&r, 0, sizeof r);
    const ULONG sample = SampleSize(bit, w, h);
    const ULONG bitRate = rate * w * h * f.bitCount;
    // In units of 100 ns, rounded down: 15 fps gives 666666. Build skips rates of 0, which would
    // divide by zero here.
    const LONGLONG interval = 10000000LL / rate;

    r.DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
    r.DataRange.SampleSize = sample;
    r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
    r.DataRange.SubFormat = *f.subFormat;
    r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    r.bFixedSizeSamples = f.fixedSize;
    r.bTemporalCompression = TRUE;
    r.StreamDescriptionFlags = KS_VIDEOSTREAM_CAPTURE;
    r.MemoryAllocationFlags = 0;

    KS_VIDEO_STREAM_CONFIG_CAPS& c = r.ConfigCaps;
    c.guid = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
    c.VideoStandard = 0;
    const KS_SIZE_STRUCT size{static_cast<LONG>(w), static_cast<LONG>(h)};
    c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = size;
    c.CropGranularityX = 8;
    c.CropGranularityY = 1;
    c.CropAlignX = 8;
    c.CropAlignY = 1;
    c.OutputGranularityX = 8;
    c.OutputGranularityY = 1;
    c.MinFrameInterval = c.MaxFrameInterval = interval;
    c.MinBitsPerSecond = c.MaxBitsPerSecond = static_cast<LONG>(bitRate);

    KS_VIDEOINFOHEADER& v = r.VideoInfoHeader;
    v.dwBitRate = bitRate;
    v.AvgTimePerFrame = interval;
    v.bmiHeader.biSize = sizeof(KS_BITMAPINFOHEADER);
    v.bmiHeader.biWidth = static_cast<LONG>(w);
    v.bmiHeader.biHeight = static_cast<LONG>(h);
    v.bmiHeader.biPlanes = 1;
    v.bmiHeader.biBitCount = f.bitCount;
    v.bmiHeader.biCompression = f.compression;
    v.bmiHeader.biSizeImage = sample;

    // The pointer leads into this object's own m_ranges, so a copied table would still point at
    // the ranges of the original.
    m_pointers[m_count] = &r.DataRange;
    ++m_count;
}

NTSTATUS FormatTable::Intersect(const KSDATARANGE& caller, PVOID buffer, ULONG bufferSize, ULONG* reported) const
{
    *reported = 0;
    for (ULONG i = 0; i < m_count; ++i) {
        const KS_DATARANGE_VIDEO& r = m_ranges[i];
        if (!SameTriple(caller, r.DataRange) || caller.FormatSize != r.DataRange.FormatSize)
            continue;
        if (!(caller.Specifier == KSDATAFORMAT_SPECIFIER_VIDEOINFO))
            return STATUS_NO_MATCH;
        // FormatSize equal to ours: the caller's range is a whole KS_DATARANGE_VIDEO.
        const auto& video = reinterpret_cast<const KS_DATARANGE_VIDEO&>(caller);
        // ConfigCaps holds the size and the frame interval, so this comparison singles out one
        // size and rate among the ranges of a subformat.
        if (video.bFixedSizeSamples != r.bFixedSizeSamples || video.bTemporalCompression != r.bTemporalCompression ||
            video.StreamDescriptionFlags != r.StreamDescriptionFlags ||
            video.MemoryAllocationFlags != r.MemoryAllocationFlags ||
            std::memcmp(&video.ConfigCaps, &r.ConfigCaps, sizeof r.ConfigCaps) != 0)
            continue;

        // 64 bytes of KSDATAFORMAT, 48 ahead of the bitmap header and 40 for that header make 152.
        const ULONG needed = kIntersectionSize + r.VideoInfoHeader.bmiHeader.biSize;
        // A buffer of exactly one ULONG is a question for the size, so this must come before the
        // check for a buffer that is too small.
        if (bufferSize == sizeof(ULONG)) {
            *static_cast<ULONG*>(buffer) = needed;
            *reported = sizeof(ULONG);
            return STATUS_SUCCESS;
        }
        if (bufferSize < needed)
            return STATUS_BUFFER_TOO_SMALL;
        auto* out = static_cast<UCHAR*>(buffer);
        auto* format = reinterpret_cast<KSDATAFORMAT*>(out);
        std::memcpy(format, &r.DataRange, sizeof(KSDATAFORMAT));
        // The copied FormatSize is that of the whole data range and must be replaced by the length
        // of this shorter result.
        format->FormatSize = needed;
        auto* header = reinterpret_cast<KS_VIDEOINFOHEADER*>(out + sizeof(KSDATAFORMAT));
        std::memcpy(header, &r.VideoInfoHeader, KS_SIZE_VIDEOHEADER(r.VideoInfoHeader));
        // Replaces the unpadded size from Append by the padded one; they differ when a row is not
        // a multiple of 4 bytes. AcceptsOpen takes both.
        const ULONG image = DibSize(header->bmiHeader);
        header->bmiHeader.biSizeImage = image;
        format->SampleSize = image;
        *reported = needed;
        return STATUS_SUCCESS;
    }
    return STATUS_NO_MATCH;
}

bool FormatTable::Proposes(const KSDATAFORMAT& format) const
{
    if (!(format.Specifier == KSDATAFORMAT_SPECIFIER_VIDEOINFO))
        return false;
    for (ULONG i = 0; i < m_count; ++i)
        if (SameTriple(format, m_ranges[i].DataRange))
            return true;
    return false;
}

bool FormatTable::AcceptsOpen(const KSDATAFORMAT* format, ULONG size, const KS_VIDEOINFOHEADER** out) const
{
    constexpr ULONG kHeaderAt = sizeof(KSDATAFORMAT);
    constexpr ULONG kBitmapAt = kHeaderAt + 48;
    // The length test comes before Proposes reads the format, and it also keeps the subtraction
    // below from wrapping around.
    if (!format || size < kBitmapAt + sizeof(KS_BITMAPINFOHEADER) || !Proposes(*format))
        return false;
    const auto* header =
        reinterpret_cast<const KS_VIDEOINFOHEADER*>(reinterpret_cast<const UCHAR*>(format) + kHeaderAt);
    const KS_BITMAPINFOHEADER& bmi = header->bmiHeader;
    if (bmi.biSize < sizeof(KS_BITMAPINFOHEADER) || bmi.biSize > size - kBitmapAt)
        return false;
    // A negative height marks a top-down bitmap; only its magnitude has to match the range.
    const LONG height = bmi.biHeight < 0 ? -bmi.biHeight : bmi.biHeight;
    // The frame rate is not compared, so ranges differing only in rate are equivalent here.
    for (ULONG i = 0; i < m_count; ++i) {
        const KS_DATARANGE_VIDEO& r = m_ranges[i];
        const KS_BITMAPINFOHEADER& rb = r.VideoInfoHeader.bmiHeader;
        if (!SameTriple(*format, r.DataRange) || bmi.biWidth != rb.biWidth || height != rb.biHeight)
            continue;
        // The range's sample size, or the padded size the intersection hands out.
        if (bmi.biSizeImage != rb.biSizeImage && bmi.biSizeImage != DibSize(rb))
            continue;
        // The limit is 14811136 bytes: 2560 x 1920 in RGB24 takes 14745600 and fits.
        if (bmi.biSizeImage == 0 || bmi.biSizeImage > kRingSlotSize)
            continue;
        *out = header;
        return true;
    }
    return false;
}

} // namespace kscam
