/*
 * Checks the stored Drive credential record in several ways: its JSON parsing and written form,
 * load, save and clear against MemoryCredentialStore with injected failures, and the once-only
 * load into the shared Drive state. The same operations are also checked against the real Secret
 * Service from the test keyring. As these tests expect, a load deletes a record it cannot parse
 * but keeps an empty secret, which loads as no credential. A clear whose delete fails instead
 * overwrites the entry with the empty text.
 */
#include "drive/stored_credential.h"

#include <gtest/gtest.h>

#include "drive/authorization.h"
#include "keyring_session.h"
#include "memory_credential_store.h"

namespace quillmere::drive {
namespace {

using testing::MemoryCredentialStore;

// A scope list that holds the Drive metadata scope between two other scopes.
const std::string kScope = std::string("openid ") + kDriveMetadataScope + " email";

// Builds record text by concatenation. version and account go in unquoted, so a case can put any
// JSON text there. token and scope go inside quotes without escaping.
std::string record(std::string_view version, std::string_view token, std::string_view scope, std::string_view account) {
  return R"({"schemaVersion":)" + std::string(version) + R"(,"refreshToken":")" + std::string(token) +
         R"(","scope":")" + std::string(scope) + R"(","account":)" + std::string(account) + "}";
}

TEST(StoredCredential, RecordReading) {
  const std::string scope = kScope;
  struct Case {
    const char* name;
    std::string text;
    bool accepted;
  };
  // Per these cases: unknown members, even arrays, are ignored and white space may surround the
  // record. schemaVersion must be the plain integer 1 and the refresh token non-empty. The account
  // must be an object whose members are text or null. No member may appear twice, nothing may
  // follow the single value, and the required scope must appear as a whole word.
  const Case cases[] = {
      {"valid with empty account", record("1", "r", scope, "{}"), true},
      {"extra array members",
       R"({"x":[1,2],"schemaVersion":1,"refreshToken":"r","scope":")" + scope +
           R"(","account":{"y":[],"displayName":null}})",
       true},
      {"white space around", " \n" + record("1", "r", scope, "{}") + " \r\n\t", true},
      {"schema version 2", record("2", "r", scope, "{}"), false},
      {"schema version 256", record("256", "r", scope, "{}"), false},
      {"schema version as fraction", record("1.0", "r", scope, "{}"), false},
      {"schema version with exponent", record("1e0", "r", scope, "{}"), false},
      {"schema version as text", record("\"1\"", "r", scope, "{}"), false},
      {"empty refresh token", record("1", "", scope, "{}"), false},
      {"null account", record("1", "r", scope, "null"), false},
      {"account member not text", record("1", "r", scope, R"({"displayName":5})"), false},
      {"account member twice", record("1", "r", scope, R"({"photoLink":"a","photoLink":"b"})"), false},
      {"scope only as a prefix", record("1", "r", std::string(kDriveMetadataScope) + ".readonly", "{}"), false},
      {"missing account", R"({"schemaVersion":1,"refreshToken":"r","scope":")" + scope + R"("})", false},
      {"member twice",
       R"({"schemaVersion":1,"schemaVersion":1,"refreshToken":"r","scope":")" + scope + R"(","account":{}})", false},
      {"second value after", record("1", "r", scope, "{}") + " {}", false},
      {"NUL and junk after", record("1", "r", scope, "{}") + '\0' + "\xff{", false},
      {"array form", R"([1,"r",")" + scope + R"(",{}])", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_stored_credential(c.text).has_value(), c.accepted);
  }
  // A null display name loads as an empty optional, not as empty text.
  auto parsed = parse_stored_credential(record("1", "r", scope, R"({"displayName":null,"emailAddress":"a@b"})"));
  ASSERT_TRUE(parsed);
  EXPECT_FALSE(parsed->account.display_name);
  EXPECT_EQ(parsed->account.email_address, "a@b");
}

TEST(StoredCredential, WrittenForm) {
  StoredCredential credential{"r\"1", "s", {std::nullopt, "a@b", std::nullopt}};
  // Unset account members are left out of the written form, and the quote in the token is escaped.
  EXPECT_EQ(serialize_stored_credential(credential),
            R"({"schemaVersion":1,"refreshToken":"r\"1","scope":"s","account":{"emailAddress":"a@b"}})");
  EXPECT_EQ(stored_credential_entry().label, "google-drive-oauth.io.quillmere.drive-auth");
  // Pins the service name at 23 bytes.
  EXPECT_EQ(std::string(kCredentialServiceName).size(), 23U);
}

