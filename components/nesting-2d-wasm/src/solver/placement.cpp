/*
 * Finds the best spot for one part on one sheet. candidate_positions proposes offsets from sheet
 * corners, sheet vertices and placed boxes, and in exhaustive mode from placed outline vertices as
 * well. find_best_placement scores each offset with position_score; only a candidate that beats
 * the current best is tested against the sheet box, the neighbours via NeighbourIndex, and sheet
 * containment, and the full Placement is built once for the winner. A shared candidate counter
 * triggers a clock check every 256 candidates. PlacementCache and RejectionMemo replay stored
 * outcomes and advance that counter by the stored count, so deadline checks land as if the search
 * had run.
 */
#include "nesting_2d_wasm/solver/placement.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/content_key.hpp"

namespace nesting_2d_wasm::solver {
namespace {

using geometry::finite_box;
using geometry::round_to_grid;

// Widening of the neighbour look-up beyond the gap: far above EPS, so a placement
// left out could never fail the conflict test's box pre-test.
constexpr double kLookupSlack = 1e-4;
// Sheets with more placements than this get a grid for the neighbour look-up.
constexpr std::size_t kGridThreshold = 24;

// The placements of one sheet bucketed by their boxes, so a candidate meets only the
// neighbours that its box can reach. The answer is the same as testing every
// placement in order: the conflict test is a yes/no over all of them.
class NeighbourIndex {
 public:
  // Sheets with at most kGridThreshold placements stay ungridded and are tested linearly.
  NeighbourIndex(std::span<const Placement> placements, double gap)
      : placements_(placements), gap_(gap), widen_(gap + kLookupSlack) {
    if (placements.size() <= kGridThreshold) return;
    // Starts inverted so that the first finite box sets every side.
    Bounds all{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (std::size_t i = 0; i < placements.size(); ++i) {
      const Bounds& b = placements[i].bounds;
      if (!finite_box(b)) continue;
      all.min_x = std::min(all.min_x, b.min_x);
      all.min_y = std::min(all.min_y, b.min_y);
      all.max_x = std::max(all.max_x, b.max_x);
      all.max_y = std::max(all.max_y, b.max_y);
    }
    // Written as negated comparisons so that no finite box at all, or NaN, leaves the index
    // ungridded.
    if (!(all.min_x <= all.max_x) || !(all.min_y <= all.max_y)) return;
    // Floors the spans at 1e-3 so the ratios and cell sizes below never divide by zero.
    const double span_x = std::max(all.max_x - all.min_x, 1e-3);
    const double span_y = std::max(all.max_y - all.min_y, 1e-3);
    // About sqrt(n) cells per axis, skewed by aspect: 100 placements over 400 by 100 give cells
    // 10, cols ceil(20)=20 and rows ceil(5)=5.
    const double cells = std::sqrt(static_cast<double>(placements.size()));
    // Clamped as doubles: a span that overflowed to infinity must not reach an int.
    auto count = [](double v) { return static_cast<int>(v >= 1.0 ? std::min(std::ceil(v), 256.0) : 1.0); };
    cols_ = count(cells * std::sqrt(span_x / span_y));
    rows_ = count(cells * std::sqrt(span_y / span_x));
    origin_x_ = all.min_x;
    origin_y_ = all.min_y;
    cell_w_ = span_x / cols_;
    cell_h_ = span_y / rows_;
    cells_.assign(static_cast<std::size_t>(cols_) * rows_, {});
    for (std::size_t i = 0; i < placements.size(); ++i) {
      const Bounds& b = placements[i].bounds;
      // Boxes that are not finite cannot be bucketed, so they are tested on every query.
      if (!finite_box(b)) {
        always_.push_back(static_cast<std::uint32_t>(i));
        continue;
      }
      // A placement is listed in every cell its box overlaps.
      const int c0 = col(b.min_x), c1 = col(b.max_x), r0 = row(b.min_y), r1 = row(b.max_y);
      for (int r = r0; r <= r1; ++r) {
        for (int c = c0; c <= c1; ++c) cells_[r * cols_ + c].push_back(static_cast<std::uint32_t>(i));
      }
    }
    // One stamp per placement, so a placement listed in several cells is tested once per query.
    stamp_.assign(placements.size(), 0);
    gridded_ = true;
  }

  bool conflicts(geometry::Ring ring, const Bounds& box) {
    if (!gridded_) {
      for (const Placement& p : placements_) {
        if (geometry::polygons_conflict(ring, box, p.outer, p.bounds, gap_)) return true;
      }
      return false;
    }
    for (std::uint32_t i : always_) {
      if (test(i, ring, box)) return true;
    }
    // A fresh epoch makes all earlier stamps stale without clearing the vector.
    ++epoch_;
    // Widened by the gap plus slack, so any placement close enough to conflict lies in a visited
    // cell.
    const int c0 = col(box.min_x - widen_), c1 = col(box.max_x + widen_);
    const int r0 = row(box.min_y - widen_), r1 = row(box.max_y + widen_);
    for (int r = r0; r <= r1; ++r) {
      for (int c = c0; c <= c1; ++c) {
        for (std::uint32_t i : cells_[r * cols_ + c]) {
          if (stamp_[i] == epoch_) continue;
          stamp_[i] = epoch_;
          if (test(i, ring, box)) return true;
        }
      }
    }
    return false;
  }

 private:
  bool test(std::uint32_t i, geometry::Ring ring, const Bounds& box) const {
    const Placement& p = placements_[i];
    return geometry::polygons_conflict(ring, box, p.outer, p.bounds, gap_);
  }
  // NaN or a negative value maps to column 0 and values past the end map to the last column, so
  // out-of-range boxes fall into the border cells.
  int col(double x) const {
    const double c = std::floor((x - origin_x_) / cell_w_);
    if (!(c >= 0.0)) return 0;
    return c >= cols_ - 1 ? cols_ - 1 : static_cast<int>(c);
  }
  int row(double y) const {
    const double r = std::floor((y - origin_y_) / cell_h_);
    if (!(r >= 0.0)) return 0;
    return r >= rows_ - 1 ? rows_ - 1 : static_cast<int>(r);
  }

  std::span<const Placement> placements_;
  double gap_;
  double widen_;
  bool gridded_ = false;
  int cols_ = 1, rows_ = 1;
  double origin_x_ = 0, origin_y_ = 0, cell_w_ = 1, cell_h_ = 1;
  std::vector<std::vector<std::uint32_t>> cells_;
  std::vector<std::uint32_t> always_;
  std::vector<std::uint32_t> stamp_;
  std::uint32_t epoch_ = 0;
};

// Negating INT64_MIN would overflow, so it maps to INT64_MAX.
std::int64_t negated(std::int64_t v) {
  return v == std::numeric_limits<std::int64_t>::min() ? std::numeric_limits<std::int64_t>::max() : -v;
}

// Builds a tuple compared lexicographically, where smaller wins. Bottom-left mode ranks by the
// box's top, then its right edge, then y and x. The other profiles rank first by the area, width
// or height of uni, the box merged with the placed union. Profile 4 negates the minimum
// coordinates, so higher and further-right positions win. Rotation breaks the last tie.
PositionScore position_score(NestingObjective objective, unsigned profile, const Bounds& box,
                             const Bounds& uni, double x, double y, double rotation) {
  const double w = uni.max_x - uni.min_x;
  const double h = uni.max_y - uni.min_y;
  const double a = w * h;
  auto s = score_component;
  const std::int64_t rot = s(rotation);
  const bool bottom_left =
      objective == NestingObjective::LowestCost ||
      (objective == NestingObjective::FewestSheets && profile == 0);
  if (bottom_left) return {0, s(box.max_y), s(box.max_x), s(y), s(x), rot};
  switch (profile) {
    case 1: return {s(a), s(w), s(h), s(x), s(y), rot};
    case 2: return {s(w), s(h), s(a), s(x), s(y), rot};
    case 3: return {s(h), s(w), s(a), s(y), s(x), rot};
    case 4:
      return {s(a), negated(s(box.min_y)), negated(s(box.min_x)), negated(s(y)), negated(s(x)), rot};
    default: return {s(a), s(box.max_y), s(box.max_x), s(y), s(x), rot};
  }
}

// Reads front(), so the span must be non-empty; find_best_placement calls it only when placements
// exist.
Bounds union_of_placements(std::span<const Placement> placements) {
  Bounds u = placements.front().bounds;
  for (const Placement& p : placements.subspan(1)) {
    if (p.bounds.min_x < u.min_x) u.min_x = p.bounds.min_x;
    if (p.bounds.min_y < u.min_y) u.min_y = p.bounds.min_y;
    if (p.bounds.max_x > u.max_x) u.max_x = p.bounds.max_x;
    if (p.bounds.max_y > u.max_y) u.max_y = p.bounds.max_y;
  }
  return u;
}

// Resizes and reuses out, so one buffer can serve every candidate; each point is snapped to the
// grid.
void translate_ring(const std::vector<Point>& ring, double x, double y, std::vector<Point>& out) {
  out.resize(ring.size());
  for (std::size_t i = 0; i < ring.size(); ++i) {
    out[i] = {round_to_grid(ring[i].x + x), round_to_grid(ring[i].y + y)};
  }
}

}  // namespace

// Scales by 1000 and rounds, so 12.3456 becomes 12346 and values within 0.0005 tie; NaN gives 0,
// and anything beyond the int64 range clamps to its end.
std::int64_t score_component(double value) {
  const double r = std::round(value * 1000.0);
  if (std::isnan(r)) return 0;
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

// Offsets are added to the orientation's coordinates. The first four put the part's extent into
// each sheet corner, inset by the margin.
std::vector<Point> candidate_positions(const PreparedGeometry& o, std::span<const Placement> placements,
                                       geometry::Ring sheet_outer, double margin, double gap,
                                       bool exhaustive) {
  const double m = margin;
  const double g = gap;
  const Bounds sb = geometry::ring_bounds_skipping_nan(sheet_outer);
  const double w = o.max_x - o.min_x;
  const double h = o.max_y - o.min_y;
  std::vector<Point> out;
  out.reserve(4 + placements.size() * 6 + 64);
  out.push_back({sb.min_x + m, sb.min_y + m});
  out.push_back({sb.max_x - w - m, sb.min_y + m});
  out.push_back({sb.min_x + m, sb.max_y - h - m});
  out.push_back({sb.max_x - w - m, sb.max_y - h - m});

  // With a margin, every vertex anchor is also tried shifted by -m and +m on each axis, giving 9
  // variants.
  const std::vector<double> offsets = m > EPS ? std::vector<double>{-m, 0.0, m} : std::vector<double>{0.0};
  const std::size_t ns = sheet_outer.size();
  const std::size_t no = o.outer.size();
  // Strides cap the anchors at about 32 sheet vertices by 16 part vertices.
  const std::size_t ss = std::max<std::size_t>(ns / 32, 1);
  const std::size_t so = std::max<std::size_t>(no / 16, 1);
  for (std::size_t i = 0; i < ns; i += ss) {
    for (std::size_t j = 0; j < no; j += so) {
      for (double dx : offsets) {
        for (double dy : offsets) {
          // The offset that puts part vertex j onto sheet vertex i.
          out.push_back({sheet_outer[i].x - o.outer[j].x + dx, sheet_outer[i].y - o.outer[j].y + dy});
        }
      }
    }
  }

  for (const Placement& p : placements) {
    const Bounds& b = p.bounds;
    // Six offsets per placed box: right of it and above it at the gap, those two slid to the
    // margin, left of it and below it.
    out.push_back({b.max_x + g, b.min_y});
    out.push_back({b.min_x, b.max_y + g});
    out.push_back({b.max_x + g, m});
    out.push_back({m, b.max_y + g});
    out.push_back({b.min_x - w - g, b.min_y});
    out.push_back({b.min_x, b.min_y - h - g});
  }

  // Vertex-to-vertex contacts with placed outlines, each shifted by plus or minus the gap. Each
  // placement contributes at most 64, and no further placements are taken once more than 639 have
  // been added.
  if (exhaustive) {
    const std::vector<Point> shifts = g > EPS ? std::vector<Point>{{0, 0}, {g, 0}, {-g, 0}, {0, g}, {0, -g}}
                                              : std::vector<Point>{{0, 0}};
    const std::size_t sp = std::max<std::size_t>(no / 8, 1);
    std::size_t total = 0;
    for (const Placement& p : placements) {
      const std::size_t nb = p.outer.size();
      const std::size_t sbs = std::max<std::size_t>(nb / 8, 1);
      std::size_t mine = 0;
      for (std::size_t i = 0; i < nb && mine < 64; i += sbs) {
        for (std::size_t j = 0; j < no && mine < 64; j += sp) {
          for (const Point& v : shifts) {
            out.push_back({p.outer[i].x - o.outer[j].x + v.x, p.outer[i].y - o.outer[j].y + v.y});
            ++total;
            if (++mine == 64) break;
          }
        }
      }
      if (total > 639) break;
    }
  }

  // Drops non-finite offsets and any whose width-by-height extent leaves the sheet's bounding box
  // by more than EPS.
  std::erase_if(out, [&](const Point& c) {
    return !std::isfinite(c.x) || !std::isfinite(c.y) || c.x < sb.min_x - EPS || c.y < sb.min_y - EPS ||
           c.x + w > sb.max_x + EPS || c.y + h > sb.max_y + EPS;
  });
  if (out.size() >= 2) {
    // Sorting by y then x makes near-equal points adjacent; the merge keeps a point only if it
    // differs from the last kept one by more than EPS.
    std::stable_sort(out.begin(), out.end(), [](const Point& a, const Point& b) {
      return a.y < b.y || (a.y == b.y && a.x < b.x);
    });
  }
  std::vector<Point> merged;
  merged.reserve(out.size());
  for (const Point& c : out) {
    if (!merged.empty() && std::fabs(c.x - merged.back().x) <= EPS &&
        std::fabs(c.y - merged.back().y) <= EPS) {
      continue;
    }
    merged.push_back(c);
  }
  return merged;
}

PlacementRequest placement_request(const SolveContext& context, double deadline_ms, unsigned profile,
                                   bool exhaustive) {
  PlacementRequest request;
  request.objective = context.objective;
  request.gap = context.gap;
  request.margin = context.margin;
  request.deadline_ms = deadline_ms;
  request.profile = profile;
  request.exhaustive = exhaustive;
  return request;
}

// evaluated_candidates is shared with the caller and grows by one per candidate tried; no
// orientations gives an empty result.
PlacementSearch find_best_placement(const PartDefinition& part, std::uint64_t copy_index,
                                    const WorkingSheet& sheet, const PreparedSheet& sheet_definition,
                                    const PlacementRequest& request,
                                    std::uint64_t& evaluated_candidates) {
  PlacementSearch result;
  if (part.orientations.empty()) return result;
  const std::span<const Placement> placements = sheet.placements;
  // Built once and reused for every orientation and candidate.
  NeighbourIndex neighbours(placements, request.gap);
  const bool has_placements = !placements.empty();
  const Bounds placed_union = has_placements ? union_of_placements(placements) : Bounds{};
  const geometry::PreparedSheetGeometry& sheet_geometry = sheet_definition.geometry;
  const Bounds& outer_box = sheet_geometry.outer_box();
  const bool sheet_usable = sheet_geometry.usable();
  std::vector<Point> ring;
  const PreparedGeometry* best_orientation = nullptr;
  Point best_position{};

  for (const PreparedGeometry& o : part.orientations) {
    const std::vector<Point> candidates = candidate_positions(
        o, placements, sheet_geometry.geometry().outer, request.margin, request.gap, request.exhaustive);
    for (const Point& c : candidates) {
      ++evaluated_candidates;
      // The clock is read only on every 256th candidate; a best found before the timeout is still
      // returned along with the flag.
      if (evaluated_candidates % 256 == 0 && now_ms() >= request.deadline_ms) {
        result.timed_out = true;
        break;
      }
      const Bounds box{round_to_grid(o.min_x + c.x), round_to_grid(o.min_y + c.y),
                       round_to_grid(o.max_x + c.x), round_to_grid(o.max_y + c.y)};
      // Merged with the placed union, so area, width and height scores measure the layout after
      // adding this part.
      Bounds uni = box;
      if (has_placements) {
        if (placed_union.min_x < uni.min_x) uni.min_x = placed_union.min_x;
        if (placed_union.min_y < uni.min_y) uni.min_y = placed_union.min_y;
        if (placed_union.max_x > uni.max_x) uni.max_x = placed_union.max_x;
        if (placed_union.max_y > uni.max_y) uni.max_y = placed_union.max_y;
      }
      const PositionScore score =
          position_score(request.objective, request.profile, box, uni, c.x, c.y, o.rotation_deg);
      // Only a strictly smaller score can take over, so the feasibility tests are
      // spent on those candidates alone; the walk order and the winner are unchanged.
      if (result.best && !(score < result.best->score)) continue;
      if (!sheet_usable) continue;
      // A cheap box test against the sheet's outer box, done before the ring is translated.
      if (!(box.min_x >= outer_box.min_x - EPS && box.min_y >= outer_box.min_y - EPS &&
            box.max_x <= outer_box.max_x + EPS && box.max_y <= outer_box.max_y + EPS)) {
        continue;
      }
      translate_ring(o.outer, c.x, c.y, ring);
      if (neighbours.conflicts(ring, box)) continue;
      if (!sheet_geometry.contains(ring, box, request.margin)) continue;
      // Only the score, box, orientation and offset are kept here; the full placement is built
      // once after the search.
      if (!result.best) result.best.emplace();
      result.best->score = score;
      result.best->placement.bounds = box;
      best_orientation = &o;
      best_position = c;
    }
    if (result.timed_out) break;
  }

  if (result.best) {
    const PreparedGeometry& o = *best_orientation;
    Placement& p = result.best->placement;
    p.part_definition_id = part.part.id;
    p.part_instance_id = instance_id(part.part.id, copy_index);
    p.part_name = part.part.name;
    p.sheet_instance_id = sheet.sheet_instance_id;
    translate_ring(o.outer, best_position.x, best_position.y, p.outer);
    p.holes.resize(o.holes.size());
    for (std::size_t h = 0; h < o.holes.size(); ++h) {
      translate_ring(o.holes[h], best_position.x, best_position.y, p.holes[h]);
    }
    p.x = best_position.x;
    p.y = best_position.y;
    p.rotation_deg = o.rotation_deg;
    p.area = o.net_area;
    p.mirrored = false;
    p.locked = false;
    p.manually_edited = false;
  }
  return result;
}

// Advances the counter by count and reads the clock at each multiple of 256 it crosses, as the
// real loop would. For example, 250 plus 600 checks at 256, 512 and 768 and ends at 850; on a
// timeout the counter stops at that multiple.
bool count_untried_candidates(std::uint64_t& evaluated_candidates, std::uint64_t count,
                              double deadline_ms) {
  const std::uint64_t end = evaluated_candidates + count;
  std::uint64_t next = (evaluated_candidates / 256 + 1) * 256;
  for (; next <= end; next += 256) {
    if (now_ms() >= deadline_ms) {
      evaluated_candidates = next;
      return true;
    }
  }
  evaluated_candidates = end;
  return false;
}

namespace {

// When either bound is reached, the whole cache is cleared before the next insert.
constexpr std::size_t kPlacementCacheEntries = 50000;
constexpr std::size_t kPlacementCachePoints = 20'000'000;

// Mixes the part definition, sheet definition, profile, exhaustive flag and the sheet's
// placements. The copy index is left out, so one result serves every copy once its ids are
// rewritten.
std::uint64_t search_key(std::uint64_t seed, std::size_t definition_index, const WorkingSheet& sheet,
                         const PlacementRequest& request) {
  std::uint64_t h = mix_key(seed, definition_index);
  h = mix_key(h, sheet.definition_index);
  h = mix_key(h, request.profile);
  h = mix_key(h, request.exhaustive ? 1 : 2);
  return mix_placements(h, sheet);
}

}  // namespace

PlacementSearch PlacementCache::find_best_placement(std::size_t definition_index, const PartDefinition& part,
                                                    std::uint64_t copy_index, const WorkingSheet& sheet,
                                                    const PreparedSheet& sheet_definition,
                                                    const PlacementRequest& request,
                                                    std::uint64_t& evaluated_candidates) {
  // Two hashes from different seeds: one finds the entry and the other must also match before the
  // stored result is replayed.
  const std::uint64_t key = search_key(0x243f6a8885a308d3ULL, definition_index, sheet, request);
  const std::uint64_t check = search_key(0x13198a2e03707344ULL, definition_index, sheet, request);
  const auto found = entries_.find(key);
  if (found != entries_.end() && found->second.check == check) {
    PlacementSearch replay;
    // A replay that hits the deadline returns no placement.
    replay.timed_out =
        count_untried_candidates(evaluated_candidates, found->second.candidates, request.deadline_ms);
    if (!replay.timed_out && found->second.best) {
      replay.best = found->second.best;
      replay.best->placement.part_instance_id = instance_id(part.part.id, copy_index);
      replay.best->placement.sheet_instance_id = sheet.sheet_instance_id;
    }
    return replay;
  }
  const std::uint64_t before = evaluated_candidates;
  PlacementSearch search =
      solver::find_best_placement(part, copy_index, sheet, sheet_definition, request, evaluated_candidates);
  // A timed-out search is incomplete, so it is not stored.
  if (search.timed_out) return search;
  if (entries_.size() >= kPlacementCacheEntries || stored_points_ >= kPlacementCachePoints) {
    entries_.clear();
    stored_points_ = 0;
  }
  // Stores the number of candidates this search used, for later replays.
  Entry entry{check, evaluated_candidates - before, search.best};
  if (entry.best) stored_points_ += entry.best->placement.outer.size();
  entries_.insert_or_assign(key, std::move(entry));
  return search;
}

PlacementSearch RejectionMemo::find_best_placement(std::size_t sheet_key, std::size_t definition_index,
                                                   const PartDefinition& part, std::uint64_t copy_index,
                                                   const WorkingSheet& sheet,
                                                   const PreparedSheet& sheet_definition,
                                                   const PlacementRequest& request,
                                                   std::uint64_t& evaluated_candidates) {
  // Packs sheet_key into the high 32 bits and XORs in the definition index.
  const std::uint64_t key = (static_cast<std::uint64_t>(sheet_key) << 32) ^ definition_index;
  const auto found = entries_.find(key);
  // A remembered failure is replayed only while the sheet's placement count is unchanged.
  if (found != entries_.end() && found->second.placement_count == sheet.placements.size()) {
    PlacementSearch replay;
    replay.timed_out =
        count_untried_candidates(evaluated_candidates, found->second.candidates, request.deadline_ms);
    return replay;
  }
  const std::uint64_t before = evaluated_candidates;
  PlacementSearch search = solver::find_best_placement(part, copy_index, sheet, sheet_definition,
                                                       request, evaluated_candidates);
  // Only searches that finished without finding a spot are remembered.
  if (!search.best && !search.timed_out) {
    entries_[key] = {sheet.placements.size(), evaluated_candidates - before};
  }
  return search;
}

}  // namespace nesting_2d_wasm::solver
