// Paths inside the approved folder, reached from a handle on the folder rather than by resolving
// the path string again: every step down is taken without following a link and without leaving
// the folder, which makes the same decisions as comparing the canonical path with the folder, at
// the cost of one system call instead of one per path component.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace quillmere::local {

// A path strictly inside a root: the folders below the root ("" for the root itself) and the name.
struct RootedPath {
  std::string parent;
  std::string name;
};

// Splits `path` when it is `root` followed by one or more plain names ("/"-separated, none empty,
// "." or ".."); nullopt for any other path, which the callers then judge by its canonical form.
std::optional<RootedPath> split_below(const std::string& path, const std::string& root);

}  // namespace quillmere::local
