// Changes to stock made by hand: receipts, imports, edits, adjustments, deletions,
// and the journal that records every change of quantity.
#include <cmath>

#include "pass.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// Rejects NaN and infinities as well as zero and negatives.
bool positive(double value) { return std::isfinite(value) && value > 0; }

// A journal row that no production event caused.
Result<void> write_movement(sql::Connection& conn, std::string_view lot_id, std::int64_t delta,
                            std::string_view reason) {
  // Each journal row gets a fresh id and the current time. The two NULLs leave the columns that
  // movements() reads back as run_id and piece_id empty.
  auto written =
      conn.execute("INSERT INTO movements VALUES(?1,?2,?3,?4,NULL,NULL,?5)", id(), lot_id, delta, reason, now());
  if (!written) return pass(written);
  return {};
}

// Counts reservation rows in any status, including released and cut. A lot that was ever planned
// keeps counting after its reservations end.
Result<std::int64_t> reservation_rows(sql::Connection& conn, std::string_view lot_id) {
  return conn.query_i64("SELECT count(*) FROM reservations WHERE lot_id=?1", lot_id);
}

// Gives every incoming lot a new id, no reserved pieces and no source, whatever the caller sent.
Lot as_received(Lot lot) {
  lot.id = id();
  lot.reserved = 0;
  lot.source.reset();
  return lot;
}

Result<void> check_edit(const Lot& current, const Lot& edited, std::string_view reason) {
  if (unicode::trim(edited.name).empty() || (edited.kind != "1d" && edited.kind != "2d") ||
      !positive(edited.length) || edited.quantity < 0 || edited.quantity > kMaxStockQuantity ||
      edited.quantity < current.reserved) {
    return fail("Enter a stock name, positive dimensions, and a valid quantity.");
  }
  // Width is required only for sheets. Linear lots may omit it.
  if (edited.kind == "2d" && !(edited.width && positive(*edited.width))) return fail("Sheet width must be positive.");
  if (edited.cost && !(std::isfinite(*edited.cost) && *edited.cost >= 0)) {
    return fail("Cost must be zero or positive.");
  }
  if (edited.thickness && !positive(*edited.thickness)) return fail("Thickness must be positive when specified.");
  // The stored outline must still fit the new dimensions; the sent one is ignored.
  if (current.geometry) {
    // A missing width is passed as 0.
    if (auto area = geometry_area(*current.geometry, edited.length, edited.width.value_or(0)); !area) {
      return pass(area);
    }
  }
  // A reason is required only when the quantity actually changes. Edits to other fields need none.
  if (edited.quantity != current.quantity && unicode::trim(reason).empty()) {
    return fail("Enter a reason for the quantity change.");
  }
  return {};
}

// What a cutting plan relies on: kind, material and dimensions, compared exactly.
bool same_planned_identity(const Lot& a, const Lot& b) {
  // Optional fields compare as optionals, so a missing thickness differs from any given one.
  // Doubles compare exactly, so 1000 and 1000.0001 differ.
  return a.kind == b.kind && a.material == b.material && a.grade == b.grade && a.profile == b.profile &&
         a.thickness == b.thickness && a.length == b.length && a.width == b.width;
}

}  // namespace

// Validates the lot, stamps it as received, then writes the lot and a journal entry for its whole
// quantity in one transaction.
Result<Lot> Database::receive_stock(Lot lot, std::string_view reason) {
  if (auto valid = validate_received_lot(lot, reason); !valid) return pass(valid);
  Lot received = as_received(std::move(lot));
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  if (auto inserted = insert_lot(conn, received); !inserted) return pass(inserted);
  if (auto journal = write_movement(conn, received.id, received.quantity, reason); !journal) return pass(journal);
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  // Returns the in-memory lot rather than reading it back.
  return received;
}

