/*
 * Lays out a one-stream AVI file through a write callback, holding in memory just the index and a
 * few totals rather than the frames. Begin writes a provisional header, AddFrame appends chunks at
 * m_end, and Finish puts the index after the last chunk and then rewrites the header from the same
 * totals. m_end, m_largest and m_index advance together after a frame is fully written, so they
 * describe complete frames. The calls must come in that order, and nothing here locks, so the
 * caller has to serialise them.
 */
#include "AviMuxFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dshow {

namespace {

constexpr std::uint32_t kAvifHasIndex = 0x10;
constexpr std::uint32_t kAviifKeyFrame = 0x10;
// Header list and the "movi" list start; the header is rewritten in place at the end, so its size
// never changes.
constexpr std::uint64_t kMoviListOffset = 12 + 8 + 4 + (8 + 56) + 8 + 4 + (8 + 56) + (8 + 40);
// The sum above is 212; the list's code, size and "movi" type take 12 more, so the first frame
// chunk starts at 224. A field added to Header must be added to the sum too.
constexpr std::uint64_t kFirstChunkOffset = kMoviListOffset + 12;
constexpr std::uint64_t kMaxRiffSize = std::numeric_limits<std::uint32_t>::max() - 1;

// Builds byte sequences with little-endian numbers, as RIFF requires, whatever the host's byte
// order.
class Bytes {
public:
    void Code(const char* c) { m_b.insert(m_b.end(), c, c + 4); }
    void U32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            m_b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
    void U16(std::uint16_t v)
    {
        m_b.push_back(static_cast<std::uint8_t>(v));
        m_b.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    void Raw(const void* p, std::size_t n)
    {
        const auto* b = static_cast<const std::uint8_t*>(p);
        m_b.insert(m_b.end(), b, b + n);
    }
    std::vector<std::uint8_t>& Data() { return m_b; }

private:
    std::vector<std::uint8_t> m_b;
};

bool Compressed(const KS_VIDEOINFOHEADER& h)
{
    return h.bmiHeader.biCompression != KS_BI_RGB && h.bmiHeader.biCompression != 3; // BI_BITFIELDS
}

} // namespace

AviMuxFile::AviMuxFile(const KS_VIDEOINFOHEADER& header, WriteAt write)
    : m_format(header), m_write(std::move(write)) { }

std::vector<std::uint8_t> AviMuxFile::Header() const
{
    const KS_BITMAPINFOHEADER& bmi = m_format.bmiHeader;
    const auto frames = static_cast<std::uint32_t>(m_index.size());
    const std::uint64_t frameTime = m_format.AvgTimePerFrame > 0 ? m_format.AvgTimePerFrame : 400000;
    // With no frames m_end is 224 and the empty index takes 8 bytes, so the end is 232 and the
    // RIFF size, which leaves out its own first 8 bytes, is 224.
    const std::uint64_t riffEnd = m_end + 8 + 16 * m_index.size(); // the index follows the frames
    Bytes b;
    b.Code("RIFF");
    b.U32(static_cast<std::uint32_t>(std::max<std::uint64_t>(riffEnd, kFirstChunkOffset) - 8));
    b.Code("AVI ");
    b.Code("LIST");
    b.U32(static_cast<std::uint32_t>(kMoviListOffset - 20));
    b.Code("hdrl");
    b.Code("avih");
    b.U32(56);
    b.U32(static_cast<std::uint32_t>(frameTime / 10)); // microseconds a frame
    // Peak bytes a second, from the largest frame: 1000 bytes at a frame time of 400000 gives
    // 25000. Computed in 64 bits and capped, since a very short frame time could exceed the field.
    b.U32(static_cast<std::uint32_t>(std::min<std::uint64_t>(std::uint64_t(m_largest) * 10000000 / frameTime,
                                                             std::numeric_limits<std::uint32_t>::max())));
    b.U32(0);
    b.U32(kAvifHasIndex);
    b.U32(frames);
    b.U32(0);
    b.U32(1); // streams
    b.U32(m_largest);
    b.U32(static_cast<std::uint32_t>(bmi.biWidth));
    // A negative height marks top-down rows; the header fields take the plain size, while the
    // format block below keeps the sign.
    b.U32(static_cast<std::uint32_t>(std::abs(bmi.biHeight)));
    for (int i = 0; i < 4; ++i)
        b.U32(0);
    b.Code("LIST");
    b.U32(4 + (8 + 56) + (8 + 40));
    b.Code("strl");
    b.Code("strh");
    b.U32(56);
    b.Code("vids");
    b.U32(Compressed(m_format) ? bmi.biCompression : 0);
    b.U32(0); // flags
    b.U16(0); // priority
    b.U16(0); // language
    b.U32(0); // initial frames
    b.U32(static_cast<std::uint32_t>(frameTime)); // scale / rate = seconds a frame
    b.U32(10000000);
    b.U32(0); // start
    b.U32(frames);
    b.U32(m_largest);
    b.U32(0xFFFFFFFFu); // quality: default
    b.U32(0); // sample size: frames vary
    b.U16(0);
    b.U16(0);
    b.U16(static_cast<std::uint16_t>(bmi.biWidth));
    b.U16(static_cast<std::uint16_t>(std::abs(bmi.biHeight)));
    b.Code("strf");
    b.U32(40);
    KS_BITMAPINFOHEADER strf = bmi;
    // Exactly 40 bytes are written, so the size field must say 40 even if the source format
    // declared a longer header.
    strf.biSize = 40;
    b.Raw(&strf, 40);
    b.Code("LIST");
    b.U32(static_cast<std::uint32_t>(std::max<std::uint64_t>(m_end, kFirstChunkOffset) - kMoviListOffset - 8));
    b.Code("movi");
    return std::move(b.Data());
}

bool AviMuxFile::Begin()
{
    m_index.clear();
    m_largest = 0;
    m_end = kFirstChunkOffset;
    const std::vector<std::uint8_t> header = Header();
    return m_write(0, header.data(), header.size());
}

bool AviMuxFile::AddFrame(const void* data, std::uint32_t size, bool keyFrame)
{
    // Chunks start on even offsets: 5 bytes of data take 8 + 5 + 1 = 14 bytes in the file, though
    // the chunk's size field still says 5.
    const std::uint64_t padded = 8 + size + (size & 1);
    // The index grows by 16 bytes a frame and must fit as well.
    if (m_end + padded + 8 + 16 * (m_index.size() + 1) > kMaxRiffSize)
        return false;
    Bytes chunk;
    chunk.Code(Compressed(m_format) ? "00dc" : "00db");
    chunk.U32(size);
    // On failure the totals stay as they were, so a later frame or the index starts at the same
    // offset and covers the partial chunk.
    if (!m_write(m_end, chunk.Data().data(), 8) || (size && !m_write(m_end + 8, data, size)))
        return false;
    if (size & 1) {
        const std::uint8_t pad = 0;
        if (!m_write(m_end + 8 + size, &pad, 1))
            return false;
    }
    // Offsets count from the "movi" code at 220, so the first frame is at 4 and, after a 5-byte
    // frame, the second is at 18.
    m_index.push_back({static_cast<std::uint32_t>(m_end - (kMoviListOffset + 8)), size, keyFrame});
    m_largest = std::max(m_largest, size);
    m_end += padded;
    return true;
}

bool AviMuxFile::Finish()
{
    Bytes idx;
    idx.Code("idx1");
    idx.U32(static_cast<std::uint32_t>(16 * m_index.size()));
    for (const IndexEntry& e : m_index) {
        idx.Code(Compressed(m_format) ? "00dc" : "00db");
        idx.U32(e.keyFrame ? kAviifKeyFrame : 0);
        idx.U32(e.offset);
        idx.U32(e.size);
    }
    // The index goes first: the final header, which announces it and the frame count, is written
    // once the index is in place.
    if (!m_write(m_end, idx.Data().data(), idx.Data().size()))
        return false;
    const std::vector<std::uint8_t> header = Header();
    return m_write(0, header.data(), header.size());
}

} // namespace dshow
