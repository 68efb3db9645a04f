#pragma once
// The inventory's free functions: lot rows and their checks, lot outlines, and the
// rule by which a lot may supply a planned bar or sheet. The operations on stock,
// approval and production are methods of Database (db.hpp).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"
#include "trv/common/record.hpp"
#include "trv/core/model.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

// Largest stock quantity the page can hold exactly (2^53 - 1).
inline constexpr std::int64_t kMaxStockQuantity = 9'007'199'254'740'991;

// One row of a lot's quantity journal.
struct Movement {
  std::int64_t delta = 0;
  std::string reason;
  std::optional<std::string> run_id;
  std::optional<std::string> piece_id;
  std::string created_at;
};

// ---- lot rows -------------------------------------------------------------------

// The lot query: every lot column and, last, the count of the lot's reservations
// still "reserved". Callers append their condition on the alias l.
inline constexpr std::string_view kLotQuery =
    "SELECT l.id,l.name,l.kind,l.material,l.grade,l.profile,l.thickness,l.length,l.width,l.quantity,l.cost,"
    "l.location,l.is_remnant,l.geometry,l.source,"
    "(SELECT count(*) FROM reservations r WHERE r.lot_id=l.id AND r.status='reserved') FROM stock_lots l";

// One row of the lot query as a Lot; an outline that no longer parses reads as none.
Result<Lot> lot_row(const sql::Statement& row);
// Writes the lot as a new row (reserved is derived, archived takes its default).
// Checks nothing: callers validate first and run it inside their transaction.
Result<void> insert_lot(sql::Connection& conn, const Lot& lot);
// The checks a lot passes before it is received, with the receipt reason.
Result<void> validate_received_lot(const Lot& lot, std::string_view reason);

// ---- outlines -------------------------------------------------------------------

// Usable area (mm²) of a lot outline {outer, holes} whose points must lie within
// length × width (0.001 mm of slack); refuses a malformed outline or one whose
// usable area is not a positive finite number.
Result<double> geometry_area(const json::Value& outline, double length, double width);
// Area of one contour, with the same bounds.
Result<double> ring_area(const json::Value& contour, double length, double width);
// Outlines equal point by point to the thousandth of a millimetre, in stored order.
bool same_geometry(const json::Value& a, const json::Value& b);
bool rings_equal(const json::Value& a, const json::Value& b);

// ---- compatibility --------------------------------------------------------------

// Millimetres per unit of a task's length unit: "cm", "inch", "feet", "meter";
// any other text (exactly compared) is 1.
double unit_scale(std::string_view unit);
// The sheet material group a lot belongs to in a task measured in `unit_factor`:
// material::grade::thickness, lower-cased, blanks and no thickness "unspecified".
std::string lot_material_group(const Lot& lot, double unit_factor);
// Whether the lot can supply the planned piece (a stored bar plan or nested sheet)
// of a run of `task` made from `input`; the refusal names what differs.
Result<void> ensure_compatible(const Lot& lot, const Task& task, const json::Value& input,
                               const json::Value& piece);

}  // namespace trv::core

template <>
struct trv::json::RecordInfo<trv::core::Movement> {
  using M = trv::core::Movement;
  static constexpr std::string_view name = "Movement";
  static constexpr auto fields =
      std::make_tuple(field("delta", &M::delta), field("reason", &M::reason), field("runId", &M::run_id),
                      field("pieceId", &M::piece_id), field("createdAt", &M::created_at));
};
