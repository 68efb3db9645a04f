// Random sequences of every stock and production operation, successful or refused,
// must keep each lot's quantity equal to the sum of its journal and never below the
// units reserved from it.
#include <gtest/gtest.h>

#include <random>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// Runs a seeded random walk over stock, planning, approval, cutting, release and replan
// operations. Each helper picks its targets from existing rows and discards the result, because
// refusals are expected steps of the walk.
class SequenceTest : public InventoryTest {
 protected:
  // Turning off SQLite's sync on each commit speeds up the hundreds of writes; durability does not
  // matter for a test database.
  void SetUp() override { sql("PRAGMA synchronous=OFF"); }

  template <class T>
  const T& pick(const std::vector<T>& items) {
    // `items` must not be empty, which every caller checks first. Both bounds are inclusive.
    return items[std::uniform_int_distribution<std::size_t>(0, items.size() - 1)(random_)];
  }
  int between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  // Record ids are random, so rows are taken in the order they were made: the same seed
  // then walks the same sequence on every run.
  std::vector<std::string> ids(std::string_view sql_text) {
    // The text must not carry its own ORDER BY, because one is appended here.
    return db_.conn
        .query_all(std::string(sql_text) + " ORDER BY rowid", [](const sql::Statement& s) { return s.get_text(0); })
        .value();
  }

  // A draft task with one part row gets a finished run of one to three bars.
  void plan() {
    auto drafts = ids("SELECT id FROM tasks WHERE status='draft'");
    std::string task;
    // Even when drafts exist, one draw in three starts a new task, so several tasks come to exist
    // side by side.
    if (drafts.empty() || between(0, 2) == 0) {
      task = seed_task("1d", R"({"material":"Steel","lockedPlacements":[]})");
      auto rows = parse_json(R"([{"id":"p","section":"parts","position":0,"data":{"quantity":"4"}}])");
      EXPECT_TRUE(db_.patch_rows(task, 0, RowPatch{read_rows(rows).value(), {}, std::nullopt}));
    } else {
      task = pick(drafts);
    }
    std::vector<std::string> pieces;
    // Makes one to three bars, numbered down to b1. Each bar has 6000 length, a random waste of 0
    // to 900, and one cut of part p.
    for (int i = between(1, 3); i > 0; --i) {
      pieces.push_back(R"({"stockInstanceId":"b)" + std::to_string(i) + R"(","stockLength":6000,"waste":)" +
                       std::to_string(between(0, 900)) + R"(,"cuts":[{"sourceCutId":"p"}]})");
    }
    // One run in four also carries an unplaced entry. The run keeps the default "completed"
    // status, so `approve` can pick it up.
    seed_run(task, "{}", pieces, between(0, 3) == 0 ? std::vector<std::string>{"{}"} : std::vector<std::string>{});
  }

  void approve() {
    auto runs = ids("SELECT id FROM runs WHERE status='completed'");
    // Mostly full bars, which fit every plan; now and then any lot, remnants included.
    auto lots = ids(between(0, 4) == 0 ? "SELECT id FROM stock_lots" : "SELECT id FROM stock_lots WHERE length=6000");
    if (runs.empty() || lots.empty()) return;
    const std::string& run = pick(runs);
    std::vector<Allocation> allocations;
    for (const auto& piece : ids("SELECT id FROM result_pieces WHERE run_id='" + run + "'")) {
      // Pieces may draw the same lot even when it holds fewer units than that, so the walk
      // includes over-reservation attempts.
      allocations.push_back({piece, pick(lots)});
    }
    // One time in six, the last piece is left without a lot.
    if (between(0, 5) == 0 && !allocations.empty()) allocations.pop_back();
    (void)db_.approve_run(run, allocations);
  }

  std::vector<Remnant> remnants() {
    std::vector<Remnant> made;
    for (int i = between(0, 2); i > 0; --i) made.push_back(Remnant{"Offcut", double(between(1, 600)), {}, {}, "R"});
    return made;
  }

  std::string operation_id() {
    // One time in five, an earlier id is reused, so operations are repeated under an id already
    // seen. New ids are "op-0", "op-1" and so on.
    if (!operations_.empty() && between(0, 4) == 0) return pick(operations_);
    operations_.push_back("op-" + std::to_string(operations_.size()));
    return operations_.back();
  }

