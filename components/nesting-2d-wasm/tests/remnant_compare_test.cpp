/*
 * Checks remnant scoring and the comparison of candidate solutions. remnant_grid_coordinates turns
 * raw coordinates into sorted grid lines. reusable_remnant_score rates the free space left on
 * working sheets. is_better orders two candidates under a SolveContext, whose objective decides
 * which keys count.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/remnant.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;

// in is declared first, so it is already built when the SolveContext is constructed from it.
struct Ctx {
  NestingInput in;
  std::unique_ptr<SolveContext> context;
  explicit Ctx(NestingInput input) : in(std::move(input)), context(std::make_unique<SolveContext>(in)) {}
};

RemnantScore score(Ctx& c, std::vector<WorkingSheet> sheets) {
  return reusable_remnant_score(sheets, *c.context);
}

TEST(RemnantGrid, Coordinates) {
  // Lines come back sorted, with 1 + 5e-8 merged into 1 and with NaN and infinity dropped.
  EXPECT_EQ(remnant_grid_coordinates({3, 1, 2, 1 + 5e-8, NAN, INFINITY}), (std::vector<double>{1, 2, 3}));
  EXPECT_EQ(remnant_grid_coordinates({5}), (std::vector<double>{5}));
  std::vector<double> many;
  for (int i = 0; i < 100; ++i) many.push_back(i);
  const auto lines = remnant_grid_coordinates(many);
  // A hundred distinct coordinates thin to 36 lines that still keep the first and the last.
  ASSERT_EQ(lines.size(), 36u);
  EXPECT_EQ(lines.front(), 0);
  EXPECT_EQ(lines.back(), 99);
  EXPECT_EQ(lines[1], 3);  // (17 + 99) / 35
}

TEST(RemnantScore, Table) {
  Ctx c(fx::input({}, {fx::sheet("Big", 3000, 1500), fx::sheet("K", 1000, 1000)}));
  EXPECT_EQ(score(c, {}), (RemnantScore{0, 0, 0, 0}));
  EXPECT_EQ(score(c, {fx::working_sheet("Big-1", 0, {})}), (RemnantScore{4500000, 4500000, 1, 1}));
  // The free L around one part: two 200,000 strips, one taken, the touching 160,000 one too.
  auto corner = fx::placed("P", 1, "K-1", 200, 200, 1000, 1000);
  // The part covers 200..1000 on both axes, so each free strip is 1000 x 200. Taking one strip
  // leaves 200 x 800 = 160,000 of the other, and 200,000 + 160,000 = 360,000.
  EXPECT_EQ(score(c, {fx::working_sheet("K-1", 1, {corner})}), (RemnantScore{200000, 360000, 1, 2}));
}

TEST(RemnantScore, SideAndAreaThresholds) {
  struct Case {
    const char* name;
    double w, h;
    std::uint64_t count;
  } cases[] = {
      {"side within EPS of 100", 99.99999995, 200, 1},
      {"square just short of the area", 99.99999995, 99.99999995, 0},
      {"area enough, side too short", 100.5, 99.9, 0},
  };
  // The side test forgives a 5e-8 shortfall but the area test does not. 100.5 x 99.9 has the area
  // yet has a side under 100.
  for (const auto& k : cases) {
    Ctx c(fx::input({}, {fx::sheet("S", k.w, k.h)}));
    EXPECT_EQ(score(c, {fx::working_sheet("S-1", 0, {})}).remnant_count, k.count) << k.name;
  }
}

TEST(RemnantScore, HolesAndInvalidSheetsGiveNoFreeCells) {
  auto holed = fx::sheet("H", 300, 100);
  holed.geometry.holes = {fx::rect(100, 0.5, 200, 99.5)};
  Ctx c(fx::input({}, {holed}));
  // The hole spans x 100..200, which leaves a 100 x 100 square on each side. The 0.5 strips above
  // and below it are too thin to count.
  const auto s = score(c, {fx::working_sheet("H-1", 0, {})});
  EXPECT_EQ(s, (RemnantScore{10000, 20000, 1, 2})) << "the hole splits the sheet into two squares";
  auto bad = fx::sheet("B", 500, 500);
  bad.geometry.holes = {{{1, 1}, {2, 2}}};
  Ctx b(fx::input({}, {bad}));
  EXPECT_EQ(score(b, {fx::working_sheet("B-1", 0, {})}), (RemnantScore{}));
}

TEST(RemnantScore, AtMostFivePerSheet) {
  // Six disjoint free squares separated by parts.
  std::vector<Placement> walls;
  // Walls fill x 100..150, 250..300 and so on, one every 150. The six gaps between them are 100
  // wide, except the last, which is 250.
  for (int i = 0; i < 5; ++i) walls.push_back(fx::placed("W", i + 1, "S-1", 150.0 * i + 100, 0, 150.0 * i + 150, 100));
  Ctx c(fx::input({}, {fx::sheet("S", 1000, 100)}));
  const auto s = score(c, {fx::working_sheet("S-1", 0, walls)});
  EXPECT_EQ(s.remnant_count, 5u);
}

// A nonzero placed_area is written into the area field of one 1 x 1 placement on the first sheet,
// so comparisons read that field and not the geometry.
CandidateSolution sol(std::size_t sheets, std::size_t unplaced, std::uint64_t evaluated, double placed_area = 0,
                      std::size_t definition = 0) {
  CandidateSolution s;
  for (std::size_t i = 0; i < sheets; ++i) {
    auto sheet = fx::working_sheet("S-" + std::to_string(i + 1), definition, {});
    if (i == 0 && placed_area > 0) {
      sheet.placements.push_back(fx::placed("P", 1, sheet.sheet_instance_id, 0, 0, 1, 1));
      sheet.placements.back().area = placed_area;
    }
    s.sheets.push_back(sheet);
  }
  s.unplaced.resize(unplaced);
  s.evaluated_candidates = evaluated;
  return s;
}

TEST(IsBetter, FewestSheets) {
  Ctx c(fx::input({}, {fx::sheet("S", 10, 10), fx::sheet("S2", 10, 10.000000001)}));
  const auto& x = *c.context;
  EXPECT_TRUE(is_better(sol(3, 0, 1), sol(1, 1, 1), x)) << "fewer unplaced first";
  EXPECT_TRUE(is_better(sol(2, 0, 9, 1), sol(3, 0, 1, 50), x)) << "two sheets beat three whatever the leftover";
  // With the counts equal, the larger placed area wins, but a 5e-8 difference counts as a tie.
  EXPECT_TRUE(is_better(sol(2, 0, 1, 100), sol(2, 0, 1, 50), x));
  EXPECT_FALSE(is_better(sol(2, 0, 1, 100.00000005), sol(2, 0, 1, 100), x));
  EXPECT_TRUE(is_better(sol(2, 0, 1, 100.00000005), sol(2, 0, 2, 100), x)) << "the leftover ties, fewer candidates win";
  EXPECT_FALSE(is_better(sol(2, 0, 1), sol(2, 0, 1), x)) << "a tie keeps the incumbent";
}

TEST(IsBetter, LowestCostCountsUnpricedSheetsHigh) {
  auto a = fx::sheet("A", 10, 10);
  a.cost = 50;
  auto b = fx::sheet("B", 10, 10);
  b.cost = 70;
  Ctx c(fx::input({}, {fx::sheet("U", 10, 10), a, b}, NestingObjective::LowestCost));
  CandidateSolution two;
  two.sheets = {fx::working_sheet("A-1", 1, {}), fx::working_sheet("B-1", 2, {})};
  // U has no cost, yet two priced sheets at 50 + 70 = 120 still beat one U sheet.
  EXPECT_TRUE(is_better(two, sol(1, 0, 0), *c.context));
  EXPECT_FALSE(is_better(sol(1, 0, 0), two, *c.context));
}

TEST(IsBetter, ReusableRemnantsPrefersLargerRemnants) {
  Ctx c(fx::input({}, {fx::sheet("S", 1000, 1000)}, NestingObjective::ReusableRemnants));
  CandidateSolution corner;
  corner.sheets = {fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 0, 0, 100, 100)})};
  CandidateSolution middle;
  middle.sheets = {fx::working_sheet("S-1", 0, {fx::placed("P", 1, "S-1", 450, 450, 550, 550)})};
  // The centred part leaves rectangles only 450 wide on each side, while the corner part leaves a
  // 900 x 1000 one.
  EXPECT_TRUE(is_better(corner, middle, *c.context));
  EXPECT_FALSE(is_better(middle, corner, *c.context));
}

}  // namespace
