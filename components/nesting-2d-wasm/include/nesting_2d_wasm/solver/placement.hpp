#pragma once
// Placing one part instance on one opened sheet: the candidate positions of an
// orientation, and the best feasible position over all orientations.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

// Six integers compared lexicographically; the smaller score is the better place.
using PositionScore = std::array<std::int64_t, 6>;

// round(v * 1000) as a signed 64-bit integer, saturating, 0 for a value that is not
// a number.
std::int64_t score_component(double value);

// Candidate translations of an orientation, in trial order.
std::vector<Point> candidate_positions(const PreparedGeometry& orientation,
                                       std::span<const Placement> placements,
                                       geometry::Ring sheet_outer, double margin, double gap,
                                       bool exhaustive);

struct ScoredPlacement {
  Placement placement;
  PositionScore score{};
};

struct PlacementSearch {
  std::optional<ScoredPlacement> best;
  bool timed_out = false;
};

struct PlacementRequest {
  NestingObjective objective = NestingObjective::FewestSheets;
  double gap = 0.0;
  double margin = 0.0;
  double deadline_ms = 0.0;
  unsigned profile = 0;
  bool exhaustive = false;
};

// A request under the solve's objective, part gap and edge margin.
PlacementRequest placement_request(const SolveContext& context, double deadline_ms, unsigned profile,
                                   bool exhaustive);

PlacementSearch find_best_placement(const PartDefinition& part, std::uint64_t copy_index,
                                    const WorkingSheet& sheet, const PreparedSheet& sheet_definition,
                                    const PlacementRequest& request,
                                    std::uint64_t& evaluated_candidates);

// Counts `count` candidates without trying them, reading the clock at every
// multiple of 256 exactly as the search would; true when the deadline stopped the
// count (the counter then holds the count at which it stopped).
bool count_untried_candidates(std::uint64_t& evaluated_candidates, std::uint64_t count,
                              double deadline_ms);

// Remembers that a definition found no place on a sheet. While the sheet holds the
// same placements the search would evaluate the same candidates to the same end, so
// it is not run again: only its candidate count (and clock readings) are replayed.
// Valid only where sheets only ever gain placements at the end, and for one fixed
// request (objective, gap, margin, profile, exhaustive).
class RejectionMemo {
 public:
  PlacementSearch find_best_placement(std::size_t sheet_key, std::size_t definition_index,
                                      const PartDefinition& part, std::uint64_t copy_index,
                                      const WorkingSheet& sheet,
                                      const PreparedSheet& sheet_definition,
                                      const PlacementRequest& request,
                                      std::uint64_t& evaluated_candidates);

 private:
  struct Entry {
    std::size_t placement_count = 0;
    std::uint64_t candidates = 0;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
};

// Remembers every search by the content it ran on (the sheet's definition and
// placed outlines, the part definition, the profile and the exhaustive flag; the
// objective, gap and margin are fixed for a solve). A repeated search replays its
// answer and its candidate count, reading the clock as the search would. For
// callers that drop a placement found together with a time-out: on a time-out
// nothing is reported but the flag.
class PlacementCache {
 public:
  PlacementSearch find_best_placement(std::size_t definition_index, const PartDefinition& part,
                                      std::uint64_t copy_index, const WorkingSheet& sheet,
                                      const PreparedSheet& sheet_definition, const PlacementRequest& request,
                                      std::uint64_t& evaluated_candidates);

 private:
  struct Entry {
    std::uint64_t check = 0;  // a second, independent hash of the key
    std::uint64_t candidates = 0;
    std::optional<ScoredPlacement> best;
  };
  std::unordered_map<std::uint64_t, Entry> entries_;
  std::size_t stored_points_ = 0;
};

}  // namespace nesting_2d_wasm::solver
