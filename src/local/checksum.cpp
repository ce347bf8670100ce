#include "local/checksum.h"

#include <openssl/evp.h>

#include <array>
#include <memory>
#include <stdexcept>

#include "core/encoding.h"
#include "local/folder_approval.h"
#include "platform/file_system.h"

namespace quillmere::local {
namespace {

// A SHA-256 context; OpenSSL picks the CPU's SHA instructions where there are any.
class Sha256 {
 public:
  Sha256() : ctx_(EVP_MD_CTX_new(), &EVP_MD_CTX_free) {
    if (!ctx_ || EVP_DigestInit_ex(ctx_.get(), EVP_sha256(), nullptr) != 1) {
      throw std::runtime_error("SHA-256 is not available");
    }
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

 private:
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx_;
};

}  // namespace

std::string open_candidate_inspect_error(const std::string& io_error) {
  return "Unable to inspect the open checksum candidate: " + io_error;
}

std::string candidate_read_error(const std::string& io_error) {
  return "Unable to read checksum candidate: " + io_error;
}

core::Result<std::string> hash_checksum_candidate(const std::filesystem::path& path, const std::filesystem::path& root,
                                                  std::uint64_t expected_size) {
  auto metadata = platform::read_metadata(path);
  if (!metadata) return core::fail("Unable to inspect checksum candidate: " + metadata.error());
  if (metadata->kind == platform::FileKind::symlink || metadata->kind == platform::FileKind::other) {
    return core::fail("Checksum candidate changed into a symbolic link or reparse point");
  }
  auto canonical = platform::canonical_path(path);
  if (!canonical) return core::fail("Unable to resolve checksum candidate: " + canonical.error());
  if (!is_strictly_inside(*canonical, root))
    return core::fail("Checksum candidate resolved outside the approved folder");

  auto file = platform::ReadOnlyFile::open(*canonical);
  if (!file) return core::fail("Unable to open checksum candidate: " + file.error());
  auto opened = file->metadata();
  if (!opened) return core::fail(open_candidate_inspect_error(opened.error()));
  // Only a regular file is ever read: a FIFO or device that took the file's place is refused here.
  if (opened->kind != platform::FileKind::regular || opened->size != expected_size) {
    return core::fail("Checksum candidate changed after it was scanned");
  }

  Sha256 sha;
  const auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kChecksumReadBytes);
  std::uint64_t total = 0;
  for (;;) {
    auto read = file->read(std::span<std::uint8_t>(buffer.get(), kChecksumReadBytes));
    if (!read) return core::fail(candidate_read_error(read.error()));
    if (*read == 0) break;
    sha.update(buffer.get(), *read);
    total = (total > UINT64_MAX - *read) ? UINT64_MAX : total + *read;
  }
  if (total != expected_size) return core::fail("Checksum candidate changed while it was being read");
  return sha.hex_digest();
}

}  // namespace quillmere::local
