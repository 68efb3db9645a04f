// Lot outlines: usable area within the measured dimensions, and point-by-point
// equality with a planned sheet's outline.
#include <cmath>

#include "trv/core/inventory.hpp"

namespace trv::core {

namespace {

// Lets a coordinate lie up to 0.001 beyond 0 or the measured bound.
constexpr double kBoundsSlack = 0.001;

using json::member;

struct Point {
  double x;
  double y;
};

// Both x and y must be numbers, or the point is refused.
std::optional<Point> numeric_point(const json::Value& point) {
  auto x = member(point, "x").as_f64();
  auto y = member(point, "y").as_f64();
  if (!x || !y) return std::nullopt;
  return Point{*x, *y};
}

bool within(double value, double bound) {
  return std::isfinite(value) && value >= -kBoundsSlack && value <= bound + kBoundsSlack;
}

// Coordinates compared in thousandths of a millimetre, halves rounded away from zero.
bool same_coordinate(const json::Value& a, const json::Value& b) {
  auto first = a.as_f64();
  auto second = b.as_f64();
  if (!first || !second) return false;
  // E.g. 1.0004 and 1.0001 both become 1000 and match; 1.0005 becomes 1001 and does not.
  return std::fabs(std::round(*first * 1000.0) - std::round(*second * 1000.0)) < 0.000001;
}

}  // namespace

// Shoelace formula over the ring, e.g. (0,0),(10,0),(10,10),(0,10) gives twice_area 200 and area
// 100; fabs makes vertex direction irrelevant.
Result<double> ring_area(const json::Value& contour, double length, double width) {
  const json::Array* points = contour.as_array();
  if (!points || points->size() < 3) return fail("A geometry contour needs at least three vertices");
  double twice_area = 0;
  for (std::size_t i = 0; i < points->size(); ++i) {
    auto point = numeric_point((*points)[i]);
    if (!point) return fail("Invalid geometry coordinate");
    // The modulo wraps the last vertex back to the first, closing the ring.
    auto next = numeric_point((*points)[(i + 1) % points->size()]);
    if (!next) return fail("Invalid geometry coordinate");
    // Every vertex is checked against x in [0, length] and y in [0, width].
    if (!within(point->x, length) || !within(point->y, width)) {
      return fail("Geometry falls outside measured stock dimensions.");
    }
    twice_area += point->x * next->y - point->y * next->x;
  }
  return std::fabs(twice_area) / 2.0;
}

Result<double> geometry_area(const json::Value& outline, double length, double width) {
  auto outer = ring_area(member(outline, "outer"), length, width);
  if (!outer) return outer;
  const json::Array* holes = member(outline, "holes").as_array();
  // A "holes" array is required even when empty.
  if (!holes) return fail("Missing geometry holes");
  double usable = *outer;
  for (const auto& hole : *holes) {
    auto area = ring_area(hole, length, width);
    if (!area) return area;
    // Each hole's area is subtracted in full, whatever its position relative to the outer ring.
    usable -= *area;
  }
  // Written so that a NaN or infinite area (coordinates near the double range) is
  // refused rather than slipping through a plain "<= 0" test.
  if (!(usable > 0) || !std::isfinite(usable)) return fail("Stock geometry must have positive usable area.");
  return usable;
}

bool rings_equal(const json::Value& a, const json::Value& b) {
  const json::Array* first = a.as_array();
  const json::Array* second = b.as_array();
  // Rings must list the same points in the same order; the same ring starting at another vertex
  // counts as different.
  if (!first || !second || first->size() != second->size()) return false;
  for (std::size_t i = 0; i < first->size(); ++i) {
    const auto& p = (*first)[i];
    const auto& q = (*second)[i];
    if (!same_coordinate(member(p, "x"), member(q, "x"))) return false;
    if (!same_coordinate(member(p, "y"), member(q, "y"))) return false;
  }
  return true;
}

// Holes are compared by position, so equal holes in a different order do not match.
bool same_geometry(const json::Value& a, const json::Value& b) {
  const json::Array* holes_a = member(a, "holes").as_array();
  const json::Array* holes_b = member(b, "holes").as_array();
  if (!holes_a || !holes_b) return false;
  if (!rings_equal(member(a, "outer"), member(b, "outer"))) return false;
  if (holes_a->size() != holes_b->size()) return false;
  for (std::size_t i = 0; i < holes_a->size(); ++i) {
    if (!rings_equal((*holes_a)[i], (*holes_b)[i])) return false;
  }
  return true;
}

}  // namespace trv::core
