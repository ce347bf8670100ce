/*
 * Serves the built-in window icon as a read-only span over a static table of RGBA bytes.
 */
#include <cstdint>
#include <span>

#include "config/app_context.h"

namespace quillmere::config {
namespace {

constexpr std::uint8_t kWindowIconRgba[] = {
#include "config/window_icon_rgba.inc"
};
// The build stops unless the table holds 32 by 32 pixels of four bytes each.
static_assert(sizeof kWindowIconRgba == 32 * 32 * 4);

}  // namespace

std::span<const std::uint8_t> default_window_icon_rgba() { return kWindowIconRgba; }

}  // namespace quillmere::config
