// Writes one AVI movie with a single video stream, with the OpenDML extension so that a movie
// may continue past the first RIFF into "AVIX" segments.
#pragma once

#include "AviCodec.h"

#include "com/ComBase.h"

#include <array>
#include <memory>
#include <string>
#include <vector>

struct AviIndexEntry {
    ULONGLONG offset; // of the chunk's 8-byte header
    DWORD ckid;
    DWORD size; // without the pad byte; bit 31 set for a frame that is not a key frame
};

struct AviRiffSegment {
    ULONGLONG riffOffset = 0;
    ULONGLONG moviOffset = 0;
    DWORD riffSize = 0;
    DWORD moviSize = 0;
};

struct AviStreamRecord {
    DWORD ckid = 0;
    std::size_t strhPos = 0;
    std::size_t strfPos = 0;
    std::size_t indexReservePos = 0;
    DWORD chunkCount = 0;
};

// The 56 bytes of "avih".
struct AviMainHeader {
    DWORD microSecPerFrame;
    DWORD maxBytesPerSec;
    DWORD paddingGranularity;
    DWORD flags;
    DWORD totalFrames;
    DWORD initialFrames;
    DWORD streams;
    DWORD suggestedBufferSize;
    DWORD width;
    DWORD height;
    DWORD reserved[4];
};
static_assert(sizeof(AviMainHeader) == 56);

// The 56 bytes of "strh".
struct AviStreamHeader {
    DWORD fccType;
    DWORD fccHandler;
    DWORD flags;
    WORD priority;
    WORD language;
    DWORD initialFrames;
    DWORD scale;
    DWORD rate;
    DWORD start;
    DWORD length;
    DWORD suggestedBufferSize;
    DWORD quality;
    DWORD sampleSize;
    SHORT frameLeft, frameTop, frameRight, frameBottom;
};
static_assert(sizeof(AviStreamHeader) == 56);

class CAviFileWriter {
public:
    static constexpr ULONGLONG RIFF_SIZE_LIMIT = 0x7F000000;
    static constexpr std::size_t MAX_ENTRIES_PER_CHUNK = 8192;

    // `riffSizeLimit` bounds the frame bytes of each RIFF segment and `maxEntriesPerChunk` the
    // entries of one standard index chunk (tests pass small ones to reach the limits cheaply).
    explicit CAviFileWriter(ULONGLONG riffSizeLimit = RIFF_SIZE_LIMIT,
                            std::size_t maxEntriesPerChunk = MAX_ENTRIES_PER_CHUNK);
    // Closes the file without finishing it when Close was not called.
    ~CAviFileWriter();
    CAviFileWriter(const CAviFileWriter&) = delete;
    CAviFileWriter& operator=(const CAviFileWriter&) = delete;

    // S_OK; E_INVALIDARG for a frame rate or scale of 0 or a format shorter than its header;
    // E_FAIL when the file cannot be created or its header cannot be written.
    HRESULT Open(DWORD compress, DWORD scale, DWORD frameRate, DWORD frameCount, DWORD formatSize,
                 const std::u16string& path, const std::u16string& title, const BYTE* format);
    // The data size written, or E_FAIL (also for every frame after a failed write). A frame that
    // cannot be written whole leaves no trace: the movie holds the frames before it.
    LONG WriteFrame(const BYTE* frame, DWORD size);
    // Finishes the file; E_FAIL when any write of the movie failed. After a failed write the
    // headers still describe the frames held, and an index that does not fit is left out.
    HRESULT Close();

    DWORD Compression() const { return m_compress; }
    const std::vector<BYTE>& InputFormat() const { return m_inputFormat; }
    DWORD FramesWritten() const { return m_framesWritten; }

private:
    // What a frame or an index changes, so that one that cannot be written whole is undone.
    struct Mark {
        ULONGLONG position;
        std::size_t entries;
        DWORD frames;
        DWORD chunks;
        ULONGLONG riffBytes;
        std::size_t segmentCount;
        AviRiffSegment lastSegment; // only the last segment is changed by what follows
        std::size_t segmentsEnded;
        AviMainHeader mainHeader;
        AviStreamHeader streamHeader;
        DWORD largestFrame;
    };

    Mark Save() const;
    void Restore(const Mark& m);
    void PutHeaderBytes(const void* data, std::size_t size);
    void PutHeader32(DWORD v) { PutHeaderBytes(&v, 4); }
    void PatchHeader32(std::size_t pos, DWORD v);
    bool Write(const void* data, std::size_t size);
    bool Write32(DWORD v) { return Write(&v, 4); }
    bool Seek(ULONGLONG pos);
    void AddIndexEntry(const AviIndexEntry& e);
    const AviIndexEntry& Entry(std::size_t i) const { return (*m_indexBlocks[i / kIndexBlock])[i % kIndexBlock]; }
    // These answer whether their own writes went out whole.
    bool BeginRiff();
    bool EndRiff();
    bool WriteLegacyIndex();
    bool WriteStandardIndexes();
    bool WriteStandardIndexChunk(std::size_t first, std::size_t count, std::size_t superSlot);
    void Finish();

    static constexpr std::size_t kIndexBlock = 1024;
    static constexpr std::size_t kSuperIndexEntries = 256;

    const ULONGLONG m_riffSizeLimit;
    const std::size_t m_maxEntriesPerChunk;
    HANDLE m_file = nullptr;
    bool m_writeFailed = false;
    std::vector<BYTE> m_inputFormat;
    std::vector<BYTE> m_streamFormat;
    DWORD m_compress = 0;
    std::unique_ptr<CAviCodec> m_codec;
    std::vector<BYTE> m_transfer;
    DWORD m_largestFrame = 0;
    std::vector<BYTE> m_header;
    std::size_t m_cursor = 0;
    AviMainHeader m_mainHeader{};
    AviStreamHeader m_streamHeader{};
    std::size_t m_avihPos = 0;
    std::size_t m_dmlhPos = 0;
    ULONGLONG m_position = 0;
    std::vector<AviRiffSegment> m_segments;
    std::size_t m_segmentsEnded = 0;
    ULONGLONG m_riffBytes = 0;
    DWORD m_framesWritten = 0;
    DWORD m_frameRate = 1;
    DWORD m_scale = 1;
    std::size_t m_entryCount = 0;
    std::vector<std::unique_ptr<std::array<AviIndexEntry, kIndexBlock>>> m_indexBlocks;
    AviStreamRecord m_stream;
    std::array<std::array<DWORD, 4>, kSuperIndexEntries> m_superIndex{};
    std::size_t m_superIndexUsed = 0;
};
