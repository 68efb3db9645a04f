/*
 * Tests entity saving, reading, filtered paging, deletion of customers, projects and jobs,
 * finishing a job and the dashboard figures. They use `DatabaseTest`'s `save`, `make_task`, `sql`
 * and `count` helpers. Raw SQL builds states such as runs, production and reservations directly,
 * and after a refusal the tests compare row counts to show that nothing changed.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

using EntitiesTest = DatabaseTest;

// Each case breaks the first check it reaches, so the expected message also shows the order in
// which the checks run. For example, a blank name is reported before an unknown kind.
TEST_F(EntitiesTest, SaveChecksRunInOrderWithExactMessages) {
  auto customer = save("customer", "Acme");
  auto project = save("project", "Hall");
  struct Case {
    const char* what;
    Entity entity;
    std::string expected;
  };
  // Builds an entity with an empty id, which asks for a new record, an empty data object and no
  // update time.
  auto e = [](std::string id, std::string kind, std::string name, std::optional<std::string> parent,
              std::optional<std::string> cust) {
    return Entity{std::move(id), std::move(kind), std::move(name), std::move(parent), std::move(cust),
                  json::Value(json::Object()), ""};
  };
  const Case cases[] = {
      {"blank name before kind", e("", "Job", " \t\u3000", std::nullopt, std::nullopt), "Enter a name."},
      {"kind is case-sensitive", e("", "Job", "J", std::nullopt, std::nullopt), "Unknown record type."},
      {"project with a project parent", e("", "project", "P", project.id, std::nullopt),
       "Only jobs can belong to projects."},
      {"job under a customer", e("", "job", "J", customer.id, std::nullopt), "Only jobs can belong to projects."},
      {"parent naming nothing", e("", "job", "J", "", std::nullopt), "Query returned no rows"},
      {"customer naming nothing", e("", "job", "J", project.id, "missing"), "Query returned no rows"},
      {"customer link to a project", e("", "job", "J", project.id, project.id), "Select a customer record."},
      {"kind change", e(customer.id, "project", "P", std::nullopt, std::nullopt),
       "A record's type cannot be changed."},
  };
  for (const auto& c : cases) {
    auto saved = db_.save_entity(c.entity);
    ASSERT_FALSE(saved) << c.what;
    EXPECT_EQ(saved.error().message, c.expected) << c.what;
  }
  // No refused save left a row behind.
  EXPECT_EQ(count("entities"), 2);
}

TEST_F(EntitiesTest, SaveCreatesOrUpdatesAndKeepsTheNameAsTyped) {
  auto created = save("customer", "  Acme ", std::nullopt, std::nullopt, R"({"b":1,"a":[true]})");
  // New records get a generated 36-character id, and the name is stored with its spaces.
  EXPECT_EQ(created.id.size(), 36u);
  EXPECT_EQ(created.name, "  Acme ");
  auto read = db_.entity(created.id);
  ASSERT_TRUE(read);
  // Both the outer keys and the keys of the data object are written sorted, so "b" before "a"
  // comes back as "a" then "b".
  EXPECT_EQ(json::write(to_json(*read)),
            R"({"customerId":null,"data":{"a":[true],"b":1},"id":")" + created.id +
                R"(","kind":"customer","name":"  Acme ","parentId":null,"updatedAt":")" + created.updated_at + "\"}");

  // A caller-chosen id is kept. Saving the same id again updates the record, and leaving out the
  // customer clears the link.
  auto chosen = db_.save_entity(Entity{"my-id", "job", "Chosen", std::nullopt, created.id, json::Value(), ""});
  ASSERT_TRUE(chosen);
  EXPECT_EQ(chosen->id, "my-id");
  auto renamed = db_.save_entity(Entity{"my-id", "job", "Renamed", std::nullopt, std::nullopt, json::Value(), ""});
  ASSERT_TRUE(renamed);
  EXPECT_EQ(count("entities"), 2);
  EXPECT_EQ(db_.entity("my-id")->name, "Renamed");
  EXPECT_FALSE(db_.entity("my-id")->customer_id.has_value());

  auto missing = db_.entity("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "Query returned no rows");
}

TEST_F(EntitiesTest, PagesCountEveryMatch) {
  for (const char* name : {"Alpha", "beta", "Gamma_1"}) save("customer", name);
  // The day equals the name's length, so newest first is Gamma_1 (7), Alpha (5), then beta (4).
  sql("UPDATE entities SET updated_at='2026-01-0'||length(name)||'T00:00:00+00:00'");  // Alpha=5, beta=4, Gamma_1=7
  struct Case {
    const char* query;
    std::int64_t offset, limit;
    std::vector<std::string> names;
    std::int64_t total;
  };
  // A limit of 0 or a negative offset and limit still return the first item. An offset past the
  // end returns no items but the full total. "A" matches all three, including the lowercase a in
  // beta, so matching ignores case.
  const Case cases[] = {
      {"", 0, 10, {"Gamma_1", "Alpha", "beta"}, 3},
      {"", 0, 0, {"Gamma_1"}, 3},
      {"", -5, -1, {"Gamma_1"}, 3},
      {"", 2, 10, {"beta"}, 3},
      {"", 9, 10, {}, 3},
      {"A", 0, 10, {"Gamma_1", "Alpha", "beta"}, 3},
      {"_1", 0, 10, {"Gamma_1"}, 1},
      {"%", 0, 10, {"Gamma_1", "Alpha", "beta"}, 3},
      {"ph", 0, 10, {"Alpha"}, 1},
  };
  for (const auto& c : cases) {
    auto page = db_.entities_filtered("customer", c.query, c.offset, c.limit, std::nullopt);
    ASSERT_TRUE(page) << c.query;
    std::vector<std::string> names;
    for (const auto& item : page->items) names.push_back(item.name);
    EXPECT_EQ(names, c.names) << "query '" << c.query << "' offset " << c.offset << " limit " << c.limit;
    EXPECT_EQ(page->total, c.total) << c.query;
  }
  auto project = save("project", "P");
  save("job", "In project", project.id);
  save("job", "Loose");
  // The parent filter keeps only the job under this project.
  auto jobs = db_.entities_filtered("job", "", 0, 10, project.id);
  ASSERT_TRUE(jobs);
  ASSERT_EQ(jobs->total, 1);
  EXPECT_EQ(jobs->items[0].name, "In project");
  // An unknown kind gives an empty page, not an error.
  EXPECT_EQ(db_.entities_filtered("nothing", "", 0, 10, std::nullopt)->total, 0);
}

TEST_F(EntitiesTest, DeletingCustomersAndProjectsDetachesTheirRecords) {
  auto customer = save("customer", "Acme");
  auto project = save("project", "Hall", std::nullopt, customer.id);
  auto job = save("job", "Frame", project.id, customer.id);
  sql("UPDATE entities SET updated_at='2000-01-01T00:00:00+00:00'");

  // A missing customer reports the generic no-rows error, while a missing project gets its own
  // message.
  auto wrong = db_.delete_customer(project.id);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().message, "Only customer records can be deleted here.");
  EXPECT_EQ(db_.delete_customer("nope").error().message, "Query returned no rows");
  EXPECT_EQ(db_.delete_project("nope").error().message, "This project no longer exists. Reload the projects list.");
  EXPECT_EQ(db_.delete_project(job.id).error().message, "Only project records can be deleted here.");

  // Deleting the customer clears the job's customer link but keeps its parent and updates its time
  // stamp.
  ASSERT_TRUE(db_.delete_customer(customer.id));
  auto detached = db_.entity(job.id);
  EXPECT_FALSE(detached->customer_id);
  EXPECT_EQ(detached->parent_id, project.id);
  EXPECT_NE(detached->updated_at, "2000-01-01T00:00:00+00:00");

  ASSERT_TRUE(db_.delete_project(project.id));
  EXPECT_FALSE(db_.entity(job.id)->parent_id);
  // Deleting the project clears the job's parent; only the job remains.
  EXPECT_EQ(count("entities"), 1);
}

class JobDeletionTest : public DatabaseTest {
 protected:
  // A job with everything that can hang on it: task, rows, a finished run with a
  // stored piece and unplaced entry, a reservation, an attachment and plans.
  void SetUp() override {
    customer_ = save("customer", "Acme");
    project_ = save("project", "Hall", std::nullopt, customer_.id);
    job_ = save("job", "Frame", project_.id, customer_.id);
    task_ = make_task(job_.id);
    auto follow_on = make_task(job_.id, "Rest");
    // The follow-on task takes `task_` as its source within the same job, which does not block
    // deletion.
    sql("UPDATE tasks SET source_task_id='" + task_.id + "' WHERE id='" + follow_on.id + "';"
        "INSERT INTO task_rows VALUES('r1','" + task_.id + "','parts',0,'{}');"
        "INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) VALUES('run-1','" + task_.id +
        "',0,'1d','approved','{}','2026-01-01T00:00:00+00:00');"
        "INSERT INTO result_pieces VALUES('run-1','p1',0,'{}');"
        "INSERT INTO unplaced VALUES('run-1',0,'{}');"
        "INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location)"
        " VALUES('lot-1','Bar','1d','steel','','',6000,4,'A');"
        "INSERT INTO reservations VALUES('run-1','p1','lot-1','reserved');"
        "INSERT INTO attachments VALUES('a1','" + task_.id + "','f',x'00','{}');"
        "INSERT INTO material_plans VALUES('m1','" + job_.id + "',NULL,'plan','t','{}');"
        "INSERT INTO material_plans VALUES('m2','" + job_.id + "','" + task_.id + "','plan','t','{}');");
  }
  // Sums the rows hanging on the job; production and movements are left out because the refusal
  // test adds and removes them.
  std::int64_t dependants() {
    return count("tasks") + count("task_rows") + count("runs") + count("result_pieces") + count("unplaced") +
           count("reservations") + count("attachments") + count("material_plans");
  }
  Entity customer_, project_, job_;
  Task task_;
};

TEST_F(JobDeletionTest, RemovesEveryDependantButKeepsProjectCustomerAndLots) {
  ASSERT_TRUE(db_.delete_job(job_.id));
  EXPECT_EQ(dependants(), 0);
  // The project and customer remain, and the stock lot is kept.
  EXPECT_EQ(count("entities"), 2);
  EXPECT_EQ(count("stock_lots"), 1);
}

// The setups apply one after another: each removes the previous blocker and adds the next. The
// messages thus show the order a running run, production, movements and a cross-job source are
// checked in. The first case's setup is unused, because it is tried on the project.
TEST_F(JobDeletionTest, RefusalsComeInOrderAndDeleteNothing) {
  struct Case {
    std::string setup;
    std::string expected;
  };
  auto other_job = save("job", "Other");
  const Case cases[] = {
      {"", "Only job records can be deleted here."},  // the project, below
      {"INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) SELECT 'run-2',id,0,'1d','running',"
       "'{}','t' FROM tasks WHERE name='Task';"
       "INSERT INTO production VALUES('run-1','p1','op','{}','t');",
       "Stop the optimization before deleting this job."},
      {"DELETE FROM runs WHERE id='run-2';", "Jobs with recorded production cannot be deleted. Cancel the remaining work instead."},
      {"DELETE FROM production; INSERT INTO movements VALUES('mv','lot-1',-1,'cut','run-1',NULL,'t');",
       "Jobs with recorded production cannot be deleted. Cancel the remaining work instead."},
      {"DELETE FROM movements; UPDATE tasks SET job_id='" + other_job.id + "' WHERE name='Rest';",
       "This job has a task used as the source of remaining work in another job and must be kept."},
  };
  const std::int64_t before = dependants();
  EXPECT_EQ(db_.delete_job(project_.id).error().message, cases[0].expected);
  EXPECT_EQ(db_.delete_job("nope").error().message, "This job no longer exists. Reload the jobs list.");
  // Applies each setup before the call that it makes fail with the next message in order.
  for (std::size_t i = 1; i < std::size(cases); ++i) {
    sql(cases[i].setup);
    auto deleted = db_.delete_job(job_.id);
    ASSERT_FALSE(deleted) << i;
    EXPECT_EQ(deleted.error().message, cases[i].expected) << i;
  }
  // The temporary run is gone again, so the counts match the start and no refusal deleted
  // anything.
  EXPECT_EQ(dependants(), before);
  // The customer, project, job and other job are all still there.
  EXPECT_EQ(count("entities"), 4);
}

TEST_F(EntitiesTest, FinishJobNeedsEveryTaskDoneAndAnObjectDocument) {
  auto project = save("project", "P");
  auto job = save("job", "J", std::nullopt, std::nullopt, R"({"note":"keep"})");
  const std::string unfinished = "Complete every task's required production before finishing the job.";
  // The same message covers a job without tasks, a project and a missing id.
  EXPECT_EQ(db_.finish_job(job.id).error().message, unfinished);
  EXPECT_EQ(db_.finish_job(project.id).error().message, unfinished);
  EXPECT_EQ(db_.finish_job("nope").error().message, unfinished);

  auto first = make_task(job.id);
  auto second = make_task(job.id);
  sql("UPDATE tasks SET status='completed' WHERE id='" + first.id + "'");
  EXPECT_EQ(db_.finish_job(job.id).error().message, unfinished);
  // Completed and superseded tasks both count as done.
  sql("UPDATE tasks SET status='superseded' WHERE id='" + second.id + "'");
  ASSERT_TRUE(db_.finish_job(job.id));
  // The mark is added next to the job's other data keys, which are kept.
  EXPECT_EQ(json::write(db_.entity(job.id)->data), R"({"note":"keep","productionStatus":"completed"})");

  // A document that cannot hold the mark is refused instead of reported as finished.
  sql("UPDATE entities SET data='[1]',updated_at='x' WHERE id='" + job.id + "'");
  auto refused = db_.finish_job(job.id);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "This job's data is damaged, so it cannot be marked as finished.");
  // The refused job keeps its data and its update time.
  EXPECT_EQ(text_scalar(db_.conn, "SELECT data||updated_at FROM entities WHERE id='" + job.id + "'"), "[1]x");
}

TEST_F(EntitiesTest, DashboardCountsRecordsAndFreeStock) {
  EXPECT_EQ(json::write(*db_.dashboard()), R"({"available":0,"jobs":0,"projects":0,"reserved":0})");
  auto job = save("job", "J");
  save("project", "P");
  auto task = make_task(job.id);
  sql("INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location,archived) VALUES"
      "('l1','a','1d','s','','',1,3,'x',0),('l2','b','1d','s','','',1,5,'x',1);"
      "INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) VALUES('r','" + task.id +
      "',0,'1d','approved','{}','t');"
      "INSERT INTO result_pieces VALUES('r','p1',0,'{}'),('r','p2',1,'{}'),('r','p3',2,'{}'),('r','p4',3,'{}'),('r','p5',4,'{}');"
      "INSERT INTO reservations VALUES('r','p1','l2','reserved'),('r','p2','l2','reserved'),"
      "('r','p3','l2','reserved'),('r','p4','l2','reserved'),('r','p5','l1','cut');");
  // The expected -1 fits the unarchived lot's 3 less the 4 reserved pieces, even though those sit
  // on the archived lot. The cut reservation counts in neither figure.
  EXPECT_EQ(json::write(*db_.dashboard()), R"({"available":-1,"jobs":1,"projects":1,"reserved":4})");
}

}  // namespace
}  // namespace trv::core::testing
