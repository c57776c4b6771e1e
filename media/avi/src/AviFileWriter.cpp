/*
 * Builds an AVI file in one pass and repairs its headers at the end. Open lays out the header in
 * m_header with placeholder sizes, writes it and starts the first RIFF segment; WriteFrame then
 * appends chunks, recording each in a block-wise index and starting a new segment when the size
 * limit is reached. Close adds the indexes, rewrites the header and patches the segment sizes.
 * m_position mirrors the file pointer, and Save and Restore roll the bookkeeping back when a frame
 * or index cannot be written whole. m_writeFailed is sticky after Open: once set, no more frames
 * are taken and Close returns E_FAIL.
 */
#include "AviFileWriter.h"

#include "com/OleAuto.h"
#include "win/Files.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the file's numbers are stored as they are in memory");

namespace {

// The array of five takes four characters and the terminator, so a literal of another length does
// not compile.
constexpr DWORD FCC(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }

// This is the chunk's size field, which leaves out the 8 bytes of id and size: 24 header bytes and
// 256 * 16 = 4096 entry bytes make 4120.
constexpr DWORD kSuperIndexReserve = 4120; // 32-byte header and 256 entries of 16 bytes
constexpr DWORD kNotKeyFrame = 0x80000000u;
constexpr DWORD kHasIndex = 0x10; // avih flag
constexpr std::size_t kHeaderReserve = 0x4000;

// RIFF chunks are padded to even length: 1001 becomes 1002, and 1000 stays as it is.
DWORD EvenSize(DWORD size) { return size + (size & 1); }

const char* CompressorName(DWORD compress)
{
    switch (compress) {
    case 1: return "MS-CRAM";
    case 2: return "IR45";
    case 3: return "Cinepak Codec";
    default: return nullptr;
    }
}

} // namespace

// The lower bound of 1 keeps WriteStandardIndexes from dividing by zero or stepping through the
// entries by zero.
CAviFileWriter::CAviFileWriter(ULONGLONG riffSizeLimit, std::size_t maxEntriesPerChunk)
    : m_riffSizeLimit(riffSizeLimit), m_maxEntriesPerChunk(std::max<std::size_t>(1, maxEntriesPerChunk))
{ }

CAviFileWriter::~CAviFileWriter()
{
    m_codec.reset();
    if (m_file)
        CloseHandle(m_file);
}

// Writes at m_cursor, growing the buffer only when the data runs past its end. Moving the cursor
// back therefore overwrites finished parts in place, which Finish and WriteStandardIndexes use to
// replace header records.
void CAviFileWriter::PutHeaderBytes(const void* data, std::size_t size)
{
    if (m_cursor + size > m_header.size())
        m_header.resize(m_cursor + size);
    std::memcpy(m_header.data() + m_cursor, data, size);
    m_cursor += size;
}

// Leaves m_cursor alone; the four bytes at pos must already exist in the buffer.
void CAviFileWriter::PatchHeader32(std::size_t pos, DWORD v) { std::memcpy(m_header.data() + pos, &v, 4); }

bool CAviFileWriter::Write(const void* data, std::size_t size)
{
    DWORD written = 0;
    const bool whole = WriteFile(m_file, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    if (!whole)
        m_writeFailed = true;
    // Counts what really went out, so that the position still matches the file pointer after a
    // short write.
    m_position += written;
    return whole;
}

bool CAviFileWriter::Seek(ULONGLONG pos)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(pos);
    if (!SetFilePointerEx(m_file, to, nullptr, FILE_BEGIN)) {
        m_writeFailed = true;
        return false;
    }
    m_position = pos;
    return true;
}

// Needs at least one segment; BeginRiff adds one even when its write fails.
CAviFileWriter::Mark CAviFileWriter::Save() const
{
    return {m_position,        m_entryCount,    m_framesWritten, m_stream.chunkCount, m_riffBytes,   m_segments.size(),
            m_segments.back(), m_segmentsEnded, m_mainHeader,    m_streamHeader,      m_largestFrame};
}

// Leaves m_writeFailed set, so after a failed write the movie returns to its last good state but
// takes no more frames.
void CAviFileWriter::Restore(const Mark& m)
{
    m_entryCount = m.entries;
    // Keeps just the blocks still in use, rounding up: 1024 entries need one block, 1025 need two.
    m_indexBlocks.resize((m_entryCount + kIndexBlock - 1) / kIndexBlock);
    m_framesWritten = m.frames;
    m_stream.chunkCount = m.chunks;
    m_riffBytes = m.riffBytes;
    m_segments.resize(m.segmentCount);
    m_segments.back() = m.lastSegment;
    m_segmentsEnded = m.segmentsEnded;
    m_mainHeader = m.mainHeader;
    m_streamHeader = m.streamHeader;
    m_largestFrame = m.largestFrame;
    // What went out past the mark is overwritten by what follows or cut off at the end.
    if (!Seek(m.position))
        m_position = m.position;
}

