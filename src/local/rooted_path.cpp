/*
 * Splits a path that lies strictly below a canonical root into the folders below the root and the
 * final name. It returns nullopt for anything other than the root, a separator, and one or more
 * plain names.
 */
#include "local/rooted_path.h"

#include <string_view>

namespace quillmere::local {

std::optional<RootedPath> split_below(const std::string& path, const std::string& root) {
  // The root "/" ends in its separator; every other canonical root has none.
  const std::size_t base = root.ends_with('/') ? root.size() : root.size() + 1;
  // The separator check rejects a longer sibling name. For example, with root "/home/a", base is 8
  // and "/home/ab/x" fails because its eighth byte is 'b'. The size check rejects the root itself
  // and the root followed only by "/".
  if (path.size() <= base || !path.starts_with(root) || path[base - 1] != '/') return std::nullopt;
  const std::string_view below = std::string_view(path).substr(base);
  // Running while start <= size also examines the part after a trailing "/", so "x/" ends with an
  // empty name and is rejected, as are "x//y", "./x" and "../x".
  for (std::size_t start = 0; start <= below.size();) {
    std::size_t end = below.find('/', start);
    if (end == std::string_view::npos) end = below.size();
    const std::string_view name = below.substr(start, end - start);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    start = end + 1;
  }
  const std::size_t last = below.rfind('/');
  // For example, below "a/b/c" gives parent "a/b" and name "c", and below "c" gives parent "" and
  // name "c".
  if (last == std::string_view::npos) return RootedPath{std::string(), std::string(below)};
  return RootedPath{std::string(below.substr(0, last)), std::string(below.substr(last + 1))};
}

}  // namespace quillmere::local
