/*
 * Checks the sheet phases that shrink a layout. repack_into_existing_sheets places listed
 * instances onto the sheets already in use, and eliminate_sheets tries to empty sheets into the
 * others. push_sheet_substitution_source_set collects deduplicated sets of sheet ids, and
 * substitute_sheets trades sheets for fewer or other ones. Each case builds a layout with
 * evaluated_candidates at 100, runs one phase under a deadline, and compares summary strings, with
 * expect_sound checking the result for rule breaks.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/repack.hpp"
#include "nesting_2d_wasm/solver/sheet_phases.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;

struct Ctx {
  NestingInput in;
  std::unique_ptr<SolveContext> context;
  explicit Ctx(NestingInput input) : in(std::move(input)), context(std::make_unique<SolveContext>(in)) {}
};

CandidateSolution layout(std::vector<WorkingSheet> sheets) {
  CandidateSolution s;
  s.sheets = std::move(sheets);
  s.evaluated_candidates = 100;
  return s;
}

// Reduces a layout to one line per sheet, in order, such as S-1: P-1 P-2, so tests compare both
// the assignment and the order.
std::vector<std::string> summary(const CandidateSolution& s) {
  std::vector<std::string> out;
  for (const auto& sheet : s.sheets) {
    std::string line = sheet.sheet_instance_id + ":";
    for (const auto& p : sheet.placements) line += " " + p.part_instance_id;
    out.push_back(line);
  }
  return out;
}

// Sound apart from the instance count (the layouts here hold only some instances).
void expect_sound(const CandidateSolution& s, const SolveContext& context) {
  // Every invariant error must be the instance-count one. rfind with position 0 matches only at
  // the start, so it works as a prefix test.
  for (const auto& error : solution_invariant_errors(s, context)) {
    EXPECT_EQ(error.rfind("The solver accounted for", 0), 0u) << error;
  }
  // An emptied sheet must be dropped, not kept empty.
  for (const auto& sheet : s.sheets) EXPECT_FALSE(sheet.placements.empty()) << sheet.sheet_instance_id;
}

constexpr double kNever = 1e300;

TEST(RepackIntoExistingSheets, Basics) {
  Ctx c(fx::input({fx::part("P", 40, 40, 3), fx::part("Big", 200, 200)}, {fx::sheet("S", 100, 100)}));
  const CandidateSolution base =
      layout({fx::working_sheet("S-1", 0, {}), fx::working_sheet("S-2", 0, {fx::placed("P", 3, "S-2", 0, 0, 40, 40)})});
  // An empty instance list places nothing and returns the layout as it was.
  auto same = repack_into_existing_sheets(base, *c.context, {}, 0, 0, false, kNever);
  ASSERT_TRUE(same.layout);
  EXPECT_EQ(summary(*same.layout), summary(base));
  // Each pair is a part index and a zero-based instance. {0, 0} and {0, 1} are P-1 and P-2, while
  // {1, 0} below is the 200 x 200 Big.
  auto placed = repack_into_existing_sheets(base, *c.context, {{0, 0}, {0, 1}}, 0, 0, false, kNever);
  ASSERT_TRUE(placed.layout);
  EXPECT_EQ(summary(*placed.layout), (std::vector<std::string>{"S-1: P-1 P-2", "S-2: P-3"}))
      << "equal scores go to the earlier sheet";
  EXPECT_GT(placed.layout->evaluated_candidates, 100u);
  EXPECT_FALSE(repack_into_existing_sheets(base, *c.context, {{0, 0}, {1, 0}}, 0, 0, false, kNever).layout)
      << "one instance that fits nowhere fails the whole repack";
  // With no sheets to repack into, any instance fails.
  EXPECT_FALSE(repack_into_existing_sheets(layout({}), *c.context, {{0, 0}}, 0, 0, false, kNever).layout);
  // A passed deadline yields no layout and sets the flag.
  auto late = repack_into_existing_sheets(base, *c.context, {{0, 0}}, 0, 0, false, 0.0);
  EXPECT_FALSE(late.layout);
  EXPECT_TRUE(late.deadline_reached);
}

TEST(SheetElimination, Table) {
  // Sheets are 100 x 100. Two 40 x 40 parts fit side by side, but a centred 50 x 50 H leaves only
  // 25 on each side.
  Ctx c(fx::input({fx::part("P", 40, 40, 6), fx::part("H", 50, 50, 2)}, {fx::sheet("S", 100, 100)}));
  // P-2 locked at 30..70 leaves margins of 30, which are too narrow for a 40 x 40 part.
  auto locked = fx::placed("P", 2, "S-2", 30, 30, 70, 70);
  locked.locked = true;
  struct Case {
    const char* name;
    CandidateSolution in;
    std::vector<std::string> out;
  } cases[] = {
      {"one sheet stays", layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 40, 40)})}),
       {"S-1: P-1"}},
      {"a sheet with a locked placement stays, though its part would fit elsewhere",
       layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 40, 40), fx::placed("P", 3, "S-1", 50, 0, 90, 40)}),
               fx::working_sheet("S-2", 0, {locked})}),
       {"S-1: P-1 P-3", "S-2: P-2"}},
      {"the emptier sheet goes first and is merged into the other",
       layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 40, 40), fx::placed("P", 2, "S-1", 50, 0, 90, 40)}),
               fx::working_sheet("S-2", 0, {fx::placed("P", 3, "S-2", 0, 0, 40, 40)})}),
       {"S-1: P-1 P-2 P-3"}},
      {"equal fill: the first id goes",
       layout({fx::working_sheet("S-2", 0, {fx::placed("P", 1, "S-2", 0, 0, 40, 40)}),
               fx::working_sheet("S-1", 0, {fx::placed("P", 2, "S-1", 0, 0, 40, 40)})}),
       {"S-2: P-1 P-2"}},
      {"a badly packed sheet needs the full repack",
       layout({fx::working_sheet("S-1", 0, {fx::placed("H", 1, "S-1", 25, 25, 75, 75)}),
               fx::working_sheet("S-2", 0, {fx::placed("H", 2, "S-2", 25, 25, 75, 75)})}),
       {"S-2: H-1 H-2"}},
  };
  for (auto& k : cases) {
    // In the equal-fill case, S-1 is removed even though it is listed second, and its part joins
    // S-2. In the last case, neither H fits beside the other's centred copy, so only a full repack
    // merges them.
    PhaseOutcome out = eliminate_sheets(k.in, *c.context, kNever);
    EXPECT_FALSE(out.deadline_reached) << k.name;
    EXPECT_EQ(summary(out.layout), k.out) << k.name;
    expect_sound(out.layout, *c.context);
  }
}

TEST(SheetElimination, FullRepackKeepsLockedPlacesAndDropsEmptiedSheets) {
  // Three sheets: the unlocked parts all fit on the locked sheet's free part, so
  // both other sheets empty; the emptied third sheet is not kept.
  Ctx c(fx::input({fx::part("H", 50, 50, 3)}, {fx::sheet("S", 100, 100)}));
  // Four 50 x 50 cells fill a 100 x 100 sheet. H-2 and H-3 therefore fit beside the locked H-1 in
  // the corner, and S-2 and S-3 both empty.
  auto locked = fx::placed("H", 1, "S-1", 0, 0, 50, 50);
  locked.locked = true;
  CandidateSolution in = layout({fx::working_sheet("S-1", 0, {locked}),
                                 fx::working_sheet("S-2", 0, {fx::placed("H", 2, "S-2", 25, 25, 75, 75)}),
                                 fx::working_sheet("S-3", 0, {fx::placed("H", 3, "S-3", 25, 25, 75, 75)})});
  PhaseOutcome out = eliminate_sheets(in, *c.context, kNever);
  ASSERT_EQ(out.layout.sheets.size(), 1u);
  EXPECT_EQ(out.layout.sheets[0].placements[0].x, 0) << "the locked placement stays first, where it was";
  EXPECT_TRUE(out.layout.sheets[0].placements[0].locked);
  expect_sound(out.layout, *c.context);
}

TEST(SheetElimination, DeadlineKeepsTheIncumbent) {
  Ctx c(fx::input({fx::part("P", 40, 40, 2)}, {fx::sheet("S", 100, 100)}));
  CandidateSolution in = layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 40, 40)}),
                                 fx::working_sheet("S-2", 0, {fx::placed("P", 2, "S-2", 0, 0, 40, 40)})});
  // With the deadline already passed, the phase returns the input layout unchanged.
  PhaseOutcome out = eliminate_sheets(in, *c.context, 0.0);
  EXPECT_TRUE(out.deadline_reached);
  EXPECT_EQ(summary(out.layout), summary(in));
}

TEST(SheetSubstitution, SourceSets) {
  std::vector<std::vector<std::string>> list;
  std::unordered_set<std::string> seen;
  // Ids are sorted and deduplicated, so this set becomes S-1, S-2. The next call, the same set in
  // another order, adds nothing.
  push_sheet_substitution_source_set(list, seen, {"S-2", "S-1", "S-2"});
  push_sheet_substitution_source_set(list, seen, {"S-1", "S-2"});
  // The one-id set is not listed either, so the list stays at one entry.
  push_sheet_substitution_source_set(list, seen, {"S-1"});
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (std::vector<std::string>{"S-1", "S-2"}));
  // An id with "|" can make two sets share a key; the later one is not listed.
  push_sheet_substitution_source_set(list, seen, {"a|b", "c"});
  push_sheet_substitution_source_set(list, seen, {"a", "b|c"});
  EXPECT_EQ(list.size(), 2u);
}

TEST(SheetSubstitution, TwoHalfEmptySheetsBecomeOne) {
  Ctx c(fx::input({fx::part("P", 40, 40, 2)}, {fx::sheet("S", 100, 100)}));
  CandidateSolution in = layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 30, 30, 70, 70)}),
                                 fx::working_sheet("S-2", 0, {fx::placed("P", 2, "S-2", 30, 30, 70, 70)})});
  // Each part sits centred at 30..70, so neither fits beside the other on its sheet. Substitution
  // puts both on one new sheet and drops the two old ones.
  PhaseOutcome out = substitute_sheets(in, *c.context, kNever);
  EXPECT_EQ(summary(out.layout), (std::vector<std::string>{"S-1: P-1 P-2"})) << "the new sheet takes the free id S-1";
  expect_sound(out.layout, *c.context);
}

TEST(SheetSubstitution, LargerDefinitionReplacesTwoSheets) {
  // Big is 200 x 100, so the two 60 x 60 parts fit side by side there, which they cannot do on a
  // 100 x 100 Small.
  Ctx c(fx::input({fx::part("P", 60, 60, 2)}, {fx::sheet("Small", 100, 100), fx::sheet("Big", 200, 100, 1)}));
  CandidateSolution in = layout({fx::working_sheet("Small-1", 0, {fx::placed("P", 1, "Small-1", 0, 0, 60, 60)}),
                                 fx::working_sheet("Small-2", 0, {fx::placed("P", 2, "Small-2", 0, 0, 60, 60)})});
  PhaseOutcome out = substitute_sheets(in, *c.context, kNever);
  EXPECT_EQ(summary(out.layout), (std::vector<std::string>{"Big-1: P-1 P-2"}));
  expect_sound(out.layout, *c.context);
}

TEST(SheetSubstitution, UnchangedWhenNothingCanMove) {
  // S-1 holds a locked centred part whose margins of 30 take no 40 x 40 part, and A-1 is on
  // another material. The layout therefore comes back as given.
  Ctx c(fx::input({fx::part("P", 40, 40, 3)}, {fx::sheet("S", 100, 100), fx::sheet("A", 100, 100, {}, "alu")}));
  auto locked = fx::placed("P", 1, "S-1", 30, 30, 70, 70);
  locked.locked = true;
  CandidateSolution in = layout({fx::working_sheet("S-1", 0, {locked}),
                                 fx::working_sheet("S-2", 0, {fx::placed("P", 2, "S-2", 30, 30, 70, 70)}),
                                 fx::working_sheet("A-1", 1, {fx::placed("P", 3, "A-1", 0, 0, 40, 40)})});
  EXPECT_EQ(summary(substitute_sheets(in, *c.context, kNever).layout), summary(in));
}

TEST(SheetSubstitution, TrialsWithInvariantErrorsAreNeverKept) {
  // A sheet outside the trials already breaks a rule, so every trial would too.
  Ctx c(fx::input({fx::part("P", 40, 40, 4)}, {fx::sheet("S", 100, 100), fx::sheet("A", 100, 100, {}, "alu")}));
  // The two locked alu parts overlap at 10..40 on both axes, an error that no trial on the S
  // sheets removes.
  auto a = fx::placed("P", 3, "A-1", 0, 0, 40, 40);
  auto b = fx::placed("P", 4, "A-1", 10, 10, 50, 50);
  a.locked = b.locked = true;
  CandidateSolution in = layout({fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 30, 30, 70, 70)}),
                                 fx::working_sheet("S-2", 0, {fx::placed("P", 2, "S-2", 30, 30, 70, 70)}),
                                 fx::working_sheet("A-1", 1, {a, b})});
  EXPECT_EQ(summary(substitute_sheets(in, *c.context, kNever).layout), summary(in));
}

}  // namespace