HRESULT CAviFileWriter::Open(DWORD compress, DWORD scale, DWORD frameRate, DWORD frameCount, DWORD formatSize,
                             const std::u16string& path, const std::u16string& title, const BYTE* format)
{
    if (frameRate == 0 || scale == 0 || !format || formatSize < sizeof(BITMAPINFOHEADER))
        return E_INVALIDARG;
    if (m_file)
        return E_UNEXPECTED; // one movie per writer
    m_inputFormat.assign(format, format + formatSize);
    m_streamFormat = m_inputFormat;
    m_compress = compress;
    m_frameRate = frameRate;
    m_scale = scale;
    m_framesWritten = 0;
    m_entryCount = 0;
    m_indexBlocks.clear();
    m_segments.clear();
    m_segmentsEnded = 0;
    m_riffBytes = 0;
    m_largestFrame = 0;
    m_writeFailed = false;
    m_stream = AviStreamRecord{};
    m_header.clear();
    m_header.reserve(kHeaderReserve);
    m_cursor = 0;

    // CREATE_ALWAYS empties an existing file of that name, and the share mode of 0 keeps others
    // from opening it while the movie is written.
    m_file = CreateFile(com::Utf16ToUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (m_file == INVALID_HANDLE_VALUE) {
        m_file = nullptr;
        return E_FAIL;
    }
    m_position = 0;

    BITMAPINFOHEADER bi{};
    std::memcpy(&bi, format, sizeof bi);
    const DWORD width = static_cast<DWORD>(bi.biWidth);
    // A negative height marks a top-down bitmap; the headers take its magnitude.
    const DWORD height = static_cast<DWORD>(bi.biHeight < 0 ? -bi.biHeight : bi.biHeight);

    m_streamHeader = AviStreamHeader{};
    m_streamHeader.fccType = FCC("vids");
    m_streamHeader.fccHandler = FCC("DIB ");
    m_streamHeader.scale = scale;
    m_streamHeader.rate = frameRate;
    m_streamHeader.length = frameCount;
    m_streamHeader.suggestedBufferSize = width * height * 3;
    m_streamHeader.quality = 0xFFFFFFFFu;
    m_streamHeader.frameRight = static_cast<SHORT>(width);
    m_streamHeader.frameBottom = static_cast<SHORT>(height);

    m_mainHeader = AviMainHeader{};
    // The product is taken in 64 bits because a scale of 4295 or more would overflow 32. Scale
    // 1001 at rate 30000 gives 33366 microseconds, rounded down.
    m_mainHeader.microSecPerFrame = static_cast<DWORD>(static_cast<ULONGLONG>(scale) * 1000000ull / frameRate);
    m_mainHeader.flags = 0x110;
    m_mainHeader.totalFrames = frameCount;
    m_mainHeader.streams = 1;
    m_mainHeader.width = width;
    m_mainHeader.height = height;

    // If any codec step fails, the movie is written uncompressed instead of failing Open.
    // m_streamFormat is replaced only on success, so the fallback still holds the client's own
    // format.
    if (const char* name = CompressorName(m_compress)) {
        m_codec = std::make_unique<CAviCodec>();
        std::vector<BYTE> output;
        bool ok = m_codec->FindCompressor(&bi, name) == 0 && m_codec->Found() &&
            m_codec->Open(m_inputFormat.data(), formatSize, output);
        if (ok) {
            m_streamHeader.fccHandler = m_codec->Handler();
            m_streamHeader.quality = m_codec->Quality();
            DWORD num = 0, den = 1;
            RateToFraction(static_cast<double>(frameRate), &num, &den);
            ok = m_codec->Begin(num, den, frameCount);
        }
        if (ok) {
            m_streamFormat = std::move(output);
            m_transfer.assign(static_cast<std::size_t>(m_codec->MaxFrameSize()) + 16, 0);
        } else {
            m_codec.reset();
            m_compress = 0;
            m_streamHeader.fccHandler = FCC("DIB ");
            m_streamHeader.quality = 0xFFFFFFFFu;
        }
    } else {
        m_compress = 0;
    }

    const DWORD F = static_cast<DWORD>(m_streamFormat.size());
    // The two digits are the stream number, "dc" marks compressed and "db" uncompressed frames.
    // This must come after the codec fallback has settled m_compress.
    m_stream.ckid = m_compress ? FCC("00dc") : FCC("00db");

    PutHeader32(FCC("RIFF"));
    PutHeader32(0);
    PutHeader32(FCC("AVI "));
    PutHeader32(FCC("LIST"));
    // List sizes are unknown until their contents are in, so each position is remembered and
    // patched later. The size counts from after its own field, hence the "- 4" in the patches;
    // with a 40-byte format this list starts its size at 16, ends at 4608 and gets 4588.
    const std::size_t hdrlSizePos = m_cursor;
    PutHeader32(0);
    PutHeader32(FCC("hdrl"));
    PutHeader32(FCC("avih"));
    PutHeader32(sizeof(AviMainHeader));
    m_avihPos = m_cursor;
    PutHeaderBytes(&m_mainHeader, sizeof m_mainHeader);
    PutHeader32(FCC("LIST"));
    const std::size_t strlSizePos = m_cursor;
    PutHeader32(0);
    PutHeader32(FCC("strl"));
    PutHeader32(FCC("strh"));
    PutHeader32(sizeof(AviStreamHeader));
    m_stream.strhPos = m_cursor;
    PutHeaderBytes(&m_streamHeader, sizeof m_streamHeader);
    PutHeader32(FCC("strf"));
    PutHeader32(F);
    m_stream.strfPos = m_cursor;
    PutHeaderBytes(m_streamFormat.data(), F);
    if (F & 1)
        PutHeaderBytes("", 1);
    // Reserves room for the super index as a JUNK chunk, which readers skip. WriteStandardIndexes
    // later overwrites it with an "indx" chunk of exactly the same size, so nothing behind it
    // moves.
    m_stream.indexReservePos = m_cursor;
    PutHeader32(FCC("JUNK"));
    PutHeader32(kSuperIndexReserve);
    const std::vector<BYTE> zeros(kSuperIndexReserve, 0);
    PutHeaderBytes(zeros.data(), zeros.size());
    PatchHeader32(strlSizePos, static_cast<DWORD>(m_cursor - strlSizePos - 4));
    PutHeader32(FCC("LIST"));
    const std::size_t odmlSizePos = m_cursor;
    PutHeader32(0);
    PutHeader32(FCC("odml"));
    PutHeader32(FCC("dmlh"));
    PutHeader32(248);
    m_dmlhPos = m_cursor;
    PutHeaderBytes(zeros.data(), 248);
    PatchHeader32(odmlSizePos, static_cast<DWORD>(m_cursor - odmlSizePos - 4));
    PatchHeader32(hdrlSizePos, static_cast<DWORD>(m_cursor - hdrlSizePos - 4));

    // Padding so that the frames start on a 2048-byte boundary, at 8192 at the earliest; the
    // title rides in it.
    const std::size_t length = m_cursor;
    if (length < 8192 || length % 2048 != 0) {
        // The 8 bytes of the padding chunk's own head are added before rounding, so the padding
        // cannot come out negative. A length of 4608 gives start 8192 and padding 3576; a length
        // of 8190 gives start 10240 and padding 2042.
        const std::size_t start = std::max<std::size_t>(8192, (length + 8 + 2047) / 2048 * 2048);
        const std::size_t padding = start - length - 8;
        PutHeader32(FCC("JUNK"));
        PutHeader32(static_cast<DWORD>(padding));
        std::vector<BYTE> pad(padding, 0);
        const std::string text = com::Utf16ToUtf8(title);
        // A title longer than the padding is cut off, which keeps the first frame list on its
        // boundary.
        std::memcpy(pad.data(), text.data(), std::min(text.size(), padding));
        PutHeaderBytes(pad.data(), pad.size());
    }

    if (!Seek(0) || !Write(m_header.data(), m_header.size())) {
        CloseHandle(m_file);
        m_file = nullptr;
        return E_FAIL;
    }
    BeginRiff();
    return m_writeFailed ? E_FAIL : S_OK;
}

// The first segment's RIFF head is already part of the header at offset 0, so only its "movi" list
// is started here; later segments write both heads. The sizes written are placeholders that Finish
// replaces from m_segments.
bool CAviFileWriter::BeginRiff()
{
    AviRiffSegment seg;
    bool whole = false;
    if (m_segments.empty()) {
        seg.riffOffset = 0;
        seg.moviOffset = m_position;
        const DWORD head[3] = {FCC("LIST"), 0x7FFFFFFF, FCC("movi")};
        whole = Write(head, sizeof head);
    } else {
        seg.riffOffset = m_position;
        // The list begins after the 12 bytes of "RIFF", size and "AVIX".
        seg.moviOffset = m_position + 12;
        const DWORD head[6] = {FCC("RIFF"), 0x7F000000, FCC("AVIX"), FCC("LIST"), 0x7F000000, FCC("movi")};
        whole = Write(head, sizeof head);
    }
    m_segments.push_back(seg);
    return whole;
}

// Must run before a frame of the next segment is recorded: for the first segment, m_framesWritten
// and the entry list then cover exactly its own frames, which is what the main header and legacy
// index describe.
bool CAviFileWriter::EndRiff()
{
    AviRiffSegment& seg = m_segments.back();
    seg.moviSize = static_cast<DWORD>(m_position - seg.moviOffset - 8);
    bool whole = true;
    if (m_segments.size() == 1) {
        m_mainHeader.totalFrames = m_framesWritten;
        const ULONGLONG moviEnd = m_position;
        if (!WriteLegacyIndex()) {
            // A torn index misleads readers; without one they find the frames by scanning.
            whole = false;
            m_mainHeader.flags &= ~kHasIndex;
            // Steps back to the end of the frames, so that the torn index is not counted in the
            // segment's size.
            if (!Seek(moviEnd))
                m_position = moviEnd;
        }
    }
    seg.riffSize = static_cast<DWORD>(m_position - seg.riffOffset - 8);
    ++m_segmentsEnded;
    m_riffBytes = 0;
    return whole;
}

// Blocks are allocated separately, so growing the index never copies old entries. Entry 1024 opens
// the second block at slot 0. If an allocation throws, m_entryCount is unchanged.
void CAviFileWriter::AddIndexEntry(const AviIndexEntry& e)
{
    if (m_entryCount % kIndexBlock == 0)
        m_indexBlocks.push_back(std::make_unique<std::array<AviIndexEntry, kIndexBlock>>());
    (*m_indexBlocks.back())[m_entryCount % kIndexBlock] = e;
    ++m_entryCount;
}

bool CAviFileWriter::WriteLegacyIndex()
{
    // Legacy offsets count from the "movi" id, not from the file's start. With the list at 8192
    // the base is 8200, and the first frame's chunk at 8204 gets offset 4.
    const ULONGLONG base = m_segments.front().moviOffset + 8;
    const DWORD head[2] = {FCC("idx1"), static_cast<DWORD>(m_entryCount * 16)};
    if (!Write(head, sizeof head))
        return false;
    std::vector<DWORD> block;
    block.reserve(kIndexBlock * 4);
    for (std::size_t i = 0; i < m_entryCount; ++i) {
        const AviIndexEntry& e = Entry(i);
        block.push_back(e.ckid);
        block.push_back((e.size & kNotKeyFrame) ? 0u : 0x10u);
        block.push_back(static_cast<DWORD>(e.offset - base));
        block.push_back(e.size & ~kNotKeyFrame);
        // Writes a full block of 1024 entries at a time and the remainder after the last entry.
        if (block.size() == kIndexBlock * 4 || i + 1 == m_entryCount) {
            if (!Write(block.data(), block.size() * 4))
                return false;
            block.clear();
        }
    }
    return true;
}

LONG CAviFileWriter::WriteFrame(const BYTE* frame, DWORD size)
{
    if (!m_file || m_writeFailed || !frame)
        return E_FAIL;
    const BYTE* data = frame;
    DWORD dataSize = size;
    bool key = true;
    if (m_compress) {
        // A codec failure returns before anything is written and does not set m_writeFailed.
        DWORD compressed = 0;
        // Deliberately refused: a result this small is taken as a compressor failure, not a frame.
        if (!m_codec->CompressFrame(frame, m_transfer.data(), &key, &compressed) || compressed <= 126 ||
            compressed > m_transfer.size())
            return E_FAIL;
        m_largestFrame = std::max(m_largestFrame, compressed);
        m_streamHeader.suggestedBufferSize = m_largestFrame;
        data = m_transfer.data();
        dataSize = compressed;
    }
    // Taken before a possible segment change, so that undoing a frame also undoes the segment it
    // opened.
    const Mark mark = Save();
    try {
        bool whole = true;
        // Each frame is charged its padded size plus 16 bytes: 1001 bytes count as 1018. A frame
        // that alone exceeds the limit still gets written, in a fresh segment.
        if (m_riffBytes + EvenSize(dataSize) + 16 > m_riffSizeLimit)
            whole = EndRiff() && BeginRiff();
        if (whole) {
            // Recorded before the write because m_position still points at the chunk's head, the
            // offset that both index kinds start from.
            AddIndexEntry({m_position, m_stream.ckid, dataSize | (key ? 0u : kNotKeyFrame)});
            ++m_stream.chunkCount;
            ++m_framesWritten;
            const DWORD head[2] = {m_stream.ckid, dataSize};
            // The size in the chunk head leaves out the pad byte that follows odd data.
            whole = Write(head, sizeof head) && Write(data, dataSize) && (!(dataSize & 1) || Write("", 1));
            m_riffBytes += EvenSize(dataSize) + 16;
        }
        if (!whole) {
            Restore(mark);
            return E_FAIL;
        }
    } catch (...) {
        // An allocation for the index or segment list may throw midway; the state is put back
        // before the exception goes on to the caller.
        Restore(mark);
        throw;
    }
    return static_cast<LONG>(dataSize);
}

bool CAviFileWriter::WriteStandardIndexChunk(std::size_t first, std::size_t count, std::size_t superSlot)
{
    // The whole chunk with its 8-byte head, as the super index and the segment limit count it; the
    // size field below is 8 less. For 100 entries these are 832 and 824.
    const DWORD chunkSize = static_cast<DWORD>(8 * count + 32);
    if (m_riffBytes + chunkSize > m_riffSizeLimit && !(EndRiff() && BeginRiff()))
        return false;
    const ULONGLONG chunkOffset = m_position;
    const ULONGLONG firstOffset = Entry(first).offset;
    // Standard index entries point at frame data, 8 bytes past the chunk head. Base and entry
    // shift alike, so the stored offset is simply the difference of the two chunk offsets.
    const ULONGLONG base = firstOffset + 8;
    // Takes the stream digits from the low bytes of the chunk id: "00dc" gives "ix00".
    const DWORD ixId =
        MakeFourCC('i', 'x', static_cast<char>(m_stream.ckid & 0xFF), static_cast<char>((m_stream.ckid >> 8) & 0xFF));
    BYTE head[32] = {};
    const DWORD size = static_cast<DWORD>(8 * count + 24);
    const WORD longsPerEntry = 2;
    const DWORD inUse = static_cast<DWORD>(count);
    std::memcpy(head + 0, &ixId, 4);
    std::memcpy(head + 4, &size, 4);
    std::memcpy(head + 8, &longsPerEntry, 2);
    head[10] = 0; // subtype
    head[11] = 1; // index of chunks
    std::memcpy(head + 12, &inUse, 4);
    std::memcpy(head + 16, &m_stream.ckid, 4);
    std::memcpy(head + 20, &base, 8);
    if (!Write(head, sizeof head))
        return false;
    DWORD batch[64 * 2];
    std::size_t n = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const AviIndexEntry& e = Entry(i);
        batch[n++] = static_cast<DWORD>(e.offset - firstOffset);
        // The size goes out with its top bit as recorded, since this index format marks frames
        // that are not key frames the same way.
        batch[n++] = e.size;
        if (n == std::size(batch) || i + 1 == first + count) {
            if (!Write(batch, n * 4))
                return false;
            n = 0;
        }
    }
    m_riffBytes += chunkSize;
    m_superIndex[superSlot] = {static_cast<DWORD>(chunkOffset), static_cast<DWORD>(chunkOffset >> 32), chunkSize,
                               static_cast<DWORD>(count)};
    return true;
}

