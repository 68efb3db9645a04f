/*
 * Tests for building a SolveContext and for the orderings drawn from it. The preparation tests
 * cover normalising rotation lists, turning and rounding orientation rings, warning about invalid
 * parts and unusable sheets, snapping gap and margin, and refusing huge quantities. The ordering
 * tests check instance order by priority and mode, sheet opening order by remnants, cost, area,
 * quantity left and group, and mapping instance ids back to a PartInstance.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;

// Builds a one-part input with no sheets and returns the prepared orientations' angles in stored
// order.
std::vector<double> rotations_of(std::vector<double> allowed) {
  const auto in = fx::input({fx::part("P", 10, 20, 1, std::move(allowed))}, {});
  SolveContext context(in);
  std::vector<double> out;
  for (const auto& o : context.definitions[0].orientations) out.push_back(o.rotation_deg);
  return out;
}

// Angles are taken modulo 360, NaN is dropped, near-equal angles such as 90 and 90.00000001 merge,
// and an empty result becomes {0}. For -1e-20, adding 360 gives exactly 360 in double arithmetic,
// which stays apart from 0.
TEST(Preparation, RotationListTable) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<double> allowed;
    std::vector<double> expected;
  } cases[] = {
      {"empty list", {}, {0}},
      {"NaN only", {nan}, {0}},
      {"equivalent angles collapse", {90, -270, 450, 90.00000001}, {90}},
      {"360 is 0", {360}, {0}},
      {"negative half degree", {-0.5}, {359.5}},
      {"tiny negative remainder becomes 360", {0, -1e-20}, {0, 360}},
      {"sorted ascending", {270, 0, 90}, {0, 90, 270}},
  };
  for (const auto& c : cases) EXPECT_EQ(rotations_of(c.allowed), c.expected) << c.name;
}

// The 10 by 20 rectangle at (5, 5) is moved to the origin. At 90 degrees the sides swap, and its
// box still starts at 0. max_extent is the larger side, 20.
TEST(Preparation, OrientationsAreRotatedMovedAndRounded) {
  auto p = fx::part("P", 10, 20, 1, {0, 90});
  p.geometry.outer = fx::rect(5, 5, 15, 25);
  auto in = fx::input({p}, {});
  SolveContext context(in);
  const auto& d = context.definitions[0];
  ASSERT_EQ(d.orientations.size(), 2u);
  EXPECT_EQ(d.orientations[0].max_x, 10);
  EXPECT_EQ(d.orientations[0].max_y, 20);
  EXPECT_EQ(d.orientations[1].max_x, 20);
  EXPECT_EQ(d.orientations[1].max_y, 10);
  EXPECT_EQ(d.orientations[1].min_x, 0);
  EXPECT_EQ(d.orientations[1].min_y, 0);
  EXPECT_EQ(d.orientations[0].net_area, 200);
  EXPECT_EQ(d.orientations[1].net_area, 200);
  EXPECT_EQ(d.max_extent, 20);

  // At 45 degrees a unit square's corners land at multiples of sqrt(2)/2, and the stored
  // coordinates and box are rounded to thousandths: 0.707 and 1.414.
  auto unit = fx::part("U", 1, 1, 1, {45});
  auto in45 = fx::input({unit}, {});
  SolveContext c45(in45);
  const auto& o = c45.definitions[0].orientations[0];
  const std::vector<std::pair<double, double>> expected{{0.707, 0}, {1.414, 0.707}, {0.707, 1.414}, {0, 0.707}};
  ASSERT_EQ(o.outer.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(o.outer[i].x, expected[i].first) << i;
    EXPECT_EQ(o.outer[i].y, expected[i].second) << i;
  }
  EXPECT_EQ(o.max_x, 1.414);
  EXPECT_EQ(o.max_y, 1.414);
}

// B1 has two points and B2 crosses itself; both warn and get no orientations. H's hole has only
// two points, yet it raises no warning and is kept. Z has quantity 0. The instances are B1 copies
// 0 and 1, then B2, then H, so the invalid parts still hold their instances.
TEST(Preparation, InvalidPartsWarnAndKeepTheirInstances) {
  auto bad1 = fx::part("B1", 1, 1, 2);
  bad1.geometry.outer = {{0, 0}, {1, 1}};
  auto bad2 = fx::part("B2", 1, 1, 1);
  bad2.geometry.outer = {{0, 0}, {1, 1}, {1, 0}, {0, 1}};
  auto holed = fx::part("H", 10, 10, 1);
  holed.geometry.holes = {{{1, 1}, {2, 2}}};
  auto none = fx::part("Z", 10, 10, 0);
  auto in = fx::input({bad1, bad2, holed, none}, {});
  SolveContext context(in);
  EXPECT_EQ(context.warnings, (std::vector<std::string>{"Part B1 has an invalid outer contour and cannot be nested.",
                                                        "Part B2 has an invalid outer contour and cannot be nested."}));
  EXPECT_TRUE(context.definitions[0].orientations.empty());
  EXPECT_EQ(context.definitions[0].max_extent, 0);
  EXPECT_EQ(context.definitions[2].orientations.size(), 1u);
  EXPECT_EQ(context.definitions[2].orientations[0].holes.size(), 1u);
  ASSERT_EQ(context.instances.size(), 4u);
  EXPECT_EQ(context.instances[0], (PartInstance{0, 0}));
  EXPECT_EQ(context.instances[1], (PartInstance{0, 1}));
  EXPECT_EQ(context.instances[3], (PartInstance{2, 0}));
}

// A sheet no part can ever go on is named with the reason, once, after the parts'
// warnings; its parts stay "too_large" (the construction tests cover that reason).
TEST(Preparation, UnusableSheetsWarnWithTheirReason) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<fx::Point> outer;
    std::vector<std::vector<fx::Point>> holes;
    double margin;
    // nullptr means the sheet is usable and only the part warning is expected.
    const char* warning;  // nullptr: usable
  } cases[] = {
      {"usable", fx::rect(0, 0, 100, 50), {}, 5, nullptr},
      {"margin just below half the height", fx::rect(0, 0, 100, 50), {}, 24.9, nullptr},
      {"bow-tie outline", {{0, 0}, {100, 50}, {100, 0}, {0, 50}}, {}, 0,
       "Sheet S cannot be used as a sheet: its outline crosses or touches itself."},
      {"collinear outline", {{0, 0}, {50, 0}, {100, 0}}, {}, 0,
       "Sheet S cannot be used as a sheet: its outline encloses no area."},
      {"two points", {{0, 0}, {100, 50}}, {}, 0,
       "Sheet S cannot be used as a sheet: its outline has fewer than three points."},
      {"NaN corner", {{0, 0}, {100, 0}, {100, nan}, {0, 50}}, {}, 0,
       "Sheet S cannot be used as a sheet: its outline has a coordinate that is not a finite number."},
      {"second hole crosses itself", fx::rect(0, 0, 100, 50),
       {fx::rect(10, 10, 20, 20), {{30, 10}, {40, 20}, {40, 10}, {30, 20}}}, 0,
       "Sheet S cannot be used as a sheet: its hole 2 crosses or touches itself."},
      {"margin of half the height", fx::rect(0, 0, 100, 50), {}, 25,
       "Sheet S cannot be used as a sheet: the edge margin of 25 leaves no room inside its outline."},
      {"margin wider than the sheet", fx::rect(0, 0, 100, 50), {}, 600,
       "Sheet S cannot be used as a sheet: the edge margin of 600 leaves no room inside its outline."},
  };
  for (const auto& c : cases) {
    auto bad_part = fx::part("B", 1, 1);
    bad_part.geometry.outer = {{0, 0}, {1, 1}};
    auto sheet = fx::sheet("S", 100, 50);
    sheet.geometry = {c.outer, c.holes};
    // The invalid part B makes every case also check that the sheet warning comes after the part
    // warning; the large Good sheet sits beside the sheet under test.
    auto in = fx::input({bad_part, fx::part("P", 10, 10)}, {sheet, fx::sheet("Good", 2000, 2000)});
    in.options.edge_margin = c.margin;
    SolveContext context(in);
    std::vector<std::string> expected{"Part B has an invalid outer contour and cannot be nested."};
    if (c.warning) expected.push_back(c.warning);
    EXPECT_EQ(context.warnings, expected) << c.name;
  }
}

// Gap and margin round up to the next thousandth: 0.0015 gives 0.002 and 1e-5 gives 0.001, while
// negative and NaN values become 0.
TEST(Preparation, GapAndMarginSnapUpOntoTheGrid) {
  struct Case {
    double value, snapped;
  } cases[] = {{0.0015, 0.002}, {0.002, 0.002}, {2.5, 2.5}, {-1, 0}, {std::nan(""), 0}, {1e-5, 0.001}};
  for (const auto& c : cases) {
    auto in = fx::input({}, {});
    in.options.part_gap = c.value;
    in.options.edge_margin = c.value;
    SolveContext context(in);
    EXPECT_EQ(context.gap, c.snapped) << c.value;
    EXPECT_EQ(context.margin, c.snapped) << c.value;
  }
}

// Both inputs are refused with InputRefused before the context is built: two quantities of 600000,
// and a uint64 maximum plus 5, whose sum would wrap around.
TEST(Preparation, HugeQuantitiesAreRefusedWithoutAllocating) {
  auto in = fx::input({fx::part("A", 1, 1, 600000), fx::part("B", 1, 1, 600000)}, {});
  EXPECT_THROW(SolveContext{in}, InputRefused);
  auto max = fx::input({fx::part("A", 1, 1, std::numeric_limits<std::uint64_t>::max()), fx::part("B", 1, 1, 5)}, {});
  EXPECT_THROW(SolveContext{max}, InputRefused);
}

// Turns the ordered instances into ids; copy index 0 maps to suffix -1.
std::vector<std::string> order_ids(const NestingInput& in, unsigned mode) {
  SolveContext context(in);
  std::vector<std::string> ids;
  for (const auto& i : ordered_instance_key(context.instances, context.definitions, mode)) {
    ids.push_back(instance_id(context.definitions[i.definition_index].part.id, i.copy_index));
  }
  return ids;
}

// In every mode the higher priority comes first. Among priority 1, A (area 25) comes before B
// (area 9), and B's copies stay consecutive in copy order.
TEST(InstanceOrder, PriorityFirstThenModeKeys) {
  auto hi = fx::part("Hi", 1, 1);
  hi.priority = 5;
  auto a = fx::part("A", 5, 5);
  a.priority = 1;
  auto b = fx::part("B", 3, 3, 3);
  b.priority = 1;
  const auto in = fx::input({a, b, hi}, {});
  for (unsigned mode = 0; mode < 4; ++mode) {
    EXPECT_EQ(order_ids(in, mode), (std::vector<std::string>{"Hi-1", "A-1", "B-1", "B-2", "B-3"})) << mode;
  }
}

TEST(InstanceOrder, ModeKeys) {
  // Mode 2: fewer orientations first, even when smaller.
  const auto by_rotations = fx::input({fx::part("Big", 10, 10, 1, {0, 90, 180, 270}), fx::part("Small", 1, 1, 1, {0})}, {});
  EXPECT_EQ(order_ids(by_rotations, 2), (std::vector<std::string>{"Small-1", "Big-1"}));
  EXPECT_EQ(order_ids(by_rotations, 0), (std::vector<std::string>{"Big-1", "Small-1"}));
  // Mode 3: input order whatever the areas; other modes order equal keys by id.
  const auto same = fx::input({fx::part("Z", 2, 2), fx::part("Y", 4, 4), fx::part("X", 2, 2)}, {});
  EXPECT_EQ(order_ids(same, 3), (std::vector<std::string>{"Z-1", "Y-1", "X-1"}));
  // Mode 0 puts the larger area Y first, then breaks the tie between equal-area X and Z by id.
  EXPECT_EQ(order_ids(same, 0), (std::vector<std::string>{"Y-1", "X-1", "Z-1"}));
  // Mode 1: the larger extent first.
  const auto extent = fx::input({fx::part("Sq", 10, 10), fx::part("Long", 30, 1)}, {});
  EXPECT_EQ(order_ids(extent, 1), (std::vector<std::string>{"Long-1", "Sq-1"}));
}

// The instance order is sorted through definition ranks; it must be the order of
// comparing instance with instance, ties between definitions included.
TEST(InstanceOrder, RankedSortMatchesTheInstanceComparison) {
  std::vector<fx::PartInput> parts;
  std::uint64_t seed = 12345;
  // Returns a deterministic value in [0, n) from the high bits of the seed.
  auto next = [&](std::uint64_t n) {
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return (seed >> 33) % n;
  };
  for (int d = 0; d < 60; ++d) {
    // Few sizes, priorities and ids, so many definitions tie on several keys, and
    // repeated ids tie on all of them.
    auto p = fx::part("P" + std::to_string(next(25)), 1.0 + static_cast<double>(next(4)),
                      1.0 + static_cast<double>(next(3)), next(5), next(2) ? std::vector<double>{0, 90} : std::vector<double>{});
    p.priority = static_cast<std::int32_t>(next(3));
    parts.push_back(p);
  }
  // An invalid definition with no orientations, whose id may repeat one of the generated ids, also
  // has to sort consistently.
  auto invalid = fx::part("P3", 1, 1, 3);
  invalid.geometry.outer = {{0, 0}, {1, 1}};
  parts.push_back(invalid);
  const auto in = fx::input(parts, {});
  SolveContext context(in);
  for (unsigned mode = 0; mode < 4; ++mode) {
    std::vector<PartInstance> expected = context.instances;
    // A stable sort with the pairwise comparison keeps input order on full ties; this is the
    // reference the ranked sort must equal.
    std::stable_sort(expected.begin(), expected.end(), [&](const PartInstance& a, const PartInstance& b) {
      return instance_before(a, b, context.definitions, mode);
    });
    EXPECT_EQ(ordered_instance_key(context.instances, context.definitions, mode), expected) << mode;
  }
}

// used gives, per sheet definition, how many sheets are already open; by default none are.
std::vector<std::string> opening_order(const NestingInput& in, const std::string& group,
                                       std::vector<std::uint64_t> used = {}) {
  SolveContext context(in);
  if (used.empty()) used.assign(in.sheets.size(), 0);
  std::vector<std::string> ids;
  for (std::size_t i : sheet_definition_order(context, group, used)) ids.push_back(in.sheets[i].id);
  return ids;
}

TEST(SheetOrder, RemnantsCostAreaAndId) {
  auto full = fx::sheet("Full", 100, 100);
  full.cost = 10;
  auto cheap_big = fx::sheet("CheapBig", 200, 200);
  cheap_big.cost = 5;
  auto rem = fx::sheet("Rem", 50, 50);
  rem.is_remnant = true;
  rem.cost = 30;
  auto rem2 = fx::sheet("Rem2", 60, 60);
  rem2.is_remnant = true;
  rem2.cost = 20;
  auto unpriced = fx::sheet("Free", 10, 10);
  auto in = fx::input({}, {full, cheap_big, rem, rem2, unpriced}, NestingObjective::LowestCost);
  in.options.prefer_remnants = true;
  // Remnants come first when preferred, cheaper first (20 before 30), then priced full sheets by
  // cost (5 before 10); the unpriced sheet comes last.
  EXPECT_EQ(opening_order(in, "steel"), (std::vector<std::string>{"Rem2", "Rem", "CheapBig", "Full", "Free"}));
  in.options.prefer_remnants = false;
  // Without the preference, all priced sheets sort by cost alone, and the unpriced sheet is still
  // last.
  EXPECT_EQ(opening_order(in, "steel"), (std::vector<std::string>{"CheapBig", "Full", "Rem2", "Rem", "Free"}));
  in.options.objective = NestingObjective::FewestSheets;
  // Under FewestSheets the order is by ascending area, from 10 by 10 up to 200 by 200.
  EXPECT_EQ(opening_order(in, "steel"), (std::vector<std::string>{"Free", "Rem", "Rem2", "Full", "CheapBig"}));
}

TEST(SheetOrder, QuantityLeftAndGroup) {
  auto in = fx::input({}, {fx::sheet("Two", 10, 10, 2), fx::sheet("Open", 20, 20), fx::sheet("Zero", 5, 5, 0),
                           fx::sheet("Other", 1, 1, std::nullopt, "alu")});
  // Two has quantity 2 with 2 used, so it is exhausted. Open stays available after 7 uses. Zero,
  // with quantity 0, is never offered. Other belongs to group "alu".
  EXPECT_EQ(opening_order(in, "steel", {2, 7, 0, 0}), (std::vector<std::string>{"Open"}));
  EXPECT_EQ(opening_order(in, "steel", {1, 0, 0, 0}), (std::vector<std::string>{"Two", "Open"}));
  EXPECT_EQ(opening_order(in, "alu"), (std::vector<std::string>{"Other"}));
}

// Copy numbers are 1-based decimal with an optional leading plus, so "P-+2" gives copy 1. Zero,
// empty, signed, trailing letters, wrong prefixes, unknown definitions and out-of-range numbers
// give nullopt. "A-B-3" parses because the id itself contains a dash.
TEST(PlacementInstance, Table) {
  auto in = fx::input({fx::part("P", 1, 1), fx::part("A-B", 1, 1)}, {});
  SolveContext context(in);
  struct Case {
    std::string definition, instance;
    std::optional<PartInstance> expected;
  } cases[] = {
      {"P", "P-1", PartInstance{0, 0}}, {"P", "P-+2", PartInstance{0, 1}}, {"P", "P-0", std::nullopt},
      {"P", "P-", std::nullopt},        {"P", "P--1", std::nullopt},       {"P", "P-1a", std::nullopt},
      {"P", "Q-1", std::nullopt},       {"A-B", "A-B-3", PartInstance{1, 2}},
      {"Q", "Q-1", std::nullopt},       {"P", "P-+", std::nullopt},
      {"P", "P-99999999999999999999", std::nullopt},
  };
  for (const auto& c : cases) {
    Placement p;
    p.part_definition_id = c.definition;
    p.part_instance_id = c.instance;
    EXPECT_EQ(placement_instance(p, context.definitions), c.expected) << c.instance;
  }
}

}  // namespace
