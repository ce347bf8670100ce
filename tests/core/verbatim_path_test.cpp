/*
 * Tests simplify_verbatim_path, which drops the "\\?\" prefix from a drive path only when the
 * plain form names the same file. It also tests per-name checks for length and reserved device
 * names, and UTF-8 validation, lossy repair and UTF-16 length counting. The prefix stays for
 * network and volume paths, a drive without a root separator, invalid UTF-8, paths over 260 UTF-16
 * units, and names the plain form would alter: trailing dots or spaces, "." and "..", empty names,
 * reserved names, forbidden or control characters and slashes.
 */
#include "core/verbatim_path.h"

#include <gtest/gtest.h>

#include <string>

#include "core/utf8.h"

namespace quillmere::core {
namespace {

TEST(VerbatimPath, DropsThePrefixOnlyWhereThePlainFormNamesTheSamePath) {
  // "\\?\C:\" is 7 units: with 100 + 1 + 152 more the path is exactly 260 units long.
  const std::string at_limit = "\\\\?\\C:\\" + std::string(100, 'x') + "\\" + std::string(152, 'y');
  struct Case {
    const char* name;
    std::string input;
    std::string expected;
  };
  // substr(4) removes exactly the four prefix characters and keeps "C:\".
  const Case cases[] = {
      {"plain drive path", "\\\\?\\C:\\Users\\Ana\\Downloads", "C:\\Users\\Ana\\Downloads"},
      {"drive root", "\\\\?\\D:\\", "D:\\"},
      {"lower-case drive letter", "\\\\?\\e:\\data", "e:\\data"},
      {"non-ASCII names", "\\\\?\\C:\\Fotos\\Überall ✓", "C:\\Fotos\\Überall ✓"},
      {"network path stays verbatim", "\\\\?\\UNC\\server\\share\\dir", "\\\\?\\UNC\\server\\share\\dir"},
      {"volume GUID path stays verbatim", "\\\\?\\Volume{1234}\\dir", "\\\\?\\Volume{1234}\\dir"},
      {"no prefix is left alone", "C:\\plain", "C:\\plain"},
      {"drive without root separator", "\\\\?\\C:", "\\\\?\\C:"},
      {"name ending in a dot", "\\\\?\\C:\\data\\name.", "\\\\?\\C:\\data\\name."},
      {"name ending in a space", "\\\\?\\C:\\data\\name ", "\\\\?\\C:\\data\\name "},
      {"dot component", "\\\\?\\C:\\data\\.\\x", "\\\\?\\C:\\data\\.\\x"},
      {"dot-dot component", "\\\\?\\C:\\data\\..\\x", "\\\\?\\C:\\data\\..\\x"},
      {"empty name", "\\\\?\\C:\\data\\\\x", "\\\\?\\C:\\data\\\\x"},
      {"trailing separator", "\\\\?\\C:\\data\\", "\\\\?\\C:\\data\\"},
      {"reserved device name", "\\\\?\\C:\\data\\CON", "\\\\?\\C:\\data\\CON"},
      {"reserved with extension", "\\\\?\\C:\\data\\nul.txt", "\\\\?\\C:\\data\\nul.txt"},
      {"reserved COM digit", "\\\\?\\C:\\com7", "\\\\?\\C:\\com7"},
      {"COM0 is not reserved", "\\\\?\\C:\\COM0", "C:\\COM0"},
      {"reserved word inside a longer stem", "\\\\?\\C:\\console", "C:\\console"},
      {"forbidden character", "\\\\?\\C:\\a<b", "\\\\?\\C:\\a<b"},
      {"control character", "\\\\?\\C:\\a\x01z", "\\\\?\\C:\\a\x01z"},
      {"slash in a name", "\\\\?\\C:\\a/b", "\\\\?\\C:\\a/b"},
      {"path of 260 units", at_limit, at_limit.substr(4)},
      {"path of 261 units", at_limit + "z", at_limit + "z"},
      {"invalid UTF-8 name", "\\\\?\\C:\\a\xff", "\\\\?\\C:\\a\xff"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(simplify_verbatim_path(c.input), c.expected);
  }
}

TEST(VerbatimPath, TotalLengthCountsUtf16UnitsWithThePrefix) {
  // 7 units of prefix and drive, then names whose characters take two UTF-16 units each.
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600, two UTF-16 units
  std::string at_limit = "\\\\?\\C:\\";
  for (int i = 0; i < 126; ++i) at_limit += emoji;  // 7 + 252 = 259
  at_limit += "a";                                  // 260
  EXPECT_EQ(simplify_verbatim_path(at_limit), at_limit.substr(4));
  // One more unit makes 261, so the prefix stays.
  EXPECT_EQ(simplify_verbatim_path(at_limit + "b"), at_limit + "b");
}

TEST(VerbatimPath, NameLengthLimitIsInUtf16Units) {
  // 255 units is the longest name accepted. 128 four-byte characters count as 256 units though
  // they are only 128 characters.
  EXPECT_TRUE(is_plain_path_name(std::string(255, 'a')));
  EXPECT_FALSE(is_plain_path_name(std::string(256, 'a')));
  std::string pairs;
  for (int i = 0; i < 128; ++i) pairs += "\xF0\x9F\x98\x80";  // 256 units in 128 characters
  EXPECT_FALSE(is_plain_path_name(pairs));
}

TEST(VerbatimPath, ReservedDeviceNames) {
  struct Case {
    const char* name;
    bool reserved;
  };
  // By these cases, the stem is what remains after dropping only the last extension and any
  // trailing spaces and dots, compared case-insensitively. "lpt1 . .md" reduces to lpt1, while
  // "con.tar.gz" leaves con.tar. The numbered names take one digit from 1 to 9, so lpt10 and COM0
  // are not reserved.
  const Case cases[] = {
      {"AUX", true},  {"nul", true},    {"Prn.txt", true}, {"CON .", true},      {"con.tar.gz", false},
      {"LPT9", true}, {"lpt10", false}, {"COM1.", true},   {"COMA", false},      {"x.CON", false},
      {"", false},    {"NUL ..", true}, {"AUXI", false},   {"lpt1 . .md", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_reserved_device_name(c.name), c.reserved);
  }
}

TEST(Utf8, ValidityAndLossyReplacement) {
  struct Case {
    const char* name;
    std::string input;
    bool valid;
    std::string lossy;
  };
  const std::string fffd = "\xEF\xBF\xBD";
  // An invalid byte becomes one U+FFFD each: two for the overlong pair, three for the surrogate,
  // four above U+10FFFF. A truncated sequence becomes a single one, and following ASCII is kept.
  const Case cases[] = {
      {"ASCII", "abc", true, "abc"},
      {"two-byte", "\xC3\xA9", true, "\xC3\xA9"},
      {"four-byte", "\xF0\x9F\x98\x80", true, "\xF0\x9F\x98\x80"},
      {"lone continuation", "a\x80z", false, "a" + fffd + "z"},
      {"overlong", "\xC0\xAF", false, fffd + fffd},
      {"surrogate", "\xED\xA0\x80", false, fffd + fffd + fffd},
      {"truncated three-byte", "\xE2\x82", false, fffd},
      {"truncated then ASCII",
       "\xE2\x82"
       "a",
       false, fffd + "a"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", false, fffd + fffd + fffd + fffd},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(is_valid_utf8(c.input), c.valid);
    EXPECT_EQ(utf8_lossy(c.input), c.lossy);
  }
  // One unit each for the ASCII, two-byte and three-byte characters and two for the four-byte one:
  // 5.
  EXPECT_EQ(utf16_length("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"), 5U);
}

}  // namespace
}  // namespace quillmere::core
