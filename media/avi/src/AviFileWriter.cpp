#include "AviFileWriter.h"

#include "com/OleAuto.h"
#include "win/Files.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "the file's numbers are stored as they are in memory");

namespace {

constexpr DWORD FCC(const char (&s)[5]) { return MakeFourCC(s[0], s[1], s[2], s[3]); }

constexpr DWORD kSuperIndexReserve = 4120; // 32-byte header and 256 entries of 16 bytes
constexpr DWORD kNotKeyFrame = 0x80000000u;
constexpr DWORD kHasIndex = 0x10; // avih flag
constexpr std::size_t kHeaderReserve = 0x4000;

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

CAviFileWriter::CAviFileWriter(ULONGLONG riffSizeLimit, std::size_t maxEntriesPerChunk)
    : riffSizeLimit_(riffSizeLimit), m_maxEntriesPerChunk(std::max<std::size_t>(1, maxEntriesPerChunk))
{
}

CAviFileWriter::~CAviFileWriter()
{
    codec_.reset();
    if (file_) CloseHandle(file_);
}

void CAviFileWriter::PutHeaderBytes(const void* data, std::size_t size)
{
    if (cursor_ + size > header_.size()) header_.resize(cursor_ + size);
    std::memcpy(header_.data() + cursor_, data, size);
    cursor_ += size;
}

void CAviFileWriter::PatchHeader32(std::size_t pos, DWORD v) { std::memcpy(header_.data() + pos, &v, 4); }

bool CAviFileWriter::Write(const void* data, std::size_t size)
{
    DWORD written = 0;
    const bool whole = WriteFile(file_, data, static_cast<DWORD>(size), &written, nullptr) && written == size;
    if (!whole) writeFailed_ = true;
    position_ += written;
    return whole;
}

bool CAviFileWriter::Seek(ULONGLONG pos)
{
    LARGE_INTEGER to{};
    to.QuadPart = static_cast<LONGLONG>(pos);
    if (!SetFilePointerEx(file_, to, nullptr, FILE_BEGIN)) {
        writeFailed_ = true;
        return false;
    }
    position_ = pos;
    return true;
}

CAviFileWriter::Mark CAviFileWriter::Save() const
{
    return {position_,       entryCount_,  framesWritten_, stream_.chunkCount, riffBytes_,   segments_.size(),
            segments_.back(), segmentsEnded_, mainHeader_,   streamHeader_,      largestFrame_};
}

void CAviFileWriter::Restore(const Mark& m)
{
    entryCount_ = m.entries;
    indexBlocks_.resize((entryCount_ + kIndexBlock - 1) / kIndexBlock);
    framesWritten_ = m.frames;
    stream_.chunkCount = m.chunks;
    riffBytes_ = m.riffBytes;
    segments_.resize(m.segmentCount);
    segments_.back() = m.lastSegment;
    segmentsEnded_ = m.segmentsEnded;
    mainHeader_ = m.mainHeader;
    streamHeader_ = m.streamHeader;
    largestFrame_ = m.largestFrame;
    // What went out past the mark is overwritten by what follows or cut off at the end.
    if (!Seek(m.position)) position_ = m.position;
}

HRESULT CAviFileWriter::Open(DWORD compress, DWORD scale, DWORD frameRate, DWORD frameCount, DWORD formatSize,
                             const std::u16string& path, const std::u16string& title, const BYTE* format)
{
    if (frameRate == 0 || scale == 0 || !format || formatSize < sizeof(BITMAPINFOHEADER)) return E_INVALIDARG;
    if (file_) return E_UNEXPECTED; // one movie per writer
    inputFormat_.assign(format, format + formatSize);
    streamFormat_ = inputFormat_;
    compress_ = compress;
    frameRate_ = frameRate;
    scale_ = scale;
    framesWritten_ = 0;
    entryCount_ = 0;
    indexBlocks_.clear();
    segments_.clear();
    segmentsEnded_ = 0;
    riffBytes_ = 0;
    largestFrame_ = 0;
    writeFailed_ = false;
    stream_ = AviStreamRecord{};
    header_.clear();
    header_.reserve(kHeaderReserve);
    cursor_ = 0;

    file_ = CreateFile(com::Utf16ToUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file_ == INVALID_HANDLE_VALUE) {
        file_ = nullptr;
        return E_FAIL;
    }
    position_ = 0;

    BITMAPINFOHEADER bi{};
    std::memcpy(&bi, format, sizeof bi);
    const DWORD width = static_cast<DWORD>(bi.biWidth);
    const DWORD height = static_cast<DWORD>(bi.biHeight < 0 ? -bi.biHeight : bi.biHeight);

    streamHeader_ = AviStreamHeader{};
    streamHeader_.fccType = FCC("vids");
    streamHeader_.fccHandler = FCC("DIB ");
    streamHeader_.scale = scale;
    streamHeader_.rate = frameRate;
    streamHeader_.length = frameCount;
    streamHeader_.suggestedBufferSize = width * height * 3;
    streamHeader_.quality = 0xFFFFFFFFu;
    streamHeader_.frameRight = static_cast<SHORT>(width);
    streamHeader_.frameBottom = static_cast<SHORT>(height);

    mainHeader_ = AviMainHeader{};
    mainHeader_.microSecPerFrame = static_cast<DWORD>(static_cast<ULONGLONG>(scale) * 1000000ull / frameRate);
    mainHeader_.flags = 0x110;
    mainHeader_.totalFrames = frameCount;
    mainHeader_.streams = 1;
    mainHeader_.width = width;
    mainHeader_.height = height;

    if (const char* name = CompressorName(compress_)) {
        codec_ = std::make_unique<CAviCodec>();
        std::vector<BYTE> output;
        bool ok = codec_->FindCompressor(&bi, name) == 0 && codec_->Found() &&
                  codec_->Open(inputFormat_.data(), formatSize, output);
        if (ok) {
            streamHeader_.fccHandler = codec_->Handler();
            streamHeader_.quality = codec_->Quality();
            DWORD num = 0, den = 1;
            RateToFraction(static_cast<double>(frameRate), &num, &den);
            ok = codec_->Begin(num, den, frameCount);
        }
        if (ok) {
            streamFormat_ = std::move(output);
            transfer_.assign(static_cast<std::size_t>(codec_->MaxFrameSize()) + 16, 0);
        } else {
            codec_.reset();
            compress_ = 0;
            streamHeader_.fccHandler = FCC("DIB ");
            streamHeader_.quality = 0xFFFFFFFFu;
        }
    } else {
        compress_ = 0;
    }

    const DWORD F = static_cast<DWORD>(streamFormat_.size());
    stream_.ckid = compress_ ? FCC("00dc") : FCC("00db");

    PutHeader32(FCC("RIFF"));
    PutHeader32(0);
    PutHeader32(FCC("AVI "));
    PutHeader32(FCC("LIST"));
    const std::size_t hdrlSizePos = cursor_;
    PutHeader32(0);
    PutHeader32(FCC("hdrl"));
    PutHeader32(FCC("avih"));
    PutHeader32(sizeof(AviMainHeader));
    avihPos_ = cursor_;
    PutHeaderBytes(&mainHeader_, sizeof mainHeader_);
    PutHeader32(FCC("LIST"));
    const std::size_t strlSizePos = cursor_;
    PutHeader32(0);
    PutHeader32(FCC("strl"));
    PutHeader32(FCC("strh"));
    PutHeader32(sizeof(AviStreamHeader));
    stream_.strhPos = cursor_;
    PutHeaderBytes(&streamHeader_, sizeof streamHeader_);
    PutHeader32(FCC("strf"));
    PutHeader32(F);
    stream_.strfPos = cursor_;
    PutHeaderBytes(streamFormat_.data(), F);
    if (F & 1) PutHeaderBytes("", 1);
    stream_.indexReservePos = cursor_;
    PutHeader32(FCC("JUNK"));
    PutHeader32(kSuperIndexReserve);
    const std::vector<BYTE> zeros(kSuperIndexReserve, 0);
    PutHeaderBytes(zeros.data(), zeros.size());
    PatchHeader32(strlSizePos, static_cast<DWORD>(cursor_ - strlSizePos - 4));
    PutHeader32(FCC("LIST"));
    const std::size_t odmlSizePos = cursor_;
    PutHeader32(0);
    PutHeader32(FCC("odml"));
    PutHeader32(FCC("dmlh"));
    PutHeader32(248);
    dmlhPos_ = cursor_;
    PutHeaderBytes(zeros.data(), 248);
    PatchHeader32(odmlSizePos, static_cast<DWORD>(cursor_ - odmlSizePos - 4));
    PatchHeader32(hdrlSizePos, static_cast<DWORD>(cursor_ - hdrlSizePos - 4));

    // Padding so that the frames start on a 2048-byte boundary, at 8192 at the earliest; the
    // title rides in it.
    const std::size_t length = cursor_;
    if (length < 8192 || length % 2048 != 0) {
        const std::size_t start = std::max<std::size_t>(8192, (length + 8 + 2047) / 2048 * 2048);
        const std::size_t padding = start - length - 8;
        PutHeader32(FCC("JUNK"));
        PutHeader32(static_cast<DWORD>(padding));
        std::vector<BYTE> pad(padding, 0);
        const std::string text = com::Utf16ToUtf8(title);
        std::memcpy(pad.data(), text.data(), std::min(text.size(), padding));
        PutHeaderBytes(pad.data(), pad.size());
    }

    if (!Seek(0) || !Write(header_.data(), header_.size())) {
        CloseHandle(file_);
        file_ = nullptr;
        return E_FAIL;
    }
    BeginRiff();
    return writeFailed_ ? E_FAIL : S_OK;
}

bool CAviFileWriter::BeginRiff()
{
    AviRiffSegment seg;
    bool whole = false;
    if (segments_.empty()) {
        seg.riffOffset = 0;
        seg.moviOffset = position_;
        const DWORD head[3] = {FCC("LIST"), 0x7FFFFFFF, FCC("movi")};
        whole = Write(head, sizeof head);
    } else {
        seg.riffOffset = position_;
        seg.moviOffset = position_ + 12;
        const DWORD head[6] = {FCC("RIFF"), 0x7F000000, FCC("AVIX"), FCC("LIST"), 0x7F000000, FCC("movi")};
        whole = Write(head, sizeof head);
    }
    segments_.push_back(seg);
    return whole;
}

bool CAviFileWriter::EndRiff()
{
    AviRiffSegment& seg = segments_.back();
    seg.moviSize = static_cast<DWORD>(position_ - seg.moviOffset - 8);
    bool whole = true;
    if (segments_.size() == 1) {
        mainHeader_.totalFrames = framesWritten_;
        const ULONGLONG moviEnd = position_;
        if (!WriteLegacyIndex()) {
            // A torn index misleads readers; without one they find the frames by scanning.
            whole = false;
            mainHeader_.flags &= ~kHasIndex;
            if (!Seek(moviEnd)) position_ = moviEnd;
        }
    }
    seg.riffSize = static_cast<DWORD>(position_ - seg.riffOffset - 8);
    ++segmentsEnded_;
    riffBytes_ = 0;
    return whole;
}

void CAviFileWriter::AddIndexEntry(const AviIndexEntry& e)
{
    if (entryCount_ % kIndexBlock == 0) indexBlocks_.push_back(std::make_unique<std::array<AviIndexEntry, kIndexBlock>>());
    (*indexBlocks_.back())[entryCount_ % kIndexBlock] = e;
    ++entryCount_;
}

bool CAviFileWriter::WriteLegacyIndex()
{
    const ULONGLONG base = segments_.front().moviOffset + 8;
    const DWORD head[2] = {FCC("idx1"), static_cast<DWORD>(entryCount_ * 16)};
    if (!Write(head, sizeof head)) return false;
    std::vector<DWORD> block;
    block.reserve(kIndexBlock * 4);
    for (std::size_t i = 0; i < entryCount_; ++i) {
        const AviIndexEntry& e = Entry(i);
        block.push_back(e.ckid);
        block.push_back((e.size & kNotKeyFrame) ? 0u : 0x10u);
        block.push_back(static_cast<DWORD>(e.offset - base));
        block.push_back(e.size & ~kNotKeyFrame);
        if (block.size() == kIndexBlock * 4 || i + 1 == entryCount_) {
            if (!Write(block.data(), block.size() * 4)) return false;
            block.clear();
        }
    }
    return true;
}

LONG CAviFileWriter::WriteFrame(const BYTE* frame, DWORD size)
{
    if (!file_ || writeFailed_ || !frame) return E_FAIL;
    const BYTE* data = frame;
    DWORD dataSize = size;
    bool key = true;
    if (compress_) {
        DWORD compressed = 0;
        // Deliberately refused: a result this small is taken as a compressor failure, not a frame.
        if (!codec_->CompressFrame(frame, transfer_.data(), &key, &compressed) || compressed <= 126 ||
            compressed > transfer_.size())
            return E_FAIL;
        largestFrame_ = std::max(largestFrame_, compressed);
        streamHeader_.suggestedBufferSize = largestFrame_;
        data = transfer_.data();
        dataSize = compressed;
    }
    const Mark mark = Save();
    try {
        bool whole = true;
        if (riffBytes_ + EvenSize(dataSize) + 16 > riffSizeLimit_) whole = EndRiff() && BeginRiff();
        if (whole) {
            AddIndexEntry({position_, stream_.ckid, dataSize | (key ? 0u : kNotKeyFrame)});
            ++stream_.chunkCount;
            ++framesWritten_;
            const DWORD head[2] = {stream_.ckid, dataSize};
            whole = Write(head, sizeof head) && Write(data, dataSize) && (!(dataSize & 1) || Write("", 1));
            riffBytes_ += EvenSize(dataSize) + 16;
        }
        if (!whole) {
            Restore(mark);
            return E_FAIL;
        }
    } catch (...) {
        Restore(mark);
        throw;
    }
    return static_cast<LONG>(dataSize);
}

bool CAviFileWriter::WriteStandardIndexChunk(std::size_t first, std::size_t count, std::size_t superSlot)
{
    const DWORD chunkSize = static_cast<DWORD>(8 * count + 32);
    if (riffBytes_ + chunkSize > riffSizeLimit_ && !(EndRiff() && BeginRiff())) return false;
    const ULONGLONG chunkOffset = position_;
    const ULONGLONG firstOffset = Entry(first).offset;
    const ULONGLONG base = firstOffset + 8;
    const DWORD ixId = MakeFourCC('i', 'x', static_cast<char>(stream_.ckid & 0xFF), static_cast<char>((stream_.ckid >> 8) & 0xFF));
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
    std::memcpy(head + 16, &stream_.ckid, 4);
    std::memcpy(head + 20, &base, 8);
    if (!Write(head, sizeof head)) return false;
    DWORD batch[64 * 2];
    std::size_t n = 0;
    for (std::size_t i = first; i < first + count; ++i) {
        const AviIndexEntry& e = Entry(i);
        batch[n++] = static_cast<DWORD>(e.offset - firstOffset);
        batch[n++] = e.size;
        if (n == std::size(batch) || i + 1 == first + count) {
            if (!Write(batch, n * 4)) return false;
            n = 0;
        }
    }
    riffBytes_ += chunkSize;
    superIndex_[superSlot] = {static_cast<DWORD>(chunkOffset), static_cast<DWORD>(chunkOffset >> 32), chunkSize,
                              static_cast<DWORD>(count)};
    return true;
}

bool CAviFileWriter::WriteStandardIndexes()
{
    const std::size_t entries = entryCount_;
    if (entries == 0) return true;
    // The most entries per chunk such that every entry lies within 4 GiB of its chunk's first one.
    std::size_t perChunk = std::min(m_maxEntriesPerChunk, entries);
    auto fits = [&](std::size_t n) {
        for (std::size_t g = 0; g < entries; g += n) {
            const ULONGLONG first = Entry(g).offset;
            for (std::size_t i = g; i < std::min(entries, g + n); ++i)
                if (Entry(i).offset - first >= (1ull << 32)) return false;
        }
        return true;
    };
    while (perChunk > 1 && !fits(perChunk)) --perChunk;
    const std::size_t chunks = (entries - 1) / perChunk + 1;
    // Too many for the super index: the movie keeps only the legacy index of its first RIFF, and
    // the reserve stays the JUNK chunk it is.
    if (chunks > kSuperIndexEntries) return true;
    superIndex_ = {};
    superIndexUsed_ = 0;
    for (std::size_t c = 0; c < chunks; ++c) {
        const std::size_t first = c * perChunk;
        if (!WriteStandardIndexChunk(first, std::min(perChunk, entries - first), c)) return false;
        ++superIndexUsed_;
    }
    // The super index takes the place of the JUNK reserve in the header.
    cursor_ = stream_.indexReservePos;
    PutHeader32(FCC("indx"));
    PutHeader32(kSuperIndexReserve);
    const WORD longsPerEntry = 4;
    PutHeaderBytes(&longsPerEntry, 2);
    const BYTE subtypeAndType[2] = {0, 0};
    PutHeaderBytes(subtypeAndType, 2);
    PutHeader32(static_cast<DWORD>(superIndexUsed_));
    PutHeader32(stream_.ckid);
    const DWORD reserved[3] = {};
    PutHeaderBytes(reserved, sizeof reserved);
    PutHeaderBytes(superIndex_.data(), sizeof superIndex_);
    return true;
}

void CAviFileWriter::Finish()
{
    PatchHeader32(dmlhPos_, framesWritten_);
    Seek(position_);
    if (segmentsEnded_ > 0) {
        // Indexes that do not fit are left out whole; the header keeps its JUNK reserve.
        const Mark mark = Save();
        if (!WriteStandardIndexes()) Restore(mark);
    }
    EndRiff();
    // Cuts off what a frame or an index that did not fit left past the end.
    if (Seek(position_) && !SetEndOfFile(file_)) writeFailed_ = true;
    ULONGLONG length = position_;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(file_, &size)) length = static_cast<ULONGLONG>(size.QuadPart);
    if (framesWritten_ > 0 && scale_ > 0) {
        const double perSecond = static_cast<double>(length) / framesWritten_ * frameRate_ / scale_ + 0.5;
        mainHeader_.maxBytesPerSec = perSecond >= 4294967296.0 ? 0xFFFFFFFFu : static_cast<DWORD>(perSecond);
    } else {
        mainHeader_.maxBytesPerSec = 0;
    }
    streamHeader_.length = framesWritten_;
    cursor_ = avihPos_;
    PutHeaderBytes(&mainHeader_, sizeof mainHeader_);
    cursor_ = stream_.strhPos;
    PutHeaderBytes(&streamHeader_, sizeof streamHeader_);
    const ULONGLONG end = position_;
    if (Seek(0)) Write(header_.data(), header_.size());
    for (const AviRiffSegment& seg : segments_) {
        if (Seek(seg.riffOffset + 4)) Write32(seg.riffSize);
        if (Seek(seg.moviOffset + 4)) Write32(seg.moviSize);
    }
    Seek(end);
}

HRESULT CAviFileWriter::Close()
{
    if (!file_) return E_FAIL;
    if (codec_) codec_->End();
    Finish();
    // A full disk may only show when the data reaches it.
    if (!FlushFileBuffers(file_)) writeFailed_ = true;
    if (!CloseHandle(file_)) writeFailed_ = true;
    file_ = nullptr;
    indexBlocks_.clear();
    entryCount_ = 0;
    return writeFailed_ ? E_FAIL : S_OK;
}
