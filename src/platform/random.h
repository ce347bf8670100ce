// Random bytes from the operating system's random source.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace quillmere::platform {

// Fills `out` from the kernel's random source. Aborts the process if the source is unavailable,
// which on a running Linux system only happens before the pool is initialised at boot. Any thread.
void fill_random(std::span<std::uint8_t> out);

// A fresh random version-4 UUID in its 36-character lower-case hyphenated form.
std::string new_uuid_v4();

}  // namespace quillmere::platform
