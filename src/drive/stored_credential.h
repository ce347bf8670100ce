// The one lasting piece of Drive state: the saved authorisation, kept as compact JSON in one entry of
// the operating system's credential store. Loaded into the DriveAuthorization on first use.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"
#include "drive/drive_state.h"
#include "platform/credential_store.h"

namespace quillmere::drive {

inline constexpr const char* kCredentialUserName = "google-drive-oauth";
// The program's own service name in the store (not the application identifier).
inline constexpr const char* kCredentialServiceName = "io.quillmere.drive-auth";

inline constexpr const char* kCredentialStoreUnavailable = "The operating system credential store is unavailable";
inline constexpr const char* kCredentialSaveFailed = "The operating system could not securely save Google Drive access";
inline constexpr const char* kCredentialClearFailed =
    "The operating system could not clear the saved Google Drive credential";
inline constexpr const char* kCredentialStoreStopped = "The operating system credential store stopped unexpectedly";

// Service name, user name, and the label "{user name}.{service name}".
platform::CredentialEntry stored_credential_entry();

// {"schemaVersion":1,"refreshToken":..,"scope":..,"account":{..}}, compact; absent account members
// are left out.
std::string serialize_stored_credential(const StoredCredential& credential);

// Reads a stored record strictly (all four members, schemaVersion 1, a non-empty refresh token, a
// scope list holding the Drive metadata scope). Nullopt for anything else. Pure.
std::optional<StoredCredential> parse_stored_credential(std::string_view text);

// The saved credential, nullopt when none is saved or the entry is empty. An invalid or rejected
// record is deleted (a failed deletion is ignored) and reads as none. Blocks.
core::Result<std::optional<StoredCredential>> load_stored_credential(platform::CredentialStore& store);

// Creates or replaces the entry. Blocks.
core::Result<core::Unit> save_stored_credential(platform::CredentialStore& store, const StoredCredential& credential);

// Deletes the entry (none is fine); where deletion fails, overwrites it with the empty text. Blocks.
core::Result<core::Unit> clear_stored_credential(platform::CredentialStore& store);

// clear_stored_credential as a job whose abnormal end (an exception) becomes
// kCredentialStoreStopped.
core::Result<core::Unit> clear_stored_credential_async(platform::CredentialStore& store);

// Loads the saved credential into state.authorization once per process: afterwards
// `credential_loaded` is true unless a message was returned. The authorisation lock is not held
// while the store is read. Call with the operation lock held.
core::Result<core::Unit> ensure_credential_loaded(GoogleDriveState& state);

}  // namespace quillmere::drive
