#pragma once
// The working model every stage of a solve exchanges, and the solve context that
// holds what preparation worked out once (part orientations, sheet facts, caches).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nesting_2d_wasm/geometry.hpp"
#include "nesting_2d_wasm/model.hpp"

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
  std::vector<PreparedGeometry> orientations;  // ascending rotation; empty when invalid
  double max_extent = 0.0;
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

// The instance id of a part instance: the definition's id, a hyphen, the copy
// number counted from 1.
std::string instance_id(const std::string& definition_id, std::uint64_t copy_index);

// What preparation produces, plus the caches that stay valid for one solve. The
// input must outlive the context.
class SolveContext {
 public:
  explicit SolveContext(const NestingInput& input);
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
