// Random bytes, truncations and mutations of valid documents never crash any reader.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "trv/common/records.hpp"

namespace trv {
namespace {

// Mixes escapes, a surrogate pair, several exponent spellings, negative zero, nulls, and a deeply
// nested unknown member. The second item is a bare positional array, which the Lot reader still
// counts as an item.
constexpr const char* kDocument =
    R"({"items":[{"id":"l1","name":"Lot \"1\" é\u00e9\ud83d\ude00","kind":"1d","material":"steel","grade":"S235",)"
    R"("profile":"40x40","thickness":null,"length":2500.5e0,"width":-0.0,"quantity":3,"reserved":0,"cost":1E2,)"
    R"("location":"A1","geometry":{"outer":[[0,0],[1,0.5],[1e-3,2]],"holes":[]},"isRemnant":false,"source":null,)"
    R"("extra":[[[{"deep":[true,false,null]}]]]},["l2","n","2d","m","g","p",1,2,3,4,5,6,"l",null,true,"s"]],"total":2})";

// Every reader runs on the same text, and the results are discarded, so only crashes or hangs can
// fail. The last pass repeats the page read with position tracking turned off.
void exercise(std::string_view text) {
  (void)json::parse(text);
  (void)json::from_text<Page<Lot>>(text);
  (void)json::from_text<std::vector<Remnant>>(text);
  json::ReadOptions no_positions;
  no_positions.positions = false;
  (void)json::from_text<Page<Lot>>(text, no_positions);
}

TEST(JsonFuzz, DocumentReadsWhole) {
  auto page = json::from_text<Page<Lot>>(kDocument);
  ASSERT_TRUE(page) << page.error().text();
  EXPECT_EQ(page->items.size(), 2u);
}

TEST(JsonFuzz, TruncationsMutationsAndNoiseNeverCrash) {
  const std::string document = kDocument;
  // Every prefix is tried, from the empty text to the whole document.
  for (std::size_t cut = 0; cut <= document.size(); ++cut) exercise(document.substr(0, cut));

  std::mt19937 random(20240601);
  std::uniform_int_distribution<int> byte(0, 255);
  const std::string alphabet = "{}[],:\"\\ntfu0123456789.eE+- \n\t";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  // round % 3 picks the edit kind: an arbitrary byte, a JSON-like character, or deleting 1 to 3
  // bytes. round % 4 gives 1 to 4 edits.
  for (int round = 0; round < 3000; ++round) {
    std::string mutated = document;
    std::uniform_int_distribution<std::size_t> where(0, mutated.size() - 1);
    int edits = 1 + round % 4;
    for (int e = 0; e < edits; ++e) {
      std::size_t at = where(random);
      if (round % 3 == 0)
        mutated[at] = static_cast<char>(byte(random));
      else if (round % 3 == 1)
        mutated[at] = alphabet[pick(random)];
      else
        mutated.erase(at, 1 + at % 3);
      // The range is rebuilt after each edit. On an empty text, size() - 1 would wrap, so editing
      // stops.
      if (mutated.empty()) break;
      where = std::uniform_int_distribution<std::size_t>(0, mutated.size() - 1);
    }
    exercise(mutated);
  }
  for (int round = 0; round < 2000; ++round) {
    // Noise lengths run from 0 to 63. Odd rounds draw from the alphabet and even rounds use
    // arbitrary bytes.
    std::string noise(static_cast<std::size_t>(round % 64), '\0');
    for (char& c : noise) c = round % 2 ? alphabet[pick(random)] : static_cast<char>(byte(random));
    exercise(noise);
  }
}

}  // namespace
}  // namespace trv
