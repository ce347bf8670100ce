// The operating system's credential store: one secret text per entry, found by a service name and a
// user name. Served here by the Secret Service (libsecret); tests use an in-memory store to make
// each operation fail on purpose.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace quillmere::platform {

// Which entry: `service` and `user_name` find it, `label` is what a keyring manager shows.
struct CredentialEntry {
  std::string service;
  std::string user_name;
  std::string label;
};

// A secret may take at most this many bytes when written as UTF-16 code units.
inline constexpr std::size_t kMaxCredentialSecretUtf16Bytes = 2560;

// The size of `text` (valid UTF-8) as UTF-16 code units, in bytes.
std::size_t utf16_byte_length(std::string_view text);

enum class SecretReadStatus { found, not_found, failed };

struct SecretRead {
  SecretReadStatus status = SecretReadStatus::failed;
  std::string secret;  // the stored text when found; always valid UTF-8
};

enum class SecretDeleteStatus { deleted, not_found, failed };

// Every call blocks on the store; call from worker threads only. Implementations are thread-safe.
class CredentialStore {
 public:
  virtual ~CredentialStore() = default;

  // Connects to the store; false when no store serves this session.
  virtual bool open() = 0;
  // The entry's secret. A secret that is not UTF-8 text counts as failed, not as missing.
  virtual SecretRead read(const CredentialEntry& entry) = 0;
  // Creates or replaces the entry. False when the store refuses, or when the secret is over
  // kMaxCredentialSecretUtf16Bytes.
  virtual bool write(const CredentialEntry& entry, std::string_view secret) = 0;
  virtual SecretDeleteStatus remove(const CredentialEntry& entry) = 0;
};

// The desktop session's Secret Service. Cheap to create; connects on open().
std::unique_ptr<CredentialStore> make_secret_service_store();

}  // namespace quillmere::platform
