// Byte encodings: lower-case hex, base64 (standard, padded) and base64url without padding.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace quillmere::core {

std::string to_hex_lower(std::span<const std::uint8_t> bytes);
std::string base64_encode(std::span<const std::uint8_t> bytes);
std::string base64url_encode_unpadded(std::span<const std::uint8_t> bytes);

// The 36-character lower-case hyphenated text of a version-4 UUID made from 16 random bytes
// (the version and variant bits are set here).
std::string format_uuid_v4(std::array<std::uint8_t, 16> random_bytes);

}  // namespace quillmere::core
