#include "nesting_2d_wasm/geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>

namespace nesting_2d_wasm::geometry {
namespace {

// Widening used only to decide which edge pairs can matter at all. It is far above
// EPS and above the rounding error of the tests, so skipping a pair whose boxes are
// farther apart than this never changes an answer.
constexpr double kPrefilterSlack = 1e-4;
// Rings with more points than this take the pre-filtered paths.
constexpr std::size_t kSmallRing = 16;

double cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

double non_negative(double value) { return value > 0.0 ? value : 0.0; }

bool in_box_eps(const Point& p, const Point& a, const Point& b) {
  return std::min(a.x, b.x) - EPS <= p.x && p.x <= std::max(a.x, b.x) + EPS &&
         std::min(a.y, b.y) - EPS <= p.y && p.y <= std::max(a.y, b.y) + EPS;
}

bool proper_crossing(const Point& a, const Point& b, const Point& c, const Point& d) {
  const double d1 = cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
  const double d2 = cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y);
  const double d3 = cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y);
  const double d4 = cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y);
  return ((d1 > EPS && d2 < -EPS) || (d1 < -EPS && d2 > EPS)) &&
         ((d3 > EPS && d4 < -EPS) || (d3 < -EPS && d4 > EPS));
}

double point_segment_distance_squared(const Point& p, const Point& s, const Point& e) {
  const double ex = e.x - s.x;
  const double ey = e.y - s.y;
  const double len2 = ex * ex + ey * ey;
  if (len2 <= EPS) {
    const double dx = p.x - s.x;
    const double dy = p.y - s.y;
    return dx * dx + dy * dy;
  }
  double t = ((p.x - s.x) * ex + (p.y - s.y) * ey) / len2;
  t = std::max(t, 0.0);
  t = std::min(t, 1.0);
  const double dx = p.x - (s.x + t * ex);
  const double dy = p.y - (s.y + t * ey);
  return dx * dx + dy * dy;
}

// An edge's box, kept with its index for the pre-filtered paths.
struct EdgeBox {
  double min_x, min_y, max_x, max_y;
  std::uint32_t index;
};

EdgeBox edge_box(Ring ring, std::size_t i) {
  const Point& a = ring[i];
  const Point& b = ring[(i + 1) % ring.size()];
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y),
          static_cast<std::uint32_t>(i)};
}

// True unless the box lies clearly apart from the window; anything that does not
// compare (a NaN) counts as near, so it is never skipped.
bool near_window(const EdgeBox& e, const Bounds& w, double widen) {
  return !(e.max_x < w.min_x - widen || e.min_x > w.max_x + widen || e.max_y < w.min_y - widen ||
           e.min_y > w.max_y + widen);
}

bool boxes_near(const EdgeBox& a, const EdgeBox& b, double widen) {
  return !(a.max_x < b.min_x - widen || a.min_x > b.max_x + widen || a.max_y < b.min_y - widen ||
           a.min_y > b.max_y + widen);
}

bool edges_conflict(const Point& a, const Point& b, const Point& c, const Point& d, double g) {
  // Edges whose boxes lie farther apart than the gap can neither meet nor come
  // within it; skipping them leaves the answer as it is.
  const double reach = g + kPrefilterSlack;
  if (std::min(c.x, d.x) > std::max(a.x, b.x) + reach || std::min(a.x, b.x) > std::max(c.x, d.x) + reach ||
      std::min(c.y, d.y) > std::max(a.y, b.y) + reach || std::min(a.y, b.y) > std::max(c.y, d.y) + reach) {
    return false;
  }
  if (segments_intersect(a, b, c, d)) return true;
  return g > 0.0 && g * g - EPS > segment_distance_squared(a, b, c, d);
}

bool edge_pairs_conflict_small(Ring a, Ring b, double g) {
  const std::size_t na = a.size();
  const std::size_t nb = b.size();
  for (std::size_t i = 0; i < na; ++i) {
    const Point& p = a[i];
    const Point& q = a[(i + 1) % na];
    for (std::size_t k = 0; k < nb; ++k) {
      if (edges_conflict(p, q, b[k], b[(k + 1) % nb], g)) return true;
    }
  }
  return false;
}

