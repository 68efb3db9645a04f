/*
 * Checks the stages that improve a finished layout. improve_reusable_remnants_with_profiles moves
 * parts to free larger remnants, calling the given neighborhood function once per pass. The locked
 * resolve builds a sub-input around a right-edge neighborhood and keeps a sub-result only when it
 * beats the incumbent. Other tests cover the remnant score cache and full solve_internal runs,
 * read through their SolveStatistics. Throughout, an unchanged evaluated_candidates is read as a
 * layout left alone.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/driver.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/locked_resolve.hpp"
#include "nesting_2d_wasm/solver/remnant.hpp"
#include "nesting_2d_wasm/solver/ruin_recreate.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;
using fx::NestingQuality;

// in is declared first, so it is built before the SolveContext that is constructed from it.
struct Ctx {
  NestingInput in;
  std::unique_ptr<SolveContext> context;
  explicit Ctx(NestingInput input) : in(std::move(input)), context(std::make_unique<SolveContext>(in)) {}
};

// Deadlines are absolute times on the now_ms clock. 1e300 never arrives, while 0.0 has always
// passed.
constexpr double kNever = 1e300;

// One 100 x 100 part in the middle of a 1000 x 1000 sheet: moving it to a corner
// leaves far larger remnants.
CandidateSolution middle_layout() {
  CandidateSolution s;
  s.sheets.push_back(fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 450, 450, 550, 550)}));
  // Ten evaluated candidates mark the starting point, so a stage that accepts nothing leaves the
  // count at 10.
  s.evaluated_candidates = 10;
  return s;
}

TEST(RuinRecreate, OtherObjectivesLeaveTheLayoutAlone) {
  // Under FewestSheets and LowestCost the stage never calls the neighborhood function. The part
  // stays at x 450 and the count stays at 10.
  for (auto objective : {NestingObjective::FewestSheets, NestingObjective::LowestCost}) {
    Ctx c(fx::input({fx::part("P", 100, 100)}, {fx::sheet("S", 1000, 1000)}, objective));
    int calls = 0;
    auto out = improve_reusable_remnants_with_profiles(
        *c.context, middle_layout(), [&](const CandidateSolution& s) { ++calls; return local_search_neighborhoods(s); },
        kNever, LOCAL_SEARCH_PROFILES);
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(out.deadline_reached);
    EXPECT_EQ(out.layout.evaluated_candidates, 10u);
    EXPECT_EQ(out.layout.sheets[0].placements[0].x, 450);
  }
}

TEST(RuinRecreate, MovesAPartToFreeTheLargestRemnant) {
  Ctx c(fx::input({fx::part("P", 100, 100)}, {fx::sheet("S", 1000, 1000)}, NestingObjective::ReusableRemnants));
  int calls = 0;
  auto out = improve_reusable_remnants_with_profiles(
      *c.context, middle_layout(), [&](const CandidateSolution& s) { ++calls; return local_search_neighborhoods(s); },
      kNever, LOCAL_SEARCH_PROFILES);
  EXPECT_FALSE(out.deadline_reached);
  EXPECT_EQ(calls, 2) << "an improving first pass is followed by exactly one more";
  // In the top right corner the free L yields a 900 x 1000 remnant and a touching
  // 900 x 100 strip; at the bottom left the strip overlaps the first pick.
  const Placement& p = out.layout.sheets[0].placements[0];
  EXPECT_EQ(p.x, 900);
  EXPECT_EQ(p.y, 900);
  EXPECT_TRUE(is_better(out.layout, middle_layout(), *c.context));
  EXPECT_GT(out.layout.evaluated_candidates, 10u);
  EXPECT_TRUE(solution_invariant_errors(out.layout, *c.context).empty());
}

TEST(RuinRecreate, StopsAndUnchangedCases) {
  Ctx c(fx::input({fx::part("P", 100, 100)}, {fx::sheet("S", 1000, 1000)}, NestingObjective::ReusableRemnants));
  // A neighborhood function that returns nothing leaves no move to try, so evaluated_candidates
  // stays at 10.
  auto none = improve_reusable_remnants_with_profiles(
      *c.context, middle_layout(), [](const CandidateSolution&) { return std::vector<Neighborhood>{}; }, kNever,
      LOCAL_SEARCH_PROFILES);
  EXPECT_FALSE(none.deadline_reached);
  EXPECT_EQ(none.layout.evaluated_candidates, 10u);

  // A deadline of 0.0 has passed before any move, so the part stays and the flag is set.
  auto late = improve_reusable_remnants_with_profiles(*c.context, middle_layout(), local_search_neighborhoods, 0.0,
                                                      LOCAL_SEARCH_PROFILES);
  EXPECT_TRUE(late.deadline_reached);
  EXPECT_EQ(late.layout.sheets[0].placements[0].x, 450);

  // The trailing 0 gives a budget of nothing. The stage stops with the layout unchanged but,
  // unlike the case above, reports no deadline.
  auto spent = improve_reusable_remnants_with_profiles(*c.context, middle_layout(), local_search_neighborhoods, kNever,
                                                       LOCAL_SEARCH_PROFILES, 0);
  EXPECT_FALSE(spent.deadline_reached) << "a budget stop is not a deadline";
  EXPECT_EQ(spent.layout.sheets[0].placements[0].x, 450);

  CandidateSolution locked = middle_layout();
  locked.sheets[0].placements[0].locked = true;
  // With its only part locked, the stage has nothing to move and counts no candidates.
  auto kept = improve_reusable_remnants_with_profiles(*c.context, locked, local_search_neighborhoods, kNever,
                                                      LOCAL_SEARCH_PROFILES);
  EXPECT_EQ(kept.layout.sheets[0].placements[0].x, 450);
  EXPECT_EQ(kept.layout.evaluated_candidates, 10u);
}

TEST(RuinRecreate, CandidatesWithInvariantErrorsAreNeverKept) {
  // A second sheet of another material group overlaps itself: every candidate
  // carries that error, so the incumbent stays.
  Ctx c(fx::input({fx::part("P", 100, 100, 3)}, {fx::sheet("S", 1000, 1000), fx::sheet("A", 1000, 1000, {}, "alu")},
                  NestingObjective::ReusableRemnants));
  CandidateSolution s = middle_layout();
  auto a = fx::placed("P", 2, "A-1", 0, 0, 100, 100);
  auto b = fx::placed("P", 3, "A-1", 50, 50, 150, 150);
  // Both alu placements are locked, so the stage cannot pull them apart. Their overlap, 0..100
  // against 50..150, stays in every candidate.
  a.locked = b.locked = true;
  s.sheets.push_back(fx::working_sheet("A-1", 1, {a, b}));
  auto out = improve_reusable_remnants_with_profiles(*c.context, s, local_search_neighborhoods, kNever,
                                                     LOCAL_SEARCH_PROFILES);
  EXPECT_EQ(out.layout.sheets[0].placements[0].x, 450);
}

// Eight scattered parts on one sheet under "reusable_remnants", one more locked.
struct Scattered {
  Ctx ctx;
  CandidateSolution best;
  // Part i sits at x = 120 + 100i and y = 100 + 111i, so the eight run diagonally from (120, 100)
  // to (820, 877). P-9 is locked in the corner at x 950..1000, y 0..50. The count of 77 marks the
  // untouched layout.
  Scattered()
      : ctx(fx::input({fx::part("P", 50, 50, 9)}, {fx::sheet("S", 1000, 1000)}, NestingObjective::ReusableRemnants,
                      NestingQuality::Fast, 60000)) {
    best.sheets.push_back(fx::working_sheet("S-1", 0, {}));
    for (int i = 0; i < 8; ++i) {
      const double x = 100.0 * i + 120, y = 111.0 * i + 100;
      best.sheets[0].placements.push_back(fx::placed("P", i + 1, "S-1", x, y, x + 50, y + 50));
    }
    auto locked = fx::placed("P", 9, "S-1", 950, 0, 1000, 50);
    locked.locked = true;
    best.sheets[0].placements.push_back(locked);
    best.evaluated_candidates = 77;
  }
};

TEST(LockedResolve, SubInputFreezesEverythingElse) {
  Scattered s;
  // This layout yields exactly one right-edge neighborhood.
  const auto hoods = right_edge_neighborhoods(s.best);
  ASSERT_EQ(hoods.size(), 1u);
  const NestingInput sub = locked_resolve_input(s.ctx.in, s.best, hoods[0], 812.9);
  // The time limit is the given milliseconds rounded down, but never below 1: 812.9 gives 812 and
  // 0.2 gives 1.
  EXPECT_EQ(sub.options.time_limit_ms, 812u);
  EXPECT_EQ(locked_resolve_input(s.ctx.in, s.best, hoods[0], 1500).options.time_limit_ms, 1500u);
  EXPECT_EQ(locked_resolve_input(s.ctx.in, s.best, hoods[0], 0.2).options.time_limit_ms, 1u);
  // P-9 is the only placement frozen in the sub-input. It is tagged with its sheet definition id S
  // and is still marked locked.
  ASSERT_EQ(sub.locked_placements.size(), 1u);
  EXPECT_EQ(sub.locked_placements[0].sheet_definition_id, "S");
  EXPECT_EQ(sub.locked_placements[0].placement.part_instance_id, "P-9");
  EXPECT_TRUE(sub.locked_placements[0].placement.locked);
}

TEST(LockedResolve, TakesABetterLayoutAndRestoresLockFlags) {
  Scattered s;
  // The last argument true lets the stage run; DoesNothingWhenItMayNot shows that false leaves the
  // layout as it was.
  const CandidateSolution out = improve_right_edge_with_locked_resolve(*s.ctx.context, s.best, kNever, true);
  ASSERT_TRUE(is_better(out, s.best, *s.ctx.context));
  EXPECT_TRUE(solution_invariant_errors(out, *s.ctx.context).empty());
  EXPECT_GT(out.evaluated_candidates, 77u);
  std::size_t locked = 0;
  for (const auto& sheet : out.sheets) {
    for (const auto& p : sheet.placements) {
      // Lock flags come back as they went in: each placement is locked exactly when it is P-9.
      EXPECT_EQ(p.locked, p.part_instance_id == "P-9") << p.part_instance_id;
      locked += p.locked;
    }
  }
  EXPECT_EQ(locked, 1u);
}

TEST(LockedResolve, RejectsEqualAndBrokenLayouts) {
  Scattered s;
  const CandidateSolution once = improve_right_edge_with_locked_resolve(*s.ctx.context, s.best, kNever, true);
  ASSERT_TRUE(is_better(once, s.best, *s.ctx.context));
  // Solving the same sub-problem again finds the same layout: equal on every key
  // but the evaluated count, so it is not taken.
  const CandidateSolution twice = improve_right_edge_with_locked_resolve(*s.ctx.context, once, kNever, true);
  EXPECT_EQ(twice.evaluated_candidates, once.evaluated_candidates);

  // A frozen sheet that breaks a rule makes every sub-result invalid.
  Ctx c(fx::input({fx::part("P", 50, 50, 11)}, {fx::sheet("S", 1000, 1000), fx::sheet("A", 1000, 1000, {}, "alu")},
                  NestingObjective::ReusableRemnants, NestingQuality::Fast, 60000));
  // P-10 and P-11 overlap at 10..50 on both axes, and this context lists eleven parts so that both
  // instances exist.
  CandidateSolution broken = s.best;
  broken.sheets.push_back(fx::working_sheet("A-1", 1, {fx::placed("P", 10, "A-1", 0, 0, 50, 50),
                                                       fx::placed("P", 11, "A-1", 10, 10, 60, 60)}));
  const CandidateSolution kept = improve_right_edge_with_locked_resolve(*c.context, broken, kNever, true);
  EXPECT_EQ(kept.evaluated_candidates, 77u);
}

TEST(LockedResolve, DoesNothingWhenItMayNot) {
  Scattered s;
  // A count still at 77 means the stage changed nothing.
  auto same = [&](const CandidateSolution& out) { return out.evaluated_candidates == 77; };
  EXPECT_TRUE(same(improve_right_edge_with_locked_resolve(*s.ctx.context, s.best, kNever, false)));
  // A deadline 0.7 ms ahead also leaves the layout as it was.
  EXPECT_TRUE(same(improve_right_edge_with_locked_resolve(*s.ctx.context, s.best, now_ms() + 0.7, true)));
  // Without the ReusableRemnants objective, the stage leaves the layout alone.
  Ctx fewest(fx::input({fx::part("P", 50, 50, 9)}, {fx::sheet("S", 1000, 1000)}));
  EXPECT_TRUE(same(improve_right_edge_with_locked_resolve(*fewest.context, s.best, kNever, true)));
  CandidateSolution seven = s.best;
  // Removing P-1 leaves eight of the nine instances placed, and that layout is also returned
  // unchanged.
  seven.sheets[0].placements.erase(seven.sheets[0].placements.begin());
  EXPECT_TRUE(same(improve_right_edge_with_locked_resolve(*s.ctx.context, seven, kNever, true)));
}

TEST(RemnantCache, CachedAndFreshScoresAgree) {
  Ctx c(fx::input({}, {fx::sheet("S", 3000, 1500), fx::sheet("T", 1000, 800)}, NestingObjective::ReusableRemnants));
  std::uint64_t state = 99;
  // This is a 64-bit linear congruential generator seeded with 99, so every run sees the same
  // layouts. The top 53 bits divided by 2^53 give a fraction in [0, 1), which is then scaled to
  // [lo, hi).
  auto rnd = [&](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  for (int round = 0; round < 30; ++round) {
    std::vector<WorkingSheet> sheets;
    for (int s = 0; s < 3; ++s) {
      // The sheets alternate between definition 0 (3000 x 1500) and definition 1 (1000 x 800).
      const std::size_t d = static_cast<std::size_t>(s % 2);
      WorkingSheet sheet = fx::working_sheet("X-" + std::to_string(s), d, {});
      // Each round gives every sheet 1 + round % 7 placements, with corners rounded to whole units
      // and sizes left fractional. Nothing here checks overlaps, since only the scores are
      // compared.
      for (int k = 0; k < 1 + round % 7; ++k) {
        const double x = std::round(rnd(0, 700)), y = std::round(rnd(0, 600));
        sheet.placements.push_back(fx::placed("P", k + 1, sheet.sheet_instance_id, x, y, x + rnd(10, 300), y + rnd(10, 200)));
      }
      sheets.push_back(sheet);
    }
    const RemnantScore fresh = reusable_remnant_score_uncached(sheets, *c.context);
    EXPECT_EQ(reusable_remnant_score(sheets, *c.context), fresh) << round;
    EXPECT_EQ(reusable_remnant_score(sheets, *c.context), fresh) << round << " (second look, from the cache)";
  }
  // The scored layouts must have left entries in the context's cache.
  EXPECT_FALSE(c.context->remnant_cache.empty());
}

TEST(ImprovementStage, RunsOnlyOnCompleteLayouts) {
  SolveStatistics with_unplaced;
  // Huge, at 500 x 500, cannot fit a 100 x 100 sheet. The layout therefore keeps unplaced parts,
  // and neither elimination nor substitution runs a trial.
  const auto too_big = fx::input({fx::part("P", 40, 40, 3), fx::part("Huge", 500, 500)}, {fx::sheet("S", 100, 100)},
                                 NestingObjective::FewestSheets, NestingQuality::BestWithinTime, 60000);
  solve_internal(too_big, true, nullptr, &with_unplaced);
  EXPECT_EQ(with_unplaced.elimination.trials + with_unplaced.substitution.trials, 0u);

  SolveStatistics complete;
  // Two 60 x 60 parts would need 120 across a 100-wide sheet, so each takes its own sheet and
  // elimination gets trials to run.
  const auto ok = fx::input({fx::part("P", 60, 60, 3)}, {fx::sheet("S", 100, 100)}, NestingObjective::FewestSheets,
                            NestingQuality::BestWithinTime, 60000);
  const auto r = solve_internal(ok, true, nullptr, &complete);
  EXPECT_GT(complete.elimination.trials, 0u);
  EXPECT_EQ(r.solver.status, fx::SolverStatus::Completed) << "stages that end on their own never mark a time-out";
}

TEST(ImprovementStage, ReusableRemnantsEndToEnd) {
  // Six A, each at 0 or 90 degrees, plus eight B give the 14 placed parts checked below. Under
  // ReusableRemnants, the local search and right-edge stages run, and the locked resolve runs
  // exactly once.
  const auto in = fx::input({fx::part("A", 120, 80, 6, {0, 90}), fx::part("B", 60, 60, 8)}, {fx::sheet("S", 1000, 500)},
                            NestingObjective::ReusableRemnants, NestingQuality::BestWithinTime, 60000);
  SolveStatistics stats;
  const auto r = solve_internal(in, true, nullptr, &stats);
  EXPECT_EQ(r.solver.status, fx::SolverStatus::Completed);
  EXPECT_TRUE(r.solver.invariants_valid);
  EXPECT_EQ(r.summary.placed_parts, 14u);
  EXPECT_GT(stats.local_search.trials, 0u);
  EXPECT_GT(stats.right_edge.trials, 0u);
  EXPECT_EQ(stats.locked_resolve.trials, 1u);
  for (const auto& sheet : r.sheets) EXPECT_FALSE(sheet.placements.empty());
}

}  // namespace
