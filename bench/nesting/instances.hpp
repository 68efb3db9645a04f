/*
 * Builds deterministic benchmark inputs for the nesting solver, so the same seed always yields the
 * same parts. A seeded Lcg drives the rectangle and mixed-shape generators. The shape helpers snap
 * every coordinate to a 0.001 grid through grid. Each generator starts from base, which supplies
 * the single 3000 by 1500 sheet and the shared options, and then appends part definitions until
 * the requested total is reached.
 */
#pragma once
// Benchmark instances for the sheet nesting solver: generated rectangle and
// mixed-shape sets, one large outline, and the ESICUP strip-packing sets.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "nesting_2d_wasm/model.hpp"

namespace nesting_bench {

using namespace nesting_2d_wasm::model;

// A small deterministic generator so every run sees the same instances.
class Lcg {
 public:
  // The seed is advanced one step before first use, so even seed 0 starts from a non-zero state.
  explicit Lcg(std::uint64_t seed) : state_(seed * 6364136223846793005ULL + 1442695040888963407ULL) {}
  double uniform(double lo, double hi) {
    state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
    // Shifting right by 11 keeps the top 53 bits and the divisor is 2 to the 53rd, so the fraction
    // lies in [0, 1) and the result in [lo, hi).
    return lo + (hi - lo) * static_cast<double>(state_ >> 11) / 9007199254740992.0;
  }
  // Truncating uniform(0, n) gives 0..n-1, and the modulo folds a rounded result of exactly n back
  // to 0; 5 + pick(11) therefore gives 5..15 copies.
  int pick(int n) { return static_cast<int>(uniform(0, n)) % n; }

