// Unicode White_Space handling for texts that arrive from outside (environment values, request
// lines). Inputs are valid UTF-8.
#pragma once

#include <string_view>
#include <vector>

namespace quillmere::drive {

// True for the code points with the Unicode White_Space property.
bool is_unicode_white_space(char32_t c);

// `text` without White_Space characters at either end.
std::string_view trim_unicode_white_space(std::string_view text);

// The non-empty pieces of `text` between runs of White_Space characters.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

}  // namespace quillmere::drive
