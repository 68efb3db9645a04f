/*
 * Tests how cutting an approved plan is recorded. A cut consumes the reserved unit, logs a
 * movement, stores measured remnants as new lots and advances the run and task. confirm_remnants
 * adds further remnants after the cut, and production_filtered lists cut pieces. The fixture
 * approves two centimetre bars from one lot of 5. cut() and confirm() return "ok" or the refusal
 * text. Operation ids make repeated submissions harmless: the same id on the same piece succeeds
 * without writing again.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// Remnants are placed at location "Rack". A width is only given when a test needs a sheet remnant.
Remnant remnant(std::string name, double length, std::optional<double> width = std::nullopt) {
  return Remnant{std::move(name), length, width, std::nullopt, "Rack"};
}

// A linear task measured in centimetres, approved with two bars from one lot of 5:
// b1 leaves 250 cm (2500 mm) of waste, b2 none.
class CutsTest : public InventoryTest {
 protected:
  void SetUp() override {
    task_ = seed_task("1d", R"({"material":"Steel"})");
    // These cm values mean 6000 mm bars; b1's waste of 250 cm is the 2500 mm leftover that its
    // remnants may use.
    run_ = seed_run(task_, R"({"unit":"cm"})",
                    {R"({"stockInstanceId":"b1","stockLength":600,"waste":250,"cuts":[{"sourceCutId":"p1"},{"sourceCutId":"p1"}]})",
                     R"({"stockInstanceId":"b2","stockLength":600,"waste":0,"cuts":[{"sourceCutId":"p1"}]})"});
    lot_ = receive(bar_lot("Bar", 6000, 5)).id;
    // Approval reserves two of the lot's five units.
    auto approved = db_.approve_run(run_, {{"b1", lot_}, {"b2", lot_}});
    ASSERT_TRUE(approved) << approved.error().message;
  }

  std::string cut(const std::string& piece, const std::string& operation, const std::vector<Remnant>& remnants) {
    auto recorded = db_.record_cut(run_, piece, operation, remnants);
    return recorded ? std::string("ok") : recorded.error().message;
  }
  std::string confirm(const std::string& piece, const std::string& operation, const std::vector<Remnant>& remnants) {
    auto confirmed = db_.confirm_remnants(run_, piece, operation, remnants);
    return confirmed ? std::string("ok") : confirmed.error().message;
  }
  std::int64_t lots_count() { return count("stock_lots"); }

  std::string task_, run_, lot_;
};

TEST_F(CutsTest, CutConsumesTheReservedUnitAndKeepsRemnants) {
  // 1500 + 1000.002 = 2500.002 mm exceeds the 2500 mm leftover by more than the tolerance.
  EXPECT_EQ(cut("b1", "op-1", {remnant("R1", 1500), remnant("R2", 1000.002)}),
            "Confirmed remnants exceed the plan's available leftover material.");
  // A blank name and a zero length are both refused as invalid measurements.
  EXPECT_EQ(cut("b1", "op-1", {remnant("R1", 1500), remnant(" \t", 10)}), "Enter valid measured remnant dimensions.");
  EXPECT_EQ(cut("b1", "op-1", {remnant("R1", 0)}), "Enter valid measured remnant dimensions.");
  // Refused cuts write neither lots nor production rows.
  EXPECT_EQ(lots_count(), 1);
  EXPECT_EQ(count("production"), 0);

  // 1000.0005 + 1500 = 2500.0005 is within 0.001 of 2500, so it is accepted.
  ASSERT_EQ(cut("b1", "op-1", {remnant(" Offcut B ", 1000.0005), remnant("Offcut A", 1500)}), "ok");
  auto consumed = db_.lot(lot_);
  // Quantity drops from 5 to 4, reserved from 2 to 1, and the journal still sums to the quantity.
  EXPECT_EQ(consumed->quantity, 4);
  EXPECT_EQ(consumed->reserved, 1);
  EXPECT_EQ(journal_sum(lot_), 4);
  auto journal = db_.movements(lot_);
  EXPECT_EQ(json::write(to_json(journal->front())),
            R"({"createdAt":")" + journal->front().created_at + R"(","delta":-1,"pieceId":"b1","reason":"Cutting completed","runId":")" +
                run_ + R"("})");
  // With b2 still uncut, both the run and the task are only in production.
  EXPECT_EQ(status_of("runs", run_), "in_production");
  EXPECT_EQ(status_of("tasks", task_), "in_production");
  EXPECT_EQ(db_.conn.query_text("SELECT produced FROM production").value(),
            R"([{"sourceCutId":"p1"},{"sourceCutId":"p1"}])");

  auto remnants = db_.production_remnants(run_, "b1");
  ASSERT_TRUE(remnants);
  ASSERT_EQ(remnants->size(), 2u);
  // Remnants come back in submission order, and names are stored untrimmed.
  const Lot& kept = (*remnants)[0];
  EXPECT_EQ(kept.name, " Offcut B ");
  // The remnant's source is "<run>/<piece>".
  EXPECT_EQ(kept.source, run_ + "/b1");
  EXPECT_TRUE(kept.is_remnant);
  EXPECT_EQ(kept.quantity, 1);
  EXPECT_EQ(kept.material, "Steel");
  EXPECT_EQ(kept.location, "Rack");
  EXPECT_EQ(journal_sum(kept.id), 1);
  EXPECT_EQ(db_.movements(kept.id)->front().reason, "Confirmed cutting remnant");

  // A repeat of the submission changes nothing, whatever it carries.
  std::int64_t movements_before = count("movements");
  // Nothing new is written, and the differing remnant is ignored.
  EXPECT_EQ(cut("b1", "op-1", {remnant("Other", 5)}), "ok");
  EXPECT_EQ(count("movements"), movements_before);
  EXPECT_EQ(lots_count(), 3);
  EXPECT_EQ(db_.lot(lot_)->quantity, 4);

  // An operation id is bound to one piece, and a piece can only be cut once.
  EXPECT_EQ(cut("b2", "op-1", {}), "This completion identifier belongs to another stock piece.");
  EXPECT_EQ(cut("b1", "op-2", {}), "This piece has already been cut or released.");
  EXPECT_EQ(cut("zz", "op-3", {}), "Query returned no rows");
  EXPECT_EQ(db_.record_cut("no-run", "b1", "op-4", {}).error().message, "Query returned no rows");

  // The single listed row is b1's cut, with its two remnants.
  auto listed = db_.production_filtered(0, 10, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(listed);
  EXPECT_EQ(listed->items[0].status, "cut");
  EXPECT_EQ(listed->items[0].remnant_count, 2);
  EXPECT_TRUE(listed->items[0].cut_at);

  // Cutting the last piece completes both the run and the task.
  ASSERT_EQ(cut("b2", "op-5", {}), "ok");
  EXPECT_EQ(status_of("runs", run_), "completed");
  EXPECT_EQ(status_of("tasks", task_), "completed");
}

// The fourth seed_run argument adds an unplaced part, p9.
TEST_F(CutsTest, UnplacedPartsKeepTheRunInProduction) {
  std::string task = seed_task("1d", R"({"material":"Steel"})");
  std::string run = seed_run(task, R"({"unit":"cm"})", {R"({"stockInstanceId":"b1","stockLength":600,"waste":0})"},
                             {R"({"sourceCutId":"p9"})"});
  ASSERT_TRUE(db_.approve_run(run, {{"b1", lot_}}));
  ASSERT_TRUE(db_.record_cut(run, "b1", "op-u", {}));
  // Even with every bar cut, the unplaced part keeps the run open.
  EXPECT_EQ(status_of("runs", run), "in_production");
  EXPECT_EQ(status_of("tasks", task), "in_production");
  // The bar has no cuts array, so "produced" is stored as JSON null.
  EXPECT_EQ(db_.conn.query_text("SELECT produced FROM production WHERE run_id=?1", run).value(), "null");
}

// The manual -5 movement keeps the journal summing to the lot's 0 quantity before the cut.
TEST_F(CutsTest, ALotAtZeroStaysThereAndItsJournalStillAddsUp) {
  sql("UPDATE stock_lots SET quantity=0 WHERE id='" + lot_ + "'");
  sql("INSERT INTO movements VALUES('m-out','" + lot_ + "',-5,'Lost',NULL,NULL,'2026-01-01T00:00:00+00:00')");
  // The cut succeeds but takes nothing: quantity stays at 0 and no movement is logged, so the
  // journal still adds up.
  ASSERT_EQ(cut("b1", "op-1", {}), "ok");
  EXPECT_EQ(db_.lot(lot_)->quantity, 0);
  EXPECT_EQ(journal_sum(lot_), 0);
  EXPECT_EQ(scalar(db_.conn, "SELECT count(*) FROM movements WHERE reason='Cutting completed'"), 0);
}

// b1 leaves 2500 mm. After the 2000 mm remnant at cut time, 500 mm remain: 600 is refused and
// exactly 500 fits.
TEST_F(CutsTest, ConfirmationsCountEveryEarlierRemnant) {
  EXPECT_EQ(confirm("b1", "c-1", {remnant("Late", 100)}), "Query returned no rows");  // not cut yet
  ASSERT_EQ(cut("b1", "op-1", {remnant("At cut", 2000)}), "ok");
  EXPECT_EQ(confirm("b1", "c-1", {}), "Add at least one measured remnant.");
  // A blank operation id is refused with the same message as an empty remnant list.
  EXPECT_EQ(confirm("b1", "  ", {remnant("Late", 100)}), "Add at least one measured remnant.");
  EXPECT_EQ(confirm("b1", "c-1", {remnant("Late", -1)}), "Enter valid remnant dimensions.");
  EXPECT_EQ(confirm("b1", "c-1", {remnant("Late", 600)}),
            "These remnants and previously confirmed remnants exceed the available offcut.");
  EXPECT_EQ(lots_count(), 2);

  ASSERT_EQ(confirm("b1", "c-1", {remnant("Late", 500)}), "ok");
  EXPECT_EQ(lots_count(), 3);
  // Repeating c-1 succeeds without adding a lot.
  EXPECT_EQ(confirm("b1", "c-1", {remnant("Again", 1)}), "ok");
  EXPECT_EQ(lots_count(), 3);
  EXPECT_EQ(confirm("b2", "c-1", {remnant("Other", 1)}), "This confirmation belongs to another piece.");
  // The leftover is used up, archived remnants included.
  sql("UPDATE stock_lots SET archived=1 WHERE name='Late'");
  // Archived remnants still count against the leftover, so even 0.01 mm more is refused.
  EXPECT_EQ(confirm("b1", "c-2", {remnant("More", 0.01)}),
            "These remnants and previously confirmed remnants exceed the available offcut.");
  EXPECT_EQ(status_of("runs", run_), "in_production");
}

using SheetCutsTest = InventoryTest;

// Sheet remnants are checked by area. s1 leaves 200,000 mm², and 1000 × 200.1 = 200,100 is too
// much.
TEST_F(SheetCutsTest, RemnantsNeedAWidthAndFitTheLeftoverArea) {
  std::string task = seed_task("2d", R"({"unit":"mm"})");
  const std::string rectangle =
      R"({"outer":[{"x":0,"y":0},{"x":3000,"y":0},{"x":3000,"y":1500},{"x":0,"y":1500}],"holes":[]})";
  std::string run = seed_run(
      task, R"({"sheets":[{"id":"d","materialGroup":"steel::unspecified::10","width":3000,"height":1500,"geometry":)" +
                rectangle + "}]}",
      {R"({"sheetInstanceId":"s1","sheetDefinitionId":"d","estimatedLeftoverArea":200000,"placements":[]})",
       R"({"sheetInstanceId":"s2","sheetDefinitionId":"d","estimatedLeftoverArea":0,"placements":[]})"});
  Lot sheet = receive(sheet_lot("Sheet", 3000, 1500, 2));
  ASSERT_TRUE(db_.approve_run(run, {{"s1", sheet.id}, {"s2", sheet.id}}));

  auto refused = db_.record_cut(run, "s1", "op", {remnant("Strip", 1000)});
  EXPECT_EQ(refused.error().message, "Enter a positive remnant width.");
  refused = db_.record_cut(run, "s1", "op", {remnant("Strip", 1000, 200.1)});
  EXPECT_EQ(refused.error().message, "Confirmed remnants exceed the plan's available leftover material.");
  Remnant shaped = remnant("Corner", 1000, 300);
  shaped.geometry = parse_json(R"({"outer":[{"x":0,"y":0},{"x":1000,"y":0},{"x":0,"y":300}],"holes":[]})");
  // The outline's triangle area is counted rather than 1000 × 300 = 300,000, which would not fit.
  ASSERT_TRUE(db_.record_cut(run, "s1", "op", {shaped}));  // 150,000 mm² of the 200,000

  auto late = db_.confirm_remnants(run, "s1", "c", {remnant("Strip", 100)});
  EXPECT_EQ(late.error().message, "Enter a positive remnant width");
  // 50,000 mm² remain: 100 × 500.1 = 50,010 is refused, while 100 × 500 fits exactly.
  late = db_.confirm_remnants(run, "s1", "c", {remnant("Strip", 100, 500.1)});
  EXPECT_EQ(late.error().message, "These remnants and previously confirmed remnants exceed the available offcut.");
  ASSERT_TRUE(db_.confirm_remnants(run, "s1", "c", {remnant("Strip", 100, 500)}));

  auto kept = db_.production_remnants(run, "s1");
  ASSERT_EQ(kept->size(), 2u);
  EXPECT_EQ((*kept)[0].kind, "2d");
  // The remnant takes kind 2d and thickness 10 from the plan's material group
  // "steel::unspecified::10".
  EXPECT_EQ((*kept)[0].thickness, 10);
  EXPECT_TRUE((*kept)[0].geometry);
}

}  // namespace
}  // namespace trv::core::testing