  void cut(bool confirm) {
    // Confirming remnants picks a piece that is already cut. Recording a cut picks one that is
    // still reserved.
    auto pieces = ids(std::string("SELECT run_id||'|'||piece_id FROM reservations WHERE status='") +
                      (confirm ? "cut" : "reserved") + "'");
    if (pieces.empty()) return;
    const std::string& chosen = pick(pieces);
    // Splits at the first '|', which relies on run ids containing no '|'.
    std::string run = chosen.substr(0, chosen.find('|'));
    std::string piece = chosen.substr(chosen.find('|') + 1);
    if (confirm) {
      (void)db_.confirm_remnants(run, piece, operation_id(), remnants());
    } else {
      (void)db_.record_cut(run, piece, operation_id(), remnants());
    }
  }

  void on_a_task(bool replan) {
    // Tasks are picked regardless of status, so ended and draft tasks also meet release and
    // replan. Cancelling is chosen half the time.
    auto tasks = ids("SELECT id FROM tasks");
    if (tasks.empty()) return;
    if (replan) {
      (void)db_.replan_remaining(pick(tasks));
    } else {
      (void)db_.release_task(pick(tasks), between(0, 1) == 1);
    }
  }

  void on_a_lot(int what) {
    auto lots = ids("SELECT id FROM stock_lots");
    if (lots.empty()) return;
    const std::string& lot_id = pick(lots);
    if (what == 0) {
      (void)db_.adjust_stock(lot_id, between(-6, 6), "Counted");
    } else if (what == 1) {
      (void)db_.delete_stock(lot_id);
    } else if (auto lot = db_.lot(lot_id)) {
      // Loads the lot and writes back a random quantity from 0 to 8. If the lot cannot be read,
      // nothing is done.
      lot->quantity = between(0, 8);
      (void)db_.update_stock(*lot, "Recount");
    }
  }

  void expect_invariants(int step) {
    // Lists each lot whose quantity differs from its journal sum, or is below its number of
    // "reserved" reservations. For example, a lot with quantity 3, movements of +5 and -2, and 4
    // reserved pieces is reported as "quantity 3 journal 3 reserved 4".
    auto broken = db_.conn.query_all(
        "SELECT l.id||' quantity '||l.quantity||' journal '||"
        "(SELECT coalesce(sum(delta),0) FROM movements m WHERE m.lot_id=l.id)||' reserved '||"
        "(SELECT count(*) FROM reservations r WHERE r.lot_id=l.id AND r.status='reserved') FROM stock_lots l "
        "WHERE l.quantity<>(SELECT coalesce(sum(delta),0) FROM movements m WHERE m.lot_id=l.id) "
        "OR l.quantity<(SELECT count(*) FROM reservations r WHERE r.lot_id=l.id AND r.status='reserved')",
        [](const sql::Statement& s) { return s.get_text(0); });
    ASSERT_TRUE(broken);
    for (const auto& lot : *broken) ADD_FAILURE() << "after step " << step << ": " << lot;
  }

  // The fixed seed makes every run walk the same sequence.
  std::mt19937 random_{20240611};
  std::vector<std::string> operations_;
};

TEST_F(SequenceTest, QuantityFollowsTheJournalAndCoversReservations) {
  for (int step = 0; step < 600; ++step) {
    // Of the 12 equally likely draws, approval takes 3, recording a cut 2, confirming remnants 1,
    // receiving stock, planning and task actions 1 each, and lot edits 3.
    switch (between(0, 11)) {
      case 0: receive(bar_lot("Bar", 6000, between(1, 6))); break;
      case 1: plan(); break;
      case 2:
      case 3:
      case 4: approve(); break;
      case 5:
      case 6: cut(false); break;
      case 7: cut(true); break;
      case 8: on_a_task(between(0, 1) == 1); break;
      default: on_a_lot(between(0, 2)); break;
    }
    expect_invariants(step);
    // The walk stops at the first broken step, so the failure names the step where it happened.
    if (HasFailure()) return;
  }
  // The sequence reached every state it is meant to exercise.
  EXPECT_GT(scalar(db_.conn, "SELECT count(*) FROM reservations WHERE status='cut'"), 0);
  EXPECT_GT(scalar(db_.conn, "SELECT count(*) FROM reservations WHERE status='released'"), 0);
  EXPECT_GT(scalar(db_.conn, "SELECT count(*) FROM remnant_confirmations"), 0);
  EXPECT_GT(scalar(db_.conn, "SELECT count(*) FROM tasks WHERE status='superseded'"), 0);
}

}  // namespace
}  // namespace trv::core::testing
