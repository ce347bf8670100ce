// UTF-8 text checks for file names and paths, which reach us as arbitrary bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quillmere::core {

// True when `text` is well-formed UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every maximal ill-formed subsequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view text);

// The number of UTF-16 code units of valid UTF-8 `text`.
std::size_t utf16_length(std::string_view text);

}  // namespace quillmere::core
