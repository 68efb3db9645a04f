/*
 * Tests result_stock_usage, which summarises a run's placed stock by label and counts free
 * inventory units that fit it. Each test seeds a task and a run through the inventory fixture,
 * receives lots, and compares the JSON summary.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

using StockUsageTest = InventoryTest;

TEST_F(StockUsageTest, GroupsPiecesByStockAndCountsFreeCompatibleUnits) {
  const std::string input =
      R"({"groupingVersion":1,"unit":"meter","stock":[{"id":"s","materialSpec":{"material":"Steel","grade":"","profile":""}}]})";
  // Builds one placed bar whose cut list repeats the same source cut the given number of times.
  auto piece = [](const std::string& id, const std::string& label, int cuts) {
    std::string list;
    for (int i = 0; i < cuts; ++i) list += std::string(i ? "," : "") + R"({"sourceCutId":"p"})";
    return R"({"stockInstanceId":")" + id + R"(","stockDefinitionId":"s","stockLabel":")" + label +
           R"(","stockLength":6,"materialSpec":{"grade":"","material":"Steel","profile":""},"cuts":[)" + list + "]}";
  };
  std::string task = seed_task();
  // b1 and b3 share the label "6 m" and make one entry with two bars used and five parts placed;
  // b2 has its own label.
  std::string run = seed_run(task, input, {piece("b1", "6 m", 3), piece("b2", "6 m B", 1), piece("b3", "6 m", 2)});

  Lot over_reserved = receive(bar_lot("Over", 6000, 5));
  Lot partly = receive(bar_lot("Partly", 6000, 4));
  // The 5000-long lot and the archived lot add nothing to quantityAvailable.
  receive(bar_lot("Short", 5000, 10));
  Lot archived = receive(bar_lot("Archived", 6000, 10));
  sql("UPDATE stock_lots SET archived=1 WHERE id='" + archived.id + "'");
  // Another run holds units: seven reservations against the five-unit lot leave none free, and one
  // against the four-unit lot leaves three, which gives quantityAvailable 3 for both labels.
  std::vector<std::string> held;
  for (int i = 1; i <= 8; ++i) held.push_back(piece("x" + std::to_string(i), "", 0));
  std::string other = seed_run(seed_task(), input, held, {}, "approved");
  for (int i = 1; i <= 7; ++i) reserve(other, "x" + std::to_string(i), over_reserved.id);  // 7 of 5: adds 0
  reserve(other, "x8", partly.id);

  auto usage = db_.result_stock_usage(run);
  ASSERT_TRUE(usage) << usage.error().message;
  EXPECT_EQ(json::write(*usage),
            R"([{"isRemnant":0,"label":"6 m","length":6,"materialGroup":null,)"
            R"("materialSpec":{"grade":"","material":"Steel","profile":""},"partsPlaced":5,"quantityAvailable":3,)"
            R"("quantityUsed":2,"sourceId":"s","width":null},)"
            R"({"isRemnant":0,"label":"6 m B","length":6,"materialGroup":null,)"
            R"("materialSpec":{"grade":"","material":"Steel","profile":""},"partsPlaced":1,"quantityAvailable":3,)"
            R"("quantityUsed":1,"sourceId":"s","width":null}])");

  // A run without pieces and an unknown run both give an empty list.
  EXPECT_EQ(json::write(db_.result_stock_usage(seed_run(task, input, {})).value()), "[]");
  EXPECT_EQ(json::write(db_.result_stock_usage("no-such-run").value()), "[]");
}

TEST_F(StockUsageTest, SheetsUseTheRunsRecordedSettings) {
  const std::string rectangle =
      R"({"outer":[{"x":0,"y":0},{"x":3000,"y":0},{"x":3000,"y":1500},{"x":0,"y":1500}],"holes":[]})";
  std::string task = seed_task("2d", R"({"unit":"mm"})");
  std::string run = seed_run(
      task, R"({"unit":"mm","sheets":[{"id":"d","materialGroup":"steel::unspecified::1.5","width":3000,"height":1500,)"
            R"("geometry":)" + rectangle + "}]}",
      {R"({"sheetInstanceId":"s1","sheetDefinitionId":"d","sheetName":"Remnant 1","width":3000,"height":1500,)"
       R"("materialGroup":"steel::unspecified::1.5","isRemnant":true,"placements":[{},{}],"geometry":)" +
       rectangle + "}"});
  receive(sheet_lot("Plate", 3000, 1500, 4));
  sql("UPDATE stock_lots SET thickness=15");
  // The lot's thickness is 15 in millimetres; read in the run's recorded unit, cm, it matches the
  // group's 1.5, so all four plates count as available.
  sql("UPDATE runs SET metadata='{\"draftSettings\":{\"unit\":\"cm\"}}' WHERE id='" + run + "'");

  auto usage = db_.result_stock_usage(run);
  ASSERT_TRUE(usage) << usage.error().message;
  // The remnant sheet reports isRemnant 1, its width as length and its height as width, and a null
  // materialSpec.
  EXPECT_EQ(json::write(*usage),
            R"([{"isRemnant":1,"label":"Remnant 1","length":3000,"materialGroup":"steel::unspecified::1.5",)"
            R"("materialSpec":null,"partsPlaced":2,"quantityAvailable":4,"quantityUsed":1,"sourceId":"d","width":1500}])");

  // Without recorded settings the task's own unit applies, and 15 mm is "15".
  sql("UPDATE runs SET metadata='{}' WHERE id='" + run + "'");
  auto task_unit = db_.result_stock_usage(run);
  ASSERT_TRUE(task_unit);
  EXPECT_EQ(task_unit->as_array()->front().get("quantityAvailable")->as_i64(), 0);
}

}  // namespace
}  // namespace trv::core::testing
