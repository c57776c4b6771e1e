// The live stream's format selection: format bits of capture-pin subtypes, the process-wide tables
// from (format bit, size code) to a capability index of the capture pin, the support table of
// scan class, transfer mode and size, and the frame time from the camera's frame-rate reply.
#pragma once

#include "win/ThreadSafety.h"
#include "com/ComBase.h"

#include <string_view>
#include <vector>

namespace capture {

// RGB24 1, the two packed-YUV subtypes 2 and 4, "Y8  " 8, "Y160" 16, "MJPG" 32, anything else 0.
int FormatBitOf(const GUID& subtype);

// The `EnumScan` class of a head and scan code (0 for an unknown pair).
int ScanClass(int head, int scanCode);
// Whether the live stream supports a size in a scan class and transfer mode (status field 28).
bool IsSupportedSize(int scanClass, int transferMode, int sizeCode);

// The frame time in 100 ns units from the reply to "r_UFRATE": the rate is the number after the
// first "is" (after its second character when there is no "is"). 0 when the reply names no rate.
LONGLONG FrameTimeFromRateReply(std::string_view reply);

// One table per head family, shared by every controller of the process: each row (format bit,
// size) keeps the first capability index seen without and with the information line.
class StreamFormatTable {
public:
    // The table of heads 5, 6, 7 (35 rows) or of head 21 (42 rows); nullptr for other heads.
    static StreamFormatTable* ForHead(int head);

    // Stores the index in the first row of the bit and size unless that column holds one already.
    void Record(int formatBit, int sizeCode, bool withInformationLine, int index);
    // -1 when no row matches or the column is unset.
    int IndexOf(int formatBit, int sizeCode, bool withInformationLine) const;
    // Forgets every index (tests that plug in cameras with other capability lists).
    void Clear();

    explicit StreamFormatTable(const std::vector<int>& sizes);

private:
    struct Row {
        int formatBit;
        int sizeCode;
        int without = -1;
        int with = -1;
    };
    mutable win::Mutex m_mutex;
    std::vector<Row> m_rows TEVOK_GUARDED_BY(m_mutex);
};

} // namespace capture