bool CAviFileWriter::WriteStandardIndexes()
{
    const std::size_t entries = m_entryCount;
    if (entries == 0)
        return true;
    // The most entries per chunk such that every entry lies within 4 GiB of its chunk's first one.
    std::size_t perChunk = std::min(m_maxEntriesPerChunk, entries);
    // Checks the grouping for n entries per chunk, because offsets within a chunk are stored in 32
    // bits. A single entry per chunk fits in any case, so the search below ends at 1.
    auto fits = [&](std::size_t n) {
        for (std::size_t g = 0; g < entries; g += n) {
            const ULONGLONG first = Entry(g).offset;
            for (std::size_t i = g; i < std::min(entries, g + n); ++i)
                if (Entry(i).offset - first >= (1ull << 32))
                    return false;
        }
        return true;
    };
    while (perChunk > 1 && !fits(perChunk))
        --perChunk;
    // Rounds up: 8193 entries at 8192 per chunk need 2 chunks.
    const std::size_t chunks = (entries - 1) / perChunk + 1;
    // Too many for the super index: the movie keeps only the legacy index of its first RIFF, and
    // the reserve stays the JUNK chunk it is.
    if (chunks > kSuperIndexEntries)
        return true;
    m_superIndex = {};
    m_superIndexUsed = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t first = c * perChunk;
        if (!WriteStandardIndexChunk(first, std::min(perChunk, entries - first), c))
            return false;
        ++m_superIndexUsed;
    }
    // The super index takes the place of the JUNK reserve in the header.
    m_cursor = m_stream.indexReservePos;
    PutHeader32(FCC("indx"));
    PutHeader32(kSuperIndexReserve);
    const WORD longsPerEntry = 4;
    PutHeaderBytes(&longsPerEntry, 2);
    const BYTE subtypeAndType[2] = {0, 0};
    PutHeaderBytes(subtypeAndType, 2);
    PutHeader32(static_cast<DWORD>(m_superIndexUsed));
    PutHeader32(m_stream.ckid);
    const DWORD reserved[3] = {};
    PutHeaderBytes(reserved, sizeof reserved);
    // Writes all 256 slots, the unused ones as zeros, to fill the reserve exactly.
    PutHeaderBytes(m_superIndex.data(), sizeof m_superIndex);
    return true;
}

