/*
 * Tests approving a completed run, where each planned result piece is mapped to a physical stock
 * lot. The fixture seeds a draft task, a completed run with bars b1 and b2, and two lots of three
 * 6000 mm bars. message() folds approve_run's outcome into "ok" or the refusal text.
 * hold_elsewhere ties up units of a lot under another approved run, so availability can be
 * checked. expect_untouched confirms that a refusal wrote no reservation and left the run
 * completed and the task in draft.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// One stock definition "s" in millimetres, Steel with empty grade and profile, which matches what
// bar_lot produces, so any 6000 mm bar lot is compatible with the pieces built by bar().
const std::string kGroupedInput =
    R"({"groupingVersion":1,"unit":"mm","stock":[{"id":"s","materialSpec":{"material":"Steel","grade":"","profile":""}}]})";

// A 6000 mm piece of definition "s" with no cuts; `id` is the piece id that allocations name.
std::string bar(const std::string& id) {
  return R"({"stockInstanceId":")" + id + R"(","stockDefinitionId":"s","stockLength":6000,"cuts":[]})";
}

class ApprovalTest : public InventoryTest {
 protected:
  void SetUp() override {
    task_ = seed_task();
    run_ = seed_run(task_, kGroupedInput, {bar("b1"), bar("b2")});
    lot_a_ = receive(bar_lot("A", 6000, 3)).id;
    lot_b_ = receive(bar_lot("B", 6000, 3)).id;
  }

  // An empty `run` means the fixture's run. Returning text lets a single EXPECT_EQ check both
  // success and refusal.
  std::string message(const std::vector<Allocation>& allocations, std::string run = "") {
    auto approved = db_.approve_run(run.empty() ? run_ : run, allocations);
    return approved ? std::string("ok") : approved.error().message;
  }

  // Two pieces of another task's run holding units of `lot` in `status`.
  void hold_elsewhere(const std::string& lot, const std::string& status) {
    // The other run sits on a fresh task and is already approved, so its two pieces can hold two
    // of the lot's three units.
    std::string other = seed_run(seed_task(), kGroupedInput, {bar("x1"), bar("x2")}, {}, "approved");
    reserve(other, "x1", lot, status);
    reserve(other, "x2", lot, status);
  }

  void expect_untouched() {
    EXPECT_EQ(scalar(db_.conn, "SELECT count(*) FROM reservations WHERE run_id='" + run_ + "'"), 0);
    EXPECT_EQ(status_of("runs", run_), "completed");
    EXPECT_EQ(status_of("tasks", task_), "draft");
  }

  std::string task_, run_, lot_a_, lot_b_;
};

TEST_F(ApprovalTest, ReservesOneUnitPerPieceAndLocksTheTask) {
  // The two units held as "cut" do not count as reserved, so lot A can still serve b1.
  hold_elsewhere(lot_a_, "cut");
  ASSERT_EQ(message({{"b2", lot_b_}, {"b1", lot_a_}}), "ok");
  EXPECT_EQ(status_of("runs", run_), "approved");
  EXPECT_EQ(status_of("tasks", task_), "approved");
  // Each lot shows only this run's single reservation; the two "cut" holds on lot A are not
  // included.
  EXPECT_EQ(db_.lot(lot_a_)->reserved, 1);
  EXPECT_EQ(db_.lot(lot_b_)->reserved, 1);
  auto approved = db_.run(run_);
  ASSERT_TRUE(approved);
  // Approval adds approvedAt to the run metadata and keeps the existing keys, such as
  // draftSettings.
  ASSERT_NE(approved->metadata.get("approvedAt"), nullptr);
  EXPECT_TRUE(approved->metadata.get("draftSettings")->is_null());  // other metadata kept
  // Reservations are written in request order.
  EXPECT_EQ(db_.conn.query_text("SELECT piece_id FROM reservations WHERE run_id=?1 ORDER BY rowid", run_).value(),
            "b2");

  // Once approved, the run is no longer a draft result, so a second approval is refused.
  EXPECT_EQ(message({{"b1", lot_a_}, {"b2", lot_b_}}), "Only the current valid draft result can be approved.");
  // An approved task refuses row edits.
  auto edit = db_.patch_rows(task_, 0, RowPatch{});
  ASSERT_FALSE(edit);
  EXPECT_EQ(edit.error().message, "Approved tasks are locked. Revise or replan the remaining work first.");
}

TEST_F(ApprovalTest, AvailabilityCountsOnlyReservedUnits) {
  hold_elsewhere(lot_a_, "reserved");  // a lot of 3 with 2 reserved serves one more piece
  // With 2 of 3 units reserved, only one unit is free, so placing both pieces on A fails as a
  // whole.
  EXPECT_EQ(message({{"b1", lot_a_}, {"b2", lot_a_}}),
            "Insufficient available stock. Another approved job may have reserved it.");
  expect_untouched();
  // Spreading the pieces over two lots fits: A goes from 2 reserved to 3, which equals its
  // quantity.
  EXPECT_EQ(message({{"b1", lot_a_}, {"b2", lot_b_}}), "ok");
  EXPECT_EQ(db_.lot(lot_a_)->reserved, 3);

  // An edit may no longer take the lot below its reserved units.
  Lot edited = db_.lot(lot_a_).value();
  // A quantity of 2 would fall below the 3 reserved units. update_stock refuses with its general
  // validity message, while adjust_stock names the reserved stock.
  edited.quantity = 2;
  EXPECT_EQ(message_of(db_.update_stock(edited, "Count").error()),
            "Enter a stock name, positive dimensions, and a valid quantity.");
  EXPECT_EQ(message_of(db_.adjust_stock(lot_a_, -1, "Count").error()), "This adjustment would remove reserved stock.");
}

TEST_F(ApprovalTest, RefusalsLeaveNoReservation) {
  // Archived lots behave as if missing, as the "Query returned no rows" case below shows.
  Lot archived = receive(bar_lot("Old", 6000, 3));
  sql("UPDATE stock_lots SET archived=1 WHERE id='" + archived.id + "'");
  // A 5000 mm bar cannot serve a piece planned on 6000 mm stock.
  Lot short_bar = receive(bar_lot("Short", 5000, 3));
  struct Case {
    std::string name;
    std::vector<Allocation> allocations;
    std::string expected;
  };
  // Each refusal is checked together with expect_untouched, so no case may leave a partial
  // reservation behind. A short mapping and an empty mapping share the same message.
  const Case cases[] = {
      {"nothing allocated", {}, "Map every planned bar or sheet to physical stock."},
      {"one piece short", {{"b1", lot_a_}}, "Map every planned bar or sheet to physical stock."},
      {"same piece twice", {{"b1", lot_a_}, {"b1", lot_b_}}, "Duplicate stock allocation."},
      {"foreign piece", {{"b1", lot_a_}, {"zz", lot_b_}}, "Every result piece needs a stock allocation"},
      {"archived lot", {{"b1", lot_a_}, {"b2", archived.id}}, "Query returned no rows"},
      {"unknown lot", {{"b1", "nope"}, {"b2", lot_a_}}, "Query returned no rows"},
      {"incompatible lot", {{"b1", lot_a_}, {"b2", short_bar.id}},
       "Stock length, material, grade and profile must match the approved plan."},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(message(c.allocations), c.expected) << c.name;
    expect_untouched();
  }
  // An unknown run id surfaces as the missing-row error.
  EXPECT_EQ(message({{"b1", lot_a_}}, "no-such-run"), "Query returned no rows");
}

TEST_F(ApprovalTest, OnlyTheCurrentDraftResultCanBeApproved) {
  // A run with no pieces cannot be approved even with an empty mapping, because the mapping check
  // fails first.
  std::string empty_run = seed_run(task_, kGroupedInput, {});
  EXPECT_EQ(message({}, empty_run), "Map every planned bar or sheet to physical stock.");

  // Only completed runs qualify; each of these statuses is refused with the same message.
  for (const char* status : {"imported", "failed", "superseded", "running"}) {
    std::string other = seed_run(task_, kGroupedInput, {bar("b1")}, {}, status);
    EXPECT_EQ(message({{"b1", lot_a_}}, other), "Only the current valid draft result can be approved.") << status;
  }
  std::string broken = seed_run(task_, kGroupedInput, {});
  // The stored piece data lacks the fields a bar piece needs, so it is refused as an invalid piece
  // rather than as a mismatch.
  sql("INSERT INTO result_pieces VALUES('" + broken + "','p',0,'{\"stockDefinitionId\":\"s\"}')");
  EXPECT_EQ(message({{"p", lot_a_}}, broken), "Invalid result piece");

  // Editing the task's rows after the run finished makes that result stale, so its approval is
  // then refused.
  auto edited = db_.patch_rows(task_, 0, RowPatch{});
  ASSERT_TRUE(edited);
  EXPECT_EQ(message({{"b1", lot_a_}, {"b2", lot_b_}}), "Only the current valid draft result can be approved.");
  expect_untouched();
}

}  // namespace
}  // namespace trv::core::testing
