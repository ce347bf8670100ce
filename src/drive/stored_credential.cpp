/*
 * Keeps the Drive authorisation as one JSON entry in the platform credential store, converting
 * between StoredCredential and text and reading, writing and clearing that entry. Parsing is
 * strict and has no side effects; loading deletes any record that fails to parse, and clearing
 * falls back to writing an empty secret, which loading then reads as no credential.
 * ensure_credential_loaded reads the store outside the authorisation lock and then records the
 * result in DriveAuthorization. run_store_job turns an exception thrown by a store call into
 * kCredentialStoreStopped.
 */
#include "drive/stored_credential.h"

#include "core/json_reader.h"
#include "core/json_writer.h"
#include "drive/authorization.h"
#include "drive/status_records.h"

namespace quillmere::drive {
namespace {

using core::Json;

// Text or null (null is absent); any other type makes the record invalid.
bool read_account_member(const Json& account, std::string_view name, std::optional<std::string>& out) {
  const Json* value = core::find_json_member(account, name);
  if (value == nullptr || value->is_null()) return true;
  if (!value->is_string()) return false;
  out = value->get<std::string>();
  return true;
}

// Runs a store job; an exception that escapes it is an abnormal end.
template <class F>
auto run_store_job(F&& job) -> decltype(job()) {
  try {
    // The job's return type must be constructible from core::fail, so only Result-returning jobs
    // fit this wrapper.
    return job();
  } catch (...) {
    return core::fail(kCredentialStoreStopped);
  }
}

}  // namespace

platform::CredentialEntry stored_credential_entry() {
  // With the constants in the header the label is google-drive-oauth.io.quillmere.drive-auth.
  return {kCredentialServiceName, kCredentialUserName, std::string(kCredentialUserName) + "." + kCredentialServiceName};
}

std::string serialize_stored_credential(const StoredCredential& credential) {
  core::JsonWriter out;
  out.reserve(128);
  // The version is written as an unsigned integer so it passes the parser's is_number_unsigned
  // check.
  out.begin_object()
      .member("schemaVersion", std::uint64_t{1})
      .member("refreshToken", credential.refresh_token)
      .member("scope", credential.scope)
      .key("account");
  // key("account") leaves the writer waiting for a value; the helper supplies the whole account
  // object before end_object closes the outer one.
  serialize_google_drive_account(out, credential.account);
  out.end_object();
  return std::move(out).str();
}

std::optional<StoredCredential> parse_stored_credential(std::string_view text) {
  auto document = core::parse_json_strict(text);
  if (!document || !document->is_object()) return std::nullopt;
  const Json* version = core::find_json_member(*document, "schemaVersion");
  const Json* refresh_token = core::find_json_member(*document, "refreshToken");
  const Json* scope = core::find_json_member(*document, "scope");
  const Json* account = core::find_json_member(*document, "account");
  if (version == nullptr || refresh_token == nullptr || scope == nullptr || account == nullptr) return std::nullopt;
  // An integer from 0 to 255 without sign, fraction or exponent; only 1 is accepted.
  if (!version->is_number_unsigned() || version->get<std::uint64_t>() > 255) return std::nullopt;
  if (!refresh_token->is_string() || !scope->is_string() || !account->is_object()) return std::nullopt;

  StoredCredential credential;
  // A missing or null account member stays nullopt; any other non-text type rejects the whole
  // record.
  if (!read_account_member(*account, "displayName", credential.account.display_name) ||
      !read_account_member(*account, "emailAddress", credential.account.email_address) ||
      !read_account_member(*account, "photoLink", credential.account.photo_link)) {
    return std::nullopt;
  }
  credential.refresh_token = refresh_token->get<std::string>();
  credential.scope = scope->get<std::string>();
  // Type and range checks come first; a schemaVersion of 2, for example, passes the range check
  // above but is rejected here.
  if (version->get<std::uint64_t>() != 1 || credential.refresh_token.empty() ||
      !scope_list_contains(credential.scope, kDriveMetadataScope)) {
    return std::nullopt;
  }
  return credential;
}

core::Result<std::optional<StoredCredential>> load_stored_credential(platform::CredentialStore& store) {
  // A store that cannot be opened is reported as unavailable before any read is tried.
  if (!store.open()) return core::fail(kCredentialStoreUnavailable);
  const auto entry = stored_credential_entry();
  auto read = store.read(entry);
  switch (read.status) {
    // No entry is a success with no credential, unlike a failed read, which is an error.
    case platform::SecretReadStatus::not_found: return std::optional<StoredCredential>();
    case platform::SecretReadStatus::failed: return core::fail(kCredentialStoreUnavailable);
    case platform::SecretReadStatus::found: break;
  }
  // An empty secret is what a clear leaves behind when it could not delete the entry.
  if (read.secret.empty()) return std::optional<StoredCredential>();
  auto credential = parse_stored_credential(read.secret);
  // A rejected record is removed so later loads see not_found; the removal's own result is ignored
  // and the call still reads as none.
  if (!credential) (void)store.remove(entry);
  return credential;
}

core::Result<core::Unit> save_stored_credential(platform::CredentialStore& store, const StoredCredential& credential) {
  // The JSON is built before the store is opened, so serialisation does not depend on the store.
  const std::string json = serialize_stored_credential(credential);
  if (!store.open()) return core::fail(kCredentialStoreUnavailable);
  if (!store.write(stored_credential_entry(), json)) return core::fail(kCredentialSaveFailed);
  return core::Unit{};
}

core::Result<core::Unit> clear_stored_credential(platform::CredentialStore& store) {
  if (!store.open()) return core::fail(kCredentialStoreUnavailable);
  const auto entry = stored_credential_entry();
  // Any delete status other than failed counts as cleared, including the case where there was
  // nothing to delete.
  if (store.remove(entry) != platform::SecretDeleteStatus::failed) return core::Unit{};
  // The empty text left here is what load_stored_credential treats as no credential.
  if (store.write(entry, "")) return core::Unit{};
  return core::fail(kCredentialClearFailed);
}

core::Result<core::Unit> clear_stored_credential_async(platform::CredentialStore& store) {
  return run_store_job([&] { return clear_stored_credential(store); });
}

core::Result<core::Unit> ensure_credential_loaded(GoogleDriveState& state) {
  // An error from the authorisation section, such as the lock being unavailable, is returned as
  // is.
  auto loaded_already = state.authorization.with([](DriveAuthorization& auth) { return auth.credential_loaded; });
  if (!loaded_already) return std::move(loaded_already).take_error();
  if (*loaded_already) return core::Unit{};

  // This blocking read happens between two separate lock sections, so the authorisation lock is
  // free meanwhile.
  auto loaded = run_store_job([&] { return load_stored_credential(*state.credential_store); });
  if (!loaded) return std::move(loaded).take_error();

  return state.authorization.with([&](DriveAuthorization& auth) {
    // If the load failed, this step is never reached; credential_loaded stays false, so the next
    // call tries the store again.
    auth.credential = std::move(*loaded);
    auth.credential_loaded = true;
  });
}

}  // namespace quillmere::drive
