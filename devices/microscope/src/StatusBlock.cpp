/*
 * Turns status blocks into lines and log entries by walking one table of fields. For each field,
 * one helper extracts the value, another decides whether it changed between two blocks, and a
 * third formats it. The first decode emits every field; a later one emits only those whose
 * relevant bits differ. Both put the error line ahead of the values. Nothing is remembered here,
 * so the caller has to supply the previous block.
 */
#include "StatusBlock.h"

#include <cstdarg>
#include <cstdio>

namespace {

// Text beyond 127 characters is cut off, and vsnprintf still terminates it.
std::string Format(const char* format, ...)
{
    char buffer[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// Reads four bytes, highest first, as a signed number. Widening to unsigned before the shifts
// keeps a high top byte from overflowing an int. 00 00 01 2C gives 300, and FF FF FF FE gives -2.
std::int32_t Big32(const MicStatusBlock& b, std::size_t at)
{
    return static_cast<std::int32_t>((std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) |
                                     (std::uint32_t(b[at + 2]) << 8) | std::uint32_t(b[at + 3]));
}

// The result is unsigned, so it is never negative: 01 72 gives 370 and FF FF gives 65535.
unsigned Big16(const MicStatusBlock& b, std::size_t at) { return (unsigned(b[at]) << 8) | b[at + 1]; }

// Gives 1 only when the low bits of bytes 22 and 23 are both clear; a set bit in either one means
// not stable.
int Stable(const MicStatusBlock& b) { return ((b[22] & 1) == 0 && (b[23] & 1) == 0) ? 1 : 0; }

// The error number the block reports (0 when none), first condition first.
int ErrorInfo(const MicStatusBlock& b)
{
    // Only one number is reported even when several bits are set: with byte 1 at 0x21 the result
    // is 3, and the 5 for bit 0x20 stays hidden until bit 0x01 clears.
    if (b[1] & 0x01)
        return 3;
    if (b[1] & 0x02)
        return 1;
    if (b[56] & 0x1F)
        return 2;
    if (b[1] & 0x20)
        return 5;
    if (b[27] & 0x01)
        return 4;
    return 0;
}

// One value of the block: where it lives, how it is masked and printed.
enum class Kind { Position32, Masked, Byte, Temperature16, StableFlag };
// The mask matters only for Masked and Byte. StableFlag ignores its offset as well, because its
// bytes are fixed in Stable and Differs. Each format must take exactly one int.
struct Field {
    Kind kind;
    std::size_t offset;
    unsigned mask;
    const char* format;
};

// In the order the lines are fired.
constexpr Field kFields[] = {
    {Kind::Position32, 2, 0, "DEVICE VALUE: XYDRIVE XPOSITION %07d"},
    {Kind::Position32, 6, 0, "DEVICE VALUE: XYDRIVE YPOSITION %07d"},
    {Kind::Position32, 10, 0, "DEVICE VALUE: ZDRIVE ZPOSITION %08d"},
    {Kind::Masked, 14, 0x03, "DEVICE VALUE: NOSEPIECE POSITION %d"},
    {Kind::Masked, 15, 0x03, "DEVICE VALUE: FILTERBLOCKCASSETTE POSITION %d"},
    {Kind::Masked, 16, 0x01, "DEVICE VALUE: LAMP ISON %d"},
    {Kind::Byte, 17, 0xFF, "DEVICE VALUE: LAMP VOLTAGE %03d"},
    {Kind::Masked, 18, 0x01, "DEVICE VALUE: FIBERILLUMINATIONS ISON %d"},
    {Kind::Masked, 19, 0x03, "DEVICE VALUE: FIBERILLUMINATIONS ISOPENED %d"},
    {Kind::Masked, 54, 0x01, "DEVICE VALUE: FIBERILLUMINATIONS ISINTERNALOPENED %d"},
    {Kind::Masked, 20, 0x07, "DEVICE VALUE: FIBERILLUMINATIONS POSITION %d"},
    {Kind::Masked, 21, 0x01, "DEVICE VALUE: TEMPERATURECONTROLLER ISON %d"},
    {Kind::StableFlag, 22, 0x01, "DEVICE VALUE: TEMPERATURECONTROLLER ISTEMPERATURESTABLED %d"},
    {Kind::Masked, 32, 0x03, "DEVICE VALUE: TEMPERATURECONTROLLER ISFANCONTROL %d"},
    {Kind::Masked, 33, 0x01, "DEVICE VALUE: ORLAN2S ISCHAMBERCOVEROPENED %d"},
    {Kind::Masked, 34, 0x01, "DEVICE VALUE: ORLAN2S ISFILTERCOVEROPENED %d"},
    {Kind::Masked, 40, 0x01, "DEVICE VALUE: ERGOCONTROLLER ISMOUNTED %d"},
    {Kind::Masked, 41, 0x01, "DEVICE VALUE: ERGOCONTROLLER CAPTURE TRIGGER %d"},
    {Kind::Masked, 42, 0x01, "DEVICE VALUE: ERGOCONTROLLER MEMORY TRIGGER %d"},
    {Kind::Masked, 43, 0x07, "DEVICE VALUE: DISH POSITION %d"},
    {Kind::Masked, 44, 0x03, "DEVICE VALUE: PRESETS OBSERVATIONMODE %d"},
    {Kind::Temperature16, 46, 0, "DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREA %7d"},
    {Kind::Temperature16, 48, 0, "DEVICE VALUE: TEMPERATURECONTROLLER CHAMBERTEMPERATUREB %7d"},
    {Kind::Temperature16, 50, 0, "DEVICE VALUE: TEMPERATURECONTROLLER OUTSIDETEMPERATURE %7d"},
    {Kind::Temperature16, 52, 0, "DEVICE VALUE: TEMPERATURECONTROLLER WATERTEMPERATURE %7d"},
};

long long ValueOf(const Field& f, const MicStatusBlock& b)
{
    switch (f.kind) {
    case Kind::Position32: return Big32(b, f.offset);
    case Kind::Masked:
    case Kind::Byte: return b[f.offset] & f.mask;
    case Kind::Temperature16: return Big16(b, f.offset);
    case Kind::StableFlag: return Stable(b);
    }
    return 0;
}

bool Differs(const Field& f, const MicStatusBlock& last, const MicStatusBlock& b)
{
    switch (f.kind) {
    case Kind::Position32: return Big32(last, f.offset) != Big32(b, f.offset);
    // Bits outside the mask cannot cause a line. With mask 0x03, a change from 0x05 to 0x01 is
    // ignored, while 0x01 to 0x02 is reported.
    case Kind::Masked:
    case Kind::Byte: return ((last[f.offset] ^ b[f.offset]) & f.mask) != 0;
    case Kind::Temperature16: return Big16(last, f.offset) != Big16(b, f.offset);
    // Each of the two bits is compared by itself, so a line can repeat its value: if one bit
    // clears while the other sets, the printed flag is 0 both times.
    case Kind::StableFlag: return ((last[22] ^ b[22]) & 1) || ((last[23] ^ b[23]) & 1);
    }
    return false;
}

void AddField(std::vector<StatusEntry>& out, const Field& f, const MicStatusBlock& b, const char* stableLog)
{
    const long long v = ValueOf(f, b);
    out.push_back({true, {}, Format(f.format, static_cast<int>(v))});
    // The stable flag also leaves a log entry right after its line, with a prefix telling which
    // decode wrote it.
    if (f.kind == Kind::StableFlag)
        out.push_back({false, "ISTEMPERATURESTABLED", Format(stableLog, static_cast<int>(v))});
}

std::string ErrorLine(int error) { return Format("DEVICE VALUE: ORLAN2S ERRORINFO %d", error); }

} // namespace

std::vector<StatusEntry> DecodeFirstStatus(const MicStatusBlock& block)
{
    std::vector<StatusEntry> out;
    // In the first block, error number 0 produces no line.
    if (const int error = ErrorInfo(block))
        out.push_back({true, {}, ErrorLine(error)});
    out.push_back(
        {false, "_GetStatusFirst", Format("0x01=[%02x], 0x37=[%02x], 0x38=[%02x]", block[1], block[55], block[56])});
    for (const Field& f : kFields)
        AddField(out, f, block, "1st[%d]");
    return out;
}

std::vector<StatusEntry> DecodeNextStatus(const MicStatusBlock& last, const MicStatusBlock& block)
{
    std::vector<StatusEntry> out;
    // The masks cover exactly the bits ErrorInfo tests: 0x01, 0x02 and 0x20 of byte 1 make 0x23. A
    // new bit in ErrorInfo needs adding here too. Unlike the first decode, this one also sends
    // number 0, which is how a client learns that an error has cleared.
    if (((last[1] ^ block[1]) & 0x23) || ((last[56] ^ block[56]) & 0x1F) || ((last[27] ^ block[27]) & 0x01))
        out.push_back({true, {}, ErrorLine(ErrorInfo(block))});
    for (const Field& f : kFields)
        if (Differs(f, last, block))
            AddField(out, f, block, "2nd[%d]");
    return out;
}
