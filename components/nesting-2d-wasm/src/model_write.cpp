// The result document as compact JSON, keys in the declared order.
#include "nesting_2d_wasm/model.hpp"

namespace nesting_2d_wasm::model {
namespace {

using trv::json::Writer;

// A point is written as an object with x and y keys, the same shape the Point reader expects.
void write_point(Writer& w, const Point& p) {
  w.begin_object().key("x").number(p.x).key("y").number(p.y).end_object();
}

// An empty ring is written as [].
void write_ring(Writer& w, const std::vector<Point>& ring) {
  w.begin_array();
  for (const Point& p : ring) write_point(w, p);
  w.end_array();
}

void write_rings(Writer& w, const std::vector<std::vector<Point>>& rings) {
  w.begin_array();
  for (const auto& ring : rings) write_ring(w, ring);
  w.end_array();
}

// holes is always written, even as [], although the reader lets it be left out.
void write_geometry(Writer& w, const PolygonGeometry& g) {
  w.begin_object();
  w.key("outer");
  write_ring(w, g.outer);
  w.key("holes");
  write_rings(w, g.holes);
  w.end_object();
}

void write_bounds(Writer& w, const Bounds& b) {
  w.begin_object()
      .key("minX").number(b.min_x)
      .key("minY").number(b.min_y)
      .key("maxX").number(b.max_x)
      .key("maxY").number(b.max_y)
      .end_object();
}

// Every key is written, including locked and manuallyEdited, which the reader treats as optional.
void write_placement(Writer& w, const Placement& p) {
  w.begin_object()
      .key("partDefinitionId").string(p.part_definition_id)
      .key("partInstanceId").string(p.part_instance_id)
      .key("partName").string(p.part_name)
      .key("sheetInstanceId").string(p.sheet_instance_id)
      .key("x").number(p.x)
      .key("y").number(p.y)
      .key("rotationDeg").number(p.rotation_deg)
      .key("mirrored").boolean(p.mirrored)
      .key("outer");
  write_ring(w, p.outer);
  w.key("holes");
  write_rings(w, p.holes);
  w.key("bounds");
  write_bounds(w, p.bounds);
  w.key("area").number(p.area)
      .key("locked").boolean(p.locked)
      .key("manuallyEdited").boolean(p.manually_edited)
      .end_object();
}

void write_sheet(Writer& w, const NestedSheet& s) {
  w.begin_object()
      .key("sheetInstanceId").string(s.sheet_instance_id)
      .key("sheetDefinitionId").string(s.sheet_definition_id)
      .key("sheetName").string(s.sheet_name)
      .key("width").number(s.width)
      .key("height").number(s.height)
      .key("materialGroup").string(s.material_group)
      .key("cost");
  // A sheet without a price is written as null rather than 0, so an unknown cost is kept apart
  // from a zero one.
  if (s.cost) {
    w.number(*s.cost);
  } else {
    w.null();
  }
  w.key("isRemnant").boolean(s.is_remnant).key("geometry");
  write_geometry(w, s.geometry);
  w.key("placements").begin_array();
  for (const Placement& p : s.placements) write_placement(w, p);
  w.end_array()
      .key("placedPartArea").number(s.placed_part_area)
      .key("usableArea").number(s.usable_area)
      .key("estimatedLeftoverArea").number(s.estimated_leftover_area)
      .key("utilizationPercent").number(s.utilization_percent)
      .end_object();
}

// reason goes out as its wire text through wire_name.
void write_unplaced(Writer& w, const UnplacedPart& u) {
  w.begin_object()
      .key("partDefinitionId").string(u.part_definition_id)
      .key("partInstanceId").string(u.part_instance_id)
      .key("partName").string(u.part_name)
      .key("reason").string(wire_name(u.reason))
      .key("message").string(u.message)
      .end_object();
}

void write_summary(Writer& w, const NestingSummary& s) {
  w.begin_object()
      .key("sheetsUsed").unsigned_integer(s.sheets_used)
      .key("totalParts").unsigned_integer(s.total_parts)
      .key("placedParts").unsigned_integer(s.placed_parts)
      .key("unplacedParts").unsigned_integer(s.unplaced_parts)
      .key("totalSheetArea").number(s.total_sheet_area)
      .key("placedPartArea").number(s.placed_part_area)
      .key("estimatedLeftoverArea").number(s.estimated_leftover_area)
      .key("utilizationPercent").number(s.utilization_percent)
      .key("totalKnownCost").number(s.total_known_cost)
      .key("unknownCostSheets").unsigned_integer(s.unknown_cost_sheets)
      .end_object();
}

// status goes out through wire_name; each invariant error becomes one string in an array.
void write_solver(Writer& w, const SolverMetadata& s) {
  w.begin_object()
      .key("status").string(wire_name(s.status))
      .key("searchTimeMs").number(s.search_time_ms)
      .key("evaluatedCandidates").unsigned_integer(s.evaluated_candidates)
      .key("engine").string(s.engine)
      .key("deterministicSeed").unsigned_integer(s.deterministic_seed)
      .key("strategiesAttempted").unsigned_integer(s.strategies_attempted)
      .key("invariantsValid").boolean(s.invariants_valid)
      .key("invariantErrors").begin_array();
  for (const std::string& e : s.invariant_errors) w.string(e);
  w.end_array().end_object();
}

}  // namespace

// Builds a fixed result document by hand, without the Writer, so it can still be produced after
// the Writer failed. It has no sheets, all-zero totals, failed status and one warning naming the
// cause. Only the message and the engine name go through write_string.
std::string serialization_fallback_text(std::string_view writer_message) {
  std::string text =
      R"({"schemaVersion":1,"sheets":[],"unplaced":[],"summary":{"sheetsUsed":0,"totalParts":0,)"
      R"("placedParts":0,"unplacedParts":0,"totalSheetArea":0,"placedPartArea":0,)"
      R"("estimatedLeftoverArea":0,"utilizationPercent":0,"totalKnownCost":0,"unknownCostSheets":0},)"
      R"("warnings":[)";
  std::string message = "2D result serialization failed: ";
  message += writer_message;
  // The message is appended as a JSON string literal through write_string rather than pasted in
  // raw, because an exception text can hold quotes or backslashes.
  trv::json::write_string(text, message);
  text += R"(],"solver":{"status":"failed","searchTimeMs":0,"evaluatedCandidates":0,"engine":)";
  trv::json::write_string(text, kNativeEngineName);
  text += R"(,"deterministicSeed":0,"strategiesAttempted":0,"invariantsValid":false,)"
          R"("invariantErrors":["Result serialization failed."]}})";
  return text;
}

namespace {

// A little above the written size of the typical document, so that a result with a
// hundred thousand entries is written into one block.
std::size_t estimated_size(const NestingResult& result) {
  constexpr std::size_t kPerPoint = kWrittenBytesPerPoint;
  constexpr std::size_t kPerPlacement = kWrittenBytesPerPlacement;
  // Worked example: an unplaced part with id "p1" and name "Bolt" adds 230 + 2*2 + 4 = 238 bytes.
  constexpr std::size_t kPerUnplaced = 230;  // keys, ids and the message
  std::size_t size = 4096;
  for (const NestedSheet& s : result.sheets) {
    // Each sheet adds 1024 bytes for its fixed keys and numbers, plus its outline points.
    size += 1024 + kPerPoint * s.geometry.outer.size();
    for (const Placement& p : s.placements) {
      // The definition id is counted twice because it appears once as partDefinitionId and again
      // inside the instance id built from it.
      size += kPerPlacement + p.part_definition_id.size() * 2 + p.part_name.size() + p.sheet_instance_id.size() +
              kPerPoint * p.outer.size();
      for (const auto& hole : p.holes) size += kPerPoint * hole.size();
    }
  }
  for (const UnplacedPart& u : result.unplaced) {
    size += kPerUnplaced + u.part_definition_id.size() * 2 + u.part_name.size();
  }
  // Each warning adds its length plus 8 bytes of slack for quotes and the comma.
  for (const std::string& text : result.warnings) size += text.size() + 8;
  return size;
}

}  // namespace

// Reserves the estimated size first, so a typical document is written without the buffer growing.
// Exceptions from the Writer propagate to the caller; lib.cpp turns them into
// serialization_fallback_text.
std::string write_nesting_result(const NestingResult& result) {
  Writer w;
  w.reserve(estimated_size(result));
  w.begin_object().key("schemaVersion").unsigned_integer(result.schema_version).key("sheets").begin_array();
  for (const NestedSheet& s : result.sheets) write_sheet(w, s);
  w.end_array().key("unplaced").begin_array();
  for (const UnplacedPart& u : result.unplaced) write_unplaced(w, u);
  w.end_array().key("summary");
  write_summary(w, result.summary);
  w.key("warnings").begin_array();
  for (const std::string& text : result.warnings) w.string(text);
  w.end_array().key("solver");
  write_solver(w, result.solver);
  w.end_object();
  // take hands back the written text.
  return w.take();
}

}  // namespace nesting_2d_wasm::model
