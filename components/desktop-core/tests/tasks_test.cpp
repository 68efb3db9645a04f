/*
 * Tests of task creation, listing, reading and deletion, each run against a fresh database from
 * DatabaseTest. Every test sets up rows through save, make_task or raw SQL, calls one Database
 * method and then checks both the error text of the returned Result and the table counts left
 * behind. Together they fix the validation messages, the clearing of a completed job's status on
 * creation, that a refused job update leaves no task, and the order in which deletion refusals are
 * reported.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

using TasksTest = DatabaseTest;

// Only the exact lowercase kinds pass, so "1D", "2D", a trailing space or an empty kind are
// refused, and so is a name made only of spaces.
TEST_F(TasksTest, CreateChecksKindNameAndJob) {
  auto job = save("job", "J");
  auto customer = save("customer", "C");
  struct Case {
    std::string job_id, name, kind, expected;
  };
  // A job id that matches no entity returns the raw lookup error, while an existing entity of
  // another kind gets its own message.
  const Case cases[] = {
      {job.id, "T", "1D", "Choose a task name and 1D or 2D."},
      {job.id, "T", "2D", "Choose a task name and 1D or 2D."},
      {job.id, "T", "1d ", "Choose a task name and 1D or 2D."},
      {job.id, "T", "", "Choose a task name and 1D or 2D."},
      {job.id, "   ", "1d", "Choose a task name and 1D or 2D."},
      {"nope", "T", "1d", "Query returned no rows"},
      {customer.id, "T", "2d", "Tasks must belong to a job."},
  };
  for (const auto& c : cases) {
    auto made = db_.create_task(c.job_id, c.name, c.kind, json::Value());
    // The stream output names the failing case. ASSERT stops the loop at the first case that was
    // accepted.
    ASSERT_FALSE(made) << c.kind << "/" << c.name;
    EXPECT_EQ(made.error().message, c.expected) << c.kind << "/" << c.name;
  }
  // This is checked once after all the cases, so none of the refusals may have inserted a row.
  EXPECT_EQ(count("tasks"), 0);
}

TEST_F(TasksTest, CreateReopensTheJobAndReadsTheTaskBack) {
  auto job = save("job", "J", std::nullopt, std::nullopt, R"({"productionStatus":"completed","keep":1})");
  // Backdating every updated_at lets the check at the end prove that creating the task wrote a new
  // timestamp on the job.
  sql("UPDATE entities SET updated_at='2000-01-01T00:00:00+00:00'");
  // The name keeps its surrounding spaces, and the settings keys are deliberately unsorted.
  auto made = db_.create_task(job.id, " Cut ", "2d", parse_json(R"({"z":1,"a":{"y":2,"b":3}})"));
  ASSERT_TRUE(made) << made.error().message;
  EXPECT_EQ(made->id.size(), 36u);
  // The returned id is spliced in rather than predicted. The expected text shows sorted keys at
  // every depth (a before z, b before y), revision 0, a null sourceTaskId and status "draft".
  EXPECT_EQ(json::write(to_json(*made)), R"({"id":")" + made->id + R"(","jobId":")" + job.id +
                                             R"(","kind":"2d","name":" Cut ","revision":0,"settings":{"a":{"b":3,"y":2},"z":1},"sourceTaskId":null,"status":"draft"})");
  auto reopened = db_.entity(job.id);
  // Only productionStatus is removed from the job data, and the unrelated key survives.
  EXPECT_EQ(json::write(reopened->data), R"({"keep":1})");
  EXPECT_NE(reopened->updated_at, "2000-01-01T00:00:00+00:00");
}

TEST_F(TasksTest, FailedJobUpdateLeavesNoTaskBehind) {
  auto job = save("job", "J");
  // The trigger aborts every update of entities, so touching the job fails. Its message must come
  // back unchanged and the tasks table must stay empty.
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON entities BEGIN SELECT RAISE(ABORT,'job is read-only'); END;");
  auto made = db_.create_task(job.id, "T", "1d", json::Value());
  ASSERT_FALSE(made);
  EXPECT_EQ(made.error().message, "job is read-only");
  EXPECT_EQ(count("tasks"), 0);
}

TEST_F(TasksTest, ListsInCreationOrderAndReadsDamagedSettingsAsNull) {
  auto job = save("job", "J");
  // The names are inserted out of alphabetical order, so "BAC" proves the listing follows creation
  // order and not name order.
  for (const char* name : {"B", "A", "C"}) make_task(job.id, name);
  auto listed = db_.tasks(job.id);
  ASSERT_TRUE(listed);
  std::string names;
  for (const auto& t : *listed) names += t.name;
  EXPECT_EQ(names, "BAC");
  // A job with no tasks, even one that does not exist, lists as empty rather than failing.
  EXPECT_TRUE(db_.tasks("nope")->empty());

  sql("UPDATE tasks SET settings='{broken' WHERE name='A'");
  // Index 1 is task "A". Unparsable settings are read as null instead of failing the whole
  // listing.
  EXPECT_TRUE(db_.tasks(job.id)->at(1).settings.is_null());
  sql("UPDATE tasks SET revision='seven' WHERE name='C'");
  // A non-integer revision does fail a single read. Index 4 is the revision column of the task
  // query.
  EXPECT_EQ(db_.task(listed->at(2).id).error().message, "Invalid column type Text at index: 4, name: revision");
  EXPECT_EQ(db_.task("nope").error().message, "Query returned no rows");
}

TEST_F(TasksTest, DeleteRemovesEverythingOfTheTask) {
  auto job = save("job", "J");
  auto task = make_task(job.id);
  auto other = make_task(job.id, "Other");
  // The run is "approved", which does not block deletion. The other task's row and the job-level
  // plan with a NULL task_id are the rows that must survive.
  sql("UPDATE entities SET updated_at='2000-01-01T00:00:00+00:00';"
      "INSERT INTO task_rows VALUES('r','" + task.id + "','parts',0,'{}'),('r','" + other.id + "','parts',0,'{}');"
      "INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) VALUES('run','" + task.id +
      "',0,'1d','approved','{}','t');"
      "INSERT INTO result_pieces VALUES('run','p',0,'{}'); INSERT INTO unplaced VALUES('run',0,'{}');"
      "INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location)"
      " VALUES('lot','Bar','1d','s','','',1,1,'A');"
      "INSERT INTO reservations VALUES('run','p','lot','reserved');"
      "INSERT INTO attachments VALUES('a','" + task.id + "','f',x'00','{}');"
      "INSERT INTO material_plans VALUES('task-plan','" + job.id + "','" + task.id + "','p','t','{}'),"
      "('job-plan','" + job.id + "',NULL,'p','t','{}');");
  ASSERT_TRUE(db_.delete_task(task.id));
  EXPECT_EQ(count("tasks") + count("task_rows") + count("material_plans"), 3);  // the other task's, the job's plan
  // Every row hanging off the deleted task or its run is gone.
  EXPECT_EQ(count("runs") + count("result_pieces") + count("unplaced") + count("reservations") + count("attachments"), 0);
  // Deleting a task also touches the job's updated_at.
  EXPECT_NE(db_.entity(job.id)->updated_at, "2000-01-01T00:00:00+00:00");
}

TEST_F(TasksTest, DeleteRefusalsComeInOrder) {
  auto job = save("job", "J");
  auto task = make_task(job.id);
  auto follow_on = make_task(job.id, "Rest");
  // The follow-on task names this task as its source. One run is still running, and one finished
  // run has a piece, a reservation in state "cut" and a recorded production row.
  sql("UPDATE tasks SET source_task_id='" + task.id + "' WHERE id='" + follow_on.id + "';"
      "INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) VALUES('run','" + task.id +
      "',0,'1d','running','{}','t'),('done','" + task.id + "',0,'1d','approved','{}','t');"
      "INSERT INTO result_pieces VALUES('done','p',0,'{}');"
      "INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location)"
      " VALUES('lot','Bar','1d','s','','',1,1,'A');"
      "INSERT INTO reservations VALUES('done','p','lot','cut');"
      "INSERT INTO production VALUES('done','p','op','{}','t');");
  struct Step {
    std::string expected;
    std::string then;
  };
  // Each step gives the refusal expected next and the SQL that removes its cause. The last cause,
  // the follow-on task, is removed by deleting that task below.
  const Step steps[] = {
      {"Stop the optimization before deleting this task.", "DELETE FROM runs WHERE id='run'"},
      {"Tasks with recorded production cannot be deleted. Cancel the remaining work instead.",
       "DELETE FROM production"},
      {"This task has a remaining-work task and must be kept as its source.", ""},
  };
  for (const auto& step : steps) {
    auto deleted = db_.delete_task(task.id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error().message, step.expected);
    // A refused delete leaves both tasks in place.
    EXPECT_EQ(count("tasks"), 2);
    if (!step.then.empty()) sql(step.then);
  }
  // Deleting the follow-on first removes the source link, which is the last refusal.
  ASSERT_TRUE(db_.delete_task(follow_on.id));
  ASSERT_TRUE(db_.delete_task(task.id));
  // A second delete of the same id is refused with a reload message instead of succeeding
  // silently.
  EXPECT_EQ(db_.delete_task(task.id).error().message, "This task no longer exists. Reload the job.");
}

// The unknown key "x" is ignored, an absent sourceTaskId reads as empty and a null settings value
// is accepted. A missing revision, a floating-point revision or a non-object document are each
// refused with a field-level message.
TEST(TaskReader, ReadsTheJsonFormStrictly) {
  auto task = read_task(parse_json(
      R"({"id":"t","jobId":"j","name":"n","kind":"1d","revision":3,"settings":null,"status":"draft","x":[1]})"));
  ASSERT_TRUE(task) << task.error().message;
  EXPECT_EQ(task->revision, 3);
  EXPECT_FALSE(task->source_task_id);
  EXPECT_TRUE(task->settings.is_null());

  struct Case {
    const char* json;
    const char* expected;
  };
  const Case cases[] = {
      {R"({"id":"t","jobId":"j","name":"n","kind":"1d","settings":{},"status":"draft"})", "missing field `revision`"},
      {R"({"id":"t","jobId":"j","name":"n","kind":"1d","revision":3.0,"settings":{},"status":"draft"})",
       "invalid type: floating point `3.0`, expected i64"},
      {R"("task")", "invalid type: string \"task\", expected struct Task"},
  };
  for (const auto& c : cases) {
    auto refused = read_task(parse_json(c.json));
    ASSERT_FALSE(refused) << c.json;
    EXPECT_EQ(refused.error().message, c.expected) << c.json;
  }
}

}  // namespace
}  // namespace trv::core::testing
