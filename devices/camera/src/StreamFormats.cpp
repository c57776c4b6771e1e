/*
 * Maps subtypes, heads, scan codes and size codes to the small numbers used to pick a live stream
 * format, and turns a frame-rate reply into a frame time. ScanClass yields the row that
 * IsSupportedSize looks up. FormatBitOf yields the bit under which StreamFormatTable files
 * capability indexes: Record must have stored an index before IndexOf can return it. The tables
 * are shared across the process, and a mutex in each guards its rows.
 */
#include "StreamFormats.h"

#include "dshow/DShowTypes.h"

#include <cctype>
#include <cstdlib>
#include <iterator>

namespace capture {

int FormatBitOf(const GUID& subtype)
{
    if (subtype == MEDIASUBTYPE_RGB24)
        return 1;
    if (subtype == MEDIASUBTYPE_CameraRaw74)
        return 2;
    if (subtype == MEDIASUBTYPE_CameraRaw6C)
        return 4;
    if (subtype == MEDIASUBTYPE_Y8)
        return 8;
    if (subtype == MEDIASUBTYPE_Y160)
        return 16;
    if (subtype == MEDIASUBTYPE_MJPG)
        return 32;
    return 0;
}

// The same scan code means different classes on different heads: code 1 is class 1 on head 2 but
// class 4 on head 5. Class 0 is also a real class, so a caller cannot detect an unknown pair from
// the result.
int ScanClass(int head, int scanCode)
{
    switch (head) {
    case 2:
    case 3: return scanCode >= 0 && scanCode <= 3 ? scanCode : 0;
    case 5:
    case 6:
    case 7:
        switch (scanCode) {
        case 0: return 1;
        case 1: return 4;
        case 2: return 5;
        case 3: return 3;
        default: return 0;
        }
    case 16:
    case 17:
        switch (scanCode) {
        case 0: return 0;
        case 1: return 1;
        case 2: return 2;
        case 3: return 8;
        case 19: return 7;
        case 34:
        case 66: return 6;
        default: return 0;
        }
    case 21:
        switch (scanCode) {
        case 0: return 9;
        case 1: return 4;
        case 2: return 10;
        case 3: return 8;
        case 19: return 7;
        default: return 0;
        }
    default: return 0;
    }
}

namespace {

constexpr int kSizeColumns[] = {54, 52, 65, 70, 512, 513, 514, 515, 517, 518, 519, 520, 521};

// Returns a position used just for comparing sizes. Code 54 holds position 0, so an unknown code
// compares equal to it.
int SizeColumn(int sizeCode)
{
    for (size_t i = 0; i < std::size(kSizeColumns); ++i) {
        if (kSizeColumns[i] == sizeCode)
            return static_cast<int>(i);
    }
    return 0; // an unknown size answers as 320 x 240
}

int ModeBlock(int transferMode)
{
    switch (transferMode) {
    case 2: return 1;
    case 4: return 2;
    case 8: return 3;
    // Mode 1 and unlisted modes share the first column of the support table.
    default: return 0;
    }
}

// Supported sizes by scan class (rows) and transfer mode 1, 2, 4, 8 (columns); 0 ends a list.
constexpr int kSupported[11][4][7] = {
    {{54, 52, 65, 70, 512}, {54, 52, 65}, {54, 52}, {54}},
    {{54, 52, 65, 513, 515}, {54, 52, 515}, {54}, {}},
    {{54, 52, 65}, {54, 52}, {54}, {}},
    {{54, 52, 514, 517}, {54, 52, 514, 517}, {54, 517}, {}},
    {{512, 513, 515, 518, 519, 520}, {513, 515, 519, 520}, {515, 520}, {}},
    {{514, 517}, {517}, {}, {}},
    {{54, 52}, {54}, {}, {}},
    {{54, 52}, {54, 52}, {54}, {}},
    {{54, 52, 521}, {54, 52}, {54}, {}},
    {{54, 52}, {54}, {}, {}},
    {{54}, {}, {}, {}},
};

} // namespace

// Class 5 with mode 2 lists just 517, so 517 passes and 514 does not. An unknown size passes
// wherever 54 is listed.
bool IsSupportedSize(int scanClass, int transferMode, int sizeCode)
{
    if (scanClass < 0 || scanClass > 10)
        return false;
    const int column = SizeColumn(sizeCode);
    for (int size : kSupported[scanClass][ModeBlock(transferMode)]) {
        // Unused places in a row are zero-filled, and going on would compare 0, which SizeColumn
        // maps to the position of 54.
        if (size == 0)
            break;
        if (SizeColumn(size) == column)
            return true;
    }
    return false;
}

// " is 15" gives 1000 / 15 * 10000, cut to 666666. Digits end at the first other character, so
// "7.5" counts as 7.
LONGLONG FrameTimeFromRateReply(std::string_view reply)
{
    std::string_view rest;
    const size_t is = reply.find("is");
    if (is != std::string_view::npos)
        rest = reply.substr(is + 2);
    else if (reply.size() > 1)
        rest = reply.substr(1);
    size_t i = 0;
    while (i < rest.size() && std::isspace(static_cast<unsigned char>(rest[i])))
        ++i;
    long rate = 0;
    // The bound is tested before each digit, so the rate stays below 10000000 and cannot overflow
    // a 32-bit long.
    while (i < rest.size() && std::isdigit(static_cast<unsigned char>(rest[i])) && rate < 1000000)
        rate = rate * 10 + (rest[i++] - '0');
    if (rate <= 0)
        return 0; // no rate: the capability keeps its own frame time
    return static_cast<LONGLONG>((1000.0 / static_cast<double>(rate)) * 10000.0);
}

StreamFormatTable::StreamFormatTable(const std::vector<int>& sizes)
{
    // The 0 gives subtypes unknown to FormatBitOf rows of their own, which they all share.
    static constexpr int kBits[] = {1, 2, 4, 0, 8, 16, 32};
    const win::LockGuard lock(m_mutex);
    for (int bit : kBits) {
        for (int size : sizes)
            m_rows.push_back({bit, size});
    }
}

StreamFormatTable* StreamFormatTable::ForHead(int head)
{
    // Function-local statics are built once, even under concurrent first calls, so callers share
    // the table and must not delete the pointer.
    static StreamFormatTable head567({517, 515, 514, 513, 512});
    static StreamFormatTable head21({52, 54, 518, 519, 520, 521});
    if (head == 5 || head == 6 || head == 7)
        return &head567;
    if (head == 21)
        return &head21;
    return nullptr;
}

// A pair without a row is ignored.
void StreamFormatTable::Record(int formatBit, int sizeCode, bool withInformationLine, int index)
{
    const win::LockGuard lock(m_mutex);
    for (Row& row : m_rows) {
        if (row.formatBit != formatBit || row.sizeCode != sizeCode)
            continue;
        int& column = withInformationLine ? row.with : row.without;
        // Negative means unset, so the first index wins: recording 3 and then 8 in the same column
        // keeps 3. The two columns fill independently.
        if (column < 0)
            column = index;
        return;
    }
}

int StreamFormatTable::IndexOf(int formatBit, int sizeCode, bool withInformationLine) const
{
    const win::LockGuard lock(m_mutex);
    for (const Row& row : m_rows) {
        if (row.formatBit == formatBit && row.sizeCode == sizeCode)
            return withInformationLine ? row.with : row.without;
    }
    return -1;
}

void StreamFormatTable::Clear()
{
    const win::LockGuard lock(m_mutex);
    // Rows stay and just their indexes are reset, so Record can fill the table again.
    for (Row& row : m_rows) {
        row.without = -1;
        row.with = -1;
    }
}

} // namespace capture
