/*
 * Checks the OAuth sign-in helpers through direct calls with fixed inputs. The cases cover the
 * loopback redirect URI for a port, random URL-safe tokens and their PKCE S256 challenge, and form
 * encoding of single values and of key-value lists. They also cover the full authorization URL,
 * its error on a bad endpoint, and matching a scope in a whitespace-separated list. The tests
 * share no state.
 */
#include "drive/authorization.h"

#include <gtest/gtest.h>

namespace quillmere::drive {
namespace {

// True when every character is an ASCII letter, digit, hyphen or underscore, the unpadded
// base64url alphabet; an empty string also passes.
bool url_safe(const std::string& text) {
  return text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_") ==
         std::string::npos;
}

TEST(Authorization, RedirectUri) {
  EXPECT_EQ(format_redirect_uri(1), "http://127.0.0.1:1/oauth2/callback");
  EXPECT_EQ(format_redirect_uri(53682), "http://127.0.0.1:53682/oauth2/callback");
  EXPECT_EQ(format_redirect_uri(65535), "http://127.0.0.1:65535/oauth2/callback");
}

TEST(Authorization, FreshTokensAndTheRfc7636Challenge) {
  // The expected 43 characters match 32 bytes in unpadded base64url, since ceil(32 * 4 / 3) = 43;
  // the loop checks all three tokens.
  const std::string verifier = random_url_safe_token(32);
  const std::string state = random_url_safe_token(32);
  const std::string next_verifier = random_url_safe_token(32);
  for (const std::string* token : {&verifier, &state, &next_verifier}) {
    EXPECT_EQ(token->size(), 43U);
    EXPECT_TRUE(url_safe(*token)) << *token;
  }
  EXPECT_NE(verifier, state);
  EXPECT_NE(verifier, next_verifier);
  // An S256 challenge encodes a 32-byte SHA-256 digest, so it also has 43 characters.
  EXPECT_EQ(pkce_code_challenge(verifier).size(), 43U);
  // RFC 7636, appendix B.
  EXPECT_EQ(pkce_code_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
            "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(Authorization, FormEncoding) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Letters, digits and *-._ pass unchanged and a space becomes '+'. Every other byte, including
  // '~' and bytes above 0x7F, becomes '%' plus two upper-case hex digits.
  const Case cases[] = {
      {"AZaz09*-._", "AZaz09*-._"},
      {"a b", "a+b"},
      {"http://127.0.0.1:1/oauth2/callback", "http%3A%2F%2F127.0.0.1%3A1%2Foauth2%2Fcallback"},
      {"~!'()+&=%", "%7E%21%27%28%29%2B%26%3D%25"},
      {"\xc3\xa9\x01", "%C3%A9%01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(form_urlencode(c.in), c.out);
  }
  // Keys and values are encoded alike, then joined with '=' within a pair and '&' between pairs,
  // in the given order.
  EXPECT_EQ(encode_form({{"token", "a b"}, {"x&", "="}}), "token=a+b&x%26=%3D");
}

TEST(Authorization, AuthorizationUrl) {
  auto url = build_authorization_url("123-abc.apps.googleusercontent.com", "http://127.0.0.1:53682/oauth2/callback",
                                     "state_value-1", "challenge-x_y");
  ASSERT_TRUE(url.ok());
  EXPECT_EQ(url.value(),
            "https://accounts.google.com/o/oauth2/v2/auth?client_id=123-abc.apps.googleusercontent.com"
            "&redirect_uri=http%3A%2F%2F127.0.0.1%3A53682%2Foauth2%2Fcallback&response_type=code"
            "&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.metadata&code_challenge=challenge-x_y"
            "&code_challenge_method=S256&prompt=consent&state=state_value-1");
  // The _at variant takes the endpoint as its first argument, so an unparsable endpoint yields an
  // error result instead of a URL.
  auto bad = build_authorization_url_at("not a url", "id", "uri", "state", "challenge");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error(), "The Google authorization endpoint is invalid");
}

TEST(Authorization, ScopeListContains) {
  // A scope matches only as a whole, case-sensitive token. Space, tab, CR, LF and form feed
  // separate tokens, but a vertical tab does not.
  const std::string scope = kDriveMetadataScope;
  struct Case {
    const char* name;
    std::string list;
    bool expected;
  };
  const Case cases[] = {
      {"alone", scope, true},
      {"single spaces", "openid " + scope + " email", true},
      {"several spaces", "openid   " + scope, true},
      {"tab and line breaks", "openid\t" + scope + "\r\nemail\f", true},
      {"longer scope only", scope + ".readonly", false},
      {"upper case", "HTTPS://WWW.GOOGLEAPIS.COM/AUTH/DRIVE.METADATA", false},
      {"vertical tabs join", "openid\v" + scope, false},
      {"empty", "", false},
      {"blank", " \t\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scope_list_contains(c.list, scope), c.expected);
  }
}

}  // namespace
}  // namespace quillmere::drive
