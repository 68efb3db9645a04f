// Preparation: part definitions with their orientations, the part instance list,
// and the sheet facts every later stage reads.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/placement.hpp"
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;

std::vector<double> normalized_rotations(const std::vector<double>& allowed) {
  std::vector<double> values;
  for (double r : allowed) {
    if (std::isfinite(r)) values.push_back(r);
  }
  if (values.empty()) values.push_back(0.0);
  for (double& r : values) {
    r = std::fmod(r, 360.0);
    if (r < 0.0) r += 360.0;
  }
  std::stable_sort(values.begin(), values.end());
  std::vector<double> kept;
  for (double r : values) {
    if (kept.empty() || std::fabs(r - kept.back()) > EPS) kept.push_back(r);
  }
  return kept;
}

PreparedGeometry prepare_orientation(const model::PolygonGeometry& geometry, double rotation,
                                     double net_area) {
  const double a = rotation * kDegreesToRadians;
  const double s = std::sin(a);
  const double c = std::cos(a);
  auto rotate = [&](const std::vector<Point>& ring) {
    std::vector<Point> out;
    out.reserve(ring.size());
    for (const Point& p : ring) {
      out.push_back({geometry::round_to_grid(c * p.x - s * p.y),
                     geometry::round_to_grid(s * p.x + c * p.y)});
    }
    return out;
  };
  PreparedGeometry prepared;
  prepared.outer = rotate(geometry.outer);
  for (const auto& hole : geometry.holes) prepared.holes.push_back(rotate(hole));
  double mx = prepared.outer.front().x;
  double my = prepared.outer.front().y;
  for (const Point& p : prepared.outer) {
    mx = std::min(mx, p.x);
    my = std::min(my, p.y);
  }
  auto translate = [&](std::vector<Point>& ring) {
    for (Point& p : ring) {
      p.x = geometry::round_to_grid(p.x - mx);
      p.y = geometry::round_to_grid(p.y - my);
    }
  };
  translate(prepared.outer);
  for (auto& hole : prepared.holes) translate(hole);
  const Bounds box = geometry::ring_bounds(prepared.outer);
  prepared.min_x = box.min_x;
  prepared.min_y = box.min_y;
  prepared.max_x = box.max_x;
  prepared.max_y = box.max_y;
  prepared.net_area = net_area;
  prepared.rotation_deg = rotation;
  return prepared;
}

// `orientations_wanted` false leaves out the orientations (the deadline has come).
PartDefinition prepare_part(const PartInput& part, bool orientations_wanted, std::vector<std::string>& warnings) {
  PartDefinition definition;
  definition.part = part;
  if (!geometry::is_valid_polygon(part.geometry.outer)) {
    warnings.push_back(part.name + " has an invalid outer contour and cannot be nested.");
    return definition;
  }
  const double net_area = geometry::geometry_area(part.geometry);
  definition.net_area = net_area;
  if (!orientations_wanted) {
    definition.prepared = false;
    return definition;
  }
  for (double rotation : normalized_rotations(part.allowed_rotations)) {
    definition.orientations.push_back(prepare_orientation(part.geometry, rotation, net_area));
  }
  for (const PreparedGeometry& o : definition.orientations) {
    definition.max_extent = std::max(definition.max_extent, std::max(o.max_x - o.min_x, o.max_y - o.min_y));
  }
  return definition;
}

std::string_view ring_defect_text(geometry::RingDefect defect) {
  switch (defect) {
    case geometry::RingDefect::TooFewPoints: return "has fewer than three points";
    case geometry::RingDefect::NotFinite: return "has a coordinate that is not a finite number";
    case geometry::RingDefect::NoArea: return "encloses no area";
    case geometry::RingDefect::SelfIntersecting: return "crosses or touches itself";
    case geometry::RingDefect::None: break;
  }
  return {};
}

std::string length_text(double value) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  return std::string(buffer, end);
}

