// Reads an AVI file back for the tests: chunks by offset, the header records, the index
// records and the frame chunks of every RIFF segment.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

struct RiffChunk {
    std::string id; // four characters
    std::string kind; // list kind for "RIFF" and "LIST", else empty
    std::uint64_t offset = 0; // of the chunk header
    std::uint32_t size = 0;
};

class RiffReader {
public:
    explicit RiffReader(std::string bytes) : m_bytes(std::move(bytes)) { }

    std::size_t Size() const { return m_bytes.size(); }
    std::uint32_t U32(std::uint64_t at) const
    {
        std::uint32_t v = 0;
        if (at + 4 <= m_bytes.size())
            std::memcpy(&v, m_bytes.data() + at, 4);
        return v;
    }
    std::uint64_t U64(std::uint64_t at) const { return U32(at) | (static_cast<std::uint64_t>(U32(at + 4)) << 32); }
    std::uint16_t U16(std::uint64_t at) const { return static_cast<std::uint16_t>(U32(at) & 0xFFFF); }
    std::string Text(std::uint64_t at, std::size_t n) const
    {
        return at + n <= m_bytes.size() ? m_bytes.substr(at, n) : std::string();
    }
    std::string Bytes(std::uint64_t at, std::size_t n) const { return Text(at, n); }

    // The top-level RIFF segments.
    std::vector<RiffChunk> Segments() const { return ChunksIn(0, m_bytes.size()); }
    // The chunks inside a list (or a RIFF), not descending further.
    std::vector<RiffChunk> Children(const RiffChunk& list) const
    {
        return ChunksIn(list.offset + 12, list.offset + 8 + list.size);
    }
    // The first chunk with the id (or list of that kind) anywhere below `parent`.
    bool Find(const RiffChunk& parent, const std::string& id, RiffChunk* out) const
    {
        for (const RiffChunk& c : Children(parent)) {
            if (c.id == id || c.kind == id) {
                *out = c;
                return true;
            }
            if (!c.kind.empty() && Find(c, id, out))
                return true;
        }
        return false;
    }
    // Data offset of a plain chunk.
    static std::uint64_t Data(const RiffChunk& c) { return c.offset + 8; }

private:
    std::vector<RiffChunk> ChunksIn(std::uint64_t from, std::uint64_t to) const
    {
        std::vector<RiffChunk> out;
        for (std::uint64_t at = from; at + 8 <= to && at + 8 <= m_bytes.size();) {
            RiffChunk c;
            c.id = Text(at, 4);
            c.offset = at;
            c.size = U32(at + 4);
            if (c.id == "RIFF" || c.id == "LIST")
                c.kind = Text(at + 8, 4);
            out.push_back(c);
            at += 8 + c.size + (c.size & 1);
        }
        return out;
    }
    std::string m_bytes;
};