// Only edges near the other ring's box can meet it: keep those on both sides,
// then test the pairs whose edge boxes come within reach of each other.
bool edge_pairs_conflict_large(Ring a, Ring b, double g) {
  const Bounds box_a = ring_bounds_skipping_nan(a);
  const Bounds box_b = ring_bounds_skipping_nan(b);
  const double widen = g + kPrefilterSlack;
  std::vector<EdgeBox> near_a;
  std::vector<EdgeBox> near_b;
  for (std::size_t i = 0; i < a.size(); ++i) {
    EdgeBox e = edge_box(a, i);
    if (near_window(e, box_b, widen)) near_a.push_back(e);
  }
  if (near_a.empty()) return false;
  for (std::size_t k = 0; k < b.size(); ++k) {
    EdgeBox e = edge_box(b, k);
    if (near_window(e, box_a, widen)) near_b.push_back(e);
  }
  for (const EdgeBox& ea : near_a) {
    const Point& p = a[ea.index];
    const Point& q = a[(ea.index + 1) % a.size()];
    for (const EdgeBox& eb : near_b) {
      if (!boxes_near(ea, eb, widen)) continue;
      if (edges_conflict(p, q, b[eb.index], b[(eb.index + 1) % b.size()], g)) return true;
    }
  }
  return false;
}

bool non_adjacent_edges_cross_small(Ring ring) {
  const std::size_t n = ring.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t k = i + 2; k < n; ++k) {
      if (i == 0 && k == n - 1) continue;
      if (segments_intersect(ring[i], ring[i + 1], ring[k], ring[(k + 1) % n])) return true;
    }
  }
  return false;
}

// Sweep over the edges sorted by their left end: only edges whose x ranges meet
// can intersect, so each edge is compared with the few that start before it ends.
bool non_adjacent_edges_cross_large(Ring ring) {
  const std::size_t n = ring.size();
  std::vector<EdgeBox> edges(n);
  for (std::size_t i = 0; i < n; ++i) {
    edges[i] = edge_box(ring, i);
    // An edge that does not compare could meet anything: fall back to the plain loop.
    if (std::isnan(edges[i].min_x) || std::isnan(edges[i].max_x) || std::isnan(edges[i].min_y) ||
        std::isnan(edges[i].max_y)) {
      return non_adjacent_edges_cross_small(ring);
    }
  }
  std::sort(edges.begin(), edges.end(), [](const EdgeBox& l, const EdgeBox& r) {
    return l.min_x < r.min_x || (l.min_x == r.min_x && l.index < r.index);
  });
  for (std::size_t s = 0; s < n; ++s) {
    const EdgeBox& e = edges[s];
    for (std::size_t t = s + 1; t < n; ++t) {
      const EdgeBox& f = edges[t];
      if (f.min_x > e.max_x + kPrefilterSlack) break;
      if (f.min_y > e.max_y + kPrefilterSlack || f.max_y < e.min_y - kPrefilterSlack) continue;
      const std::size_t i = std::min(e.index, f.index);
      const std::size_t k = std::max(e.index, f.index);
      if (k == i + 1 || (i == 0 && k == n - 1)) continue;
      if (segments_intersect(ring[i], ring[i + 1], ring[k], ring[(k + 1) % n])) return true;
    }
  }
  return false;
}

bool non_adjacent_edges_cross(Ring ring) {
  return ring.size() > kSmallRing * 2 ? non_adjacent_edges_cross_large(ring) : non_adjacent_edges_cross_small(ring);
}

}  // namespace

double round_to_grid(double value) { return std::round(value * 1000.0) / 1000.0; }

double ring_area(Ring ring) {
  const std::size_t n = ring.size();
  if (n < 3) return 0.0;
  double sum = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& p = ring[i];
    const Point& q = ring[(i + 1) % n];
    sum += cross(p.x, p.y, q.x, q.y);
  }
  return std::fabs(0.5 * sum);
}

double geometry_area(const PolygonGeometry& geometry) {
  double area = ring_area(geometry.outer);
  for (const auto& hole : geometry.holes) area -= ring_area(hole);
  return area > 0.0 ? area : 0.0;
}

bool is_valid_polygon(Ring ring) {
  const std::size_t n = ring.size();
  if (n < 3) return false;
  for (const Point& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return false;
  }
  if (!(ring_area(ring) > EPS)) return false;
  return !non_adjacent_edges_cross(ring);
}

