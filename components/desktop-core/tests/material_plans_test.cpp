/*
 * Checks how material plans are saved, reread and listed for one job of two steel tasks, each
 * seeded with one run over the same millimetre input and two planned bars. save_plan and changed
 * report a failed call without stopping the test. Each test alters runs, tasks or stored payloads
 * with raw SQL, then rereads plans to see inputsChanged recomputed against the job's current
 * results. It covers both job-wide plans and plans scoped to one run.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// Refusal text used both when the expected runs differ from the current ones and when no current
// result exists at all.
constexpr std::string_view kChanged = "The cutting results have changed. Refresh material requirements before saving.";

// One stock row S of length 6000 and no cuts. kBars holds bars S-1 and S-2 cut from it, and every
// seeded run shares them, so both tasks need the same stock.
const std::string kInput =
    R"({"unit":"mm","options":{"timeLimitMs":1000},"cuts":[],"stock":[{"id":"S","label":"Bar","length":6000}]})";
const std::vector<std::string> kBars = {R"({"stockInstanceId":"S-1","stockLength":6000})",
                                        R"({"stockInstanceId":"S-2","stockLength":6000})"};

class MaterialPlansTest : public InventoryTest {
 protected:
  MaterialPlansTest() {
    first_ = seed_task("1d", R"({"material":"Steel"})");
    second_ = seed_task("1d", R"({"material":"Steel"})");
    first_run_ = seed_run(first_, kInput, kBars, {}, "completed");
    second_run_ = seed_run(second_, kInput, kBars, {}, "approved");
  }

  // A null run_id saves a job-wide plan, and a run id saves a plan scoped to that run's task. On
  // failure the error is reported and an empty json::Value is returned.
  json::Value save_plan(const std::string& name, std::vector<std::string> expected,
                        const std::optional<std::string>& run_id = std::nullopt) {
    auto plan = db_.save_material_plan(job_id_, run_id, name, expected);
    EXPECT_TRUE(plan) << plan.error().message;
    return plan.value_or(json::Value());
  }
  // Rereads by id because inputsChanged is worked out at read time, not kept from the save. A
  // failed reread is reported and counts as unchanged.
  bool changed(const json::Value& plan) {
    auto reread = db_.material_plan(*plan.get("id")->as_string());
    EXPECT_TRUE(reread) << reread.error().message;
    return reread && reread->get("inputsChanged")->as_bool() == std::optional(true);
  }
  // Passes the task's current revision with an empty RowPatch. Even this empty edit marks the
  // task's plans changed.
  void edit(const std::string& task_id) {
    auto task = db_.task(task_id);
    ASSERT_TRUE(task);
    ASSERT_TRUE(db_.patch_rows(task_id, task->revision, RowPatch{}));
  }

  std::string first_, second_, first_run_, second_run_;
};

// The name is checked before the job, so a whitespace-only name is refused even for a job that
// does not exist. The expected runs must be exactly the current runs, with none left out or
// repeated.
TEST_F(MaterialPlansTest, SavingChecksTheNameAndTheRunsShown) {
  auto blank = db_.save_material_plan("no-such-job", std::nullopt, " \t ", {});
  ASSERT_FALSE(blank);
  EXPECT_EQ(blank.error().message, "Enter a material plan name.");

  // {first} misses the approved second run, {} misses both, and {first, second, second} names both
  // but repeats one. None of them writes a row.
  for (const auto& expected : {std::vector<std::string>{first_run_}, std::vector<std::string>{},
                               std::vector<std::string>{first_run_, second_run_, second_run_}}) {
    auto refused = db_.save_material_plan(job_id_, std::nullopt, "Plan", expected);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, kChanged);
  }
  EXPECT_EQ(count("material_plans"), 0);

  // The runs in another order than the answer lists them are the same runs.
  json::Value plan = save_plan("  Order 1 ", {second_run_, first_run_});
  EXPECT_EQ(*plan.get("name"), json::Value("Order 1"));
  EXPECT_EQ(*plan.get("inputsChanged"), json::Value(false));
  const json::Value& requirements = *plan.get("requirements");
  EXPECT_EQ(*requirements.get("jobId"), json::Value(job_id_));
  EXPECT_EQ(requirements.get("lines")->as_array()->size(), 1u);
  // A job-wide plan is stored with a NULL task_id and a created_at equal to the payload's
  // generatedAt.
  EXPECT_EQ(scalar(db_.conn, "SELECT count(*) FROM material_plans WHERE task_id IS NULL AND created_at=json_extract("
                             "payload,'$.generatedAt')"),
            1);

  // Without any current result there is nothing to save.
  sql("UPDATE runs SET status='failed'");
  // With every run failed there is no current result, so even an empty list is refused.
  auto empty = db_.save_material_plan(job_id_, std::nullopt, "Plan", {});
  ASSERT_FALSE(empty);
  EXPECT_EQ(empty.error().message, kChanged);
}

// The job-wide plan depends on both tasks, and each scoped plan on its own task alone. A change to
// one task therefore leaves the other task's scoped plan unchanged.
TEST_F(MaterialPlansTest, InputsChangedFollowsTheScopeOfThePlan) {
  json::Value job_wide = save_plan("Job", {first_run_, second_run_});
  json::Value first_only = save_plan("First", {first_run_}, first_run_);
  json::Value second_only = save_plan("Second", {second_run_}, second_run_);
  for (const auto* plan : {&job_wide, &first_only, &second_only}) EXPECT_FALSE(changed(*plan));

  // Approval and production keep the run that counts.
  sql("UPDATE runs SET status='approved' WHERE id='" + first_run_ + "'");
  sql("UPDATE tasks SET status='approved' WHERE id='" + first_ + "'");
  EXPECT_FALSE(changed(job_wide));
  EXPECT_FALSE(changed(first_only));
  // So does a later plain result of an approved task: the approved run still counts.
  seed_run(first_, kInput, kBars, {}, "completed");
  EXPECT_FALSE(changed(first_only));
  sql("UPDATE tasks SET status='draft' WHERE id='" + first_ + "'");
  // Back in draft, with its approved run superseded, the task counts the newer completed run
  // instead. That run differs from the saved first_run_, so plans naming it report a change.
  sql("UPDATE runs SET status='superseded' WHERE id='" + first_run_ + "'");
  EXPECT_TRUE(changed(first_only));
  EXPECT_TRUE(changed(job_wide));
  EXPECT_FALSE(changed(second_only));

  // Editing a task changes the plans of the job and of that task only.
  json::Value fresh = save_plan("Fresh", {db_.runs(first_)->front().id, second_run_});
  json::Value fresh_first = save_plan("Fresh first", {db_.runs(first_)->front().id}, db_.runs(first_)->front().id);
  EXPECT_FALSE(changed(fresh));
  edit(first_);
  EXPECT_TRUE(changed(fresh));
  EXPECT_TRUE(changed(fresh_first));
  EXPECT_FALSE(changed(second_only));
}

// A job-wide plan records each live task, including tasks without a result. The save with two runs
// is accepted while the third task has none. The plan then changes when that task gains a result,
// when a task joins the job, or when a task is cancelled.
TEST_F(MaterialPlansTest, TasksAddedOrGainingResultsChangeJobPlans) {
  std::string third = seed_task("1d", R"({"material":"Steel"})");
  json::Value plan = save_plan("Plan", {first_run_, second_run_});
  EXPECT_FALSE(changed(plan));
  // The task that had no result now has one.
  std::string third_run = seed_run(third, kInput, kBars, {}, "completed");
  EXPECT_TRUE(changed(plan));
  // A task added to the job.
  json::Value newer = save_plan("Newer", {first_run_, second_run_, third_run});
  EXPECT_FALSE(changed(newer));
  seed_task("2d");
  EXPECT_TRUE(changed(newer));
  // A cancelled task leaves the job's live tasks.
  json::Value latest = save_plan("Latest", {first_run_, second_run_, third_run});
  sql("UPDATE tasks SET status='cancelled' WHERE id='" + third + "'");
  EXPECT_TRUE(changed(latest));
}

// Listing sorts newest first with ascending ids among ties. It clamps a negative offset to 0 and a
// limit of 500 to 100 items, and reports the total of all matching plans.
TEST_F(MaterialPlansTest, ListingPagesAndScopes) {
  json::Value scoped = save_plan("Scoped", {first_run_}, first_run_);
  json::Value job_wide = save_plan("Job", {first_run_, second_run_});
  // Many plans saved at one instant: newest first, then by id.
  sql("UPDATE material_plans SET created_at='2026-01-01T00:00:00+00:00' WHERE id='" +
      *scoped.get("id")->as_string() + "'");
  // Copies the job-wide plan 120 times as copy-001 to copy-120; the zero padding makes text order
  // equal numeric order. All copies get a time older than the scoped plan's, which is older than
  // job_wide's, giving 122 plans.
  sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<120) "
      "INSERT INTO material_plans SELECT printf('copy-%03d',i),job_id,NULL,name,'2025-01-01T00:00:00+00:00',payload "
      "FROM material_plans, n WHERE id='" + *job_wide.get("id")->as_string() + "'");

  auto page = db_.material_plans(job_id_, std::nullopt, -5, 500);
  ASSERT_TRUE(page) << page.error().message;
  EXPECT_EQ(page->total, 122);
  ASSERT_EQ(page->items.size(), 100u);
  EXPECT_EQ(*page->items[0].get("id"), *job_wide.get("id"));
  EXPECT_EQ(*page->items[1].get("id"), *scoped.get("id"));
  EXPECT_EQ(*page->items[2].get("id"), json::Value("copy-001"));
  // A listed item holds only these five members, in key order, with no requirements payload.
  EXPECT_EQ(json::write(page->items[0]), R"({"complete":true,"createdAt":)" + json::write(*job_wide.get("requirements")->get("generatedAt")) +
                                             R"(,"id":)" + json::write(*job_wide.get("id")) +
                                             R"(,"inputsChanged":false,"name":"Job"})");

  // Offset 121 is the last of the 122 plans, so one item remains even with a limit of 0.
  page = db_.material_plans(job_id_, std::nullopt, 121, 0);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(*page->items[0].get("id"), json::Value("copy-120"));

  // Scoping to a task returns only plans saved with its run; job-wide plans, stored with a NULL
  // task, are left out.
  page = db_.material_plans(job_id_, first_, 0, 20);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 1);
  EXPECT_EQ(*page->items.at(0).get("id"), *scoped.get("id"));
  page = db_.material_plans("other-job", std::nullopt, 0, 20);
  ASSERT_TRUE(page);
  EXPECT_EQ(json::write(to_json(*page)), R"({"items":[],"total":0})");
}

// Payloads are parsed strictly for a single read and for a listing alike. A parse error's text,
// with its line and column, is passed on unchanged, and one unreadable payload fails the whole
// listing.
TEST_F(MaterialPlansTest, StoredPayloadsReadStrictly) {
  json::Value plan = save_plan("Plan", {first_run_, second_run_});
  std::string id = *plan.get("id")->as_string();
  std::string stored = text_scalar(db_.conn, "SELECT payload FROM material_plans");
  // Members in declaration order.
  EXPECT_EQ(stored.rfind(R"({"jobId":)", 0), 0u);

  auto reread = db_.material_plan("no-such-plan");
  ASSERT_FALSE(reread);
  EXPECT_EQ(reread.error().message, "Query returned no rows");

  const std::pair<std::string, std::string> cases[] = {
      {R"({"jobId":"j"})", "missing field `jobName` at line 1 column 13"},
      {R"(["j","n",null,{},"t",[],[]])", "invalid length 7, expected struct MaterialRequirements with 11 elements "
                                           "at line 1 column 27"},
      {R"({"jobId":"j","jobId":"k"})", "duplicate field `jobId` at line 1 column 20"},
  };
  for (const auto& [payload, message] : cases) {
    sql("UPDATE material_plans SET payload='" + payload + "'");
    auto broken = db_.material_plan(id);
    ASSERT_FALSE(broken) << payload;
    EXPECT_EQ(broken.error().message, message);
    auto listed = db_.material_plans(job_id_, std::nullopt, 0, 10);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message, message);
  }

  // The array form and absent optional members read too.
  std::string job_id = job_id_;
  sql("UPDATE material_plans SET payload='[\"" + job_id + "\",\"Job\",null,{\"" + first_ + "\":0,\"" + second_ +
      "\":0},\"t\",[],[{\"kind\":\"1d\",\"label\":\"Bar\",\"material\":\"m\",\"grade\":\"\",\"profile\":\"\","
      "\"length\":1,\"specialStock\":false,\"taskNames\":[],\"required\":1,\"committed\":0,\"available\":0,"
      "\"toPurchase\":1}],[],false,0,1]'");
  // An 11-element array is read by position. Its one line omits unitCost, which reads back as
  // null.
  auto array_form = db_.material_plan(id);
  ASSERT_TRUE(array_form) << array_form.error().message;
  EXPECT_TRUE(array_form->get("requirements")->get("lines")->as_array()->at(0).get("unitCost")->is_null());
  // Two live tasks saved as having no result, and they have results now.
  EXPECT_EQ(*array_form->get("inputsChanged"), json::Value(true));
}

}  // namespace
}  // namespace trv::core::testing
