/*
 * Fills the model structs with fixed defaults, so that a test states only the sizes, ids and
 * counts it cares about. Parts and sheets share the default material group steel and are
 * rectangles at the origin. placed makes a Placement whose outline, bounds and area agree with
 * each other. working_sheet and lock wrap placements into solver layouts.
 */
#pragma once
// Small builders for nesting documents and layouts used across the tests.
#include <optional>
#include <string>
#include <vector>

#include "nesting_2d_wasm/geometry.hpp"
#include "nesting_2d_wasm/model.hpp"
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace fx {

using namespace nesting_2d_wasm::model;
using nesting_2d_wasm::solver::CandidateSolution;
using nesting_2d_wasm::solver::WorkingSheet;

// Corners run (x0,y0), (x1,y0), (x1,y1), (x0,y1), which is counter-clockwise when x1 > x0 and y1 >
// y0.
inline std::vector<Point> rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline PolygonGeometry rect_geometry(double w, double h) { return {rect(0, 0, w, h), {}}; }

inline PartInput part(std::string id, double w, double h, std::uint64_t quantity = 1,
                      std::vector<double> rotations = {}, std::string group = "steel") {
  PartInput p;
  p.id = id;
  p.name = "Part " + id;
  p.quantity = quantity;
  p.geometry = rect_geometry(w, h);
  p.allowed_rotations = std::move(rotations);
  p.material_group = std::move(group);
  return p;
}

// Sheet quantity stays unset unless one is given.
inline SheetInput sheet(std::string id, double w, double h, std::optional<std::uint64_t> quantity = std::nullopt,
                        std::string group = "steel") {
  SheetInput s;
  s.id = id;
  s.name = "Sheet " + id;
  s.width = w;
  s.height = h;
  s.quantity = quantity;
  s.material_group = std::move(group);
  s.geometry = rect_geometry(w, h);
  return s;
}

inline NestingInput input(std::vector<PartInput> parts, std::vector<SheetInput> sheets,
                          NestingObjective objective = NestingObjective::FewestSheets,
                          NestingQuality quality = NestingQuality::Fast, std::uint64_t time_limit_ms = 10000) {
  NestingInput in;
  in.schema_version = 1;
  in.job_id = "job";
  in.unit = "mm";
  in.parts = std::move(parts);
  in.sheets = std::move(sheets);
  in.options.objective = objective;
  in.options.quality = quality;
  in.options.time_limit_ms = time_limit_ms;
  return in;
}

// A placement of an axis-aligned rectangle, as the solver would make it.
inline Placement placed(std::string part_id, std::uint64_t copy, std::string sheet_id, double x0, double y0,
                        double x1, double y1) {
  Placement p;
  p.part_definition_id = part_id;
  // Instance ids are the part id, a dash and the copy number, so ("P", 2) gives "P-2", the form
  // that invariant messages quote.
  p.part_instance_id = part_id + "-" + std::to_string(copy);
  p.part_name = "Part " + part_id;
  p.sheet_instance_id = std::move(sheet_id);
  p.x = x0;
  p.y = y0;
  p.outer = rect(x0, y0, x1, y1);
  p.bounds = {x0, y0, x1, y1};
  // The box area is exact here only because the outline is that same box.
  p.area = (x1 - x0) * (y1 - y0);
  return p;
}

// Takes the Placement by value, marks the copy as locked and pairs it with the sheet definition
// id.
inline LockedPlacementInput lock(std::string sheet_definition, Placement p) {
  p.locked = true;
  return {std::move(sheet_definition), std::move(p)};
}

inline WorkingSheet working_sheet(std::string id, std::size_t definition, std::vector<Placement> placements) {
  // The sheet definition index is the last brace member, after the placements.
  return {std::move(id), std::move(placements), definition};
}

}  // namespace fx
