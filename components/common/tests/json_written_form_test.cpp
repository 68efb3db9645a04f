// The short cuts of large replies write exactly the bytes of the full path: a stored
// text is copied only when it is the sorted writer's own text, and a record written
// straight from its members reads like its value written with sorted keys.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "trv/common/records.hpp"

namespace trv {
namespace {

// Reads the stored text, with failures turning into null, and writes it with sorted keys.
std::string full_path(std::string_view stored) { return json::write(json::json_value(stored)); }

// write_stored appends to out. It must match full_path for every input, whether or not it takes
// the copy short cut.
std::string stored_path(std::string_view stored) {
  std::string out;
  json::write_stored(out, stored);
  return out;
}

TEST(JsonWrittenForm, CopiesOnlyTheWritersOwnText) {
  struct Case {
    std::string text;
    bool copied;
  };
  const std::vector<Case> cases = {
      {R"({"a":1,"b":[true,false,null],"c":{"d":"e"}})", true},
      {R"({"grade":"S355","id":"r1","label":"Part 1","length":"200","priority":"","quantity":"2"})", true},
      {R"([-1,0,123456789012345678,2.5,-0.0,6000.0,1e16,1.5e-7,0.1])", true},
      {R"("tab\tquote\"back\\slash\u0001\u001f é€😀")", true},
      {R"({"":0,"B":1,"Z":2,"a":3,"é":4})", true},
      {"{}", true},
      {"[]", true},
      {"null", true},
      // Not the writer's text: each of these is read and written again.
      {R"({"b":1,"a":2})", false},
      {R"({"a":1,"a":2})", false},
      {R"({"a": 1})", false},
      {" {}", false},
      {"{}\n", false},
      {"[1,]", false},
      {"{\"a\":1", false},
      {"1.50", false},
      {"1E3", false},
      {"1e3", false},
      {"6000", true},
      {"6000.0", true},
      {"-0", false},
      {"1234567890123456789", false},
      {"18446744073709551616", false},
      {"1e400", false},
      {R"("\/")", false},
      {R"("\u0041")", false},
      {R"("\u001F")", false},
      {R"("\u000a")", false},
      {R"("\ud83d\ude00")", false},
      {"\"\x01\"", false},
      {"\"\xff\"", false},
      {"\"\xc3\"", false},
      {R"({"a\"b":1})", false},
      {"nul", false},
      {"", false},
      {"not json", false},
      {std::string(200, '[') + std::string(200, ']'), false},
  };
  // For each case: the predicate's answer, equal output from both paths, and for copied texts, the
  // proof that rewriting them changes nothing.
  for (const auto& c : cases) {
    EXPECT_EQ(json::is_written_sorted(c.text), c.copied) << c.text;
    EXPECT_EQ(stored_path(c.text), full_path(c.text)) << c.text;
    if (c.copied) {
      EXPECT_EQ(full_path(c.text), c.text) << c.text;
    }
  }
}

TEST(JsonWrittenForm, MutatedDocumentsAreCopiedOnlyWhenTheyReadBackTheSame) {
  // Built by parsing and writing, so the starting document is already in sorted written form,
  // which the next assertion checks.
  const std::string document =
      json::write(*json::parse(R"({"rows":[{"data":{"label":"Part \"1\" é","length":"2500","quantity":3,"w":-0.0},)"
                               R"("id":"r1"},{"geometry":{"holes":[],"outer":[{"x":0,"y":0.5},{"x":1e-7,"y":2}]}}],)"
                               R"("task":{"settings":{"kerf":3.0,"unit":"mm"},"status":"draft"}})"));
  ASSERT_TRUE(json::is_written_sorted(document));
  std::mt19937 random(36);
  const std::string alphabet = "{}[],:\"\\ntfu0123456789.eE+- \x01\xc3\xa9";
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  int copied = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string mutated = document;
    std::uniform_int_distribution<std::size_t> where(0, mutated.size() - 1);
    // Each round makes round % 3 + 1 edits. Even rounds replace a byte with an alphabet character,
    // and odd rounds delete one.
    for (int edit = 0; edit <= round % 3; ++edit) {
      const std::size_t at = where(random);
      if (round % 2 == 0) {
        mutated[at] = alphabet[pick(random)];
      } else {
        mutated.erase(at, 1);
        where = std::uniform_int_distribution<std::size_t>(0, mutated.size() - 1);
      }
    }
    // Whenever a mutation still passes the predicate, rewriting it must reproduce it byte for
    // byte.
    if (json::is_written_sorted(mutated)) {
      ++copied;
      ASSERT_EQ(full_path(mutated), mutated);
    }
    ASSERT_EQ(stored_path(mutated), full_path(mutated)) << mutated;
  }
  // Harmless edits (a digit, a letter inside a text) keep the fast path in use.
  EXPECT_GT(copied, 1000);
}

TEST(JsonWriteSorted, RecordsReadLikeTheirValuesWrittenSorted) {
  // Exercises escapes, an empty grade, the int64 maximum, infinity and unsorted geometry keys. A
  // default Lot covers the empty case.
  Lot full;
  full.id = "4f1c";
  full.name = "Lot \"7\"\n ø";
  full.kind = "2d";
  full.material = "Steel";
  full.grade = "";
  full.profile = "40x40";
  full.thickness = 10.0;
  full.length = 3000;
  full.width = 1500.25;
  full.quantity = std::numeric_limits<std::int64_t>::max();
  full.reserved = -3;
  full.cost = std::numeric_limits<double>::infinity();
  full.location = "Rack 1";
  full.geometry = *json::parse(R"({"outer":[{"y":0,"x":0}],"holes":[[]]})");
  full.is_remnant = true;
  full.source = "run/piece";
  const Lot empty;
  for (const Lot& lot : {full, empty}) {
    std::string out;
    // write_sorted builds the text straight from the record's members. It must match converting to
    // a Value and writing with sorted keys.
    json::write_sorted(out, lot);
    EXPECT_EQ(out, json::write(json::to_value(lot)));
  }

  ProductionPiece piece;
  piece.run_id = "run";
  piece.project_name = "Hall";
  piece.remnant_count = 2;
  piece.payload = *json::parse(R"({"z":[1,{"b":2,"a":1}],"a":null})");
  const std::vector<ProductionPiece> pieces = {piece, ProductionPiece{}};
  // write_sorted appends, so an existing prefix in out is kept.
  std::string out = "prefix:";
  json::write_sorted(out, pieces);
  EXPECT_EQ(out, "prefix:" + json::write(json::to_value(pieces)));
}

}  // namespace
}  // namespace trv
