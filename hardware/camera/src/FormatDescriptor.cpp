/*
 * Packs a format list into the fixed 64-byte record, as flags, size count, sizes, rate count and
 * rates, and computes nominal frame sizes.
 */
#include "camera/FormatDescriptor.h"

#include <algorithm>

namespace camera {

FormatRecord EncodeFormatRecord(const FormatList& list)
{
    FormatRecord record{};
    record[0] = list.flags;
    const std::size_t count = std::min<std::size_t>(list.sizes.size(), 255);
    record[1] = static_cast<std::uint8_t>(count);
    std::size_t at = 2;
    // At most 15 sizes fit: they end at 2 + 15 x 4 = 62, leaving byte 62 for the rate count and
    // byte 63 for one rate. Both counts may therefore exceed what is stored.
    for (std::size_t i = 0; i < count && at + 4 <= record.size(); ++i, at += 4) {
        record[at] = static_cast<std::uint8_t>(list.sizes[i].width);
        record[at + 1] = static_cast<std::uint8_t>(list.sizes[i].width >> 8);
        record[at + 2] = static_cast<std::uint8_t>(list.sizes[i].height);
        record[at + 3] = static_cast<std::uint8_t>(list.sizes[i].height >> 8);
    }
    if (at >= record.size())
        return record;
    record[at++] = static_cast<std::uint8_t>(std::min<std::size_t>(list.rates.size(), 255));
    for (std::size_t j = 0; j < list.rates.size() && at < record.size(); ++j)
        record[at++] = list.rates[j];
    return record;
}

std::uint32_t NominalFrameBytes(FrameFormat format, std::uint32_t width, std::uint32_t height)
{
    switch (format) {
    case FrameFormat::Rgb24:
    case FrameFormat::Mjpg: return width * height * 3;
    case FrameFormat::Uyvy:
    case FrameFormat::Y160: return width * height * 2;
    // Multiplying before dividing keeps the fraction of 1.5 bytes a pixel: 640 x 480 gives 460800.
    case FrameFormat::Y41p: return width * height * 12 / 8;
    case FrameFormat::Y8: return width * height;
    }
    return 0;
}

} // namespace camera
