// Recording that a reserved piece was cut, and the measured remnants kept from it.
// Both carry the page's operation id, so a repeated submission changes nothing.
#include <cmath>

#include "pass.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// Added to the leftover before comparing, so remnants whose measures add up to the leftover, give
// or take floating-point rounding, still pass; it is in the leftover's unit.
constexpr double kLeftoverTolerance = 0.001;

// The source stored on each remnant lot, e.g. run "r1" and piece "p2" give "r1/p2";
// confirm_remnants and the production list look remnants up by this exact text.
std::string remnant_key(std::string_view run_id, std::string_view piece_id) {
  return std::string(run_id) + "/" + std::string(piece_id);
}

// NaN and infinities fail isfinite, so only finite values above zero pass.
bool positive(double value) { return std::isfinite(value) && value > 0; }

// A missing member or a non-numeric value reads as 0, which leaves no leftover, so any remnant
// measuring more than the tolerance is refused.
double number_member(const json::Value& owner, std::string_view key) {
  const json::Value* value = owner.get(key);
  return value ? value->as_f64().value_or(0) : 0;
}

// What the piece's remnants may add up to: a bar's offcut length in millimetres, or
// a sheet's leftover area (sheet inputs are always in millimetres).
Result<double> leftover_of(Database& db, std::string_view run_id, std::string_view kind, const json::Value& piece) {
  // Only bars need the run's input, to find the unit their waste is written in.
  if (kind != "1d") return number_member(piece, "estimatedLeftoverArea");
  auto input = db.run_input(run_id);
  if (!input) return pass(input);
  const json::Value* unit = input->get("unit");
  // A missing or non-string unit counts as millimetres; waste 12 with a factor f becomes 12·f
  // millimetres.
  double factor = unit_scale(unit && unit->is_string() ? std::string_view(*unit->as_string()) : "mm");
  return number_member(piece, "waste") * factor;
}

// A remnant's share of the leftover: its length for bars, its area for sheets.
Result<double> measure(std::string_view kind, double length, const std::optional<double>& width,
                       const std::optional<json::Value>& geometry) {
  // An outline is validated for bars too, so a bad outline is refused for either kind, but only a
  // sheet's share uses its area.
  if (geometry) {
    auto area = geometry_area(*geometry, length, width.value_or(0));
    if (!area) return area;
    if (kind != "1d") return *area;
  }
  if (kind == "1d") return length;
  // A sheet without an outline counts as its full rectangle, e.g. 400 × 250 gives 100000; a
  // missing width gives 0.
  return length * width.value_or(0);
}

// Lets the two callers word their refusals differently.
struct RemnantTexts {
  std::string_view invalid;
  std::string_view no_width;
};

// Checks the new remnants in order and answers the sum of their measures.
Result<double> measure_new(std::string_view kind, const std::vector<Remnant>& remnants, RemnantTexts texts) {
  double total = 0;
  for (const auto& remnant : remnants) {
    // The first bad remnant ends the check, so later remnants are not measured; a name that is
    // blank after trimming, or a length that is not finite and above zero, is refused.
    if (unicode::trim(remnant.name).empty() || !positive(remnant.length)) return fail(std::string(texts.invalid));
    // Sheets must carry a positive width; bars may have none.
    if (kind != "1d" && !(remnant.width && positive(*remnant.width))) return fail(std::string(texts.no_width));
    auto share = measure(kind, remnant.length, remnant.width, remnant.geometry);
    // Outline errors pass through unchanged: too few vertices, a point outside length × width, or
    // no usable area.
    if (!share) return share;
    total += *share;
  }
  return total;
}

Result<void> write_production_movement(sql::Connection& conn, std::string_view lot_id, std::int64_t delta,
                                       std::string_view reason, std::string_view run_id, std::string_view piece_id) {
  // Values are positional: new id, lot, signed change, reason, run, piece, time; their order must
  // match the movements table's columns.
  auto written = conn.execute("INSERT INTO movements VALUES(?1,?2,?3,?4,?5,?6,?7)", id(), lot_id, delta, reason,
                              run_id, piece_id, now());
  if (!written) return pass(written);
  return {};
}

// Each remnant becomes a lot of one piece of the consumed lot's kind and material,
// tied to the piece by its remnant key, with its one +1 movement.
Result<void> store_remnants(sql::Connection& conn, const Lot& consumed, const std::vector<Remnant>& remnants,
                            std::string_view run_id, std::string_view piece_id) {
  // Runs inside the caller's transaction and never commits; a failure stops at that remnant and
  // returns its error.
  for (const auto& remnant : remnants) {
    Lot made;
    made.id = id();
    made.name = remnant.name;
    made.kind = consumed.kind;
    made.material = consumed.material;
    made.grade = consumed.grade;
    made.profile = consumed.profile;
    made.thickness = consumed.thickness;
    made.length = remnant.length;
    made.width = remnant.width;
    // One piece per lot, matching the single +1 movement, so the journal adds up to the quantity.
    made.quantity = 1;
    made.location = remnant.location;
    made.geometry = remnant.geometry;
    made.is_remnant = true;
    // This key is what confirm_remnants sums earlier remnants by and what production_remnants
    // lists.
    made.source = remnant_key(run_id, piece_id);
    if (auto inserted = insert_lot(conn, made); !inserted) return inserted;
    if (auto journal = write_production_movement(conn, made.id, 1, "Confirmed cutting remnant", run_id, piece_id);
        !journal) {
      return journal;
    }
  }
  return {};
}

