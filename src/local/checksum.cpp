#include "local/checksum.h"

#include <openssl/evp.h>

#include <array>
#include <cerrno>
#include <stdexcept>

#include "core/encoding.h"
#include "core/os_error.h"
#include "local/folder_approval.h"
#include "local/rooted_path.h"

namespace quillmere::local {

// SHA-256 with the algorithm looked up once; OpenSSL picks the CPU's SHA instructions where there
// are any. Holds the read buffer too, so neither is made again for every file.
class RootedChecksums::Digest {
 public:
  Digest() : md_(EVP_MD_fetch(nullptr, "SHA256", nullptr), &EVP_MD_free), ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!md_ || !ctx_) throw std::runtime_error("SHA-256 is not available");
  }
  void start() {
    if (EVP_DigestInit_ex(ctx_.get(), md_.get(), nullptr) != 1) throw std::runtime_error("SHA-256 start failed");
  }
  void update(const std::uint8_t* data, std::size_t size) {
    if (EVP_DigestUpdate(ctx_.get(), data, size) != 1) throw std::runtime_error("SHA-256 update failed");
  }
  std::string hex_digest() {
    std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(ctx_.get(), digest.data(), &length) != 1) {
      throw std::runtime_error("SHA-256 finish failed");
    }
    return core::to_hex_lower(std::span<const std::uint8_t>(digest.data(), length));
  }
  std::span<std::uint8_t> buffer() { return buffer_; }

 private:
  std::unique_ptr<EVP_MD, decltype(&EVP_MD_free)> md_;
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
  std::array<std::uint8_t, kChecksumReadBytes> buffer_;
};

namespace {

std::string inspect_error(const std::string& io_error) { return "Unable to inspect checksum candidate: " + io_error; }
std::string open_error(const std::string& io_error) { return "Unable to open checksum candidate: " + io_error; }

constexpr const char* kChangedIntoLink = "Checksum candidate changed into a symbolic link or reparse point";
constexpr const char* kResolvedOutside = "Checksum candidate resolved outside the approved folder";

bool is_link_or_special(const platform::FileMetadata& m) {
  return m.kind == platform::FileKind::symlink || m.kind == platform::FileKind::other;
}

}  // namespace

std::string open_candidate_inspect_error(const std::string& io_error) {
  return "Unable to inspect the open checksum candidate: " + io_error;
}

std::string candidate_read_error(const std::string& io_error) {
  return "Unable to read checksum candidate: " + io_error;
}

RootedChecksums::RootedChecksums(std::filesystem::path root)
    : root_(std::move(root)),
      root_handle_(platform::DirectoryHandle::open_plain(root_)),
      digest_(std::make_unique<Digest>()) {}

RootedChecksums::~RootedChecksums() = default;

core::Result<std::string> RootedChecksums::hash(const std::string& path, std::uint64_t expected_size) {
  if (root_handle_) {
    if (auto split = split_below(path, root_.native())) {
      if (last_parent_handle_ && last_parent_ == split->parent) {
        return hash_entry(*last_parent_handle_, split->name, expected_size);
      }
      last_parent_handle_.reset();
      auto parent = root_handle_->open_beneath(split->parent);
      // The way down fails exactly where the path itself could not be inspected.
      if (!parent) return core::fail(inspect_error(parent.error()));
      if (*parent) {
        last_parent_ = std::move(split->parent);
        last_parent_handle_ = std::move(*parent);
        return hash_entry(*last_parent_handle_, split->name, expected_size);
      }
    }
  }
  // A link or a step outside on the way, or a path not written as plain names below the root:
  // the canonical form decides, as it always would.
  return hash_by_canonical_path(std::filesystem::path(path), expected_size);
}

core::Result<std::string> RootedChecksums::hash_entry(const platform::DirectoryHandle& parent, const std::string& name,
                                                      std::uint64_t expected_size) {
  auto metadata = parent.metadata_of(name);
  if (!metadata) return core::fail(inspect_error(metadata.error()));
  if (is_link_or_special(*metadata)) return core::fail(kChangedIntoLink);
  // Reached from the root through plain folders, and not a link itself: the path is its own
  // canonical form and lies strictly inside the root.
  auto file = parent.open_file(name);
  if (!file) return core::fail(open_error(file.error()));
  return hash_open_file(*file, expected_size);
}

core::Result<std::string> RootedChecksums::hash_by_canonical_path(const std::filesystem::path& path,
                                                                  std::uint64_t expected_size) {
  auto metadata = platform::read_metadata(path);
  if (!metadata) return core::fail(inspect_error(metadata.error()));
  if (is_link_or_special(*metadata)) return core::fail(kChangedIntoLink);
  auto canonical = platform::canonical_path(path);
  if (!canonical) return core::fail("Unable to resolve checksum candidate: " + canonical.error());
  if (!is_strictly_inside(*canonical, root_)) return core::fail(kResolvedOutside);

  // Even so the file is opened from the root's handle, so nothing outside the root is ever read.
  if (!root_handle_) return core::fail(open_error(root_handle_.error()));
  const auto split = split_below(canonical->native(), root_.native());
  if (!split) return core::fail(kResolvedOutside);
  auto parent = root_handle_->open_beneath(split->parent);
  if (!parent) return core::fail(open_error(parent.error()));
  if (!*parent) return core::fail(open_error(core::os_error_text(ELOOP)));
  auto file = (*parent)->open_file(split->name);
  if (!file) return core::fail(open_error(file.error()));
  return hash_open_file(*file, expected_size);
}

core::Result<std::string> RootedChecksums::hash_open_file(platform::ReadOnlyFile& file, std::uint64_t expected_size) {
  auto opened = file.metadata();
  if (!opened) return core::fail(open_candidate_inspect_error(opened.error()));
  // Only a regular file is ever read: a FIFO or device that took the file's place is refused here.
  if (opened->kind != platform::FileKind::regular || opened->size != expected_size) {
    return core::fail("Checksum candidate changed after it was scanned");
  }
  const std::span<std::uint8_t> buffer = digest_->buffer();
  if (expected_size > buffer.size()) file.expect_sequential_read();
  digest_->start();
  std::uint64_t total = 0;
  for (;;) {
    auto read = file.read(buffer);
    if (!read) return core::fail(candidate_read_error(read.error()));
    if (*read == 0) break;
    digest_->update(buffer.data(), *read);
    total = (total > UINT64_MAX - *read) ? UINT64_MAX : total + *read;
  }
  if (total != expected_size) return core::fail("Checksum candidate changed while it was being read");
  return digest_->hex_digest();
}

core::Result<std::string> hash_checksum_candidate(const std::filesystem::path& path, const std::filesystem::path& root,
                                                  std::uint64_t expected_size) {
  return RootedChecksums(root).hash(path.native(), expected_size);
}

}  // namespace quillmere::local