RingDefect ring_defect(Ring ring) {
  if (ring.size() < 3) return RingDefect::TooFewPoints;
  for (const Point& p : ring) {
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return RingDefect::NotFinite;
  }
  if (non_adjacent_edges_cross(ring)) return RingDefect::SelfIntersecting;
  if (!(ring_area(ring) > EPS)) return RingDefect::NoArea;
  return RingDefect::None;
}

bool point_in_polygon(Ring ring, double x, double y) {
  const std::size_t n = ring.size();
  if (n == 0) return false;
  const Point p{x, y};
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = ring[i];
    const Point& b = ring[i == 0 ? n - 1 : i - 1];
    if (std::fabs((p.y - a.y) * (b.x - a.x) - (p.x - a.x) * (b.y - a.y)) <= EPS &&
        in_box_eps(p, a, b)) {
      return true;
    }
    if ((p.y < a.y) != (p.y < b.y) && std::fabs(b.y - a.y) > EPS &&
        p.x < a.x + (p.y - a.y) * (b.x - a.x) / (b.y - a.y)) {
      inside = !inside;
    }
  }
  return inside;
}

bool segments_intersect(Point a, Point b, Point c, Point d) {
  const double d1 = cross(b.x - a.x, b.y - a.y, c.x - a.x, c.y - a.y);
  const double d2 = cross(b.x - a.x, b.y - a.y, d.x - a.x, d.y - a.y);
  const double d3 = cross(d.x - c.x, d.y - c.y, a.x - c.x, a.y - c.y);
  const double d4 = cross(d.x - c.x, d.y - c.y, b.x - c.x, b.y - c.y);
  if (((d1 > EPS && d2 < -EPS) || (d1 < -EPS && d2 > EPS)) &&
      ((d3 > EPS && d4 < -EPS) || (d3 < -EPS && d4 > EPS))) {
    return true;
  }
  return (std::fabs(d1) <= EPS && in_box_eps(c, a, b)) ||
         (std::fabs(d2) <= EPS && in_box_eps(d, a, b)) ||
         (std::fabs(d3) <= EPS && in_box_eps(a, c, d)) ||
         (std::fabs(d4) <= EPS && in_box_eps(b, c, d));
}

double segment_distance_squared(Point a, Point b, Point c, Point d) {
  if (segments_intersect(a, b, c, d)) return 0.0;
  double best = point_segment_distance_squared(a, c, d);
  best = std::min(best, point_segment_distance_squared(b, c, d));
  best = std::min(best, point_segment_distance_squared(c, a, b));
  best = std::min(best, point_segment_distance_squared(d, a, b));
  return best;
}

bool polygons_conflict(Ring a, const Bounds& ba, Ring b, const Bounds& bb, double gap) {
  const double g = non_negative(gap);
  if (bb.min_x + EPS >= ba.max_x + g || ba.min_x + EPS >= bb.max_x + g ||
      bb.min_y + EPS >= ba.max_y + g || ba.min_y + EPS >= bb.max_y + g) {
    return false;
  }
  // An outline without points cannot be tested; its box standing in the way is
  // taken as a conflict, so nothing is ever laid over it.
  if (a.empty() || b.empty()) return true;
  // A point of one inside the other is cheap to find and settles deep overlaps
  // before any edge work; the answer is the same in whichever order the tests run.
  if (point_in_polygon(b, a[0].x, a[0].y) || point_in_polygon(a, b[0].x, b[0].y)) return true;
  if (a.size() > kSmallRing || b.size() > kSmallRing) return edge_pairs_conflict_large(a, b, g);
  return edge_pairs_conflict_small(a, b, g);
}