 private:
  std::uint64_t state_;
};

inline double grid(double v) { return std::round(v * 1000.0) / 1000.0; }

inline std::vector<Point> rectangle(double w, double h) {
  return {{0, 0}, {grid(w), 0}, {grid(w), grid(h)}, {0, grid(h)}};
}

// The vertices lie on a circle of radius r centred at (r, r), so the shape spans 0..2r; for r = 10
// and n = 4 they are (20,10), (10,20), (0,10), (10,0).
inline std::vector<Point> regular(double r, int n) {
  std::vector<Point> ring;
  for (int i = 0; i < n; ++i) {
    const double a = 2 * M_PI * i / n;
    ring.push_back({grid(r + r * std::cos(a)), grid(r + r * std::sin(a))});
  }
  return ring;
}

inline std::vector<Point> ell(double w, double h, double t) {
  return {{0, 0}, {grid(w), 0}, {grid(w), grid(t)}, {grid(t), grid(t)}, {grid(t), grid(h)}, {0, grid(h)}};
}

// The stem is t wide and centred at w/2, and the crossbar is t thick at the top; for w = 100 and t
// = 30 the stem runs from x = 35 to 65.
inline std::vector<Point> tee(double w, double h, double t) {
  const double a = grid((w - t) / 2), b = grid((w + t) / 2);
  return {{a, 0}, {b, 0}, {b, grid(h - t)}, {grid(w), grid(h - t)}, {grid(w), grid(h)}, {0, grid(h)}, {0, grid(h - t)}, {a, grid(h - t)}};
}

inline std::vector<Point> triangle(double w, double h) { return {{0, 0}, {grid(w), 0}, {grid(w * 0.3), grid(h)}}; }

inline NestingInput base(std::string job) {
  NestingInput in;
  in.schema_version = 1;
  in.job_id = std::move(job);
  in.unit = "mm";
  in.options.part_gap = 2;
  in.options.edge_margin = 5;
  in.options.quality = NestingQuality::Fast;
  in.options.objective = NestingObjective::FewestSheets;
  in.options.time_limit_ms = 600000;
  SheetInput sheet;
  sheet.id = "S";
  sheet.name = "Sheet 3000 x 1500";
  sheet.width = 3000;
  sheet.height = 1500;
  sheet.material_group = "steel::s235::3";
  sheet.geometry.outer = rectangle(3000, 1500);
  in.sheets.push_back(sheet);
  return in;
}

inline std::vector<double> rotations(int count) {
  std::vector<double> r;
  for (int i = 0; i < count; ++i) r.push_back(360.0 * i / count);
  return r;
}

// `total` parts in definitions of about ten copies each.
inline NestingInput rectangles(int total, std::uint64_t seed = 1) {
  // The last definition is clipped to total - made, so the copies add up to exactly total; a total
  // of zero or less makes no parts.
  NestingInput in = base("rectangles-" + std::to_string(total));
  Lcg rng(seed);
  for (int made = 0, d = 0; made < total; ++d) {
    PartInput p;
    p.id = "R" + std::to_string(d + 1);
    p.name = p.id;
    p.quantity = static_cast<std::uint64_t>(std::min(total - made, 5 + rng.pick(11)));
    p.geometry.outer = rectangle(rng.uniform(40, 400), rng.uniform(30, 300));
    p.allowed_rotations = {0, 90};
    p.material_group = "steel::s235::3";
    in.parts.push_back(p);
    made += static_cast<int>(p.quantity);
  }
  return in;
}

inline NestingInput mixed(int total, int rotation_count, std::uint64_t seed = 2) {
  NestingInput in = base("mixed-" + std::to_string(total));
  Lcg rng(seed);
  for (int made = 0, d = 0; made < total; ++d) {
    PartInput p;
    p.id = "M" + std::to_string(d + 1);
    p.name = p.id;
    p.quantity = static_cast<std::uint64_t>(std::min(total - made, 5 + rng.pick(11)));
    // The sizes are drawn before the shape, and the hole draw happens only in the default case, so
    // reordering these draws changes every later part for the same seed.
    const double w = rng.uniform(40, 350), h = rng.uniform(40, 300);
    switch (rng.pick(5)) {
      case 0: p.geometry.outer = rectangle(w, h); break;
      case 1: p.geometry.outer = ell(w, h, std::min(w, h) * 0.35); break;
      case 2: p.geometry.outer = tee(w, h, std::min(w, h) * 0.3); break;
      case 3: p.geometry.outer = triangle(w, h); break;
      default: {
        // The outer radius is half the smaller side and the ring has 12 to 24 vertices. The hole
        // has a sixth of that side as its radius and is shifted by a third, so both centres meet;
        // for a smaller side of 120 both land at (60, 60).
        p.geometry.outer = regular(std::min(w, h) / 2, 12 + rng.pick(13));
        if (rng.pick(2) == 0) {
          std::vector<Point> hole = regular(std::min(w, h) / 6, 8);
          for (Point& q : hole) {
            q.x = grid(q.x + std::min(w, h) / 3);
            q.y = grid(q.y + std::min(w, h) / 3);
          }
          p.geometry.holes.push_back(hole);
        }
      }
    }
    p.allowed_rotations = rotations(rotation_count);
    p.material_group = "steel::s235::3";
    in.parts.push_back(p);
    made += static_cast<int>(p.quantity);
  }
  return in;
}

// Copies of one wavy outline with `points` vertices.
inline NestingInput large_outline(int copies, int points) {
  NestingInput in = base("outline-" + std::to_string(points));
  PartInput p;
  p.id = "W";
  p.name = "Wavy";
  p.quantity = static_cast<std::uint64_t>(copies);
  for (int i = 0; i < points; ++i) {
    const double a = 2 * M_PI * i / points;
    // The radius swings between 92 and 108 over twelve lobes, and the offset of 110 keeps every
    // coordinate between 2 and 218.
    const double r = 100 + 8 * std::sin(12 * a);
    p.geometry.outer.push_back({grid(110 + r * std::cos(a)), grid(110 + r * std::sin(a))});
  }
  p.allowed_rotations = {0, 90};
  p.material_group = "steel::s235::3";
  in.parts.push_back(p);
  return in;
}

}  // namespace nesting_bench
