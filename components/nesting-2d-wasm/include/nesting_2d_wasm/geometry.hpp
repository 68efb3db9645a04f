#pragma once
// The pure primitives every placement decision rests on. One tolerance, EPS, in
// length units (or squared / cross-product units where such a value is compared).
#include <cmath>
#include <span>
#include <vector>

#include "nesting_2d_wasm/model.hpp"

namespace nesting_2d_wasm::geometry {

using model::Bounds;
using model::Point;
using model::PolygonGeometry;

// A closed outline: the last point joins the first and is not repeated.
using Ring = std::span<const Point>;

inline constexpr double EPS = 1e-7;

// Shoelace area of a ring, 0 for fewer than 3 points.
double ring_area(Ring ring);
// Net area: outer minus holes, never negative, 0 when not a number.
double geometry_area(const PolygonGeometry& geometry);

bool is_valid_polygon(Ring ring);

// Why is_valid_polygon refuses a ring, in words a user can act on: a crossing is
// named before the missing area it may cause (a bow-tie's lobes cancel out).
enum class RingDefect { None, TooFewPoints, NotFinite, SelfIntersecting, NoArea };
RingDefect ring_defect(Ring ring);
// Inside or on the boundary (even-odd rule).
bool point_in_polygon(Ring ring, double x, double y);
bool segments_intersect(Point a, Point b, Point c, Point d);
double segment_distance_squared(Point a, Point b, Point c, Point d);
// The bounds passed with a ring are taken as given (callers pass the exact box).
bool polygons_conflict(Ring a, const Bounds& bounds_a, Ring b, const Bounds& bounds_b, double gap);
bool polygon_within_geometry(Ring p, const Bounds& bounds_p, const PolygonGeometry& geometry,
                             double margin);

// Every side of the box is a finite number.
inline bool finite_box(const Bounds& b) {
  return std::isfinite(b.min_x) && std::isfinite(b.min_y) && std::isfinite(b.max_x) && std::isfinite(b.max_y);
}

// The exact bounding box of a ring's points (all zero for an empty ring).
Bounds ring_bounds(Ring ring);
// The bounding box skipping coordinates that are not numbers.
Bounds ring_bounds_skipping_nan(Ring ring);

// One orientation of a part: rotated, moved so its box starts at (0, 0), and on the
// 0.001 grid. The placement search only ever adds a translation to it.
struct PreparedGeometry {
  std::vector<Point> outer;
  std::vector<std::vector<Point>> holes;
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
  double net_area = 0.0;
  double rotation_deg = 0.0;
};

// round(v * 1000) / 1000 with halves away from zero: the grid of every prepared and
// placed coordinate.
double round_to_grid(double value);

// A sheet geometry with the facts that never change during a solve worked out once:
// the containment test against it answers exactly like polygon_within_geometry.
class PreparedSheetGeometry {
 public:
  explicit PreparedSheetGeometry(const PolygonGeometry& geometry);

  bool contains(Ring p, const Bounds& bounds_p, double margin) const;
  const PolygonGeometry& geometry() const { return *geometry_; }
  const Bounds& outer_box() const { return outer_box_; }
  bool usable() const { return outer_valid_ && holes_valid_; }

 private:
  const PolygonGeometry* geometry_;
  Bounds outer_box_;
  std::vector<Bounds> hole_boxes_;
  bool outer_valid_ = false;
  bool holes_valid_ = false;
};

}  // namespace nesting_2d_wasm::geometry
