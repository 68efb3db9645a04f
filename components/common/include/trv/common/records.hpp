/*
 * Declares the stock and planning records by giving each a RecordInfo specialization that maps its
 * members to camelCase JSON keys, so record.hpp reads and writes them with no code of their own.
 * Every field is declared with field(), none with field_or_default, and no record sets
 * min_array_length. When reading, each non-optional key is required, an optional member may be
 * absent or null, and the array form needs one element per field. The order of each fields tuple
 * is the order of the array form and of the keys that to_value writes; write_sorted puts keys in
 * byte order instead.
 */
#pragma once
// Stock and planning records exchanged with the page: their members and JSON keys.
// Reading follows record.hpp (strict, object or array form); writing goes through
// json::to_value and the sorted writer, every key present, absent values as null.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "trv/common/json.hpp"
#include "trv/common/record.hpp"

namespace trv {

// A page of a paged query: `items` and the count of every match, `total`.
template <class T>
struct Page {
  // Read and written as the "items" array of T, so T must itself be a declared record or have its
  // own Decoder and Encoder.
  std::vector<T> items;
  std::int64_t total = 0;
};

// A stock lot (lengths in millimetres). Read from requests and written in replies.
struct Lot {
  std::string id;
  std::string name;
  std::string kind;
  std::string material;
  std::string grade;
  std::string profile;
  // Absent or null reads as nullopt and is written back as null. length, by contrast, is a plain
  // double, so its key is required and any JSON number is accepted.
  std::optional<double> thickness;
  double length = 0;
  std::optional<double> width;
  // Read as an integer, so a number with a fraction or exponent (2.5, 2e0) is refused, unlike the
  // double members.
  std::int64_t quantity = 0;
  std::int64_t reserved = 0;
  std::optional<double> cost;
  std::string location;
  // Any JSON value, depth-capped when read; a JSON null here becomes nullopt rather than a null
  // Value.
  std::optional<json::Value> geometry;
  bool is_remnant = false;
  std::optional<std::string> source;
};

// A measured remnant reported with a cut. Read only.
struct Remnant {
  std::string name;
  double length = 0;
  std::optional<double> width;
  std::optional<json::Value> geometry;
  std::string location;
};

// One planned piece assigned to one lot at approval. Read only.
struct Allocation {
  // Both keys are required; the array form is exactly two strings, the piece id first, e.g.
  // ["p1","l7"].
  std::string piece_id;
  std::string lot_id;
};

// One approved piece in the production list. Written only.
struct ProductionPiece {
  std::string run_id;
  std::string task_id;
  std::string task_name;
  std::string job_id;
  std::string job_name;
  std::optional<std::string> project_id;
  std::optional<std::string> project_name;
  std::optional<std::string> customer_id;
  std::optional<std::string> customer_name;
  std::string piece_id;
  std::string lot_id;
  std::string lot_name;
  std::string status;
  std::int64_t remnant_count = 0;
  std::optional<std::string> approved_at;
  std::optional<std::string> cut_at;
  // Not optional, so its key is always written, even when the Value holds null.
  json::Value payload;
};

struct PlanningTask {
  std::string task_id;
  std::string task_name;
  std::string run_id;
  std::int64_t revision = 0;
  std::string kind;
  std::int64_t unplaced = 0;
  std::optional<double> utilization;
  std::optional<std::int64_t> reusable_offcuts;
};

struct MaterialRequirement {
  std::string kind;
  std::string label;
  std::string material;
  std::string grade;
  std::string profile;
  std::optional<double> thickness;
  double length = 0;
  std::optional<double> width;
  bool special_stock = false;
  std::vector<std::string> task_names;
  std::int64_t required = 0;
  std::int64_t committed = 0;
  std::int64_t available = 0;
  std::int64_t to_purchase = 0;
  std::optional<double> unit_cost;
};

// A job's material requirements. Written only.
struct MaterialRequirements {
  std::string job_id;
  std::string job_name;
  std::optional<std::string> scope_task_id;
  std::map<std::string, std::int64_t> task_revisions;
  std::string generated_at;
  std::vector<PlanningTask> tasks;
  std::vector<MaterialRequirement> lines;
  std::vector<std::string> warnings;
  bool complete = false;
  double known_purchase_cost = 0;
  std::int64_t unpriced_pieces = 0;
};

}  // namespace trv

