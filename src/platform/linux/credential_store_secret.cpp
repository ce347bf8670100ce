// The credential store on the freedesktop.org Secret Service, through libsecret. The entry is one
// item in the default collection with the attributes `service` and `username`; the secret is the
// text itself as UTF-8.
#include <libsecret/secret.h>

#include <mutex>

#include "platform/credential_store.h"

namespace quillmere::platform {
namespace {

// Items are stored and found under this schema name and the two string attributes below; the
// null-named entry ends the attribute list, and the zeros and nulls after it fill the schema's
// remaining fields.
const SecretSchema kSchema = {"org.freedesktop.Secret.Generic",
                              SECRET_SCHEMA_NONE,
                              {
                                  {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                  {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                              },
                              0,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr,
                              nullptr};

// The attribute table of one entry; the texts stay owned by the entry.
class Attributes {
 public:
  // The table has no destroy functions: the keys are string literals and the values point into the
  // entry's own strings, so the entry must outlive this object, and the destructor frees only the
  // table.
  explicit Attributes(const CredentialEntry& entry) : table_(g_hash_table_new(g_str_hash, g_str_equal)) {
    g_hash_table_insert(table_, const_cast<char*>("service"), const_cast<char*>(entry.service.c_str()));
    g_hash_table_insert(table_, const_cast<char*>("username"), const_cast<char*>(entry.user_name.c_str()));
  }
  ~Attributes() { g_hash_table_unref(table_); }
  // Copies are refused because two copies would each unref the same table.
  Attributes(const Attributes&) = delete;
  Attributes& operator=(const Attributes&) = delete;
  GHashTable* get() const { return table_; }

 private:
  GHashTable* table_;
};

// Each operation first asks service() for the shared connection; the mutex guards only that
// connection.
class SecretServiceStore final : public CredentialStore {
 public:
  // Drops the reference that secret_service_get_sync handed to service().
  ~SecretServiceStore() override {
    if (service_ != nullptr) g_object_unref(service_);
  }

  bool open() override { return service() != nullptr; }

  SecretRead read(const CredentialEntry& entry) override {
    SecretService* svc = service();
    if (svc == nullptr) return {SecretReadStatus::failed, {}};
    Attributes attributes(entry);
    GError* error = nullptr;
    // A lookup that matches no item answers null without setting an error, which gives not_found
    // below.
    SecretValue* value = secret_service_lookup_sync(svc, &kSchema, attributes.get(), nullptr, &error);
    if (error != nullptr) {
      g_error_free(error);
      return {SecretReadStatus::failed, {}};
    }
    if (value == nullptr) return {SecretReadStatus::not_found, {}};
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    SecretRead result;
    // An empty secret is found as empty text. Bytes that are not valid UTF-8 leave `result` at its
    // default, failed with no text, so a stored 0xFF byte reads as failed rather than missing.
    if (length == 0) {
      result = {SecretReadStatus::found, {}};
    } else if (data != nullptr && g_utf8_validate(data, static_cast<gssize>(length), nullptr)) {
      result = {SecretReadStatus::found, std::string(data, length)};
    }
    secret_value_unref(value);
    return result;
  }

  bool write(const CredentialEntry& entry, std::string_view secret) override {
    // The limit is checked before connecting, so an oversized secret never reaches the store: 1280
    // ASCII characters make 2560 bytes and pass, while 1281 make 2562 and are refused.
    if (utf16_byte_length(secret) > kMaxCredentialSecretUtf16Bytes) return false;
    SecretService* svc = service();
    if (svc == nullptr) return false;
    Attributes attributes(entry);
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    // The item goes to the default collection under the entry's label; an item whose attributes
    // match is updated rather than duplicated.
    const gboolean stored = secret_service_store_sync(svc, &kSchema, attributes.get(), SECRET_COLLECTION_DEFAULT,
                                                      entry.label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    // The error text is dropped; the caller learns only whether the store succeeded.
    if (error != nullptr) g_error_free(error);
    return stored == TRUE;
  }

  SecretDeleteStatus remove(const CredentialEntry& entry) override {
    SecretService* svc = service();
    if (svc == nullptr) return SecretDeleteStatus::failed;
    Attributes attributes(entry);
    GError* error = nullptr;
    // When no item matches, clear answers FALSE with no error, which becomes not_found.
    const gboolean removed = secret_service_clear_sync(svc, &kSchema, attributes.get(), nullptr, &error);
    if (error != nullptr) {
      g_error_free(error);
      return SecretDeleteStatus::failed;
    }
    return removed == TRUE ? SecretDeleteStatus::deleted : SecretDeleteStatus::not_found;
  }

 private:
  // The session's Secret Service with an open session, or null when none answers. A failed
  // connection is tried again on the next call.
  SecretService* service() {
    // Serialises connecting, so concurrent first calls share one connection instead of each
    // opening their own.
    std::lock_guard lock(mutex_);
    if (service_ == nullptr) {
      GError* error = nullptr;
      // On failure service_ stays null, so the next call tries to connect again.
      service_ = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
      if (error != nullptr) g_error_free(error);
    }
    return service_;
  }

  std::mutex mutex_;
  SecretService* service_ = nullptr;
};

}  // namespace

// Creating the store does not connect; the first open() or operation does.
std::unique_ptr<CredentialStore> make_secret_service_store() { return std::make_unique<SecretServiceStore>(); }

}  // namespace quillmere::platform
