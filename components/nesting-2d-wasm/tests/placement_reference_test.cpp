// The placement search skips work (score pruning, a neighbour grid, pre-filtered
// edges); its answers must equal those of the plain rule that tests every
// candidate in order against every placement.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/placement.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
namespace geo = nesting_2d_wasm::geometry;
using fx::NestingObjective;

// Ranking rule written out without shortcuts. LowestCost, and FewestSheets with profile 0, compare
// the new box's top, then its right, then y, x and rotation, with a constant 0 in the lead. The
// other profiles lead with the union's area, width or height. Profile 4 negates the box bottom,
// box left and position, so higher and further right ranks first. Profile 5 and above fall to the
// default.
PositionScore plain_score(NestingObjective objective, unsigned profile, const Bounds& box, const Bounds& u,
                          double x, double y, double rotation) {
  auto s = score_component;
  // w, h and a are the width, height and area of the union of the new box with every placed box.
  const double w = u.max_x - u.min_x, h = u.max_y - u.min_y, a = w * h;
  if (objective == NestingObjective::LowestCost || (objective == NestingObjective::FewestSheets && profile == 0)) {
    return {0, s(box.max_y), s(box.max_x), s(y), s(x), s(rotation)};
  }
  switch (profile) {
    case 1: return {s(a), s(w), s(h), s(x), s(y), s(rotation)};
    case 2: return {s(w), s(h), s(a), s(x), s(y), s(rotation)};
    case 3: return {s(h), s(w), s(a), s(y), s(x), s(rotation)};
    case 4: return {s(a), -s(box.min_y), -s(box.min_x), -s(y), -s(x), s(rotation)};
    default: return {s(a), s(box.max_y), s(box.max_x), s(y), s(x), s(rotation)};
  }
}

// counted includes rejected candidates, so it can be compared with the search's own candidate
// counter.
struct PlainBest {
  bool found = false;
  double x = 0, y = 0, rotation = 0;
  PositionScore score{};
  std::uint64_t counted = 0;
};

// Every orientation in stored order and every candidate in returned order are tested against every
// placement. The strict comparison keeps the first minimum, so ties go to the earlier orientation
// and then the earlier candidate.
PlainBest plain_search(const PartDefinition& part, const WorkingSheet& sheet, const SheetInput& definition,
                       const PlacementRequest& r) {
  PlainBest best;
  // Rounds to thousandths, so 1.23456 becomes 1.235; translated coordinates land on the same grid
  // as the shapes built below.
  auto g = [](double v) { return std::round(v * 1000) / 1000; };
  for (const auto& o : part.orientations) {
    for (const Point& c : candidate_positions(o, sheet.placements, definition.geometry.outer, r.margin, r.gap,
                                              r.exhaustive)) {
      // Counted before any rejection, so a candidate that fails still adds to the total.
      ++best.counted;
      std::vector<Point> ring;
      for (const Point& p : o.outer) ring.push_back({g(p.x + c.x), g(p.y + c.y)});
      const Bounds box{g(o.min_x + c.x), g(o.min_y + c.y), g(o.max_x + c.x), g(o.max_y + c.y)};
      if (!geo::polygon_within_geometry(ring, box, definition.geometry, r.margin)) continue;
      bool clash = false;
      for (const auto& p : sheet.placements) clash = clash || geo::polygons_conflict(ring, box, p.outer, p.bounds, r.gap);
      if (clash) continue;
      // The union starts at the new box and grows over all placed boxes; only the area-led
      // profiles read it.
      Bounds u = box;
      for (const auto& p : sheet.placements) {
        u.min_x = std::min(u.min_x, p.bounds.min_x);
        u.min_y = std::min(u.min_y, p.bounds.min_y);
        u.max_x = std::max(u.max_x, p.bounds.max_x);
        u.max_y = std::max(u.max_y, p.bounds.max_y);
      }
      const PositionScore score = plain_score(r.objective, r.profile, box, u, c.x, c.y, o.rotation_deg);
      if (!best.found || score < best.score) best = {true, c.x, c.y, o.rotation_deg, score, best.counted};
    }
  }
  return best;
}

