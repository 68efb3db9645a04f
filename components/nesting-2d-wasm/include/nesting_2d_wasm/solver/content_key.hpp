#pragma once
// Keys of the per-solve caches: what a search or a measurement reads of a sheet,
// hashed, so that the same content met again finds the answer kept for it.
#include <cstdint>
#include <cstring>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

inline std::uint64_t mix_key(std::uint64_t h, std::uint64_t v) {
  h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xbf58476d1ce4e5b9ULL;
  return h ^ (h >> 29);
}

inline std::uint64_t key_bits(double v) {
  std::uint64_t out;
  std::memcpy(&out, &v, sizeof out);
  return out;
}

// Mixes in the sheet's placements: their number, and each one's box and outline.
inline std::uint64_t mix_placements(std::uint64_t h, const WorkingSheet& sheet) {
  h = mix_key(h, sheet.placements.size());
  for (const Placement& p : sheet.placements) {
    h = mix_key(h, key_bits(p.bounds.min_x));
    h = mix_key(h, key_bits(p.bounds.min_y));
    h = mix_key(h, key_bits(p.bounds.max_x));
    h = mix_key(h, key_bits(p.bounds.max_y));
    h = mix_key(h, p.outer.size());
    for (const Point& q : p.outer) {
      h = mix_key(h, key_bits(q.x));
      h = mix_key(h, key_bits(q.y));
    }
  }
  return h;
}

}  // namespace nesting_2d_wasm::solver
