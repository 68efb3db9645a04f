#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "trv/common/unicode.hpp"

namespace trv::unicode {
namespace {

struct Case {
  std::string input;
  std::string expected;
};

TEST(Unicode, LowerCaseAgreesWithTheFullMapping) {
  const std::vector<Case> cases = {
      {"Steel S235 ÄÖÜ", "steel s235 äöü"},
      {"İstanbul", "i\u0307stanbul"},       // unconditional SpecialCasing entry
      {"ISTANBUL ı", "istanbul ı"},         // no Turkish rule without a locale
      {"STRASSE ẞ ß", "strasse ß ß"},
      {"ﬁ ﬀ ǅ Ǆ", "ﬁ ﬀ ǆ ǆ"},                // ligatures have no lower form; titlecase digraph does
      {"ΟΔΟΣ", "οδος"},                      // final sigma at the end of the word
      {"ΟΔΟΣ ΚΑΙ ΣΟΦΙΑ", "οδος και σοφια"},
      {"Σ", "σ"},                            // a lone sigma is not word-final
      {"ΑΣ'Α", "ασ'α"},                      // an apostrophe is case-ignorable: a cased letter follows
      {"ΑΣ.", "ας."},
      {"ΑΣ1", "ας1"},
      {"ΑΣ\u0301", "ας\u0301"},              // combining marks are skipped
      {"ΣΑ", "σα"},
      {"Ω ΆΈ", "ω άέ"},
      {"ДОМ Ёж", "дом ёж"},
      {"ＡＢＣ Ⅻ Ⓐ", "ａｂｃ ⅻ ⓐ"},
      {"𐐀𞤀", "𐐨𞤢"},                         // outside the Basic Multilingual Plane
      {"mixed \xFF bytes A", "mixed \xFF bytes a"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(to_lower(c.input), c.expected) << c.input;
}

TEST(Unicode, TrimRemovesWhiteSpaceOnly) {
  const std::vector<Case> cases = {
      {"  steel \t\n", "steel"},
      {"\u00A0\u2003steel\u3000\u0085", "steel"},
      {"\u200Bsteel\u200B", "\u200Bsteel\u200B"},  // zero width space is not White_Space
      {"\uFEFFsteel", "\uFEFFsteel"},
      {" a b ", "a b"},
      {"\u2028\u2029", ""},
      {"é ", "é"},
      {" \xFF ", "\xFF"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trim(c.input), c.expected) << c.input;
  EXPECT_TRUE(is_blank(" \u3000\t"));
  EXPECT_TRUE(is_blank(""));
  EXPECT_FALSE(is_blank(" x "));
}

TEST(Unicode, ValidUtf8RefusesMalformedSequences) {
  for (std::string_view good : {"", "plain", "\u00e9\u20ac\U0001F600"}) EXPECT_TRUE(is_valid_utf8(good)) << good;
  // A stray continuation byte, an overlong '/', a surrogate, a value above U+10FFFF, a cut sequence.
  for (std::string_view bad : {"\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "ok\xE2\x82"}) {
    EXPECT_FALSE(is_valid_utf8(bad)) << bad;
  }
}

}  // namespace
}  // namespace trv::unicode