namespace {

// Steps of the containment test that do not depend on the sheet's own validity:
// the box, the holes, the vertices, the edges and the candidate's own validity.
bool within_outer_and_holes(Ring p, const Bounds& bp, const PolygonGeometry& g,
                            const Bounds& outer_box, std::span<const Bounds> hole_boxes,
                            double margin) {
  if (!(bp.min_x >= outer_box.min_x - EPS && bp.min_y >= outer_box.min_y - EPS &&
        bp.max_x <= outer_box.max_x + EPS && bp.max_y <= outer_box.max_y + EPS)) {
    return false;
  }
  if (p.size() < 3) return false;
  const double m = non_negative(margin);
  for (std::size_t h = 0; h < g.holes.size(); ++h) {
    if (polygons_conflict(p, bp, g.holes[h], hole_boxes[h], m)) return false;
  }
  const Ring outer = g.outer;
  for (const Point& q : p) {
    if (!point_in_polygon(outer, q.x, q.y)) return false;
  }
  const std::size_t n = p.size();
  const std::size_t no = outer.size();
  // Outer edges far from the candidate can neither cross it nor come within the margin.
  std::vector<std::uint32_t> near_edges;
  const bool filter = no > kSmallRing;
  if (filter) {
    Bounds window = ring_bounds_skipping_nan(p);
    for (std::size_t k = 0; k < no; ++k) {
      if (near_window(edge_box(outer, k), window, m + kPrefilterSlack)) {
        near_edges.push_back(static_cast<std::uint32_t>(k));
      }
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const Point& a = p[i];
    const Point& b = p[(i + 1) % n];
    if (!point_in_polygon(outer, (a.x + b.x) / 2.0, (a.y + b.y) / 2.0)) return false;
    auto edge_ok = [&](std::size_t k) {
      const Point& c = outer[k];
      const Point& d = outer[(k + 1) % no];
      if (proper_crossing(a, b, c, d)) return false;
      return !(m > 0.0) || m * m - EPS <= segment_distance_squared(a, b, c, d);
    };
    if (filter) {
      for (std::uint32_t k : near_edges) {
        if (!edge_ok(k)) return false;
      }
    } else {
      for (std::size_t k = 0; k < no; ++k) {
        if (!edge_ok(k)) return false;
      }
    }
  }
  return is_valid_polygon(p);
}

}  // namespace

bool polygon_within_geometry(Ring p, const Bounds& bp, const PolygonGeometry& g, double margin) {
  if (!is_valid_polygon(p) || !is_valid_polygon(g.outer)) return false;
  std::vector<Bounds> hole_boxes;
  hole_boxes.reserve(g.holes.size());
  for (const auto& hole : g.holes) {
    if (!is_valid_polygon(hole)) return false;
    hole_boxes.push_back(ring_bounds(hole));
  }
  return within_outer_and_holes(p, bp, g, ring_bounds_skipping_nan(g.outer), hole_boxes, margin);
}

Bounds ring_bounds(Ring ring) {
  if (ring.empty()) return {};
  Bounds b{ring[0].x, ring[0].y, ring[0].x, ring[0].y};
  for (const Point& p : ring) {
    b.min_x = std::min(b.min_x, p.x);
    b.min_y = std::min(b.min_y, p.y);
    b.max_x = std::max(b.max_x, p.x);
    b.max_y = std::max(b.max_y, p.y);
  }
  return b;
}

Bounds ring_bounds_skipping_nan(Ring ring) {
  Bounds b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  for (const Point& p : ring) {
    if (!std::isnan(p.x)) {
      b.min_x = std::min(b.min_x, p.x);
      b.max_x = std::max(b.max_x, p.x);
    }
    if (!std::isnan(p.y)) {
      b.min_y = std::min(b.min_y, p.y);
      b.max_y = std::max(b.max_y, p.y);
    }
  }
  return b;
}

PreparedSheetGeometry::PreparedSheetGeometry(const PolygonGeometry& geometry)
    : geometry_(&geometry), outer_box_(ring_bounds_skipping_nan(geometry.outer)) {
  outer_valid_ = is_valid_polygon(geometry.outer);
  holes_valid_ = true;
  hole_boxes_.reserve(geometry.holes.size());
  for (const auto& hole : geometry.holes) {
    if (!is_valid_polygon(hole)) holes_valid_ = false;
    hole_boxes_.push_back(ring_bounds(hole));
  }
}

bool PreparedSheetGeometry::contains(Ring p, const Bounds& bp, double margin) const {
  if (!usable()) return false;
  return within_outer_and_holes(p, bp, *geometry_, outer_box_, hole_boxes_, margin);
}

}  // namespace nesting_2d_wasm::geometry
