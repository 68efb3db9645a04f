/*
 * Drives solve_internal, the whole solve over a NestingInput, and its helpers. Tests check how
 * many passes each quality and objective runs, and that snapshots sent through the result callback
 * never worsen and end with the final layout. Others cover when SnapshotPublisher drops a snapshot
 * near the deadline and how finishing_reserve_ms scales with the size of the result. The rest
 * cover a zero time limit, an unusable sheet outline and whether two runs of one input give one
 * layout.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/driver.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;
using fx::NestingQuality;
using fx::SolverStatus;

// Renders each placement with std::to_string, which keeps six decimals, so layouts compare equal
// when positions and rotations agree to that precision.
std::vector<std::string> layout_of(const fx::NestingResult& r) {
  std::vector<std::string> out;
  for (const auto& s : r.sheets) {
    for (const auto& p : s.placements) {
      out.push_back(s.sheet_instance_id + ":" + p.part_instance_id + "@" + std::to_string(p.x) + "," +
                    std::to_string(p.y) + "/" + std::to_string(p.rotation_deg));
    }
  }
  return out;
}

TEST(Driver, PassesByQuality) {
  struct Case {
    NestingQuality quality;
    NestingObjective objective;
    std::uint64_t strategies;
  } cases[] = {
      {NestingQuality::Fast, NestingObjective::FewestSheets, 1},
      {NestingQuality::Balanced, NestingObjective::FewestSheets, 2},
      // One part definition: the four order modes agree, so repeated pass keys are skipped.
      {NestingQuality::BestWithinTime, NestingObjective::FewestSheets, 5},
      {NestingQuality::BestWithinTime, NestingObjective::ReusableRemnants, 5},
      {NestingQuality::BestWithinTime, NestingObjective::LowestCost, 2},
  };
  for (const auto& c : cases) {
    // Five 30×20 parts fit on one 100×100 sheet under a 60 s limit, so every run completes with
    // all five placed and only the strategy count varies.
    const auto in = fx::input({fx::part("P", 30, 20, 5, {0, 90})}, {fx::sheet("S", 100, 100)}, c.objective, c.quality,
                              60000);
    const auto r = solve_internal(in, true, nullptr);
    EXPECT_EQ(r.solver.strategies_attempted, c.strategies) << static_cast<int>(c.quality);
    EXPECT_EQ(r.solver.status, SolverStatus::Completed);
    EXPECT_EQ(r.summary.placed_parts, 5u);
  }
}

TEST(Driver, SnapshotsImproveStrictlyAndEndWithTheResult) {
  auto in = fx::input({fx::part("A", 40, 30, 4, {0, 90}), fx::part("B", 25, 25, 3)}, {fx::sheet("S", 100, 100)},
                      NestingObjective::FewestSheets, NestingQuality::Fast, 60000);
  std::vector<fx::NestingResult> seen;
  const ResultCallback callback = [&](const fx::NestingResult& r) { seen.push_back(r); };
  // Each snapshot is a full result handed to the callback while the solve runs.
  const auto result = solve_internal(in, true, &callback);
  ASSERT_FALSE(seen.empty());
  for (const auto& s : seen) {
    EXPECT_TRUE(s.solver.invariants_valid);
    EXPECT_EQ(s.solver.status, SolverStatus::Completed) << "a snapshot is never timed out";
    EXPECT_FALSE(s.sheets.empty());
  }
  for (std::size_t i = 1; i < seen.size(); ++i) {
    // The unplaced count never rises from one snapshot to the next.
    EXPECT_LE(seen[i].summary.unplaced_parts, seen[i - 1].summary.unplaced_parts);
  }
  EXPECT_EQ(layout_of(seen.back()), layout_of(result));
  EXPECT_EQ(seen.back().solver.evaluated_candidates, result.solver.evaluated_candidates);
}

// Past the solve's deadline the result follows at once: no further snapshot is sent,
// nor one begun that cannot be written out before it (a large job's takes long).
TEST(Driver, NoSnapshotThatEndsAtOrPastTheDeadline) {
  struct Case {
    std::uint64_t quantity;
    double deadline_from_now;
    int sent;
  } cases[] = {
      {3, -1e9, 0},
      {3, 1e300, 1},
      {200'000, 100.0, 0},  // some 800 ms to write
      {200'000, 1e300, 1},
  };
  for (const auto& c : cases) {
    const auto in = fx::input({fx::part("A", 10, 10, c.quantity)}, {fx::sheet("S", 100, 100)});
    SolveContext context(in);
    CandidateSolution layout;
    // One copy is placed and the rest are listed as time-limited, so the result to write grows
    // with quantity; 200 000 copies make a large document.
    layout.sheets.push_back({"S-1", {fx::placed("A", 1, "S-1", 0, 0, 10, 10)}, 0});
    for (std::uint64_t copy = 1; copy < c.quantity; ++copy) {
      layout.unplaced.push_back(
          {"A", instance_id("A", copy), "Part A", fx::UnplacedReason::TimeLimit, "t"});
    }
    int sent = 0;
    const ResultCallback callback = [&](const fx::NestingResult&) { ++sent; };
    const std::vector<std::string> warnings;
    // Start time 0.0 and a deadline relative to now; the 100 ms left for the large job is less
    // than writing it would take, so nothing is sent.
    SnapshotPublisher publisher(context, warnings, 0.0, now_ms() + c.deadline_from_now, &callback);
    publisher.publish(layout, 1);
    EXPECT_EQ(sent, c.sent) << c.quantity << " " << c.deadline_from_now;
  }
}

// The search leaves time to check and write the result: nothing worth naming for a
// workshop job, a few hundred milliseconds for a hundred thousand parts, whose
// document takes that long to write, and never more than a quarter of the limit.
TEST(Driver, FinishingReserveFollowsTheResultSize) {
  const auto sheets = std::vector{fx::sheet("S", 1000, 1000)};
  // A hundred small parts need well under a millisecond of reserve.
  EXPECT_LT(finishing_reserve_ms(fx::input({fx::part("A", 10, 10, 50), fx::part("B", 5, 5, 50)}, sheets), 3000), 1.0);
  const double large = finishing_reserve_ms(fx::input({fx::part("A", 10, 10, 100'000)}, sheets), 3000);
  EXPECT_GT(large, 200.0);
  EXPECT_LT(large, 750.0);
  auto holed = fx::part("A", 10, 10, 100'000);
  holed.geometry.holes = {fx::rect(2, 2, 4, 4), fx::rect(6, 6, 8, 8)};
  EXPECT_GT(finishing_reserve_ms(fx::input({holed}, sheets), 3000), large) << "every point is written";
  // A million parts reach the cap of a quarter of the 3000 ms limit, 750 ms; at a 1 ms limit the
  // cap is 0.25 ms.
  EXPECT_EQ(finishing_reserve_ms(fx::input({fx::part("A", 10, 10, 1'000'000)}, sheets), 3000), 750.0);
  EXPECT_EQ(finishing_reserve_ms(fx::input({fx::part("A", 10, 10, 100'000)}, sheets), 1), 0.25);
}

TEST(Driver, WithoutCallbackNoSnapshotWork) {
  const auto in = fx::input({fx::part("A", 10, 10, 3)}, {fx::sheet("S", 100, 100)});
  const auto r = solve_internal(in, true, nullptr);
  EXPECT_EQ(r.solver.status, SolverStatus::Completed);
  EXPECT_EQ(r.summary.placed_parts, 3u);
}

TEST(Driver, ZeroTimeLimitActsAsOneMillisecond) {
  // 3000 parts with four rotations cannot all be tried within the limit, so the solve times out
  // and leaves instances unplaced with TimeLimit.
  const auto in = fx::input({fx::part("A", 3, 3, 3000, {0, 45, 90, 135})}, {fx::sheet("S", 200, 200)},
                            NestingObjective::FewestSheets, NestingQuality::BestWithinTime, 0);
  const auto r = solve_internal(in, true, nullptr);
  EXPECT_EQ(r.solver.status, SolverStatus::TimedOut);
  EXPECT_LT(r.solver.search_time_ms, 2000.0);
  EXPECT_GT(r.summary.unplaced_parts, 0u);
  EXPECT_EQ(r.unplaced.back().reason, fx::UnplacedReason::TimeLimit);
}

TEST(Driver, AnUnusableSheetIsNamedBesideItsTooLargeParts) {
  auto sheet = fx::sheet("S", 100, 100);
  // Visiting the corners in this order makes two edges cross, so the outline is a bow tie; the
  // sheet is unusable, its parts are reported TooLarge, and the first warning names the sheet.
  sheet.geometry.outer = {{0, 0}, {100, 100}, {100, 0}, {0, 100}};
  const auto in = fx::input({fx::part("A", 10, 10, 2)}, {sheet});
  const auto r = solve_internal(in, true, nullptr);
  ASSERT_EQ(r.unplaced.size(), 2u);
  EXPECT_EQ(r.unplaced[0].reason, fx::UnplacedReason::TooLarge);
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_EQ(r.warnings.front(), "Sheet S cannot be used as a sheet: its outline crosses or touches itself.");
}

TEST(Driver, SameInputSameLayout) {
  const auto in = fx::input({fx::part("A", 37, 21, 6, {0, 90}), fx::part("B", 13, 44, 4, {0, 90})},
                            {fx::sheet("S", 100, 100), fx::sheet("T", 120, 80)}, NestingObjective::FewestSheets,
                            NestingQuality::Balanced, 60000);
  // Two runs of one input must agree in layout and in the number of candidates evaluated.
  const auto a = solve_internal(in, true, nullptr);
  const auto b = solve_internal(in, true, nullptr);
  EXPECT_EQ(layout_of(a), layout_of(b));
  EXPECT_EQ(a.solver.evaluated_candidates, b.solver.evaluated_candidates);
}

}  // namespace
