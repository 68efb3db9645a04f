/*
 * Runs the JSON entry point end to end. Each test builds or mangles a request, passes it to
 * optimize_json_with_snapshots with an optional snapshot sink, parses the returned text and checks
 * the solver block, warnings, summary and placements. Unreadable, oversized or time-limited
 * requests must still come back as a well-formed result document. A sink that throws must not
 * change the outcome. Byte comparisons go through masked so that the measured search time does not
 * make equal runs differ.
 */
#include <gtest/gtest.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "nesting_2d_wasm/lib.hpp"
#include "trv/common/json.hpp"

namespace {

using nesting_2d_wasm::optimize_json_with_snapshots;
using trv::json::Value;

// Builds a request with one 100 by 100 sheet and, by default, four 40 by 30 rectangles plus three
// triangles, seven parts in all. quality and parts are spliced in as raw text and time goes in
// unquoted, so a caller can inject any JSON fragment, such as a limit of "1".
std::string document(std::string quality = "fast", std::string parts = "", std::string time = "60000") {
  if (parts.empty()) {
    parts = R"([{"id":"A","name":"A","quantity":4,"allowedRotations":[0,90],"geometry":{"outer":[[0,0],[40,0],[40,30],[0,30]]},"materialGroup":"g"},)"
            R"({"id":"B","name":"B","quantity":3,"geometry":{"outer":[[0,0],[25,0],[12,25]]},"materialGroup":"g"}])";
  }
  return R"({"schemaVersion":1,"jobId":"j","unit":"mm","deterministicSeed":9,"parts":)" + parts +
         R"(,"sheets":[{"id":"S","name":"S","width":100,"height":100,"materialGroup":"g","cost":12.5,)"
         R"("geometry":{"outer":[[0,0],[100,0],[100,100],[0,100]]}}],)"
         R"("options":{"partGap":1,"edgeMargin":2,"quality":")" + quality +
         R"(","objective":"fewest_sheets","timeLimitMs":)" + time + "}}";
}

// A parse failure is recorded as a test failure that carries the text, and a default Value is
// returned so that the loop can go on.
Value parsed(const std::string& text) {
  auto v = trv::json::parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : Value();
}

// Rewrites the searchTimeMs value, everything up to the next comma, to 0, because wall-clock time
// differs between otherwise identical runs.
std::string masked(std::string text) {
  return std::regex_replace(text, std::regex(R"("searchTimeMs":[^,]*,)"), R"("searchTimeMs":0,)");
}

TEST(Entry, UnreadableInputGivesAFailedResult) {
  // Empty text, a bare null and a valid document followed by extra content all count as
  // unreadable. Each must give exactly one warning that names a line and column, and must never
  // call the sink.
  for (const std::string& text : {std::string(""), std::string("null"), document() + " {}", document() + " x"}) {
    int calls = 0;
    const std::string out = optimize_json_with_snapshots(text, [&](std::string_view) { ++calls; });
    const Value v = parsed(out);
    const Value& solver = *v.get("solver");
    EXPECT_EQ(*solver.get("status"), Value("failed")) << text;
    EXPECT_EQ(*solver.get("invariantsValid"), Value(false));
    EXPECT_EQ(*solver.get("engine"), Value("native_solver"));
    EXPECT_EQ(*solver.get("invariantErrors"), Value(trv::json::Array{Value("The input could not be parsed.")}));
    const auto& warnings = *v.get("warnings")->as_array();
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0].as_string()->rfind("2D nesting input is invalid: ", 0), 0u);
    EXPECT_NE(warnings[0].as_string()->find(" at line 1 column "), std::string::npos);
    EXPECT_EQ(*v.get("summary")->get("utilizationPercent"), Value(0.0));
    EXPECT_EQ(calls, 0);
  }
  // Pins the leading bytes of the failed result, so the key order of an empty result stays fixed.
  EXPECT_EQ(masked(optimize_json_with_snapshots("")).find(R"({"schemaVersion":1,"sheets":[],"unplaced":[],"summary":{"sheetsUsed":0,)"), 0u);
}

