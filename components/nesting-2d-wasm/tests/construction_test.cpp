/*
 * Exercises run_single, one constructive placement pass over a SolveContext built from a
 * NestingInput, on small fixture jobs. The Pass helper owns the input and its context, runs a pass
 * with a mode, a deadline and optional interim snapshots, and collects every snapshot the pass
 * hands out. Tests read results through ids_on and sheet_ids. They check sheet numbering,
 * first-fit reuse of the open sheet, unplaced reasons and their order, deadline handling, interim
 * snapshots, locked placements and which sheet definition a new sheet opens.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/construction.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;
using fx::UnplacedReason;

// Bundles an input with the context made from it; in is declared before context, so the
// initializer moves the input into in before the context is built from that member.
struct Pass {
  NestingInput in;
  std::unique_ptr<SolveContext> context;
  std::vector<CandidateSolution> snapshots;
  explicit Pass(NestingInput input) : in(std::move(input)), context(std::make_unique<SolveContext>(in)) {}
  // k is forwarded as the pass mode and next is a fresh local on each call, so every run starts
  // with the first interim snapshot already due; snapshots accumulate in the member vector across
  // calls.
  CandidateSolution run(unsigned k = 0, double deadline = 1e300, bool snapshots_enabled = false) {
    double next = 0;
    return run_single(*context, deadline, k, next, snapshots_enabled,
                      [&](CandidateSolution s) { snapshots.push_back(std::move(s)); });
  }
};

// Lists each placement as "sheet instance:part instance", sheets in result order and placements in
// their order on the sheet, so a test checks both where a part went and the order it was placed
// in.
std::vector<std::string> ids_on(const CandidateSolution& s) {
  std::vector<std::string> ids;
  for (const auto& sheet : s.sheets) {
    for (const auto& p : sheet.placements) ids.push_back(sheet.sheet_instance_id + ":" + p.part_instance_id);
  }
  return ids;
}

std::vector<std::string> sheet_ids(const CandidateSolution& s) {
  std::vector<std::string> ids;
  for (const auto& sheet : s.sheets) ids.push_back(sheet.sheet_instance_id);
  return ids;
}

// A 60×60 part leaves only 40 units beside it on a 100×100 sheet, so each of the three copies
// needs its own sheet, and the sheets of one definition are numbered S-1, S-2, S-3.
TEST(Construction, FillsSheetsInOrderAndNumbersThem) {
  Pass pass(fx::input({fx::part("P", 60, 60, 3)}, {fx::sheet("S", 100, 100)}));
  const auto s = pass.run();
  EXPECT_EQ(sheet_ids(s), (std::vector<std::string>{"S-1", "S-2", "S-3"}));
  EXPECT_TRUE(s.unplaced.empty());
  EXPECT_FALSE(s.timed_out);
  EXPECT_GT(s.evaluated_candidates, 0u);
}

TEST(Construction, OpenSheetFirstFitNeverOpensAnother) {
  Pass pass(fx::input({fx::part("Big", 60, 60), fx::part("Small", 10, 10)}, {fx::sheet("S", 100, 100)}));
  const auto s = pass.run();
  // Big takes S-1 and leaves a 40-unit strip; Small fits there, so the pass puts it on the sheet
  // already open instead of starting S-2.
  EXPECT_EQ(ids_on(s), (std::vector<std::string>{"S-1:Big-1", "S-1:Small-1"}));
}

TEST(Construction, UnplacedReasonsAndMessages) {
  // A two-point outer contour is no valid polygon; the pass reports it as TooLarge, but with the
  // invalid-geometry message.
  auto invalid = fx::part("Bad", 1, 1);
  invalid.geometry.outer = {{0, 0}, {1, 1}};
  // Each part hits one refusal: Alu's material group matches no sheet, Huge exceeds the 100×100
  // sheet, and with one sheet in stock the second 60×60 Fits copy finds no room.
  Pass pass(fx::input({invalid, fx::part("Alu", 1, 1, 1, {}, "alu"), fx::part("Huge", 500, 500),
                       fx::part("Fits", 60, 60, 2)},
                      {fx::sheet("S", 100, 100, 1)}));
  const auto s = pass.run(3);  // mode 3 keeps the input order
  struct Expected {
    const char* id;
    UnplacedReason reason;
    std::string_view message;
  } expected[] = {
      {"Bad-1", UnplacedReason::TooLarge, kInvalidGeometryMessage},
      {"Alu-1", UnplacedReason::NoCompatibleSheet, kNoCompatibleSheetMessage},
      {"Huge-1", UnplacedReason::TooLarge, kDoesNotFitMessage},
      {"Fits-2", UnplacedReason::StockExhausted, kStockExhaustedMessage},
  };
  ASSERT_EQ(s.unplaced.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(s.unplaced[i].part_instance_id, expected[i].id);
    EXPECT_EQ(s.unplaced[i].reason, expected[i].reason) << expected[i].id;
    EXPECT_EQ(s.unplaced[i].message, expected[i].message) << expected[i].id;
    // The part name is "Part " plus the instance id without its last two characters, which strips
    // a one-digit "-N" copy suffix: Fits-2 gives "Part Fits".
    EXPECT_EQ(s.unplaced[i].part_name, "Part " + std::string(expected[i].id).substr(0, std::string(expected[i].id).size() - 2));
  }
}

TEST(Construction, DeadlineAlreadyPast) {
  Pass pass(fx::input({fx::part("A", 10, 10, 2), fx::part("B", 20, 20)}, {fx::sheet("S", 100, 100)}));
  // A deadline of 0.0 is already past, so nothing is placed even with snapshots enabled; every
  // instance is listed as TimeLimit, B-1 ahead of A-1, in pass order.
  const auto s = pass.run(0, 0.0, true);
  EXPECT_TRUE(s.timed_out);
  EXPECT_TRUE(s.sheets.empty());
  ASSERT_EQ(s.unplaced.size(), 3u);
  EXPECT_EQ(s.unplaced[0].part_instance_id, "B-1");
  EXPECT_EQ(s.unplaced[1].part_instance_id, "A-1");
  for (const auto& u : s.unplaced) {
    EXPECT_EQ(u.reason, UnplacedReason::TimeLimit);
    EXPECT_EQ(u.message, kTimeLimitMessage);
  }
  EXPECT_TRUE(pass.snapshots.empty()) << "a pass past its deadline hands out no copy of itself";
}

// Preparation that runs into the deadline leaves the orientations out; the pass then
// reports every instance as time-limited, in the order a prepared pass would have.
TEST(Construction, PreparationPastTheDeadline) {
  auto invalid = fx::part("Bad", 1, 1);
  invalid.geometry.outer = {{0, 0}, {1, 1}};
  auto urgent = fx::part("Urgent", 5, 5);
  urgent.priority = 2;
  const auto in = fx::input({fx::part("A", 10, 10, 2), invalid, fx::part("B", 20, 20), urgent},
                            {fx::sheet("S", 100, 100)});
  // The second argument is a deadline; at 0.0 preparation stops before any orientation is built,
  // yet the invalid part is still found and warned about.
  SolveContext late(in, 0.0);
  EXPECT_EQ(late.warnings, std::vector<std::string>{"Part Bad has an invalid outer contour and cannot be nested."});
  EXPECT_EQ(late.instances.size(), 5u);
  for (const auto& d : late.definitions) {
    EXPECT_TRUE(d.orientations.empty()) << d.part.id;
    // Only Bad counts as prepared: its invalid contour leaves nothing to build, while each valid
    // definition is left unprepared.
    EXPECT_EQ(d.prepared, d.part.id == "Bad") << d.part.id;
  }
  Pass prepared(in);
  std::vector<std::string> expected;
  // A fully prepared context with a past deadline gives the reference order: Urgent first for its
  // priority 2, then the larger B, both copies of A, and the invalid Bad last.
  for (const auto& u : prepared.run(0, 0.0).unplaced) expected.push_back(u.part_instance_id);
  ASSERT_EQ(expected, (std::vector<std::string>{"Urgent-1", "B-1", "A-1", "A-2", "Bad-1"}));
  // A past and an unlimited deadline both time out on the unprepared context, so the missing
  // orientations alone force every instance into TimeLimit.
  for (double deadline : {0.0, 1e300}) {
    double next = 0;
    const auto s = run_single(late, deadline, 0, next, false, [](CandidateSolution) {});
    std::vector<std::string> ids;
    for (const auto& u : s.unplaced) {
      ids.push_back(u.part_instance_id);
      EXPECT_EQ(u.reason, UnplacedReason::TimeLimit) << u.part_instance_id;
    }
    EXPECT_EQ(ids, expected) << deadline;
    EXPECT_TRUE(s.timed_out);
    EXPECT_TRUE(s.sheets.empty());
  }
}

TEST(Construction, InterimSnapshotListsUntakenInstancesAsTimeLimited) {
  Pass pass(fx::input({fx::part("A", 10, 10, 3)}, {fx::sheet("S", 100, 100)}));
  double next = 0;
  std::vector<CandidateSolution> seen;
  // Calls run_single directly so next can be read afterwards; starting next at 0 makes the first
  // snapshot due as soon as the first part is placed.
  const auto s = run_single(*pass.context, 1e300, 0, next, true, [&](CandidateSolution c) { seen.push_back(c); });
  // Two snapshots arrive: an interim one after the first placement, with one sheet and the two
  // instances not yet taken, and one matching the final layout.
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].sheets.size(), 1u);
  EXPECT_EQ(seen[0].unplaced.size(), 2u);
  EXPECT_FALSE(seen[0].timed_out);
  EXPECT_GT(next, 1e4) << "the next interim snapshot is 20 s away";
  EXPECT_EQ(ids_on(seen[1]), ids_on(s));
}

TEST(Construction, LockedPlacements) {
  auto in = fx::input({fx::part("P", 10, 10, 3)}, {fx::sheet("S", 100, 100), fx::sheet("T", 100, 100)});
  // Locks are grouped by sheet instance id, so P-3's lock joins S-7 although it names T, and S-7
  // still maps to definition 0, S.
  in.locked_placements = {
      fx::lock("S", fx::placed("P", 2, "S-7", 50, 50, 60, 60)),
      fx::lock("S", fx::placed("P", 2, "S-7", 0, 0, 10, 10)),   // repeats P-2: dropped
      fx::lock("Nope", fx::placed("P", 1, "N-1", 0, 0, 10, 10)),  // unknown sheet: dropped
      fx::lock("T", fx::placed("P", 3, "S-7", 20, 20, 30, 30)),  // joins S-7 despite naming T
  };
  Pass pass(in);
  const auto s = pass.run();
  ASSERT_FALSE(s.sheets.empty());
  EXPECT_EQ(s.sheets[0].sheet_instance_id, "S-7");
  EXPECT_EQ(s.sheets[0].definition_index, 0u);
  // Locked placements come first in placement order, P-2 then P-3, and the pass then puts the free
  // P-1 on the same sheet.
  EXPECT_EQ(ids_on(s), (std::vector<std::string>{"S-7:P-2", "S-7:P-3", "S-7:P-1"}));
  EXPECT_EQ(s.sheets[0].placements[0].x, 50) << "the first entry wins";
  EXPECT_TRUE(s.unplaced.empty());
}

TEST(Construction, EverythingLockedEvaluatesNothing) {
  auto in = fx::input({fx::part("P", 10, 10, 2)}, {fx::sheet("S", 100, 100)});
  in.locked_placements = {fx::lock("S", fx::placed("P", 1, "S-1", 0, 0, 10, 10)),
                          fx::lock("S", fx::placed("P", 2, "S-1", 20, 0, 30, 10))};
  Pass pass(in);
  const auto s = pass.run();
  EXPECT_EQ(ids_on(s), (std::vector<std::string>{"S-1:P-1", "S-1:P-2"}));
  // With every instance locked the pass has nothing to try, so no candidate is evaluated and no
  // deadline is reached.
  EXPECT_EQ(s.evaluated_candidates, 0u);
  EXPECT_FALSE(s.timed_out);
  EXPECT_TRUE(s.unplaced.empty());
}

TEST(Construction, LockedSheetUsesUpQuantity) {
  // Stock is one sheet and the locked S-1 uses it up; P-2 cannot fit beside P-1 on it, so it ends
  // StockExhausted.
  auto in = fx::input({fx::part("P", 60, 60, 2)}, {fx::sheet("S", 100, 100, 1)});
  in.locked_placements = {fx::lock("S", fx::placed("P", 1, "S-1", 0, 0, 60, 60))};
  Pass pass(in);
  const auto s = pass.run();
  EXPECT_EQ(sheet_ids(s), (std::vector<std::string>{"S-1"}));
  ASSERT_EQ(s.unplaced.size(), 1u);
  EXPECT_EQ(s.unplaced[0].reason, UnplacedReason::StockExhausted);
}

TEST(Construction, NewSheetsNeverReuseALockedSheetsId) {
  auto in = fx::input({fx::part("P", 60, 60, 3)}, {fx::sheet("S", 100, 100)});
  in.locked_placements = {fx::lock("S", fx::placed("P", 1, "S-2", 0, 0, 60, 60))};
  Pass pass(in);
  const auto s = pass.run();
  // The locked sheet keeps its id S-2 and comes first; new sheets number from S-1 and skip S-2,
  // giving S-1 then S-3.
  EXPECT_EQ(sheet_ids(s), (std::vector<std::string>{"S-2", "S-1", "S-3"}));
}

TEST(Construction, StaleLocksAreSkippedWithAWarning) {
  // P-7 names a copy beyond the quantity of two, and Q-1 is no id of P; both locks are dropped
  // with a warning when the context is built, leaving P-1 and P-2 to the pass.
  auto in = fx::input({fx::part("P", 10, 10, 2)}, {fx::sheet("S", 100, 100)});
  in.locked_placements = {fx::lock("S", fx::placed("P", 7, "S-1", 0, 0, 10, 10)),
                          fx::lock("S", fx::placed("Q", 1, "S-1", 0, 0, 10, 10))};
  in.locked_placements[1].placement.part_definition_id = "P";  // "Q-1" is no instance of P
  Pass pass(in);
  EXPECT_EQ(pass.context->warnings,
            (std::vector<std::string>{"Locked placement P-7 does not match an instance of its part and was ignored.",
                                      "Locked placement Q-1 does not match an instance of its part and was ignored."}));
  const auto s = pass.run();
  EXPECT_EQ(ids_on(s), (std::vector<std::string>{"S-1:P-1", "S-1:P-2"}));
}

TEST(Construction, NewSheetOpeningOrder) {
  // Remnant R is the smallest and costliest sheet, Big the largest and cheapest; a 40×40 part fits
  // on any of them, so the sheet opened shows each objective's rule.
  auto remnant = fx::sheet("R", 50, 50);
  remnant.is_remnant = true;
  remnant.cost = 9;
  auto big = fx::sheet("Big", 200, 200);
  big.cost = 1;
  auto small = fx::sheet("Small", 100, 100);
  small.cost = 5;
  auto run_with = [&](NestingObjective objective, bool prefer) {
    auto in = fx::input({fx::part("P", 40, 40)}, {big, small, remnant}, objective);
    in.options.prefer_remnants = prefer;
    Pass pass(in);
    return sheet_ids(pass.run());
  };
  // With FewestSheets the remnant is opened whether or not prefer_remnants is set, while
  // LowestCost opens the cheapest sheet, Big.
  EXPECT_EQ(run_with(NestingObjective::FewestSheets, true), (std::vector<std::string>{"R-1"}));
  EXPECT_EQ(run_with(NestingObjective::LowestCost, false), (std::vector<std::string>{"Big-1"}));
  EXPECT_EQ(run_with(NestingObjective::FewestSheets, false), (std::vector<std::string>{"R-1"}));
  // An 80×80 part cannot go on the 50×50 remnant; with the fixture's default objective Small is
  // opened, not Big.
  auto in = fx::input({fx::part("P", 80, 80)}, {big, small, remnant});
  Pass pass(in);
  EXPECT_EQ(sheet_ids(pass.run()), (std::vector<std::string>{"Small-1"})) << "the remnant cannot take it";
}

}  // namespace
