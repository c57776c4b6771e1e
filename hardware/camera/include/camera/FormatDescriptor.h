// The controller's 64-byte format record and the frame formats it names.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace camera {

// Bits of the record's first byte, in the controller's order.
enum FormatFlag : std::uint8_t {
    kFormatRgb24 = 0x01,
    kFormatUyvy = 0x02,
    kFormatY41p = 0x04,
    kFormatY8 = 0x08,
    kFormatY160 = 0x10,
    kFormatMjpg = 0x20,
};

enum class FrameFormat { Rgb24, Uyvy, Y41p, Y8, Y160, Mjpg };

struct FrameSize {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

// What the controller announces: the format bits, the sizes and the frame rates.
struct FormatList {
    std::uint8_t flags = kFormatRgb24;
    std::vector<FrameSize> sizes{{640, 480}};
    std::vector<std::uint8_t> rates{15};
};

using FormatRecord = std::array<std::uint8_t, 64>;
constexpr std::size_t kFormatRecordSize = 64;

// Lays the list out as the controller sends it (little-endian sizes). The size count is written
// as given (up to 255) so that malformed records can be built; sizes and rates that do not fit
// into the 64 bytes are cut.
FormatRecord EncodeFormatRecord(const FormatList& list);

// Nominal bytes of one uncompressed frame (the driver's sample size): RGB24 and MJPG 3 bytes a
// pixel, UYVY and Y160 2, Y41P 12 bits, Y8 1.
std::uint32_t NominalFrameBytes(FrameFormat format, std::uint32_t width, std::uint32_t height);

} // namespace camera
