// The shared state of the Drive side: the HTTPS client, the operation lock that runs the Drive
// commands one after another, the authorisation record and the index of the last Drive scan.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "core/fair_mutex.h"
#include "core/guarded.h"
#include "core/result.h"
#include "drive/https_client.h"
#include "platform/credential_store.h"

namespace quillmere::drive {

inline constexpr const char* kAuthorizationUnavailable = "Google Drive authorization state is unavailable";
inline constexpr const char* kScanIndexUnavailable = "The Google Drive scan index is unavailable";

// Start-up prints this, a colon, a space and the client's error, then exits with status 101.
inline constexpr const char* kHttpsClientFailurePrefix = "the Google Drive HTTPS client could not be created";

// How retries wait: sleeps the calling thread for the given time. Tests record instead.
using RetryPause = std::function<void(std::chrono::milliseconds)>;
RetryPause real_retry_pause();

// The account's display data; absent members are unknown.
struct GoogleDriveAccount {
  std::optional<std::string> display_name;
  std::optional<std::string> email_address;
  std::optional<std::string> photo_link;
  friend bool operator==(const GoogleDriveAccount&, const GoogleDriveAccount&) = default;
};

// The saved authorisation, as kept in the credential store.
struct StoredCredential {
  std::string refresh_token;
  std::string scope;
  GoogleDriveAccount account;
  friend bool operator==(const StoredCredential&, const StoredCredential&) = default;
};

struct DriveAuthorization {
  std::optional<StoredCredential> credential;  // present exactly while connected
  std::optional<std::string> access_token;
  std::chrono::steady_clock::time_point access_token_expires_at{};  // meaningful with access_token
  bool credential_loaded = false;
};

struct DriveScanIndexEntry {
  std::string file_id;
  std::string version;
  std::optional<std::string> resource_key;
};

struct DriveScanIndex {
  std::unordered_map<std::string, DriveScanIndexEntry> entries;  // by scan identifier
};

struct GoogleDriveState {
  explicit GoogleDriveState(std::shared_ptr<HttpsClient> https_client, RetryPause retry_pause)
      : client(std::move(https_client)), pause(std::move(retry_pause)) {}

  std::shared_ptr<HttpsClient> client;
  RetryPause pause;
  // Held by each Drive command body from start to end; waiters are served in arrival order.
  core::FairMutex operation_lock;
  core::Guarded<DriveAuthorization> authorization{kAuthorizationUnavailable};
  core::Guarded<DriveScanIndex> scan_index{kScanIndexUnavailable};
  // Where the saved authorisation lives; tests put an in-memory store here.
  std::shared_ptr<platform::CredentialStore> credential_store = platform::make_secret_service_store();
};

struct DriveStateOptions {
  HttpsClientSettings client;
  RetryPause pause = real_retry_pause();
};

// The production state: Google's endpoints, the system CA store, real pauses. Fails with the
// client's error text when the HTTPS client cannot be built. Reads nothing else.
core::Result<std::unique_ptr<GoogleDriveState>> create_google_drive_state();
// The same with endpoints, trust and pauses given (tests).
core::Result<std::unique_ptr<GoogleDriveState>> create_google_drive_state(DriveStateOptions options);

// Empties the scan index; fails with kScanIndexUnavailable (changing nothing) when its lock is
// poisoned. Any thread; takes only the scan-index lock.
core::Result<core::Unit> invalidate_drive_scan_index(GoogleDriveState& state);

}  // namespace quillmere::drive