struct PieceOwner {
  std::string run_id;
  std::string piece_id;
};

// Both operation-id lookups select run_id then piece_id, in that column order.
Result<PieceOwner> owner_row(const sql::Statement& row) {
  auto run_id = row.get_text(0);
  if (!run_id) return pass(run_id);
  auto piece_id = row.get_text(1);
  if (!piece_id) return pass(piece_id);
  return PieceOwner{std::move(*run_id), std::move(*piece_id)};
}

// Turns a parse error into the application's error, so callers pass it on like any other failure.
Result<json::Value> parsed(const std::string& text) {
  auto value = json::parse(text);
  if (!value) return fail(json::to_app_error(value.error()));
  return std::move(*value);
}

}  // namespace

Result<void> Database::record_cut(std::string_view run_id, std::string_view piece_id, std::string_view operation_id,
                                  const std::vector<Remnant>& remnants) {
  // The run must exist; its kind and task id are used below.
  auto found = run(run_id);
  if (!found) return pass(found);
  auto earlier = conn.query_optional("SELECT run_id,piece_id FROM production WHERE operation_id=?1", owner_row,
                                     operation_id);
  if (!earlier) return pass(earlier);
  if (*earlier) {
    // A repeat of the same operation on the same piece succeeds without writing anything, even if
    // the remnants sent this time differ.
    if ((*earlier)->run_id == run_id && (*earlier)->piece_id == piece_id) return {};
    return fail("This completion identifier belongs to another stock piece.");
  }
  struct Reservation {
    std::string lot_id;
    std::string status;
  };
  auto reservation = conn.query_row(
      "SELECT lot_id,status FROM reservations WHERE run_id=?1 AND piece_id=?2",
      [](const sql::Statement& s) -> Result<Reservation> {
        auto lot_id = s.get_text(0);
        if (!lot_id) return pass(lot_id);
        auto status = s.get_text(1);
        if (!status) return pass(status);
        return Reservation{std::move(*lot_id), std::move(*status)};
      },
      run_id, piece_id);
  if (!reservation) return pass(reservation);
  // Only a reserved piece can be cut, which also stops a second cut of the piece under a new
  // operation id.
  if (reservation->status != "reserved") return fail("This piece has already been cut or released.");
  auto consumed = lot(reservation->lot_id);
  if (!consumed) return pass(consumed);
  // The planned piece holds the waste or leftover area and the cuts or placements recorded below.
  auto payload_text = conn.query_text("SELECT payload FROM result_pieces WHERE run_id=?1 AND id=?2", run_id, piece_id);
  if (!payload_text) return pass(payload_text);
  auto piece = parsed(*payload_text);
  if (!piece) return pass(piece);
  auto leftover = leftover_of(*this, run_id, found->kind, *piece);
  if (!leftover) return pass(leftover);
  // Checked before the transaction begins, so a refusal writes nothing.
  auto kept = measure_new(found->kind, remnants,
                          {"Enter valid measured remnant dimensions.", "Enter a positive remnant width."});
  if (!kept) return pass(kept);
  // E.g. leftover 120 with remnants 80 and 40.0005 sum to 120.0005 and pass; 80 and 41 sum to 121
  // and are refused.
  if (*kept > *leftover + kLeftoverTolerance) {
    return fail("Confirmed remnants exceed the plan's available leftover material.");
  }
  const json::Value* parts = piece->get(found->kind == "1d" ? "cuts" : "placements");
  // The text "null" is stored when the payload has no cuts or placements.
  std::string produced = parts ? json::write(*parts) : std::string("null");

  // Every write below reaches the database only through the commit at the end; each early return
  // skips it.
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // This row carries the operation id that the repeat check above finds.
  if (auto inserted = conn.execute("INSERT INTO production VALUES(?1,?2,?3,?4,?5)", run_id, piece_id, operation_id,
                                   produced, now());
      !inserted) {
    return pass(inserted);
  }
  // Marking the piece cut is what makes confirm_remnants accept it later.
  if (auto cut = conn.execute("UPDATE reservations SET status='cut' WHERE run_id=?1 AND piece_id=?2", run_id,
                              piece_id);
      !cut) {
    return pass(cut);
  }
  auto lowered =
      conn.execute("UPDATE stock_lots SET quantity=quantity-1 WHERE id=?1 AND quantity>0", reservation->lot_id);
  if (!lowered) return pass(lowered);
  // A lot already at 0 stays there, and then the journal records no -1 either, so
  // the journal always adds up to the quantity.
  if (*lowered > 0) {
    if (auto journal =
            write_production_movement(conn, reservation->lot_id, -1, "Cutting completed", run_id, piece_id);
        !journal) {
      return journal;
    }
  }
  if (auto stored = store_remnants(conn, *consumed, remnants, run_id, piece_id); !stored) return stored;
  // Pieces still reserved plus unplaced entries of the run, e.g. 0 reserved and 2 unplaced gives
  // 2, so the run stays in_production.
  auto open_work = conn.query_i64(
      "SELECT (SELECT count(*) FROM reservations WHERE run_id=?1 AND status='reserved')+"
      "(SELECT count(*) FROM unplaced WHERE run_id=?1)",
      run_id);
  if (!open_work) return pass(open_work);
  std::string_view status = *open_work > 0 ? "in_production" : "completed";
  // The task and the run always receive the same status.
  if (auto updated = conn.execute("UPDATE tasks SET status=?2 WHERE id=?1", found->task_id, status); !updated) {
    return pass(updated);
  }
  if (auto updated = conn.execute("UPDATE runs SET status=?2 WHERE id=?1", run_id, status); !updated) {
    return pass(updated);
  }
  return transaction->commit();
}

