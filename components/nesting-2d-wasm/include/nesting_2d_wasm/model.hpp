#pragma once
// The records of the nesting input document and of the nesting result document.
// Field order is the documents' declared order: the reader's array forms and the
// writer's key order both follow it.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trv/common/json.hpp"

namespace nesting_2d_wasm::model {

struct Point {
  double x = 0.0;
  double y = 0.0;
};

struct PolygonGeometry {
  std::vector<Point> outer;
  std::vector<std::vector<Point>> holes;
};

struct Bounds {
  double min_x = 0.0;
  double min_y = 0.0;
  double max_x = 0.0;
  double max_y = 0.0;
};

struct Placement {
  std::string part_definition_id;
  std::string part_instance_id;
  std::string part_name;
  std::string sheet_instance_id;
  double x = 0.0;
  double y = 0.0;
  double rotation_deg = 0.0;
  bool mirrored = false;
  std::vector<Point> outer;
  std::vector<std::vector<Point>> holes;
  Bounds bounds;
  double area = 0.0;
  bool locked = false;
  bool manually_edited = false;
};

struct LockedPlacementInput {
  std::string sheet_definition_id;
  Placement placement;
};

struct PartInput {
  std::string id;
  std::string name;
  std::uint64_t quantity = 0;
  PolygonGeometry geometry;
  std::vector<double> allowed_rotations;
  std::string material_group;
  std::int32_t priority = 0;
};

struct SheetInput {
  std::string id;
  std::string name;
  double width = 0.0;
  double height = 0.0;
  std::optional<std::uint64_t> quantity;
  std::string material_group;
  std::optional<double> cost;
  bool is_remnant = false;
  PolygonGeometry geometry;
};

enum class NestingQuality { Fast, Balanced, BestWithinTime };
enum class NestingObjective { FewestSheets, LowestCost, ReusableRemnants };

struct NestingOptions {
  double part_gap = 0.0;
  double edge_margin = 0.0;
  NestingQuality quality = NestingQuality::Fast;
  NestingObjective objective = NestingObjective::FewestSheets;
  std::uint64_t time_limit_ms = 0;
  bool prefer_remnants = false;
};

struct NestingInput {
  std::uint32_t schema_version = 0;
  std::string job_id;
  std::string unit;
  std::uint64_t deterministic_seed = 0;
  std::vector<LockedPlacementInput> locked_placements;
  std::vector<PartInput> parts;
  std::vector<SheetInput> sheets;
  NestingOptions options;
};

enum class UnplacedReason { NoCompatibleSheet, TooLarge, StockExhausted, TimeLimit };
enum class SolverStatus { Completed, TimedOut, Cancelled, Failed };

struct UnplacedPart {
  std::string part_definition_id;
  std::string part_instance_id;
  std::string part_name;
  UnplacedReason reason = UnplacedReason::TooLarge;
  std::string message;
};

struct NestedSheet {
  std::string sheet_instance_id;
  std::string sheet_definition_id;
  std::string sheet_name;
  double width = 0.0;
  double height = 0.0;
  std::string material_group;
  std::optional<double> cost;
  bool is_remnant = false;
  PolygonGeometry geometry;
  std::vector<Placement> placements;
  double placed_part_area = 0.0;
  double usable_area = 0.0;
  double estimated_leftover_area = 0.0;
  double utilization_percent = 0.0;
};

struct NestingSummary {
  std::uint64_t sheets_used = 0;
  std::uint64_t total_parts = 0;
  std::uint64_t placed_parts = 0;
  std::uint64_t unplaced_parts = 0;
  double total_sheet_area = 0.0;
  double placed_part_area = 0.0;
  double estimated_leftover_area = 0.0;
  double utilization_percent = 0.0;
  double total_known_cost = 0.0;
  std::uint64_t unknown_cost_sheets = 0;
};

// The name every result of this solver carries in `engine`; the other name of the
// engine enumeration belongs to the fallback engine, which this solver never writes.
inline constexpr std::string_view kNativeEngineName = "native_solver";
inline constexpr std::string_view kFallbackEngineName = "fallback_solver";

struct SolverMetadata {
  SolverStatus status = SolverStatus::Failed;
  double search_time_ms = 0.0;
  std::uint64_t evaluated_candidates = 0;
  std::string engine = std::string(kNativeEngineName);
  std::uint64_t deterministic_seed = 0;
  std::uint64_t strategies_attempted = 0;
  bool invariants_valid = false;
  std::vector<std::string> invariant_errors;
};

struct NestingResult {
  std::uint32_t schema_version = 1;
  std::vector<NestedSheet> sheets;
  std::vector<UnplacedPart> unplaced;
  NestingSummary summary;
  std::vector<std::string> warnings;
  SolverMetadata solver;
};

std::string_view wire_name(NestingQuality value);
std::string_view wire_name(NestingObjective value);
std::string_view wire_name(UnplacedReason value);
std::string_view wire_name(SolverStatus value);

// Reads a nesting input document; the error carries the reader's message and the
// line and column where reading stopped.
std::expected<NestingInput, trv::json::Error> read_nesting_input(std::string_view text);

// Writes a result as compact JSON in the declared key order.
std::string write_nesting_result(const NestingResult& result);

// A little above the written size of the parts of a typical result document: what
// the writer reserves room for, and what the solver counts on having to write.
inline constexpr std::size_t kWrittenBytesPerPoint = 48;       // {"x":1234.567,"y":1234.567},
inline constexpr std::size_t kWrittenBytesPerPlacement = 420;  // keys, ids, bounds and numbers

// The fixed result returned when a result cannot be written: status "failed", one
// warning naming the writer's message, every number written as the integer 0.
std::string serialization_fallback_text(std::string_view writer_message);

}  // namespace nesting_2d_wasm::model