// Kind 0 is a rectangle, 1 an L with arms a third thick, 2 a triangle, and any other kind a
// 24-point star whose size comes from w alone.
std::vector<Point> shape(int kind, double w, double h) {
  auto g = [](double v) { return std::round(v * 1000) / 1000; };
  switch (kind) {
    case 0: return fx::rect(0, 0, g(w), g(h));
    case 1: return {{0, 0}, {g(w), 0}, {g(w), g(h / 3)}, {g(w / 3), g(h / 3)}, {g(w / 3), g(h)}, {0, g(h)}};
    case 2: return {{0, 0}, {g(w), 0}, {g(w / 2), g(h)}};
    default: {
      std::vector<Point> ring;
      for (int i = 0; i < 24; ++i) {
        // Points alternate between radius w/2 and 0.8 of it, centred at (w/2, w/2), so the star
        // stays within 0 to w on both axes.
        const double a = 2 * M_PI * i / 24, r = (i % 2 ? 0.8 : 1.0) * w / 2;
        ring.push_back({g(w / 2 + r * std::cos(a)), g(w / 2 + r * std::sin(a))});
      }
      return ring;
    }
  }
}

TEST(PlacementReference, OptimizedSearchMatchesThePlainRule) {
  std::uint64_t state = 12345;
  auto rnd = [&](double lo, double hi) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return lo + (hi - lo) * static_cast<double>(state >> 11) / 9007199254740992.0;
  };
  int compared = 0;
  for (int scene = 0; scene < 6; ++scene) {
    std::vector<fx::PartInput> parts;
    for (int d = 0; d < 4; ++d) {
      auto p = fx::part("D" + std::to_string(d), 1, 1, 40, {0, 90, 33});
      // Adding scene shifts which shape kind each of the four definitions gets from scene to
      // scene.
      p.geometry.outer = shape((d + scene) % 4, rnd(8, 32), rnd(8, 32));
      parts.push_back(p);
    }
    auto sheet = fx::sheet("S", 300, 200);
    // Scenes cycle through a plain rectangle, a rectangle with a central hole, and an L-shaped
    // outline.
    if (scene % 3 == 1) sheet.geometry.holes = {fx::rect(120, 60, 180, 140)};
    if (scene % 3 == 2) sheet.geometry.outer = {{0, 0}, {300, 0}, {300, 100}, {150, 100}, {150, 200}, {0, 200}};
    auto in = fx::input(parts, {sheet});
    SolveContext context(in);
    const double gap = scene % 2 ? 1.5 : 0.0;
    const double margin = scene % 2 ? 0.0 : 2.0;
    // The working sheet starts empty and grows only by the fast search's answers, so both searches
    // always see the same placements.
    WorkingSheet work = fx::working_sheet("S-1", 0, {});
    std::uint64_t copy = 0;
    for (int step = 0; step < 45; ++step) {
      const std::size_t d = static_cast<std::size_t>(step) % parts.size();
      // Across steps the objective cycles through its first three values and the profile through 0
      // to 5, and every fourth step is exhaustive.
      const PlacementRequest r{static_cast<NestingObjective>(step % 3), gap, margin, 1e300,
                               static_cast<unsigned>(step % 6), step % 4 == 3};
      std::uint64_t counter = 0;
      const auto fast = find_best_placement(context.definitions[d], copy, work, context.sheets[0], r, counter);
      const PlainBest plain = plain_search(context.definitions[d], work, in.sheets[0], r);
      ASSERT_EQ(fast.best.has_value(), plain.found) << scene << "/" << step;
      // Equal counts show that pruning still counts every candidate it skips.
      EXPECT_EQ(counter, plain.counted) << scene << "/" << step;
      ++compared;
      if (!plain.found) continue;
      EXPECT_EQ(fast.best->placement.x, plain.x) << scene << "/" << step;
      EXPECT_EQ(fast.best->placement.y, plain.y) << scene << "/" << step;
      EXPECT_EQ(fast.best->placement.rotation_deg, plain.rotation) << scene << "/" << step;
      EXPECT_EQ(fast.best->score, plain.score) << scene << "/" << step;
      work.placements.push_back(fast.best->placement);
      ++copy;
    }
    EXPECT_GT(work.placements.size(), 25u) << "crowded enough for the neighbour grid";
  }
  EXPECT_EQ(compared, 6 * 45);
}

}  // namespace