namespace trv::json {

// One specialization covers every Page<T>, and its messages say "struct Page" whatever T is, e.g.
// "invalid length 1, expected struct Page with 2 elements".
template <class T>
struct RecordInfo<trv::Page<T>> {
  static constexpr std::string_view name = "Page";
  static constexpr auto fields =
      std::make_tuple(field("items", &trv::Page<T>::items), field("total", &trv::Page<T>::total));
};

template <>
struct RecordInfo<trv::Lot> {
  using R = trv::Lot;
  static constexpr std::string_view name = "Lot";
  // There are sixteen fields, so the array form of a Lot needs all 16 values in this order; 15
  // values give "invalid length 15, expected struct Lot with 16 elements". Moving an entry changes
  // which position fills which member.
  static constexpr auto fields = std::make_tuple(
      field("id", &R::id), field("name", &R::name), field("kind", &R::kind), field("material", &R::material),
      field("grade", &R::grade), field("profile", &R::profile), field("thickness", &R::thickness),
      field("length", &R::length), field("width", &R::width), field("quantity", &R::quantity),
      field("reserved", &R::reserved), field("cost", &R::cost), field("location", &R::location),
      field("geometry", &R::geometry), field("isRemnant", &R::is_remnant), field("source", &R::source));
};

template <>
struct RecordInfo<trv::Remnant> {
  using R = trv::Remnant;
  static constexpr std::string_view name = "Remnant";
  // With both "name" and "location" absent, the error names `name`, the first absent required key
  // in this order; width and geometry are optional and never reported missing.
  static constexpr auto fields =
      std::make_tuple(field("name", &R::name), field("length", &R::length), field("width", &R::width),
                      field("geometry", &R::geometry), field("location", &R::location));
};

template <>
struct RecordInfo<trv::Allocation> {
  using R = trv::Allocation;
  static constexpr std::string_view name = "Allocation";
  static constexpr auto fields = std::make_tuple(field("pieceId", &R::piece_id), field("lotId", &R::lot_id));
};

template <>
struct RecordInfo<trv::ProductionPiece> {
  using R = trv::ProductionPiece;
  static constexpr std::string_view name = "ProductionPiece";
  // to_value writes these 17 keys in this order, while write_sorted uses byte order, which puts
  // "approvedAt" first and "taskName" last.
  static constexpr auto fields = std::make_tuple(
      field("runId", &R::run_id), field("taskId", &R::task_id), field("taskName", &R::task_name),
      field("jobId", &R::job_id), field("jobName", &R::job_name), field("projectId", &R::project_id),
      field("projectName", &R::project_name), field("customerId", &R::customer_id),
      field("customerName", &R::customer_name), field("pieceId", &R::piece_id), field("lotId", &R::lot_id),
      field("lotName", &R::lot_name), field("status", &R::status), field("remnantCount", &R::remnant_count),
      field("approvedAt", &R::approved_at), field("cutAt", &R::cut_at), field("payload", &R::payload));
};

template <>
struct RecordInfo<trv::PlanningTask> {
  using R = trv::PlanningTask;
  static constexpr std::string_view name = "PlanningTask";
  // utilization and reusableOffcuts are optional, so the other six keys are required when reading;
  // reusableOffcuts reads as an integer when present.
  static constexpr auto fields = std::make_tuple(
      field("taskId", &R::task_id), field("taskName", &R::task_name), field("runId", &R::run_id),
      field("revision", &R::revision), field("kind", &R::kind), field("unplaced", &R::unplaced),
      field("utilization", &R::utilization), field("reusableOffcuts", &R::reusable_offcuts));
};

template <>
struct RecordInfo<trv::MaterialRequirement> {
  using R = trv::MaterialRequirement;
  static constexpr std::string_view name = "MaterialRequirement";
  // specialStock must be a JSON boolean, so 0 or "false" is refused as an invalid type; taskNames
  // must be an array of strings.
  static constexpr auto fields = std::make_tuple(
      field("kind", &R::kind), field("label", &R::label), field("material", &R::material), field("grade", &R::grade),
      field("profile", &R::profile), field("thickness", &R::thickness), field("length", &R::length),
      field("width", &R::width), field("specialStock", &R::special_stock), field("taskNames", &R::task_names),
      field("required", &R::required), field("committed", &R::committed), field("available", &R::available),
      field("toPurchase", &R::to_purchase), field("unitCost", &R::unit_cost));
};

template <>
struct RecordInfo<trv::MaterialRequirements> {
  using R = trv::MaterialRequirements;
  static constexpr std::string_view name = "MaterialRequirements";
  static constexpr auto fields = std::make_tuple(
      field("jobId", &R::job_id), field("jobName", &R::job_name), field("scopeTaskId", &R::scope_task_id),
      field("taskRevisions", &R::task_revisions), field("generatedAt", &R::generated_at),
      field("tasks", &R::tasks), field("lines", &R::lines), field("warnings", &R::warnings),
      field("complete", &R::complete), field("knownPurchaseCost", &R::known_purchase_cost),
      field("unpricedPieces", &R::unpriced_pieces));
};

}  // namespace trv::json
