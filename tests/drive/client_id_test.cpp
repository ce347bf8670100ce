/*
 * Checks how the Google client identifier is chosen and validated. resolve_google_client_id_from
 * takes an optional variable value and a built-in fallback and returns either the trimmed
 * identifier or an error message. resolve_google_client_id reads the real environment on every
 * call, so changing the variable between calls changes the result.
 */
#include "drive/client_id.h"

#include <gtest/gtest.h>
#include <stdlib.h>

namespace quillmere::drive {
namespace {

// Every rejected identifier gets this message, except bytes that are not valid text, which get
// their own.
constexpr const char* kInvalid = "QUILLMERE_GOOGLE_CLIENT_ID is not a valid Google Desktop OAuth client ID";
const std::string kValid = "123456789012-abcdefghijklmnopqrstuvwxyz012345.apps.googleusercontent.com";

TEST(ClientId, ResolvesAndValidates) {
  struct Case {
    const char* name;
    std::optional<std::string> variable;
    std::string built_in;
    std::string outcome;  // the identifier, or the message
  };
  // Exactly 512 bytes: filler 'a's followed by the suffix. Prepending one more 'a' gives the
  // 513-byte case, which must fail.
  const std::string padded_to_512 =
      std::string(512 - kClientIdDomainSuffix.size(), 'a') + std::string(kClientIdDomainSuffix);
  // A set variable replaces the built-in value even when it is empty or blank. White space around
  // the value, Unicode included, is trimmed, but any inside is rejected. The suffix is
  // case-sensitive and may stand alone.
  const Case cases[] = {
      {"absent: built-in", std::nullopt, kValid, kValid},
      {"absent: built-in trimmed", std::nullopt, "  " + kValid + "\n", kValid},
      {"absent: empty built-in", std::nullopt, "", kInvalid},
      {"variable wins", kValid, "x", kValid},
      {"empty variable does not fall back", "", kValid, kInvalid},
      {"blank variable does not fall back", " \t\n", kValid, kInvalid},
      {"surrounding white space", " \t\r\n" + kValid + "\v\f ", "", kValid},
      {"surrounding Unicode white space", "\u3000\u00a0" + kValid + "\u2029\u0085", "", kValid},
      {"space inside", "1234 5678.apps.googleusercontent.com", "", kInvalid},
      {"plus inside", "1234+5678.apps.googleusercontent.com", "", kInvalid},
      {"non-ASCII letter", "1234\u00e95678.apps.googleusercontent.com", "", kInvalid},
      {"no-break space inside", "1234\u00a05678.apps.googleusercontent.com", "", kInvalid},
      {"suffix in upper case", "123456789012-abc.APPS.GOOGLEUSERCONTENT.COM", "", kInvalid},
      {"suffix missing its full stop", "123456789012-abcapps.googleusercontent.com", "", kInvalid},
      {"suffix alone", ".apps.googleusercontent.com", "", ".apps.googleusercontent.com"},
      {"shorter than the suffix", "googleusercontent.com", "", kInvalid},
      {"underscore allowed", "a_b-c.d.apps.googleusercontent.com", "", "a_b-c.d.apps.googleusercontent.com"},
      {"512 bytes", padded_to_512, "", padded_to_512},
      {"513 bytes", "a" + padded_to_512, "", kInvalid},
      {"not valid text", std::string("12\xff") + ".apps.googleusercontent.com", kValid,
       "QUILLMERE_GOOGLE_CLIENT_ID is not valid text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // An engaged optional means the variable is set, even to an empty string; nullopt means it is
    // absent.
    auto result = resolve_google_client_id_from(
        c.variable ? std::optional<std::string_view>(*c.variable) : std::nullopt, c.built_in);
    EXPECT_EQ(result.ok() ? result.value() : result.error(), c.outcome);
  }
}

TEST(ClientId, ReadsTheEnvironmentAfreshOnEveryCall) {
  // A third argument of 1 overwrites an existing value, so each resolve sees the latest setting.
  ASSERT_EQ(::setenv(kClientIdVariable, kValid.c_str(), 1), 0);
  EXPECT_EQ(resolve_google_client_id().value(), kValid);
  const std::string other = "999999999999-zzz.apps.googleusercontent.com";
  ASSERT_EQ(::setenv(kClientIdVariable, other.c_str(), 1), 0);
  EXPECT_EQ(resolve_google_client_id().value(), other);
  ASSERT_EQ(::setenv(kClientIdVariable, "", 1), 0);
  EXPECT_EQ(resolve_google_client_id().error(), kInvalid);
  ASSERT_EQ(::unsetenv(kClientIdVariable), 0);
  // With the variable unset, the built-in value decides, so success is expected exactly when
  // built_in_google_client_id() is non-empty.
  auto built_in = resolve_google_client_id();
  EXPECT_EQ(built_in.ok(), !built_in_google_client_id().empty());
}

}  // namespace
}  // namespace quillmere::drive
