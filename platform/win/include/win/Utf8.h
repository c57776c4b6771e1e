// UTF-8, the program's text encoding, and UTF-16, the encoding of wide strings and BSTRs.
#pragma once

#include "win/WinTypes.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace win {

// Decodes the sequence that starts at text[pos] into `cp` and returns its length in bytes; 0 when it
// is ill-formed (a stray or truncated byte, an overlong form, a surrogate, a value past U+10FFFF).
WINAPI_EXPORT std::size_t DecodeUtf8(std::string_view text, std::size_t pos, char32_t& cp);

// Each ill-formed byte becomes U+FFFD; so does an unpaired surrogate.
WINAPI_EXPORT std::u16string Utf8ToUtf16(std::string_view text);
WINAPI_EXPORT std::string Utf16ToUtf8(std::u16string_view text);

} // namespace win