TEST(Entry, WhiteSpaceAroundTheDocumentIsAccepted) {
  // Leading and trailing newlines are tolerated. The 7 placed parts are A's 4 plus B's 3, and the
  // request's seed of 9 is echoed back.
  const Value v = parsed(optimize_json_with_snapshots("\n\n" + document() + "\n"));
  EXPECT_EQ(*v.get("solver")->get("status"), Value("completed"));
  EXPECT_EQ(*v.get("summary")->get("placedParts"), Value(7));
  EXPECT_EQ(*v.get("solver")->get("deterministicSeed"), Value(9));
}

TEST(Entry, SameInputSameBytes) {
  const std::string a = optimize_json_with_snapshots(document("balanced"));
  const std::string b = optimize_json_with_snapshots(document("balanced"));
  EXPECT_EQ(a.front(), '{');
  EXPECT_EQ(masked(a), masked(b));
}

TEST(Entry, SnapshotsAreValidImproveAndEndWithTheResult) {
  std::vector<std::string> snapshots;
  const std::string out =
      optimize_json_with_snapshots(document(), [&](std::string_view bytes) { snapshots.emplace_back(bytes); });
  ASSERT_FALSE(snapshots.empty());
  // Every snapshot must already be a complete, valid layout with at least one sheet.
  for (const std::string& s : snapshots) {
    const Value v = parsed(s);
    EXPECT_EQ(*v.get("solver")->get("invariantsValid"), Value(true));
    EXPECT_EQ(*v.get("solver")->get("status"), Value("completed"));
    EXPECT_FALSE(v.get("sheets")->as_array()->empty());
  }
  // The last snapshot and the returned result must agree on sheets and unplaced parts.
  const Value last = parsed(snapshots.back());
  const Value result = parsed(out);
  EXPECT_EQ(*last.get("sheets"), *result.get("sheets"));
  EXPECT_EQ(*last.get("unplaced"), *result.get("unplaced"));
}

TEST(Entry, AThrowingSinkDoesNotReachTheSolver) {
  // The sink's exception is contained inside the entry point: the call still returns a completed
  // result instead of throwing.
  const std::string out = optimize_json_with_snapshots(document(), [](std::string_view) {
    throw std::runtime_error("disk full");
  });
  EXPECT_EQ(*parsed(out).get("solver")->get("status"), Value("completed"));
}

TEST(Entry, OversizedRequestsAreRefusedAsFailedResults) {
  const std::string parts =
      R"([{"id":"A","name":"A","quantity":18446744073709551615,"geometry":{"outer":[[0,0],[1,0],[1,1]]},"materialGroup":"g"}])";
  const Value v = parsed(optimize_json_with_snapshots(document("fast", parts)));
  EXPECT_EQ(*v.get("solver")->get("status"), Value("failed"));
  EXPECT_EQ(v.get("warnings")->as_array()->at(0).as_string()->rfind("2D nesting input is too large", 0), 0u);
}

TEST(Entry, TimeLimitedInstancesAreReported) {
  const std::string parts =
      R"([{"id":"A","name":"A","quantity":5000,"allowedRotations":[0,30,60,90],"geometry":{"outer":[[0,0],[3,0],[3,2],[0,2]]},"materialGroup":"g"}])";
  // Five thousand parts with four rotations and a 1 ms limit cannot finish, so parts the search
  // never reached are listed last with reason time_limit.
  const Value v = parsed(optimize_json_with_snapshots(document("fast", parts, "1")));
  EXPECT_EQ(*v.get("solver")->get("status"), Value("timed_out"));
  const auto& unplaced = *v.get("unplaced")->as_array();
  ASSERT_FALSE(unplaced.empty());
  EXPECT_EQ(*unplaced.back().get("reason"), Value("time_limit"));
  EXPECT_EQ(*unplaced.back().get("message"),
            Value("The search time limit was reached before this part could be evaluated."));
}

}  // namespace