Result<void> Database::confirm_remnants(std::string_view run_id, std::string_view piece_id,
                                        std::string_view operation_id, const std::vector<Remnant>& remnants) {
  // Unlike record_cut, which accepts an empty remnant list, a confirmation needs an operation id
  // and at least one remnant.
  if (unicode::trim(operation_id).empty() || remnants.empty()) return fail("Add at least one measured remnant.");
  // Looked up in remnant_confirmations only, separate from the ids recorded in production.
  auto earlier = conn.query_optional("SELECT run_id,piece_id FROM remnant_confirmations WHERE operation_id=?1",
                                     owner_row, operation_id);
  if (!earlier) return pass(earlier);
  if (*earlier) {
    if ((*earlier)->run_id == run_id && (*earlier)->piece_id == piece_id) return {};
    return fail("This confirmation belongs to another piece.");
  }
  struct CutPiece {
    std::string lot_id;
    std::string payload;
  };
  // Only a piece already cut can have remnants confirmed; its planned payload comes from the same
  // row.
  auto cut = conn.query_row(
      "SELECT res.lot_id,rp.payload FROM reservations res "
      "JOIN result_pieces rp ON rp.run_id=res.run_id AND rp.id=res.piece_id "
      "WHERE res.run_id=?1 AND res.piece_id=?2 AND res.status='cut'",
      [](const sql::Statement& s) -> Result<CutPiece> {
        auto lot_id = s.get_text(0);
        if (!lot_id) return pass(lot_id);
        auto payload = s.get_text(1);
        if (!payload) return pass(payload);
        return CutPiece{std::move(*lot_id), std::move(*payload)};
      },
      run_id, piece_id);
  if (!cut) return pass(cut);
  auto consumed = lot(cut->lot_id);
  if (!consumed) return pass(consumed);
  auto piece = parsed(cut->payload);
  if (!piece) return pass(piece);
  // Approval made the lot's kind the run's kind.
  const std::string& kind = consumed->kind;
  auto leftover = leftover_of(*this, run_id, kind, *piece);
  if (!leftover) return pass(leftover);

  // Finds every remnant already kept from this piece, including those recorded with the cut; there
  // is no archived filter, so archived remnants still count.
  auto recorded = conn.query_all(std::string(kLotQuery).append(" WHERE l.source=?1"), lot_row,
                                 remnant_key(run_id, piece_id));
  if (!recorded) return pass(recorded);
  double total = 0;
  for (const auto& earlier_remnant : *recorded) {
    // Bars add stored lengths directly; sheets are remeasured, outline included.
    if (kind == "1d") {
      total += earlier_remnant.length;
      continue;
    }
    auto share = measure(kind, earlier_remnant.length, earlier_remnant.width, earlier_remnant.geometry);
    if (!share) return pass(share);
    total += *share;
  }
  auto added =
      measure_new(kind, remnants, {"Enter valid remnant dimensions.", "Enter a positive remnant width"});
  if (!added) return pass(added);
  // E.g. leftover 100000, earlier remnants 60000 and new 45000 make 105000, which is refused.
  if (total + *added > *leftover + kLeftoverTolerance) {
    return fail("These remnants and previously confirmed remnants exceed the available offcut.");
  }

  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // This row makes a repeat of the operation succeed without writing again.
  if (auto inserted = conn.execute("INSERT INTO remnant_confirmations VALUES(?1,?2,?3,?4)", operation_id, run_id,
                                   piece_id, now());
      !inserted) {
    return pass(inserted);
  }
  if (auto stored = store_remnants(conn, *consumed, remnants, run_id, piece_id); !stored) return stored;
  return transaction->commit();
}

}  // namespace trv::core
