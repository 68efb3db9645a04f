/*
 * Checks finalize and solution_invariant_errors, which turn a CandidateSolution into a
 * NestingResult. The layout is audited for duplicated placements, wrong or repeated sheet ids,
 * parts outside the stock, spacing below the gap, and a count of placed plus unplaced parts that
 * differs from the expanded total. Final binds an input to a SolveContext, and run passes finalize
 * fixed extras (one preparation warning, 3 strategies, 12.5 ms) so that the tests can see them
 * carried through. Broken layouts are reported, never repaired.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::SolverStatus;

struct Final {
  NestingInput in;
  std::unique_ptr<SolveContext> context;
  // Members are built in declaration order, so in has already been moved into place when the
  // context is constructed from it.
  explicit Final(NestingInput input) : in(std::move(input)), context(std::make_unique<SolveContext>(in)) {}
  fx::NestingResult run(CandidateSolution layout, bool timed_out = false) {
    return finalize(*context, std::move(layout), {"prep"}, 3, timed_out, 12.5);
  }
};

// evaluated defaults to 7 so that tests can see it copied into evaluated_candidates.
CandidateSolution layout(std::vector<WorkingSheet> sheets, std::uint64_t evaluated = 7) {
  CandidateSolution s;
  s.sheets = std::move(sheets);
  s.evaluated_candidates = evaluated;
  return s;
}

TEST(Finalize, SoundLayout) {
  Final f(fx::input({fx::part("P", 10, 10, 2)}, {fx::sheet("S", 100, 100)}));
  const auto r = f.run(layout({fx::working_sheet(
      "S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 10, 10), fx::placed("P", 2, "S-1", 10, 0, 20, 10)})}));
  EXPECT_EQ(r.solver.status, SolverStatus::Completed);
  EXPECT_TRUE(r.solver.invariants_valid);
  EXPECT_TRUE(r.solver.invariant_errors.empty());
  // The caller's preparation warnings come first, then the heuristic notice, with the not-enabled
  // notice last.
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"prep", std::string(kHeuristicNotice), std::string(kNotEnabledNotice)}));
  EXPECT_EQ(r.solver.search_time_ms, 12.5);
  EXPECT_EQ(r.solver.evaluated_candidates, 7u);
  EXPECT_EQ(r.solver.strategies_attempted, 3u);
  ASSERT_EQ(r.sheets.size(), 1u);
  // Two 10 by 10 parts cover 200 of 10000 square units, leaving 9800 and giving 2 percent.
  EXPECT_EQ(r.sheets[0].placed_part_area, 200);
  EXPECT_EQ(r.sheets[0].usable_area, 10000);
  EXPECT_EQ(r.sheets[0].estimated_leftover_area, 9800);
  EXPECT_EQ(r.sheets[0].utilization_percent, 2);
  EXPECT_EQ(r.summary.sheets_used, 1u);
  EXPECT_EQ(r.summary.placed_parts, 2u);
  EXPECT_EQ(r.summary.total_parts, 2u);
}

TEST(Finalize, TimedOutWithoutErrors) {
  Final f(fx::input({fx::part("P", 10, 10)}, {fx::sheet("S", 100, 100)}));
  const auto r = f.run(layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 10, 10)})}), true);
  // With no errors, timed_out gives status TimedOut and adds the time-limit notice just before the
  // not-enabled notice.
  EXPECT_EQ(r.solver.status, SolverStatus::TimedOut);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"prep", std::string(kHeuristicNotice), std::string(kTimeLimitNotice),
                                                  std::string(kNotEnabledNotice)}));
}

TEST(Finalize, BrokenRulesAreReportedNotRepaired) {
  Final f(fx::input({fx::part("P", 10, 10, 3)}, {fx::sheet("S", 100, 100)}));
  // The second square starts at (5,5), inside the first, and only 2 placements exist for a
  // quantity of 3.
  const auto r = f.run(layout({fx::working_sheet("S-1", 0,
                                                 {fx::placed("P", 1, "S-1", 0, 0, 10, 10),
                                                  fx::placed("P", 2, "S-1", 5, 5, 15, 15)})}),
                       true);
  // Errors outrank the timeout flag: the status is Failed even though timed_out is true.
  EXPECT_EQ(r.solver.status, SolverStatus::Failed);
  EXPECT_FALSE(r.solver.invariants_valid);
  const std::vector<std::string> errors{"Part instances P-1 and P-2 overlap or violate the required gap.",
                                        "The solver accounted for 2 of 3 expanded parts."};
  EXPECT_EQ(r.solver.invariant_errors, errors);
  EXPECT_EQ(r.warnings, (std::vector<std::string>{"prep", std::string(kHeuristicNotice),
                                                  std::string(kInvariantFailedNotice), errors[0], errors[1],
                                                  std::string(kNotEnabledNotice)}));
}

TEST(InvariantErrors, Table) {
  auto in = fx::input({fx::part("P", 10, 10, 2)}, {fx::sheet("S", 100, 100), fx::sheet("T", 100, 100)});
  // A gap of 1 turns the 0.5 spacing in the third case into an error.
  in.options.part_gap = 1;
  Final f(in);
  struct Case {
    const char* name;
    CandidateSolution layout;
    std::vector<std::string> errors;
  } cases[] = {
      {"placed twice",
       layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 10, 10)}),
               fx::working_sheet("T-1", 1, {fx::placed("P", 1, "T-1", 0, 0, 10, 10), fx::placed("P", 2, "T-1", 20, 0, 30, 10)})}),
       {"Part instance P-1 was placed more than once.", "The solver accounted for 3 of 2 expanded parts."}},
      {"wrong sheet and outside",
       layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-9", 0, 0, 10, 10), fx::placed("P", 2, "S-1", 95, 0, 105, 10)})}),
       {"Part instance P-1 references the wrong sheet.", "Part instance P-2 is outside the usable stock boundary."}},
      {"closer than the gap",
       layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 10, 10), fx::placed("P", 2, "S-1", 10.5, 0, 20.5, 10)})}),
       {"Part instances P-1 and P-2 overlap or violate the required gap."}},
      {"two sheets under one id",
       layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 10, 10)}),
               fx::working_sheet("S-1", 0, {fx::placed("P", 2, "S-1", 0, 0, 10, 10)})}),
       {"Sheet instance S-1 appears more than once."}},
      {"a placement without outline",
       [] {
         auto p = fx::placed("P", 2, "S-1", 20, 0, 30, 10);
         // An empty outline is reported as lying outside the usable stock.
         p.outer.clear();
         return layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 10, 10), p})});
       }(),
       {"Part instance P-2 is outside the usable stock boundary."}},
  };
  // In the first case P-1 sits on both S-1 and T-1, so three placements are counted against two
  // expanded parts. Cases that place each part once report no count error.
  for (const auto& c : cases) EXPECT_EQ(solution_invariant_errors(c.layout, *f.context), c.errors) << c.name;
}

TEST(InvariantErrors, CappedAtFiftyAndPairsInOrder) {
  Final f(fx::input({fx::part("P", 10, 10, 60)}, {fx::sheet("S", 1000, 1000)}));
  std::vector<Placement> stacked;
  // Sixty squares each shifted by 0.01 all overlap one another, which makes 1770 pairs, far beyond
  // the cap.
  for (int i = 1; i <= 60; ++i) stacked.push_back(fx::placed("P", i, "S-1", 500 + i * 0.01, 0, 510 + i * 0.01, 10));
  const auto errors = solution_invariant_errors(layout({fx::working_sheet("S-1", 0, stacked)}), *f.context);
  ASSERT_EQ(errors.size(), 50u);
  EXPECT_EQ(errors[0], "Part instances P-1 and P-2 overlap or violate the required gap.");
  EXPECT_EQ(errors[1], "Part instances P-1 and P-3 overlap or violate the required gap.");
  // Pairs keep the earlier placement fixed while the later one advances, so the 50th error is P-1
  // with P-51.
  EXPECT_EQ(errors[49], "Part instances P-1 and P-51 overlap or violate the required gap.");
  const auto r = f.run(layout({fx::working_sheet("S-1", 0, stacked)}));
  EXPECT_EQ(r.solver.invariant_errors.size(), 50u);
  // One preparation warning, the heuristic notice, the invariant notice, 50 errors and the
  // not-enabled notice.
  EXPECT_EQ(r.warnings.size(), 1u + 1 + 1 + 50 + 1);
}

TEST(Finalize, MetricsAndCosts) {
  auto priced = fx::sheet("A", 100, 100);
  priced.cost = 40;
  auto flat = fx::sheet("Z", 10, 10);
  // Three collinear points leave sheet Z with no usable area.
  flat.geometry.outer = {{0, 0}, {10, 0}, {20, 0}};
  Final f(fx::input({fx::part("P", 100, 100, 2)}, {priced, fx::sheet("B", 100, 100), flat}));
  CandidateSolution s = layout({fx::working_sheet("A-1", 0, {fx::placed("P", 1, "A-1", 0, 0, 100, 100)}),
                                fx::working_sheet("A-2", 0, {}), fx::working_sheet("B-1", 1, {}),
                                fx::working_sheet("Z-1", 2, {})});
  s.sheets[0].placements[0].area = 20000;  // more than the sheet
  s.unplaced.push_back({"P", "P-2", "Part P", fx::UnplacedReason::StockExhausted, "m"});
  const auto r = f.run(s);
  // Cost counts each sheet instance in the layout: A-1 and A-2 at 40 each give 80, even though A-2
  // is empty, while B-1 and Z-1 have no cost.
  EXPECT_EQ(r.summary.total_known_cost, 80.0);
  EXPECT_EQ(r.summary.unknown_cost_sheets, 2u);
  // Leftover is clamped at 0 but utilization is not, so 20000 placed on 10000 reports 200 percent.
  EXPECT_EQ(r.sheets[0].estimated_leftover_area, 0);
  EXPECT_EQ(r.sheets[0].utilization_percent, 200);
  EXPECT_EQ(r.sheets[3].usable_area, 0);
  EXPECT_EQ(r.sheets[3].utilization_percent, 0);
  EXPECT_EQ(r.summary.total_sheet_area, 30000);
  // Equals the 30000 of sheet area (A-1, A-2, B-1 and Z-1 at 0) minus the 20000 placed.
  EXPECT_EQ(r.summary.estimated_leftover_area, 10000);
  EXPECT_EQ(r.summary.unplaced_parts, 1u);
  // Total parts counts the one placed and the one unplaced instance.
  EXPECT_EQ(r.summary.total_parts, 2u);
  ASSERT_EQ(r.unplaced.size(), 1u);
  EXPECT_EQ(r.unplaced[0].part_instance_id, "P-2");
}

TEST(Finalize, EmptyLayout) {
  Final f(fx::input({}, {}));
  // With no sheets the totals stay at 0, and utilization is 0 rather than undefined.
  const auto r = f.run(layout({}, 0));
  EXPECT_EQ(r.summary.total_sheet_area, 0);
  EXPECT_EQ(r.summary.utilization_percent, 0);
  EXPECT_EQ(r.solver.status, SolverStatus::Completed);
}

}  // namespace
