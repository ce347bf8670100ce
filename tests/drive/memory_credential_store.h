// An in-memory credential store whose operations can be made to fail (or to throw, as a store job
// that ends abnormally would).
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

#include "platform/credential_store.h"

namespace quillmere::testing {

// Secrets are kept in a map keyed by service and user name. Each fail flag makes only its own
// operation report failure. throw_everywhere makes open, read, write and remove throw before they
// do anything else. removes counts every remove call, including ones that fail.
class MemoryCredentialStore final : public platform::CredentialStore {
 public:
  bool fail_open = false;
  bool fail_read = false;
  bool fail_write = false;
  bool fail_remove = false;
  bool throw_everywhere = false;
  int removes = 0;

  bool open() override {
    check();
    // fail_open changes only what open returns; read, write and remove still work normally
    // afterwards.
    return !fail_open;
  }
  platform::SecretRead read(const platform::CredentialEntry& entry) override {
    check();
    std::lock_guard lock(mutex_);
    // Reports failure even when an entry exists, so a caller cannot tell whether there is one.
    if (fail_read) return {platform::SecretReadStatus::failed, {}};
    const auto found = secrets_.find(key(entry));
    if (found == secrets_.end()) return {platform::SecretReadStatus::not_found, {}};
    return {platform::SecretReadStatus::found, found->second};
  }
  bool write(const platform::CredentialEntry& entry, std::string_view secret) override {
    check();
    std::lock_guard lock(mutex_);
    // A refused write leaves any earlier secret for the entry unchanged. The size limit is counted
    // in UTF-16 bytes, not in the string's UTF-8 length.
    if (fail_write || platform::utf16_byte_length(secret) > platform::kMaxCredentialSecretUtf16Bytes) return false;
    secrets_[key(entry)] = std::string(secret);
    labels_[key(entry)] = entry.label;
    return true;
  }
  platform::SecretDeleteStatus remove(const platform::CredentialEntry& entry) override {
    check();
    std::lock_guard lock(mutex_);
    ++removes;
    if (fail_remove) return platform::SecretDeleteStatus::failed;
    // erase returns how many entries went, so an absent entry gives not_found rather than deleted.
    return secrets_.erase(key(entry)) == 1 ? platform::SecretDeleteStatus::deleted
                                           : platform::SecretDeleteStatus::not_found;
  }

  // The secret stored for the Drive credential entry (service, user), if any.
  std::optional<std::string> secret(const platform::CredentialEntry& entry) {
    std::lock_guard lock(mutex_);
    const auto found = secrets_.find(key(entry));
    if (found == secrets_.end()) return std::nullopt;
    return found->second;
  }
  // Unlike write, put skips check, the fail flags and the size limit. Tests use it to seed any
  // text, including an empty or oversized secret.
  void put(const platform::CredentialEntry& entry, std::string secret) {
    std::lock_guard lock(mutex_);
    secrets_[key(entry)] = std::move(secret);
  }

 private:
  void check() const {
    if (throw_everywhere) throw std::runtime_error("store job died");
  }
  // Joins service and user name with a newline to form one map key.
  static std::string key(const platform::CredentialEntry& entry) { return entry.service + '\n' + entry.user_name; }

  std::mutex mutex_;
  std::map<std::string, std::string> secrets_;
  std::map<std::string, std::string> labels_;
};

}  // namespace quillmere::testing
