/*
 * Finds numbered fields in the controller's fixed-width status text and decodes them from
 * hexadecimal. A field number goes through the place table to a character offset, and up to four
 * digits from there become a signed 16-bit value. ReadStatusField puts the device query and a
 * length check in front of that decoding.
 */
#include "CamServer.h"

#include <array>
#include <cstdint>

namespace {

// Two field numbers may share a place: 7 and 37 both read row 2, column 2.
struct FieldPlace {
    int row; // -1: the field has no place
    int column;
};

// (row, column) of each status field; rows of 32 characters from character 7, columns of 4.
constexpr std::array<FieldPlace, kStatusFieldCount> kFieldPlaces{{
    {1, 0}, {5, 4}, {2, 0}, {5, 3}, {4, 7},  {2, 3}, {2, 1}, {2, 2}, {2, 4}, {3, 3}, // 0-9
    {3, 4}, {3, 5}, {3, 6}, {3, 7}, {4, 0},  {4, 2}, {4, 1}, {5, 2}, {5, 1}, {5, 0}, // 10-19
    {2, 5}, {2, 6}, {2, 7}, {3, 1}, {-1, 0}, {3, 0}, {6, 0}, {6, 1}, {6, 2}, {6, 4}, // 20-29
    {6, 3}, {7, 1}, {7, 0}, {1, 4}, {1, 3},  {5, 6}, {7, 7}, {2, 2}, {2, 4}, {2, 5}, // 30-39
    {2, 6}, {7, 4}, {7, 5}, {1, 5}, {6, 5},  {7, 3}, {8, 4}, {8, 5}, {8, 6}, {6, 6}, // 40-49
    {6, 7}, {5, 7}, {8, 3}, {3, 2}, {9, 5},  {9, 4}, {9, 6}, {9, 7}, // 50-57
}};

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

int StatusFieldOffset(int field)
{
    if (field < 0 || field >= kStatusFieldCount)
        return -1;
    const FieldPlace place = kFieldPlaces[static_cast<std::size_t>(field)];
    if (place.row < 0)
        return -1;
    // Field 33 at row 1, column 4 gives 7 + 32 + 16 = 55.
    return static_cast<int>(kStatusPrefixLength) + 32 * place.row + 4 * place.column;
}

// Stops at the first non-hex character or the end of the block, keeping the digits read so far. A
// field without a place gives 0, which cannot be told from a real zero.
LONG GetStatusField(std::string_view block, int field)
{
    const int offset = StatusFieldOffset(field);
    if (offset < 0)
        return 0;
    unsigned value = 0;
    for (std::size_t i = static_cast<std::size_t>(offset); i < block.size() && i < static_cast<std::size_t>(offset) + 4;
         ++i) {
        const int digit = HexDigit(block[i]);
        if (digit < 0)
            break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    // Narrowing to 16 bits first restores the sign: "FFFF" gives -1, "0041" gives 65.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
}

LONG CombinedDetailedTime(std::string_view block)
{
    const auto high = static_cast<std::uint32_t>(GetStatusField(block, 55));
    // The mask removes the sign extension, which would otherwise flip the high half in the XOR.
    // High 1 and low 0x86A0 combine to 0x186A0, or 100000.
    const auto low = static_cast<std::uint32_t>(GetStatusField(block, 54)) & 0xFFFFu;
    return static_cast<LONG>((high << 16) ^ low);
}

// A null value is allowed and turns the call into a check that a full block arrives; on failure
// *value is not written.
HRESULT ReadStatusField(IDevice* device, int field, LONG* value)
{
    if (!device)
        return CamError(TEVOKCAM_ERROR_NODEVICE);
    BSTR command = com::AllocBstr(std::string("r_INFS"));
    BSTR reply = nullptr;
    HRESULT hr = device->GetStringData(nullptr, command, &reply);
    SysFreeString(command);
    if (SUCCEEDED(hr)) {
        const std::string block = ToAnsi(reply);
        // A block that ends before the last field is not a status block.
        if (block.size() < kMinStatusBlockLength)
            hr = CamError(TEVOKCAM_ERROR_BADRESPONSE);
        else if (value)
            *value = GetStatusField(block, field);
    }
    SysFreeString(reply);
    return hr;
}