// Why no part can ever be placed on a sheet definition, or nothing when it is usable.
// Without this word every part meant for the sheet would only be reported as too large.
// `margin` is the one the search keeps, `written_margin` the one the user gave.
std::optional<std::string> sheet_defect(const PreparedSheet& sheet, double margin, double written_margin) {
  const model::PolygonGeometry& geometry = sheet.definition->geometry;
  if (const auto defect = geometry::ring_defect(geometry.outer); defect != geometry::RingDefect::None) {
    return "its outline " + std::string(ring_defect_text(defect));
  }
  for (std::size_t h = 0; h < geometry.holes.size(); ++h) {
    if (const auto defect = geometry::ring_defect(geometry.holes[h]); defect != geometry::RingDefect::None) {
      return "its hole " + std::to_string(h + 1) + " " + std::string(ring_defect_text(defect));
    }
  }
  // A part keeps the margin from every side, so a margin of half the outline's width
  // or height leaves no room for any part.
  const Bounds& box = sheet.geometry.outer_box();
  if (margin > 0.0 && (2.0 * margin >= box.max_x - box.min_x || 2.0 * margin >= box.max_y - box.min_y)) {
    return "the edge margin of " + length_text(written_margin) + " leaves no room inside its outline";
  }
  return std::nullopt;
}

// A gap or margin off the 0.001 grid would put every neighbour candidate a rounding
// step too close to its neighbour; moving it up onto the grid keeps placement sound.
double snapped_up_to_grid(double value) {
  if (!(value > 0.0)) return 0.0;
  if (!std::isfinite(value)) return value;
  return std::ceil(value * 1000.0 - 1e-6) / 1000.0;
}

}  // namespace

std::string instance_id(const std::string& definition_id, std::uint64_t copy_index) {
  // Built in one allocation: a pass that runs out of time names every instance it
  // did not reach, up to a million of them.
  char digits[24];
  char* end = std::to_chars(digits, digits + sizeof digits, copy_index + 1).ptr;
  std::string id;
  id.reserve(definition_id.size() + 1 + static_cast<std::size_t>(end - digits));
  id += definition_id;
  id += '-';
  id.append(digits, end);
  return id;
}

SolveContext::SolveContext(const NestingInput& input_document, double deadline_ms)
    : input(input_document),
      gap(snapped_up_to_grid(input_document.options.part_gap)),
      margin(snapped_up_to_grid(input_document.options.edge_margin)),
      objective(input_document.options.objective) {
  std::uint64_t requested = 0;
  for (const PartInput& part : input.parts) {
    if (part.quantity > kMaxPartInstances || requested + part.quantity > kMaxPartInstances) {
      throw InputRefused{"2D nesting input is too large: more than " +
                         std::to_string(kMaxPartInstances) + " part instances were requested."};
    }
    requested += part.quantity;
  }
  definitions.reserve(input.parts.size());
  bool in_time = true;
  for (const PartInput& part : input.parts) {
    in_time = in_time && now_ms() < deadline_ms;
    definitions.push_back(prepare_part(part, in_time, warnings));
  }
  instances.reserve(requested);
  for (std::size_t d = 0; d < definitions.size(); ++d) {
    for (std::uint64_t c = 0; c < definitions[d].part.quantity; ++c) instances.push_back({d, c});
  }
  sheets.reserve(input.sheets.size());
  for (const SheetInput& sheet : input.sheets) {
    sheets.push_back({&sheet, geometry::PreparedSheetGeometry(sheet.geometry),
                      geometry::geometry_area(sheet.geometry)});
  }
  for (const PreparedSheet& sheet : sheets) {
    if (const auto defect = sheet_defect(sheet, margin, input.options.edge_margin)) {
      warnings.push_back(sheet.definition->name + " cannot be used as a sheet: " + *defect + ".");
    }
  }
  for (const auto& lock : input.locked_placements) {
    if (lock_fate(lock, *this) == LockFate::Stale) {
      warnings.push_back("Locked placement " + lock.placement.part_instance_id +
                         " does not match an instance of its part and was ignored.");
    }
  }
  fit_cache_.assign(definitions.size(), -1);
  placement_cache = std::make_unique<PlacementCache>();
}

SolveContext::~SolveContext() = default;

}  // namespace nesting_2d_wasm::solver
