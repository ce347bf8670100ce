#include "platform/credential_store.h"

namespace quillmere::platform {

std::size_t utf16_byte_length(std::string_view text) {
  std::size_t bytes = 0;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte & 0xC0) == 0x80) continue;  // continuation byte
    // Four-byte sequences lie outside the basic plane and take a surrogate pair.
    bytes += byte >= 0xF0 ? 4 : 2;
  }
  return bytes;
}

}  // namespace quillmere::platform
