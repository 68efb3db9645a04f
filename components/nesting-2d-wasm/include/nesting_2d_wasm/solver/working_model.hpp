#pragma once
// The working model every stage of a solve exchanges, and the solve context that
// holds what preparation worked out once (part orientations, sheet facts, caches).
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nesting_2d_wasm/geometry.hpp"
#include "nesting_2d_wasm/model.hpp"
#include "nesting_2d_wasm/solver/statistics.hpp"

namespace nesting_2d_wasm::solver {

using geometry::EPS;
using geometry::PreparedGeometry;
using model::Bounds;
using model::NestingInput;
using model::NestingObjective;
using model::PartInput;
using model::Placement;
using model::Point;
using model::SheetInput;
using model::UnplacedPart;

struct PartDefinition {
  PartInput part;
  std::vector<PreparedGeometry> orientations;  // ascending rotation; empty when invalid or not prepared
  double max_extent = 0.0;
  double net_area = 0.0;  // of the part's geometry; 0 when its outline is invalid
  // False when the deadline came before the orientations were worked out: no
  // placement can be tried any more, but the instance order still knows the part's
  // priority, id and area.
  bool prepared = true;
};

struct PartInstance {
  std::size_t definition_index = 0;
  std::uint64_t copy_index = 0;
  friend bool operator==(const PartInstance&, const PartInstance&) = default;
};

struct WorkingSheet {
  std::string sheet_instance_id;
  std::vector<Placement> placements;
  std::size_t definition_index = 0;
};

struct CandidateSolution {
  std::vector<WorkingSheet> sheets;
  std::vector<UnplacedPart> unplaced;
  std::uint64_t evaluated_candidates = 0;
  bool timed_out = false;
};

// A sheet definition with the facts the search needs over and over.
struct PreparedSheet {
  const SheetInput* definition = nullptr;
  geometry::PreparedSheetGeometry geometry;
  double area = 0.0;  // geometry_area of the definition's geometry
};

// What one sheet adds to the reusable remnant score of a layout.
struct SheetRemnantSummary {
  double largest_area = 0.0;  // the first (largest) remnant taken, 0 without one
  double total_area = 0.0;    // the areas taken, summed in the order taken
  std::uint64_t count = 0;
};

// The instance id of a part instance: the definition's id, a hyphen, the copy
// number counted from 1.
std::string instance_id(const std::string& definition_id, std::uint64_t copy_index);

// What preparation produces, plus the caches that stay valid for one solve. The
// input must outlive the context. Preparation reads the clock between part
// definitions and stops working out orientations at the deadline, so a huge part
// list cannot hold a run past its time limit before the search even starts.
class SolveContext {
 public:
  explicit SolveContext(const NestingInput& input,
                        double deadline_ms = std::numeric_limits<double>::infinity());
  ~SolveContext();
  SolveContext(const SolveContext&) = delete;
  SolveContext& operator=(const SolveContext&) = delete;

  const NestingInput& input;
  std::vector<PartDefinition> definitions;
  std::vector<PartInstance> instances;
  std::vector<PreparedSheet> sheets;
  std::vector<std::string> warnings;  // preparation warnings, in input order
  double gap = 0.0;                    // max(partGap, 0)
  double margin = 0.0;                 // max(edgeMargin, 0)
  NestingObjective objective = NestingObjective::FewestSheets;

  // Whether an orientation of definition d fits an empty sheet of some compatible
  // definition (the fit check of an unplaced instance); worked out once.
  bool fits_some_compatible_sheet(std::size_t d);

  // Remnant summaries by sheet content (definition and placed outlines): comparing
  // layouts under "reusable_remnants" meets the same sheets again and again.
  mutable std::unordered_map<std::uint64_t, SheetRemnantSummary> remnant_cache;

  // Placement searches of the improvement stages by content (see PlacementCache).
  std::unique_ptr<class PlacementCache> placement_cache;

  // Counters kept only when a caller asked for them.
  SolveStatistics* statistics = nullptr;
  void count_trial(StageStatistics SolveStatistics::*stage) const {
    if (statistics) (statistics->*stage).trials += 1;
  }
  void count_accepted(StageStatistics SolveStatistics::*stage) const {
    if (statistics) (statistics->*stage).accepted += 1;
  }

 private:
  std::vector<std::int8_t> fit_cache_;
};

// Requests larger than this are refused as a whole instead of exhausting memory.
inline constexpr std::uint64_t kMaxPartInstances = 1'000'000;

// Thrown by preparation when the input cannot be worked on at all; the entry turns
// it into a failed result carrying the message as its warning.
struct InputRefused {
  std::string warning;
};

}  // namespace nesting_2d_wasm::solver
