// The verbatim-prefix rules of the home platform's canonical paths, as pure string functions over
// UTF-8 text. A final path name comes back as "\\?\C:\..." (or "\\?\UNC\server\share\..."); the
// prefix is dropped only where the plain form names the same file. Linux paths have no such prefix;
// these rules serve a home-platform file-system layer.
#pragma once

#include <string>
#include <string_view>

namespace quillmere::core {

inline constexpr std::string_view kVerbatimPrefix = "\\\\?\\";
inline constexpr std::size_t kMaxPlainPathUnits = 260;  // UTF-16 code units, prefix included
inline constexpr std::size_t kMaxNameUnits = 255;       // UTF-16 code units

// True for AUX, NUL, PRN, CON, COM1..COM9 and LPT1..LPT9 in any ASCII case, looking at the name up
// to its last dot with trailing dots and spaces removed ("con.txt" and "Lpt1 ." are reserved).
bool is_reserved_device_name(std::string_view name);

// True when `name` may appear in a plain drive path: non-empty, valid UTF-8, at most 255 UTF-16
// units, no character below U+0020 nor any of " * / : < > ? \ |, no trailing space or dot, and not
// a reserved device name.
bool is_plain_path_name(std::string_view name);

// `path` without its verbatim prefix when it is a verbatim drive path ("\\?\X:\" followed by
// plain names, no "." or ".." and no empty name) whose plain form is at most 260 UTF-16 units and
// valid UTF-8; otherwise `path` unchanged (network and other verbatim forms always stay verbatim).
std::string simplify_verbatim_path(std::string_view path);

}  // namespace quillmere::core
