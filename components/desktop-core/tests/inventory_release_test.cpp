/*
 * Checks `release_task` and `replan_remaining` on a task whose approved run reserves two bars from
 * one lot of 5, next to an older completed run. Before any cut, releasing returns the task to
 * draft, supersedes the approved run and frees its reservations. After a cut, only a cancelling
 * release is accepted, and tasks that are superseded or completed refuse both kinds.
 * `replan_remaining` creates a new draft task holding the part quantities still to make, then
 * supersedes the old task and its run. Every refusal is checked to leave statuses, reservations
 * and counts as they were.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

class ReleaseTest : public InventoryTest {
 protected:
  // An approved linear task with a two-bar run reserved from one lot of 5.
  void SetUp() override {
    lot_ = receive(bar_lot("Bar", 6000, 5)).id;
    // `lockedPlacements` is in the settings so that the replan tests can show it is dropped from
    // the new task.
    task_ = seed_task("1d", R"({"material":"steel","lockedPlacements":[1],"unit":"mm"})");
    run_ = seed_run(task_, "{}", {R"({"stockInstanceId":"b1"})", R"({"stockInstanceId":"b2"})"}, {}, "approved");
    // This older run must keep its "completed" status, which shows that release supersedes only
    // the approved run.
    old_run_ = seed_run(task_, "{}", {}, {}, "completed");
    reserve(run_, "b1", lot_);
    reserve(run_, "b2", lot_);
    // The task is marked approved by direct SQL, without going through `approve_run`.
    sql("UPDATE tasks SET status='approved' WHERE id='" + task_ + "'");
  }

  // Reads the lot's `reserved` count, which is 2 after `SetUp` because b1 and b2 are each
  // reserved.
  std::int64_t reserved_on_lot() { return db_.lot(lot_)->reserved; }
  std::string reservation(const std::string& piece) {
    return db_.conn
        .query_text("SELECT status FROM reservations WHERE run_id=?1 AND piece_id=?2", run_, piece)
        .value_or("<none>");
  }

  std::string lot_, task_, run_, old_run_;
};

TEST_F(ReleaseTest, ReleaseBeforeCuttingReopensTheDraft) {
  ASSERT_EQ(reserved_on_lot(), 2);
  ASSERT_TRUE(db_.release_task(task_, false));
  EXPECT_EQ(status_of("tasks", task_), "draft");
  EXPECT_EQ(status_of("runs", run_), "superseded");
  EXPECT_EQ(status_of("runs", old_run_), "completed");
  EXPECT_EQ(reservation("b1"), "released");
  EXPECT_EQ(reserved_on_lot(), 0);
  // Releasing changes only the reserved count. The lot keeps all 5 units.
  EXPECT_EQ(db_.lot(lot_)->quantity, 5);
  // An id that names no task changes nothing and succeeds.
  EXPECT_TRUE(db_.release_task("no-such-task", true));
}

TEST_F(ReleaseTest, AfterACutOnlyCancellingReleases) {
  sql("UPDATE reservations SET status='cut' WHERE piece_id='b1'");
  sql("UPDATE runs SET status='in_production' WHERE id='" + run_ + "'");
  sql("UPDATE tasks SET status='in_production' WHERE id='" + task_ + "'");
  record_production(run_, "b1", "[]");

  // Once b1 is cut and has a production row, a plain release is refused and the task stays in
  // production.
  auto refused = db_.release_task(task_, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message,
            "Cutting has already started. Replan remaining work to preserve production records.");
  EXPECT_EQ(status_of("tasks", task_), "in_production");
  EXPECT_EQ(reservation("b2"), "reserved");

  // Cancelling is accepted: b1 keeps its "cut" status and its production row, and only the uncut
  // b2 is released.
  ASSERT_TRUE(db_.release_task(task_, true));
  EXPECT_EQ(status_of("tasks", task_), "cancelled");
  EXPECT_EQ(status_of("runs", run_), "superseded");
  EXPECT_EQ(reservation("b1"), "cut");
  EXPECT_EQ(reservation("b2"), "released");
  EXPECT_EQ(count("production"), 1);
}

TEST_F(ReleaseTest, EndedTasksCannotBeReleased) {
  // Each ended status is tried with both values of `cancel`. Every attempt gets the same message
  // and leaves the run approved and 2 units reserved.
  for (const char* ended : {"superseded", "completed"}) {
    sql(std::string("UPDATE tasks SET status='") + ended + "' WHERE id='" + task_ + "'");
    for (bool cancel : {false, true}) {
      auto refused = db_.release_task(task_, cancel);
      ASSERT_FALSE(refused) << ended;
      EXPECT_EQ(refused.error().message, "This task has already been completed or replanned.");
      EXPECT_EQ(status_of("tasks", task_), ended);
      EXPECT_EQ(status_of("runs", run_), "approved");
      EXPECT_EQ(reserved_on_lot(), 2);
    }
  }
}

TEST_F(ReleaseTest, ReplanKeepsWhatIsLeftOfALinearTask) {
  // In a linear task, only `sourceCutId` entries count as produced, so p2's `partDefinitionId`
  // entry and the bare string are ignored. p1 needs 5 and was made 2 + 1 times, which leaves "2".
  // p3 needs 2 and was made 3 times, so it is dropped. " 5" comes back as "5" and 2.7 as "2". p5
  // ("lots") and p6 ("-3") are dropped. The stock row is copied unchanged, even with quantity "0".
  auto rows = parse_json(R"([
    {"id":"p1","section":"parts","position":0,"data":{"quantity":"5","label":"A"}},
    {"id":"p2","section":"parts","position":1,"data":{"quantity":" 5"}},
    {"id":"p3","section":"parts","position":2,"data":{"quantity":"2"}},
    {"id":"p4","section":"parts","position":3,"data":{"quantity":2.7}},
    {"id":"p5","section":"parts","position":4,"data":{"quantity":"lots"}},
    {"id":"p6","section":"parts","position":5,"data":{"quantity":"-3"}},
    {"id":"s1","section":"stock","position":0,"data":{"quantity":"0","length":"6000"}}])");
  // The rows are patched at revision 0 while the task is a draft. The task is then put back in
  // production, as cutting would leave it.
  sql("UPDATE tasks SET status='draft' WHERE id='" + task_ + "'");
  ASSERT_TRUE(db_.patch_rows(task_, 0, RowPatch{read_rows(rows).value(), {}, std::nullopt}));
  sql("UPDATE tasks SET status='in_production' WHERE id='" + task_ + "'");
  sql("UPDATE reservations SET status='cut' WHERE piece_id='b1'");
  record_production(run_, "b1",
                    R"([{"sourceCutId":"p1"},{"sourceCutId":"p1"},{"sourceCutId":"p3"},{"sourceCutId":"p3"},)"
                    R"({"sourceCutId":"p3"},"stray",{"partDefinitionId":"p2"}])");
  sql("UPDATE reservations SET status='cut' WHERE piece_id='b2'");
  record_production(run_, "b2", R"([{"sourceCutId":"p1"}])");

  auto made = db_.replan_remaining(task_);
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->name, "Task \u2014 remaining");
  EXPECT_EQ(made->source_task_id, task_);
  EXPECT_EQ(made->status, "draft");
  EXPECT_EQ(made->revision, 0);
  EXPECT_EQ(json::write(made->settings), R"({"material":"steel","unit":"mm"})");
  auto snapshot = db_.snapshot(made->id);
  ASSERT_TRUE(snapshot);
  // Rows keep their original positions, with no renumbering, so p4 stays at position 3. Both p1
  // and s1 sit at position 0.
  EXPECT_EQ(json::write(*snapshot->get("rows")),
            R"([{"data":{"label":"A","quantity":"2"},"id":"p1","position":0,"section":"parts"},)"
            R"({"data":{"length":"6000","quantity":"0"},"id":"s1","position":0,"section":"stock"},)"
            R"({"data":{"quantity":"5"},"id":"p2","position":1,"section":"parts"},)"
            R"({"data":{"quantity":"2"},"id":"p4","position":3,"section":"parts"}])");
  EXPECT_EQ(status_of("tasks", task_), "superseded");
  EXPECT_EQ(status_of("runs", run_), "superseded");

  // The source task is now superseded, so a second replan is refused and the job still has exactly
  // two tasks.
  auto again = db_.replan_remaining(task_);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().message, "This task has already been completed or replanned.");
  auto tasks = db_.tasks(job_id_);
  EXPECT_EQ(tasks->size(), 2u);
}

// In a sheet task the counting is reversed: `partDefinitionId` counts and `sourceCutId` does not.
// So a goes from 4 to 3 and b stays at 3. Quantities are written as numbers, even when the input
// was the string "3".
TEST_F(ReleaseTest, ReplanOfASheetTaskWritesNumbers) {
  std::string sheet_task = seed_task("2d", R"({"lockedPlacements":[{"sheetDefinitionId":"d"}],"partGap":2})");
  auto rows = parse_json(R"([{"id":"a","section":"parts","position":0,"data":{"quantity":4}},
                             {"id":"b","section":"parts","position":1,"data":{"quantity":"3"}}])");
  ASSERT_TRUE(db_.patch_rows(sheet_task, 0, RowPatch{read_rows(rows).value(), {}, std::nullopt}));
  std::string sheet_run = seed_run(sheet_task, "{}", {R"({"sheetInstanceId":"s1"})"}, {}, "in_production");
  Lot sheet = receive(sheet_lot());
  reserve(sheet_run, "s1", sheet.id, "cut");
  record_production(sheet_run, "s1", R"([{"partDefinitionId":"a"},{"sourceCutId":"b"}])");

  auto made = db_.replan_remaining(sheet_task);
  ASSERT_TRUE(made) << made.error().message;
  // `lockedPlacements` is dropped and every other setting is kept.
  EXPECT_EQ(json::write(made->settings), R"({"partGap":2})");
  EXPECT_EQ(json::write(*db_.snapshot(made->id)->get("rows")),
            R"([{"data":{"quantity":3},"id":"a","position":0,"section":"parts"},)"
            R"({"data":{"quantity":3},"id":"b","position":1,"section":"parts"}])");
}

TEST_F(ReleaseTest, ReplanRefusalsChangeNothing) {
  // p1 needs 1 and was made once, so nothing is left and the replan is refused.
  auto rows = parse_json(R"([{"id":"p1","section":"parts","position":0,"data":{"quantity":"1"}}])");
  sql("UPDATE tasks SET status='draft' WHERE id='" + task_ + "'");
  ASSERT_TRUE(db_.patch_rows(task_, 0, RowPatch{read_rows(rows).value(), {}, std::nullopt}));
  sql("UPDATE reservations SET status='cut' WHERE piece_id='b1'");
  record_production(run_, "b1", R"([{"sourceCutId":"p1"}])");
  auto done = db_.replan_remaining(task_);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error().message, "All requested parts have already been produced.");

  // A produced value that is an object rather than an array makes the replan fail with the JSON
  // reader's message.
  sql("UPDATE production SET produced='{\"sourceCutId\":\"p1\"}'");
  auto damaged = db_.replan_remaining(task_);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().message, "invalid type: map, expected a sequence at line 1 column 0");

  // For an unknown task id, the database's "no rows" error comes back unchanged.
  EXPECT_EQ(db_.replan_remaining("missing").error().message, "Query returned no rows");
  // None of the three refusals created a task, changed the source task's status or released b2.
  EXPECT_EQ(count("tasks"), 1);
  EXPECT_EQ(status_of("tasks", task_), "draft");
  EXPECT_EQ(reservation("b2"), "reserved");
}

}  // namespace
}  // namespace trv::core::testing