void CAviFileWriter::Finish()
{
    // Holds the frames of all segments, while the main header's count covers the first RIFF only.
    PatchHeader32(m_dmlhPos, m_framesWritten);
    // After a failed seek in Restore the file pointer may differ from m_position, so it is set
    // again before more is written.
    Seek(m_position);
    // A movie that stayed within one RIFF has just the legacy index. Standard indexes go out
    // before the last EndRiff because they lie inside the "movi" list whose size it computes.
    if (m_segmentsEnded > 0) {
        // Indexes that do not fit are left out whole; the header keeps its JUNK reserve.
        const Mark mark = Save();
        if (!WriteStandardIndexes())
            Restore(mark);
    }
    EndRiff();
    // Cuts off what a frame or an index that did not fit left past the end.
    if (Seek(m_position) && !SetEndOfFile(m_file))
        m_writeFailed = true;
    ULONGLONG length = m_position;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(m_file, &size))
        length = static_cast<ULONGLONG>(size.QuadPart);
    if (m_framesWritten > 0 && m_scale > 0) {
        // The file's average bytes per frame times frames per second, rounded: 1,000,000 bytes
        // over 100 frames at 25/1 give 250,000. The next line caps it because converting a double
        // beyond the DWORD range is undefined.
        const double perSecond = static_cast<double>(length) / m_framesWritten * m_frameRate / m_scale + 0.5;
        m_mainHeader.maxBytesPerSec = perSecond >= 4294967296.0 ? 0xFFFFFFFFu : static_cast<DWORD>(perSecond);
    } else {
        m_mainHeader.maxBytesPerSec = 0;
    }
    m_streamHeader.length = m_framesWritten;
    m_cursor = m_avihPos;
    PutHeaderBytes(&m_mainHeader, sizeof m_mainHeader);
    m_cursor = m_stream.strhPos;
    PutHeaderBytes(&m_streamHeader, sizeof m_streamHeader);
    const ULONGLONG end = m_position;
    // The header in memory still has 0 as its RIFF size, so it must be written before the loop
    // patches the segments, or it would wipe the first one's size.
    if (Seek(0))
        Write(m_header.data(), m_header.size());
    for (const AviRiffSegment& seg : m_segments) {
        if (Seek(seg.riffOffset + 4))
            Write32(seg.riffSize);
        if (Seek(seg.moviOffset + 4))
            Write32(seg.moviSize);
    }
    Seek(end);
}

// Works once per opened file; a further call finds no handle and returns E_FAIL. The result covers
// write failures from the whole movie, not just those met while finishing.
HRESULT CAviFileWriter::Close()
{
    if (!m_file)
        return E_FAIL;
    if (m_codec)
        m_codec->End();
    Finish();
    // A full disk may only show when the data reaches it.
    if (!FlushFileBuffers(m_file))
        m_writeFailed = true;
    if (!CloseHandle(m_file))
        m_writeFailed = true;
    m_file = nullptr;
    m_indexBlocks.clear();
    m_entryCount = 0;
    return m_writeFailed ? E_FAIL : S_OK;
}