TEST(StoredCredential, LoadOutcomesOnMemoryStore) {
  const auto entry = stored_credential_entry();
  struct Case {
    const char* name;
    std::optional<std::string> secret;  // nullopt: no entry
    bool fail_open, fail_read;
    const char* error;  // "" when the load succeeds
    bool credential;
    bool entry_kept;
  };
  // An empty error string means the load succeeds. Open and read failures leave the entry in
  // place, while the version-2 record on a readable store is deleted.
  const Case cases[] = {
      {"no entry", std::nullopt, false, false, "", false, false},
      {"empty secret stays", std::string(), false, false, "", false, true},
      {"valid", record("1", "r", kScope, "{}"), false, false, "", true, true},
      {"invalid is deleted", record("2", "r", kScope, "{}"), false, false, "", false, false},
      {"store cannot open", record("1", "r", kScope, "{}"), true, false, kCredentialStoreUnavailable, false, true},
      {"store cannot read", record("2", "r", kScope, "{}"), false, true, kCredentialStoreUnavailable, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCredentialStore store;
    if (c.secret) store.put(entry, *c.secret);
    store.fail_open = c.fail_open;
    store.fail_read = c.fail_read;
    auto loaded = load_stored_credential(store);
    // Tests the C string for emptiness.
    if (*c.error != '\0') {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(loaded.error(), c.error);
    } else {
      ASSERT_TRUE(loaded.ok());
      EXPECT_EQ(loaded->has_value(), c.credential);
    }
    EXPECT_EQ(store.secret(entry).has_value(), c.entry_kept);
  }
}

TEST(StoredCredential, SaveAndClearFailures) {
  const auto entry = stored_credential_entry();
  const StoredCredential credential{"r", kScope, {}};
  {
    MemoryCredentialStore store;
    store.fail_open = true;
    EXPECT_EQ(save_stored_credential(store, credential).error(), kCredentialStoreUnavailable);
    EXPECT_EQ(clear_stored_credential(store).error(), kCredentialStoreUnavailable);
  }
  {
    MemoryCredentialStore store;
    store.fail_write = true;
    EXPECT_EQ(save_stored_credential(store, credential).error(), kCredentialSaveFailed);
  }
  {
    // Deletion fails: the entry is overwritten with the empty text, which later loads as none.
    MemoryCredentialStore store;
    ASSERT_TRUE(save_stored_credential(store, credential).ok());
    store.fail_remove = true;
    EXPECT_TRUE(clear_stored_credential(store).ok());
    // The failed delete was followed by a write of empty text, which loads as no credential.
    EXPECT_EQ(store.secret(entry), "");
    EXPECT_FALSE(load_stored_credential(store)->has_value());
    store.fail_write = true;
    // With both the delete and the fallback write failing, the clear reports its own error.
    EXPECT_EQ(clear_stored_credential(store).error(), kCredentialClearFailed);
  }
  {
    MemoryCredentialStore store;
    store.throw_everywhere = true;
    // A store that throws inside the async clear comes back as kCredentialStoreStopped rather than
    // as an exception.
    EXPECT_EQ(clear_stored_credential_async(store).error(), kCredentialStoreStopped);
  }
  {
    // Over 2,560 bytes as UTF-16: 1,281 two-byte code units do not fit.
    MemoryCredentialStore store;
    // The token alone is 1,300 units, past the 1,280-unit limit before the JSON around it is
    // counted.
    const StoredCredential big{std::string(1300, 'r'), kScope, {}};
    EXPECT_EQ(save_stored_credential(store, big).error(), kCredentialSaveFailed);
  }
}

// A failed load, whether it reports failure or throws, leaves credential_loaded false, so the next
// call reads the store again. After a success, the state keeps the credential and stops reading.
TEST(StoredCredential, EnsureLoadedReadsOnceAndRetriesAfterFailure) {
  auto state = create_google_drive_state();
  ASSERT_TRUE(state.ok());
  auto store = std::make_shared<MemoryCredentialStore>();
  (*state)->credential_store = store;
  store->put(stored_credential_entry(), record("1", "r", kScope, R"({"displayName":"Ana"})"));

  store->fail_read = true;
  EXPECT_EQ(ensure_credential_loaded(**state).error(), kCredentialStoreUnavailable);
  EXPECT_FALSE((*state)->authorization.with([](DriveAuthorization& a) { return a.credential_loaded; }).value());

  store->throw_everywhere = true;
  EXPECT_EQ(ensure_credential_loaded(**state).error(), kCredentialStoreStopped);

  store->throw_everywhere = false;
  store->fail_read = false;
  ASSERT_TRUE(ensure_credential_loaded(**state).ok());
  auto account = (*state)->authorization.with([](DriveAuthorization& a) { return a.credential->account; });
  EXPECT_EQ(account->display_name, "Ana");

  // Loaded once: the store is not read again.
  store->fail_open = true;
  // With open now failing, success shows that the store was not used again.
  EXPECT_TRUE(ensure_credential_loaded(**state).ok());
}

class SecretServiceStore : public ::testing::Test {
 protected:
  // Skips without a keyring and removes any entry left by an earlier run, ignoring whether one
  // existed.
  void SetUp() override {
    if (const std::string problem = testing::ensure_test_keyring(); !problem.empty()) GTEST_SKIP() << problem;
    store_ = platform::make_secret_service_store();
    ASSERT_TRUE(store_->open());
    (void)store_->remove(stored_credential_entry());
  }
  std::unique_ptr<platform::CredentialStore> store_;
};

TEST_F(SecretServiceStore, SaveLoadClearRoundTrip) {
  const StoredCredential credential{"1//refresh", kScope, {"Ana", std::nullopt, "https://photo"}};
  EXPECT_FALSE(load_stored_credential(*store_)->has_value());
  ASSERT_TRUE(save_stored_credential(*store_, credential).ok());
  auto loaded = load_stored_credential(*store_);
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ(**loaded, credential);
  // The secret in the store is exactly the serialized record.
  EXPECT_EQ(store_->read(stored_credential_entry()).secret, serialize_stored_credential(credential));

  ASSERT_TRUE(clear_stored_credential(*store_).ok());
  EXPECT_EQ(store_->read(stored_credential_entry()).status, platform::SecretReadStatus::not_found);
  EXPECT_TRUE(clear_stored_credential(*store_).ok());  // nothing to delete is fine
}

TEST_F(SecretServiceStore, SecretLimitCountsUtf16Units) {
  const auto entry = stored_credential_entry();
  // 1,280 code units fit exactly; "é" is two UTF-8 bytes but one UTF-16 unit, "😀" takes two units.
  EXPECT_TRUE(store_->write(entry, std::string(1280, 'a')));
  std::string accented;
  for (int i = 0; i < 1280; ++i) accented += "é";
  // 1,280 copies of "é" are 2,560 UTF-8 bytes but 1,280 UTF-16 units, so this fits.
  EXPECT_TRUE(store_->write(entry, accented));
  EXPECT_EQ(store_->read(entry).secret, accented);
  EXPECT_FALSE(store_->write(entry, std::string(1281, 'a')));
  std::string emoji;
  // 641 emoji are 1,282 units, one pair over the limit.
  for (int i = 0; i < 641; ++i) emoji += "😀";
  EXPECT_FALSE(store_->write(entry, emoji));
  EXPECT_EQ(store_->remove(entry), platform::SecretDeleteStatus::deleted);
  EXPECT_EQ(store_->remove(entry), platform::SecretDeleteStatus::not_found);
}

TEST_F(SecretServiceStore, InvalidRecordIsDeleted) {
  const auto entry = stored_credential_entry();
  // Load deletes this record because its token is empty; the empty secret written next is kept and
  // reads as found.
  ASSERT_TRUE(store_->write(entry, record("1", "", kScope, "{}")));
  EXPECT_FALSE(load_stored_credential(*store_)->has_value());
  EXPECT_EQ(store_->read(entry).status, platform::SecretReadStatus::not_found);
  ASSERT_TRUE(store_->write(entry, ""));
  EXPECT_FALSE(load_stored_credential(*store_)->has_value());
  EXPECT_EQ(store_->read(entry).status, platform::SecretReadStatus::found);
}

TEST(SecretServiceUnavailable, NoSessionBus) {
  // A store on a bus address that answers nothing reports itself unavailable (checked in a child
  // so that this process keeps its own connection).
  if (std::getenv("QM_CHILD_NO_BUS") == nullptr) {
    // In the parent, the same test binary is run again, filtered to this test, with a marker
    // variable and a bus address on a socket that does not exist. Its output is discarded, and
    // system returns 0 only when the child's expectations all pass.
    const std::string self = ::testing::internal::GetArgvs()[0];
    const std::string command = "QM_CHILD_NO_BUS=1 DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/bus '" + self +
                                "' --gtest_filter=SecretServiceUnavailable.NoSessionBus >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    return;
  }
  // In the child, open fails, and load and save both report the store unavailable.
  auto store = platform::make_secret_service_store();
  EXPECT_FALSE(store->open());
  EXPECT_EQ(load_stored_credential(*store).error(), kCredentialStoreUnavailable);
  EXPECT_EQ(save_stored_credential(*store, {"r", kScope, {}}).error(), kCredentialStoreUnavailable);
}

}  // namespace
}  // namespace quillmere::drive