// Every lot is validated before any write, so one invalid lot rejects the whole batch.
Result<std::int64_t> Database::import_stock(std::vector<Lot> lots, std::string_view reason) {
  if (lots.empty() || lots.size() > 10'000) return fail("Import between 1 and 10,000 stock lots at a time.");
  for (const auto& lot : lots) {
    if (auto valid = validate_received_lot(lot, reason); !valid) return pass(valid);
  }
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  for (auto& lot : lots) {
    // Moving each lot out leaves the vector's size unchanged, so the returned count is still
    // right.
    Lot received = as_received(std::move(lot));
    if (auto inserted = insert_lot(conn, received); !inserted) return pass(inserted);
    if (auto journal = write_movement(conn, received.id, received.quantity, reason); !journal) return pass(journal);
  }
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  return static_cast<std::int64_t>(lots.size());
}

Result<Lot> Database::update_stock(const Lot& edited, std::string_view reason) {
  auto current = lot(edited.id);
  if (!current) return current;
  if (auto valid = check_edit(*current, edited, reason); !valid) return pass(valid);
  // Lots that appear in any reservation row keep their planned identity, though name, quantity,
  // cost and location may still change.
  auto used = reservation_rows(conn, edited.id);
  if (!used) return pass(used);
  if (*used > 0 && !same_planned_identity(*current, edited)) {
    return fail("Stock used in a cutting plan cannot change its type, material, or dimensions.");
  }

  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // Neither the reserved count nor the archived flag is written here.
  if (auto updated = conn.execute(
          "UPDATE stock_lots SET name=?2,kind=?3,material=?4,grade=?5,profile=?6,thickness=?7,length=?8,width=?9,"
          "quantity=?10,cost=?11,location=?12 WHERE id=?1",
          edited.id, edited.name, edited.kind, edited.material, edited.grade, edited.profile, edited.thickness,
          edited.length, edited.width, edited.quantity, edited.cost, edited.location);
      !updated) {
    return pass(updated);
  }
  // A change from 10 to 7 journals a delta of -3.
  if (edited.quantity != current->quantity) {
    if (auto journal = write_movement(conn, edited.id, edited.quantity - current->quantity, reason); !journal) {
      return pass(journal);
    }
  }
  if (auto committed = transaction->commit(); !committed) return pass(committed);
  // Read back after commit so the caller sees the stored row.
  return lot(edited.id);
}

Result<void> Database::adjust_stock(std::string_view lot_id, std::int64_t delta, std::string_view reason) {
  // A zero delta and a blank reason are rejected before the transaction opens.
  if (delta == 0 || unicode::trim(reason).empty()) return fail("Enter an adjustment quantity and reason.");
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // Archived lots are out of reach here as in every other stock operation.
  auto quantity = conn.query_i64("SELECT quantity FROM stock_lots WHERE id=?1 AND archived=0", lot_id);
  if (!quantity) return pass(quantity);
  // Only reservations still 'reserved' limit the adjustment, unlike reservation_rows, which counts
  // every status. Each row counts as one piece.
  auto reserved = conn.query_i64("SELECT count(*) FROM reservations WHERE lot_id=?1 AND status='reserved'", lot_id);
  if (!reserved) return pass(reserved);
  std::int64_t adjusted = 0;
  // __builtin_add_overflow returns true when quantity plus delta does not fit in 64 bits.
  if (__builtin_add_overflow(*quantity, delta, &adjusted)) return fail("Quantity is outside the supported range");
  // With quantity 10, 4 reserved and delta -7, the result 3 is below 4 and fails. Exceeding
  // kMaxStockQuantity returns the same message.
  if (adjusted < *reserved || adjusted < 0 || adjusted > kMaxStockQuantity) {
    return fail("This adjustment would remove reserved stock.");
  }
  if (auto updated = conn.execute("UPDATE stock_lots SET quantity=?2 WHERE id=?1", lot_id, adjusted); !updated) {
    return pass(updated);
  }
  // The journal row is written in the same transaction as the new quantity.
  if (auto journal = write_movement(conn, lot_id, delta, reason); !journal) return journal;
  return transaction->commit();
}

// Refused while any reservation row names the lot, whatever its status. Otherwise the lot and its
// journal are deleted together.
Result<void> Database::delete_stock(std::string_view lot_id) {
  auto current = lot(lot_id);
  if (!current) return pass(current);
  auto used = reservation_rows(conn, lot_id);
  if (!used) return pass(used);
  if (*used > 0) return fail("Stock used in a cutting plan cannot be deleted. Adjust its quantity instead.");
  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // The movements are removed before the lot itself, in the same transaction.
  if (auto removed = conn.execute("DELETE FROM movements WHERE lot_id=?1", lot_id); !removed) return pass(removed);
  if (auto removed = conn.execute("DELETE FROM stock_lots WHERE id=?1", lot_id); !removed) return pass(removed);
  return transaction->commit();
}

// Newest first. Ties on created_at fall back to insertion order, newest first.
Result<std::vector<Movement>> Database::movements(std::string_view lot_id) {
  // Rows written within one clock tick keep the order they were written in.
  return conn.query_all(
      "SELECT delta,reason,run_id,piece_id,created_at FROM movements WHERE lot_id=?1 "
      "ORDER BY created_at DESC,rowid DESC",
      [](const sql::Statement& s) -> Result<Movement> {
        // A read failure in any column fails the whole query.
        auto delta = s.get_i64(0);
        if (!delta) return pass(delta);
        auto reason = s.get_text(1);
        if (!reason) return pass(reason);
        auto run_id = s.get_optional_text(2);
        if (!run_id) return pass(run_id);
        auto piece_id = s.get_optional_text(3);
        if (!piece_id) return pass(piece_id);
        auto created_at = s.get_text(4);
        if (!created_at) return pass(created_at);
        return Movement{*delta, std::move(*reason), std::move(*run_id), std::move(*piece_id), std::move(*created_at)};
      },
      lot_id);
}

}  // namespace trv::core
