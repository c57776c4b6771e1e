/*
 * Allocates, resizes, measures and frees length-prefixed BSTR strings, and converts them to and
 * from UTF-8. Allocation ends in one helper that writes the byte count, the text and a zero
 * terminator into one block and hands out a pointer just past the count. Length queries and
 * freeing step back over that prefix, so they must be given pointers that came from these
 * allocators. A null BSTR reads as an empty string and may be freed.
 */
#include "com/OleAuto.h"
#include "win/Utf8.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Layout: [uint32 byte length][bytes][two zero bytes], the BSTR pointing at the bytes. The block is
// rounded up so that an odd byte length still ends in a whole 16-bit terminator.
constexpr std::size_t kPrefix = sizeof(std::uint32_t);
// The 16 bytes of slack cover the 4-byte prefix and 3 bytes of padding, so the block size still
// fits in 32 bits.
constexpr std::size_t kMaxBytes = std::numeric_limits<std::uint32_t>::max() - 16;

BSTR AllocBytes(const void* data, std::size_t bytes)
{
    if (bytes > kMaxBytes)
        return nullptr;
    // Three zero bytes serve odd lengths: with 5 bytes of text, the zeros fill offsets 5 to 7, and
    // the 16-bit unit at offset 6 is a whole terminator.
    auto* block = static_cast<unsigned char*>(std::malloc(kPrefix + bytes + 3));
    if (!block)
        return nullptr;
    const auto len = static_cast<std::uint32_t>(bytes);
    std::memcpy(block, &len, kPrefix);
    // Null data with a nonzero length gives a zeroed buffer for the caller to fill.
    if (data)
        std::memcpy(block + kPrefix, data, bytes);
    else
        std::memset(block + kPrefix, 0, bytes);
    std::memset(block + kPrefix + bytes, 0, 3);
    return reinterpret_cast<BSTR>(block + kPrefix);
}

unsigned char* BlockOf(BSTR s) { return reinterpret_cast<unsigned char*>(s) - kPrefix; }

} // namespace

BSTR SysAllocString(const OLECHAR* text)
{
    if (!text)
        return nullptr;
    return AllocBytes(text, com::OleStrLen(text) * sizeof(OLECHAR));
}

BSTR SysAllocStringLen(const OLECHAR* text, UINT length)
{
    // Checked by division, before the multiplication below.
    if (length > kMaxBytes / sizeof(OLECHAR))
        return nullptr;
    return AllocBytes(text, std::size_t(length) * sizeof(OLECHAR));
}

BSTR SysAllocStringByteLen(const char* data, UINT byteLength) { return AllocBytes(data, byteLength); }

void SysFreeString(BSTR s)
{
    if (s)
        std::free(BlockOf(s));
}

UINT SysStringByteLen(BSTR s)
{
    if (!s)
        return 0;
    std::uint32_t len = 0;
    std::memcpy(&len, BlockOf(s), kPrefix);
    return len;
}

// An odd trailing byte is dropped: 5 bytes count as 2 characters.
UINT SysStringLen(BSTR s) { return SysStringByteLen(s) / sizeof(OLECHAR); }

INT SysReAllocString(BSTR* s, const OLECHAR* text)
{
    // Null text stores an allocated empty string, not a null BSTR.
    return SysReAllocStringLen(s, text, text ? static_cast<UINT>(com::OleStrLen(text)) : 0);
}

INT SysReAllocStringLen(BSTR* s, const OLECHAR* text, UINT length)
{
    if (!s)
        return FALSE;
    // A new block first: `text` may lie inside the old string.
    BSTR fresh = SysAllocStringLen(text, length);
    // On failure the old string stays in place and still belongs to the caller.
    if (!fresh)
        return FALSE;
    SysFreeString(*s);
    *s = fresh;
    return TRUE;
}

namespace com {

std::size_t OleStrLen(const OLECHAR* text)
{
    std::size_t n = 0;
    if (text)
        while (text[n])
            ++n;
    return n;
}

std::u16string Utf8ToUtf16(std::string_view in) { return win::Utf8ToUtf16(in); }

std::string Utf16ToUtf8(std::u16string_view in) { return win::Utf16ToUtf8(in); }

BSTR AllocBstr(std::string_view utf8)
{
    const std::u16string w = Utf8ToUtf16(utf8);
    return SysAllocStringLen(w.data(), static_cast<UINT>(w.size()));
}

BSTR AllocBstr(std::u16string_view text) { return SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

std::string BstrToUtf8(BSTR s) { return Utf16ToUtf8(BstrView(s)); }

} // namespace com
