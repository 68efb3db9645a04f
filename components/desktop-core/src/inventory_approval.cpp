// Approval of a finished run: one unit of a compatible lot reserved for every
// planned bar or sheet, and the task locked as "approved".
#include <limits>
#include <map>
#include <unordered_map>

#include "pass.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

// Reads the run, its task and its input, and refuses unless the run is completed, belongs to the
// task's current revision and the task is still a draft.
Result<void> Database::approve_run(std::string_view run_id, const std::vector<Allocation>& allocations) {
  auto found = run(run_id);
  if (!found) return pass(found);
  auto owner = task(found->task_id);
  if (!owner) return pass(owner);
  auto input = run_input(run_id);
  if (!input) return pass(input);
  if (found->status != "completed" || found->revision != owner->revision || owner->status != "draft") {
    return fail("Only the current valid draft result can be approved.");
  }
  // Every result piece in one page: offset 0 and the largest int64 as the limit.
  auto pieces = result_page(run_id, false, "", 0, std::numeric_limits<std::int64_t>::max());
  if (!pieces) return pass(pieces);
  // There must be exactly one allocation per piece, and a result with no pieces cannot be
  // approved.
  if (allocations.empty() || allocations.size() != pieces->items.size()) {
    return fail("Map every planned bar or sheet to physical stock.");
  }
  std::unordered_map<std::string_view, std::string_view> lot_of_piece;
  lot_of_piece.reserve(allocations.size());
  for (const auto& allocation : allocations) lot_of_piece.emplace(allocation.piece_id, allocation.lot_id);
  // emplace keeps the first of two allocations for the same piece, so a smaller map means a piece
  // id was repeated.
  if (lot_of_piece.size() < allocations.size()) return fail("Duplicate stock allocation.");

  std::string_view piece_key = found->kind == "1d" ? "stockInstanceId" : "sheetInstanceId";
  // Lots by id, read once however many pieces they serve.
  std::map<std::string, Lot, std::less<>> lots_used;
  std::map<std::string, std::int64_t, std::less<>> needed;
  for (const auto& piece : pieces->items) {
    const json::Value* piece_id = piece.get(piece_key);
    if (!piece_id || !piece_id->is_string()) return fail("Invalid result piece");
    auto mapped = lot_of_piece.find(*piece_id->as_string());
    if (mapped == lot_of_piece.end()) return fail("Every result piece needs a stock allocation");
    auto cached = lots_used.find(mapped->second);
    if (cached == lots_used.end()) {
      auto read = lot(mapped->second);
      if (!read) return pass(read);
      cached = lots_used.emplace(std::string(mapped->second), std::move(*read)).first;
    }
    if (auto fits = ensure_compatible(cached->second, *owner, *input, piece); !fits) return fits;
    // Counts pieces per lot: three pieces mapped to lot L give needed[L] == 3.
    ++needed[cached->first];
  }

  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  // Availability is read inside the transaction as quantity minus the lot's rows still 'reserved';
  // a quantity of 5 with 3 reserved leaves 2, so a need of 3 fails.
  for (const auto& [lot_id, count] : needed) {
    auto available = conn.query_i64(
        "SELECT quantity-(SELECT count(*) FROM reservations WHERE lot_id=?1 AND status='reserved') "
        "FROM stock_lots WHERE id=?1",
        lot_id);
    if (!available) return pass(available);
    if (*available < count) return fail("Insufficient available stock. Another approved job may have reserved it.");
  }
  auto reserve = conn.prepare("INSERT INTO reservations VALUES(?1,?2,?3,'reserved')");
  if (!reserve) return pass(reserve);
  for (const auto& allocation : allocations) {
    reserve->reset();
    // One row per allocation: run id, piece id, lot id, with status 'reserved'.
    if (auto bound = reserve->bind_all(run_id, allocation.piece_id, allocation.lot_id); !bound) return bound;
    if (auto ran = reserve->run(); !ran) return pass(ran);
  }
  // Any failure from here returns before commit; commit is reached only after both the task and
  // the run are marked approved.
  if (auto approved = conn.execute("UPDATE tasks SET status='approved' WHERE id=?1", owner->id); !approved) {
    return pass(approved);
  }
  // The run's metadata gains approvedAt, set to now().
  if (auto approved = conn.execute(
          "UPDATE runs SET status='approved',metadata=json_set(metadata,'$.approvedAt',?2) WHERE id=?1", run_id, now());
      !approved) {
    return pass(approved);
  }
  return transaction->commit();
}

}  // namespace trv::core
