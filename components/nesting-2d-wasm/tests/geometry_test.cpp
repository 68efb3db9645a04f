/*
 * Pins the geometry primitives with case tables: net area with holes, ring validity, point
 * containment, segment contact and distance, gap-aware conflict between outlines, and containment
 * in a sheet with holes and a margin. Boundary contact recurs throughout. Touching counts as
 * inside for points and as intersecting for segments, while bounding-box pre-tests let merely
 * touching boxes through when no gap is required. The two large-ring tests check that the paths
 * taken by big inputs answer as plain loops do.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "fixtures.hpp"
#include "nesting_2d_wasm/geometry.hpp"

namespace {

using namespace nesting_2d_wasm::geometry;
using fx::rect;
using Ring_ = std::vector<Point>;

// Non-finite coordinates must give zero area or an invalid ring.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(GeometryArea, NetAreaTable) {
  struct Case {
    const char* name;
    PolygonGeometry g;
    double area;
  } cases[] = {
      {"unit square counter-clockwise", {rect(0, 0, 1, 1), {}}, 1.0},
      {"unit square clockwise", {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, {}}, 1.0},
      {"two-point outer", {{{0, 0}, {1, 1}}, {}}, 0.0},
      {"hole larger than outer", {rect(0, 0, 1, 1), {rect(-1, -1, 2, 2)}}, 0.0},
      {"two-point hole subtracts nothing", {rect(0, 0, 2, 2), {{{0, 0}, {1, 1}}}}, 4.0},
      {"hole subtracted", {rect(0, 0, 10, 10), {rect(2, 2, 4, 4)}}, 96.0},
      {"not a number", {{{0, 0}, {kNaN, 0}, {1, 1}}, {}}, 0.0},
  };
  // Orientation does not matter. A hole larger than the outer ring gives 0 rather than 1 minus 9,
  // and a two-point ring adds or removes nothing.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(geometry_area(c.g), c.area) << c.name;
}

TEST(IsValidPolygon, Table) {
  struct Case {
    const char* name;
    Ring_ ring;
    bool valid;
  } cases[] = {
      {"two points", {{0, 0}, {1, 0}}, false},
      {"collinear", {{0, 0}, {1, 0}, {2, 0}}, false},
      {"triangle of area 5e-8", {{0, 0}, {1e-4, 0}, {0, 1e-3}}, false},
      {"NaN coordinate", {{0, 0}, {1, kNaN}, {0, 1}}, false},
      {"infinite coordinate", {{0, 0}, {kInf, 0}, {0, 1}}, false},
      {"bow-tie", {{0, 0}, {1, 1}, {1, 0}, {0, 1}}, false},
      {"repeated point", {{0, 0}, {1, 0}, {1, 0}, {1, 1}, {0, 1}}, false},
      {"first point repeated at the end", {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}}, false},
      {"triangle", {{0, 0}, {1, 0}, {0, 1}}, true},
      {"square", rect(0, 0, 1, 1), true},
  };
  // The tiny triangle has area 0.5 × 1e-4 × 1e-3 = 5e-8 and is rejected though its points are
  // distinct. A closing point equal to the first counts as a repeated point.
  for (const auto& c : cases) EXPECT_EQ(is_valid_polygon(c.ring), c.valid) << c.name;
}

// A large ring takes the swept path; its answers must match the plain loop's.
TEST(IsValidPolygon, LargeRingsAgreeWithSmallRule) {
  // 400 points on a circle of radius 300 form a convex ring.
  Ring_ circle;
  for (int i = 0; i < 400; ++i) {
    const double a = 2 * M_PI * i / 400;
    circle.push_back({500 + 300 * std::cos(a), 500 + 300 * std::sin(a)});
  }
  EXPECT_TRUE(is_valid_polygon(circle));
  Ring_ crossing = circle;
  // Swapping two far-apart vertices makes edges cross.
  std::swap(crossing[10], crossing[200]);
  EXPECT_FALSE(is_valid_polygon(crossing));
  Ring_ touching = circle;
  touching[300] = touching[100];  // a vertex lands on another: the edges touch
  EXPECT_FALSE(is_valid_polygon(touching));
}

TEST(PointInPolygon, Table) {
  const Ring_ square = rect(0, 0, 10, 10);
  struct Case {
    const char* name;
    Ring_ ring;
    Point p;
    bool inside;
  } cases[] = {
      {"interior", square, {5, 5}, true},
      {"vertex", square, {10, 10}, true},
      {"on an edge", square, {5, 0}, true},
      {"just outside within the cross-product tolerance", square, {5, -1e-8}, true},
      {"outside", square, {11, 5}, false},
      {"on the line of a horizontal edge beyond it", square, {12, 0}, false},
      {"empty ring", {}, {0, 0}, false},
  };
  // Edges and vertices count as inside, as does a point 1e-8 outside an edge. (12,0) on the
  // extended bottom edge is outside, and an empty ring contains nothing.
  for (const auto& c : cases) EXPECT_EQ(point_in_polygon(c.ring, c.p.x, c.p.y), c.inside) << c.name;
}

TEST(SegmentsIntersect, Table) {
  struct Case {
    const char* name;
    Point a, b, c, d;
    bool hit;
  } cases[] = {
      {"proper crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, true},
      {"shared end point", {0, 0}, {1, 0}, {1, 0}, {2, 1}, true},
      {"T-junction", {0, 0}, {2, 0}, {1, 0}, {1, 1}, true},
      {"collinear overlap", {0, 0}, {2, 0}, {1, 0}, {3, 0}, true},
      {"collinear with a gap", {0, 0}, {1, 0}, {2, 0}, {3, 0}, false},
      {"parallel apart", {0, 0}, {1, 0}, {0, 1}, {1, 1}, false},
      {"zero-length on the other", {1, 0}, {1, 0}, {0, 0}, {2, 0}, true},
      {"zero-length off the other", {1, 1}, {1, 1}, {0, 0}, {2, 0}, false},
  };
  // Any shared point counts, including end points and T-junctions. A zero-length segment acts as a
  // point on or off the other segment.
  for (const auto& c : cases) EXPECT_EQ(segments_intersect(c.a, c.b, c.c, c.d), c.hit) << c.name;
}

TEST(SegmentDistanceSquared, Table) {
  struct Case {
    const char* name;
    Point a, b, c, d;
    double d2;
  } cases[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 0.0},
      {"parallel horizontal 3 apart", {0, 0}, {1, 0}, {0, 3}, {1, 3}, 9.0},
      {"closest points are end points", {0, 0}, {1, 0}, {4, 4}, {5, 5}, 25.0},
  };
  // Distances are squared: 3 apart gives 9, and (1,0) to (4,4) gives 3² + 4² = 25.
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(segment_distance_squared(c.a, c.b, c.c, c.d), c.d2) << c.name;
}

TEST(PolygonsConflict, Table) {
  // Touching unit squares pass at gap 0 because their boxes only touch. Triangles sharing a
  // slanted edge have overlapping boxes, and the shared edge counts as contact. A square wholly
  // inside another conflicts with no edge crossing.
  const Ring_ unit = rect(0, 0, 1, 1);
  auto r = [](double x0, double y0, double x1, double y1) { return rect(x0, y0, x1, y1); };
  struct Case {
    const char* name;
    Ring_ a, b;
    double gap;
    bool conflict;
  } cases[] = {
      {"touching squares gap 0 (box pre-test)", unit, r(1, 0, 2, 1), 0.0, false},
      {"touching squares gap 0.5", unit, r(1, 0, 2, 1), 0.5, true},
      {"0.4 apart with gap 0.5", unit, r(1.4, 0, 2.4, 1), 0.5, true},
      {"exactly 0.5 apart with gap 0.5", unit, r(1.5, 0, 2.5, 1), 0.5, false},
      {"triangles sharing a slanted edge", {{0, 0}, {2, 0}, {0, 2}}, {{2, 0}, {2, 2}, {0, 2}}, 0.0, true},
      {"small square inside a large one", r(0, 0, 10, 10), r(4, 4, 5, 5), 0.0, true},
      {"negative gap acts as 0", unit, r(1, 0, 2, 1), -3.0, false},
      {"overlapping", unit, r(0.5, 0.5, 1.5, 1.5), 0.0, true},
  };
  // Both argument orders must give the same answer.
  for (const auto& c : cases) {
    EXPECT_EQ(polygons_conflict(c.a, ring_bounds(c.a), c.b, ring_bounds(c.b), c.gap), c.conflict) << c.name;
    EXPECT_EQ(polygons_conflict(c.b, ring_bounds(c.b), c.a, ring_bounds(c.a), c.gap), c.conflict) << c.name;
  }
}

// Large outlines take the pre-filtered edge path; compare it with the plain rule on
// gear-like rings at many offsets.
TEST(PolygonsConflict, LargeOutlinesMatchPlainEdgeRule) {
  // Alternating radii of 100 and 80 give a star-shaped ring with many short edges.
  auto gear = [](double cx, double cy, int n) {
    Ring_ ring;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      const double r = (i % 2 == 0) ? 100 : 80;
      ring.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return ring;
  };
  // Reference rule: any edge pair that touches, or lies closer than the gap less EPS, is a
  // conflict. A ring wholly inside the other is caught through one of its vertices.
  auto plain = [](const Ring_& a, const Ring_& b, double g) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      for (std::size_t k = 0; k < b.size(); ++k) {
        const Point p = a[i], q = a[(i + 1) % a.size()], s = b[k], t = b[(k + 1) % b.size()];
        if (segments_intersect(p, q, s, t)) return true;
        if (g > 0 && g * g - EPS > segment_distance_squared(p, q, s, t)) return true;
      }
    }
    return point_in_polygon(b, a[0].x, a[0].y) || point_in_polygon(a, b[0].x, b[0].y);
  };
  const Ring_ a = gear(0, 0, 120);
  for (double dx = 150; dx <= 215; dx += 1.7) {
    for (double gap : {0.0, 3.0}) {
      const Ring_ b = gear(dx, 17, 96);
      const Bounds ba = ring_bounds(a), bb = ring_bounds(b);
      // Mirrors the box pre-test along x only, since b lies to the right. Once b's box starts at
      // least the gap past a's box, no conflict is reported whatever the edges do.
      const bool pre_separated = bb.min_x + EPS >= ba.max_x + gap;
      EXPECT_EQ(polygons_conflict(a, ba, b, bb, gap), !pre_separated && plain(a, b, gap)) << dx << " " << gap;
    }
  }
}

TEST(PolygonWithinGeometry, Table) {
  const PolygonGeometry sheet{rect(0, 0, 100, 100), {}};
  // The L lacks the quarter right of x = 50 and above y = 50.
  const PolygonGeometry l_sheet{{{0, 0}, {100, 0}, {100, 50}, {50, 50}, {50, 100}, {0, 100}}, {}};
  const PolygonGeometry holed{rect(0, 0, 100, 100), {rect(40, 40, 60, 60)}};
  const PolygonGeometry diamond_hole{rect(0, 0, 100, 100), {{{50, 40}, {60, 50}, {50, 60}, {40, 50}}}};
  const PolygonGeometry bad_hole{rect(0, 0, 100, 100), {{{1, 1}, {2, 2}}}};
  struct Case {
    const char* name;
    Ring_ p;
    PolygonGeometry g;
    double margin;
    bool within;
  } cases[] = {
      {"touching the edge, margin 0", rect(0, 0, 10, 10), sheet, 0.0, true},
      {"touching the edge, margin 1", rect(0, 0, 10, 10), sheet, 1.0, false},
      {"exactly 5 from every edge, margin 5", rect(5, 5, 95, 95), sheet, 5.0, true},
      {"edge over the notch of an L", {{40, 40}, {60, 40}, {60, 45}, {45, 60}, {40, 60}}, l_sheet, 0.0, false},
      {"inside a sheet hole", rect(45, 45, 55, 55), holed, 0.0, false},
      {"overlapping a hole", rect(30, 30, 50, 50), holed, 0.0, false},
      {"touching a hole at a corner", rect(30, 30, 45, 45), diamond_hole, 0.0, false},
      {"edge to edge with a hole's box is separated by the box pre-test", rect(30, 40, 40, 50), holed, 0.0, true},
      {"enclosing a hole", rect(30, 30, 70, 70), holed, 0.0, false},
      {"clear of the hole", rect(0, 0, 30, 30), holed, 0.0, true},
      {"invalid sheet hole", rect(10, 10, 20, 20), bad_hole, 0.0, false},
      {"negative margin acts as 0", rect(0, 0, 10, 10), sheet, -2.0, true},
      {"beyond the sheet", rect(95, 0, 105, 10), sheet, 0.0, false},
  };
  // The free function and PreparedSheetGeometry must agree on every case. In the L case every
  // vertex is on the sheet, but the edge from (60,45) to (45,60) passes (52.5,52.5) in the notch.
  // The 30..45 square touches the diamond hole at (45,45). Enclosing a hole fails with no edge
  // crossing, and an invalid hole rejects every outline.
  for (const auto& c : cases) {
    EXPECT_EQ(polygon_within_geometry(c.p, ring_bounds(c.p), c.g, c.margin), c.within) << c.name;
    EXPECT_EQ(PreparedSheetGeometry(c.g).contains(c.p, ring_bounds(c.p), c.margin), c.within) << c.name;
  }
}

}  // namespace
