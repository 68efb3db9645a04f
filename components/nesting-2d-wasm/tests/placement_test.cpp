/*
 * Unit tests for candidate generation, best-placement search, score conversion and the rejection
 * memo. Scene holds an input and the SolveContext built from it, and its place method forwards to
 * find_best_placement with copy index 0 and the context sheet named by the working sheet's
 * definition_index. Each test builds a small scene, calls candidate_positions or place directly,
 * and checks candidate order, the chosen position, score components or the shared candidate
 * counter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/placement.hpp"

namespace {

using namespace nesting_2d_wasm::solver;
using fx::NestingObjective;

// in is declared before context, so it is initialised first and the context is built from the
// stored input rather than from the moved-from argument.
struct Scene {
  NestingInput in;
  std::unique_ptr<SolveContext> context;
  explicit Scene(NestingInput input) : in(std::move(input)), context(std::make_unique<SolveContext>(in)) {}
  PlacementSearch place(const WorkingSheet& sheet, PlacementRequest request, std::uint64_t& counter,
                        std::size_t part = 0) {
    // The copy index is fixed at 0, so every placed part gets the first instance id of its
    // definition, such as "Q-1".
    return find_best_placement(context->definitions[part], 0, sheet, context->sheets[sheet.definition_index],
                               request, counter);
  }
};

// The parameter order differs from the struct's field order: the deadline sits before profile and
// exhaustive in the braced initialiser. The default deadline of 1e300 means the clock never stops
// a search in these tests.
PlacementRequest request(NestingObjective objective, double gap = 0, double margin = 0, unsigned profile = 0,
                         bool exhaustive = false, double deadline = 1e300) {
  return {objective, gap, margin, deadline, profile, exhaustive};
}

// With a 10 by 10 part on an empty 100 by 100 sheet, the corner candidates come first, ordered by
// y and then x; 90 is 100 minus the part's width.
TEST(CandidatePositions, EmptySheetCornersFirst) {
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  const auto& o = s.context->definitions[0].orientations[0];
  const auto c = candidate_positions(o, {}, s.in.sheets[0].geometry.outer, 0, 0, false);
  ASSERT_GE(c.size(), 4u);
  EXPECT_EQ(c[0].x, 0);
  EXPECT_EQ(c[0].y, 0);
  EXPECT_EQ(c[1].x, 90);
  EXPECT_EQ(c[1].y, 0);
  EXPECT_EQ(c[2].x, 0);
  EXPECT_EQ(c[2].y, 90);
  EXPECT_EQ(c[3].x, 90);
  EXPECT_EQ(c[3].y, 90);
  std::uint64_t counter = 0;
  // LowestCost ranks on the box top and then the box right, so the origin corner wins.
  const auto best = s.place(fx::working_sheet("S-1", 0, {}), request(NestingObjective::LowestCost), counter);
  ASSERT_TRUE(best.best);
  EXPECT_EQ(best.best->placement.x, 0);
  EXPECT_EQ(best.best->placement.y, 0);
  EXPECT_EQ(best.best->placement.part_instance_id, "Q-1");
  EXPECT_EQ(best.best->placement.sheet_instance_id, "S-1");
  EXPECT_EQ(best.best->placement.area, 100);
}

// The candidate list still holds the corners on the sheet edge, but a margin of 5 makes those
// positions fail the containment check, so the inset corner (5, 5) is the one chosen.
TEST(CandidatePositions, MarginInsetsAndRejectsTheSheetEdge) {
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  const auto& o = s.context->definitions[0].orientations[0];
  const auto c = candidate_positions(o, {}, s.in.sheets[0].geometry.outer, 5, 0, false);
  auto has = [&](double x, double y) {
    return std::any_of(c.begin(), c.end(), [&](const Point& p) { return p.x == x && p.y == y; });
  };
  EXPECT_TRUE(has(0, 0));
  EXPECT_TRUE(has(5, 0));
  EXPECT_TRUE(has(5, 5));
  std::uint64_t counter = 0;
  const auto best = s.place(fx::working_sheet("S-1", 0, {}), request(NestingObjective::LowestCost, 0, 5), counter);
  ASSERT_TRUE(best.best);
  EXPECT_EQ(best.best->placement.x, 5);
  EXPECT_EQ(best.best->placement.y, 5);
}

// The neighbour spans 0 to 10 and the gap is 2, so the positions beside it start at 12; (12, 0)
// beats (0, 12) because its box top is lower.
TEST(CandidatePositions, NeighbourWithGap) {
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  const WorkingSheet sheet = fx::working_sheet("S-1", 0, {fx::placed("Q", 9, "S-1", 0, 0, 10, 10)});
  const auto c = candidate_positions(s.context->definitions[0].orientations[0], sheet.placements,
                                     s.in.sheets[0].geometry.outer, 0, 2, false);
  auto has = [&](double x, double y) {
    return std::any_of(c.begin(), c.end(), [&](const Point& p) { return p.x == x && p.y == y; });
  };
  EXPECT_TRUE(has(12, 0));
  EXPECT_TRUE(has(0, 12));
  std::uint64_t counter = 0;
  const auto best = s.place(sheet, request(NestingObjective::LowestCost, 2), counter);
  ASSERT_TRUE(best.best);
  EXPECT_EQ(best.best->placement.x, 12);
  EXPECT_EQ(best.best->placement.y, 0);
}

// A and B differ at their right edges by 5e-8, so their candidates merge into one. C has an
// infinite edge, which must yield no non-finite point. D ends 5e-8 past the sheet width and is
// still tried, but E ends 2e-7 past it and is dropped. The last loop requires the list to be
// strictly ascending by y and then x, which also rules out duplicates.
TEST(CandidatePositions, FilterAndMerge) {
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  std::vector<Placement> placements{fx::placed("A", 1, "S-1", 0, 0, 10, 10),
                                    fx::placed("B", 1, "S-1", 0, 0, 10 + 5e-8, 10),
                                    fx::placed("C", 1, "S-1", 0, 0, INFINITY, 10),
                                    fx::placed("D", 1, "S-1", 0, 3, 90 + 5e-8, 10),
                                    fx::placed("E", 1, "S-1", 0, 0, 90 + 2e-7, 10)};
  const auto c = candidate_positions(s.context->definitions[0].orientations[0], placements,
                                     s.in.sheets[0].geometry.outer, 0, 0, false);
  std::size_t near_ten = 0;
  for (const Point& p : c) {
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
    if (p.y == 0 && std::fabs(p.x - 10) <= 1e-7) ++near_ten;
    EXPECT_FALSE(std::fabs(p.x - (90 + 2e-7)) < 1e-9) << "beyond the sheet by more than EPS";
  }
  EXPECT_EQ(near_ten, 1u);
  EXPECT_TRUE(std::any_of(c.begin(), c.end(), [](const Point& p) { return p.x == 90 + 5e-8 && p.y == 3; }))
      << "within EPS of the sheet box it is still tried";
  for (std::size_t i = 1; i < c.size(); ++i) {
    EXPECT_TRUE(c[i - 1].y < c[i].y || (c[i - 1].y == c[i].y && c[i - 1].x < c[i].x));
  }
}

// Twelve 64-point rings of radius 100, 10000 apart, and a 16-gon part of radius 10. In exhaustive
// mode each ring adds 64 vertex alignments until the running total reaches 640, so only the first
// ten rings get them, while all twelve keep their 4 ordinary neighbour positions.
TEST(CandidatePositions, ExhaustiveContributionsAreCapped) {
  auto ring = [](double cx, double cy, int n, double r) {
    std::vector<Point> out;
    for (int i = 0; i < n; ++i) {
      out.push_back({std::round((cx + r * std::cos(2 * M_PI * i / n)) * 1000) / 1000,
                     std::round((cy + r * std::sin(2 * M_PI * i / n)) * 1000) / 1000});
    }
    return out;
  };
  auto part = fx::part("R", 1, 1);
  part.geometry.outer = ring(0, 0, 16, 10);
  Scene s(fx::input({part}, {fx::sheet("S", 1e6, 1e6)}));
  std::vector<Placement> placements;
  for (int k = 0; k < 12; ++k) {
    Placement p;
    p.part_definition_id = "X";
    p.part_instance_id = "X-" + std::to_string(k + 1);
    p.outer = ring(10000.0 * (k + 1), 50000, 64, 100);
    p.bounds = nesting_2d_wasm::geometry::ring_bounds(p.outer);
    placements.push_back(p);
  }
  const auto c = candidate_positions(s.context->definitions[0].orientations[0], placements,
                                     s.in.sheets[0].geometry.outer, 0, 0, true);
  auto near = [&](int k) {
    return std::count_if(c.begin(), c.end(), [&](const Point& p) {
      return std::fabs(p.x - 10000.0 * (k + 1)) < 500 && std::fabs(p.y - 50000) < 500;
    });
  };
  EXPECT_EQ(near(0), 64 + 4);   // 64 vertex alignments, 4 neighbour positions in reach
  EXPECT_EQ(near(9), 64 + 4);   // the tenth brings the running total to 640
  EXPECT_EQ(near(10), 4);       // after it the exhaustive step has ended
  EXPECT_EQ(near(11), 4);
}

// Ninety rotations give far more than 256 candidates. With a deadline of 0, the clock is read only
// when the counter reaches a multiple of 256. Starting at 255, the first candidate brings it to
// 256 and stops the search before any placement is kept.
TEST(FindBestPlacement, ClockIsReadEvery256Candidates) {
  std::vector<double> rotations;
  for (int r = 0; r < 90; ++r) rotations.push_back(r);
  Scene s(fx::input({fx::part("Q", 1, 2, 1, rotations)}, {fx::sheet("S", 100, 100)}));
  const WorkingSheet sheet = fx::working_sheet("S-1", 0, {});
  std::uint64_t counter = 255;
  auto past = s.place(sheet, request(NestingObjective::LowestCost, 0, 0, 0, false, 0.0), counter);
  EXPECT_TRUE(past.timed_out);
  EXPECT_FALSE(past.best);
  EXPECT_EQ(counter, 256u);

  // Starting from 0, 255 candidates are counted before the 256th triggers the clock check, and the
  // counter stops at 256 rather than at the full candidate count.
  counter = 0;
  past = s.place(sheet, request(NestingObjective::LowestCost, 0, 0, 0, false, 0.0), counter);
  EXPECT_TRUE(past.timed_out);
  EXPECT_TRUE(past.best) << "the first 255 candidates were tried";
  EXPECT_EQ(counter, 256u);
}

// A square scores the same at 90 and at 0 in every component except rotation, so the rotation
// component decides, and score[5] is 0.
TEST(FindBestPlacement, TiesKeepTheSmallerRotationAndTheEarlierCandidate) {
  Scene s(fx::input({fx::part("Q", 10, 10, 1, {90, 0})}, {fx::sheet("S", 100, 100)}));
  std::uint64_t counter = 0;
  const auto best = s.place(fx::working_sheet("S-1", 0, {}), request(NestingObjective::LowestCost), counter);
  ASSERT_TRUE(best.best);
  EXPECT_EQ(best.best->placement.rotation_deg, 0);
  EXPECT_EQ(best.best->score[5], 0);
}

// The frame covers the whole sheet, and the part would fit geometrically inside the frame's 60 by
// 60 hole. No result comes back even though candidates were counted and the search did not time
// out.
TEST(FindBestPlacement, NeverInsideAnotherPartsHole) {
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  Placement frame = fx::placed("F", 1, "S-1", 0, 0, 100, 100);
  frame.holes = {fx::rect(20, 20, 80, 80)};
  std::uint64_t counter = 0;
  const auto best = s.place(fx::working_sheet("S-1", 0, {frame}), request(NestingObjective::LowestCost), counter);
  EXPECT_FALSE(best.best);
  EXPECT_FALSE(best.timed_out);
  EXPECT_GT(counter, 0u);
}

TEST(FindBestPlacement, ProfilesRankTheirOwnWay) {
  // One part already at the bottom left: the bottom-left rule puts the next beside
  // it, profile 4 keeps the union small while pushing up and right,
  // so it stacks the part on top.
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  const WorkingSheet sheet = fx::working_sheet("S-1", 0, {fx::placed("A", 1, "S-1", 0, 0, 10, 10)});
  std::uint64_t counter = 0;
  auto bl = s.place(sheet, request(NestingObjective::FewestSheets, 0, 0, 0), counter);
  ASSERT_TRUE(bl.best);
  EXPECT_EQ(bl.best->placement.x, 10);
  EXPECT_EQ(bl.best->placement.y, 0);
  auto p4 = s.place(sheet, request(NestingObjective::FewestSheets, 0, 0, 4), counter);
  ASSERT_TRUE(p4.best);
  EXPECT_EQ(p4.best->placement.x, 0);
  EXPECT_EQ(p4.best->placement.y, 10);
  // Score components are the value times 1000: the union of (0, 0, 10, 20) gives an area of 200,
  // hence 200000. The negated box bottom of 10 gives -10000, and the negated box left of 0 gives
  // 0.
  EXPECT_EQ(p4.best->score[0], 200000);
  EXPECT_EQ(p4.best->score[1], -10000);
  EXPECT_EQ(p4.best->score[2], 0);
}

// score_component scales by 1000 and rounds half away from zero: 1.2344 becomes 1234.4 and then
// 1234, and -0.0005 becomes -0.5 and then -1. NaN maps to 0, and values beyond the int64 range
// saturate at its ends.
TEST(ScoreComponent, SaturatesAndMapsNaN) {
  EXPECT_EQ(score_component(1.2344), 1234);
  EXPECT_EQ(score_component(-0.0005), -1);
  EXPECT_EQ(score_component(std::nan("")), 0);
  EXPECT_EQ(score_component(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(score_component(-1e300), std::numeric_limits<std::int64_t>::min());
}

// A 60 by 60 part cannot go anywhere on a 100 by 100 sheet beside a 50 by 50 placement, so the
// direct search only counts. Each memo round, whether it searches or replays, must add exactly
// that count to the shared counter.
TEST(RejectionMemo, ReplaysCountAndDeadlineExactly) {
  Scene s(fx::input({fx::part("Q", 60, 60)}, {fx::sheet("S", 100, 100)}));
  const WorkingSheet full = fx::working_sheet("S-1", 0, {fx::placed("A", 1, "S-1", 0, 0, 50, 50)});
  std::uint64_t plain = 0;
  const auto direct = s.place(full, request(NestingObjective::FewestSheets), plain);
  ASSERT_FALSE(direct.best);
  RejectionMemo memo;
  std::uint64_t memo_counter = 0;
  for (int round = 1; round <= 3; ++round) {
    const auto r = memo.find_best_placement(0, 0, s.context->definitions[0], 0, full, s.context->sheets[0],
                                            request(NestingObjective::FewestSheets), memo_counter);
    EXPECT_FALSE(r.best);
    EXPECT_EQ(memo_counter, plain * round);
  }
  // A replay that crosses a multiple of 256 after the deadline stops there.
  std::uint64_t counter = 250;
  // count_untried_candidates adds the count, but once the deadline has passed it stops at the
  // first multiple of 256 it crosses: 250 plus 100 crosses 256, so the counter stops there and
  // true is returned.
  EXPECT_TRUE(count_untried_candidates(counter, 100, 0.0));
  EXPECT_EQ(counter, 256u);
  counter = 0;
  // 0 plus 255 reaches no multiple of 256, so the full count is added and false is returned.
  EXPECT_FALSE(count_untried_candidates(counter, 255, 0.0));
  EXPECT_EQ(counter, 255u);
}

}  // namespace

namespace {

// Placements with enormous (finite) boxes must not break the neighbour look-up.
TEST(FindBestPlacement, HugeNeighbourBoxesAreHandled) {
  // Thirty identical 1 by 1 placements, with the first one's box blown up to nearly the double
  // range while its ring stays small.
  Scene s(fx::input({fx::part("Q", 10, 10)}, {fx::sheet("S", 100, 100)}));
  std::vector<Placement> placements;
  for (int i = 0; i < 30; ++i) placements.push_back(fx::placed("X", i + 1, "S-1", 0, 0, 1, 1));
  placements[0].bounds = {-1e308, -1e308, 1e308, 1e308};
  std::uint64_t counter = 0;
  const auto huge = s.place(fx::working_sheet("S-1", 0, placements), request(NestingObjective::LowestCost), counter);
  ASSERT_TRUE(huge.best);
  const Placement& p = huge.best->placement;
  for (const auto& other : placements) {
    // The check rebuilds each neighbour's box from its ring, so the result is tested against the
    // real shapes and not the enlarged box.
    EXPECT_FALSE(nesting_2d_wasm::geometry::polygons_conflict(p.outer, p.bounds, other.outer,
                                                              nesting_2d_wasm::geometry::ring_bounds(other.outer), 0));
  }
}

}  // namespace
