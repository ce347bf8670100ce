#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/encoding.h"
#include "core/os_error.h"
#include "platform/random.h"

namespace quillmere::platform {

void fill_random(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    const ssize_t n = getrandom(out.data() + filled, out.size() - filled, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      // Without randomness no identifier or sign-in secret can be trusted; there is no safe way on.
      std::fprintf(stderr, "the operating system random source failed: %s\n", core::os_error_text(errno).c_str());
      std::abort();
    }
    filled += static_cast<std::size_t>(n);
  }
}

std::string new_uuid_v4() {
  std::array<std::uint8_t, 16> bytes{};
  fill_random(bytes);
  return core::format_uuid_v4(bytes);
}

}  // namespace quillmere::platform
