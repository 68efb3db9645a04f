/*
 * Tests how the database exports a job or project to a portable JSON document and imports it again
 * through export_portable and import_portable. PortableTest builds on InventoryTest, and
 * seed_project fills in a customer, a project with two jobs, a linear task with rows, attachments
 * and runs in six states, and a sheet task linked to the linear one. Export tests read the result
 * through the at helpers, which return a shared null for missing keys so lookups can be chained.
 * Import tests feed exported or hand-built documents back and check the new records. Refusal tests
 * compare row counts of every table before and after, to show that nothing was written.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"
#include "trv/common/base64.hpp"

namespace trv::core::testing {
namespace {

// Tables read by row_counts; a refused import must leave every one of these counts unchanged.
constexpr std::string_view kTables[] = {"entities", "tasks", "task_rows", "attachments",
                                        "runs",     "result_pieces", "unplaced"};

// Minimal linear input with one cut of length 100 and one 6000 bar; every seeded run stores it,
// and the export test expects it back unchanged as the run input.
const std::string kLinearInput =
    R"({"unit":"mm","options":{"timeLimitMs":1000},"cuts":[{"id":"c","length":100,"quantity":1}],)"
    R"("stock":[{"id":"S","label":"Bar","length":6000}]})";

// One plan of a 6000 bar holding a single 100 cut of "c"; seeded runs store these as result plans
// and the export test compares them by value.
std::string bar(const std::string& id) {
  return R"({"stockInstanceId":")" + id + R"(","stockLength":6000.0,"cuts":[{"sourceCutId":"c","length":100.0}]})";
}

class PortableTest : public InventoryTest {
 protected:
  // A project of customer "Acme" with two jobs; the first job holds a linear task
  // with rows, an attachment and runs in several states, and a sheet task
  // re-planned from it.
  void seed_project() {
    // The project and the first job both name this customer, while the second job names none,
    // which is why the export gives that job a null customer.
    customer_ = save("customer", "Acme", std::nullopt, std::nullopt, R"({"phone":"1"})");
    project_ = save("project", "Hall", std::nullopt, customer_.id, R"({"site":"North"})");
    Entity first =
        save("job", "Frames", project_.id, customer_.id, R"({"productionStatus":"completed","note":"n"})");
    // Second job with no customer and no tasks; the export test expects an empty task list for it.
    save("job", "Doors", project_.id, std::nullopt, R"({})");

    // job_id_ points at Frames before the tasks are seeded, and the export test finds both tasks
    // under that job.
    job_id_ = first.id;
    linear_ = seed_task("1d", R"({"unit":"mm"})");
    RowPatch patch;
    // Row p1 carries inventoryLotId; importing drops it, as ImportOfAJobFile and forget_identity
    // both rely on.
    patch.upserts = {TaskRow{"p1", "parts", 0, parse_json(R"({"length":"100","inventoryLotId":"lot-9"})")},
                     TaskRow{"s1", "stock", 1, parse_json(R"({"length":"6000"})")}};
    ASSERT_TRUE(db_.patch_rows(linear_, 0, patch));
    // The second attachment has no bytes and a null report; the export test expects an empty
    // content string and a null report for it.
    const std::uint8_t bytes[] = {1, 2, 3, 250};
    ASSERT_TRUE(db_.add_attachment(linear_, "drawing.dxf", bytes, parse_json(R"({"ok":true})")));
    ASSERT_TRUE(db_.add_attachment(linear_, "empty.txt", {}, parse_json("null")));

    // The superseded run holds one plan and one unplaced cut; with the approved run below, it is
    // one of only two runs the export keeps.
    older_run_ = seed_run(linear_, kLinearInput, {bar("S-1")}, {R"({"sourceCutId":"c"})"}, "superseded");
    // Runs in these four states are left out of the export.
    for (std::string status : {"failed", "running", "cancelled", "interrupted"}) {
      seed_run(linear_, kLinearInput, {}, {}, status);
    }
    // Seeded last, so the export, which lists newest first, puts it first.
    newer_run_ = seed_run(linear_, kLinearInput, {bar("S-2"), bar("S-3")}, {}, "approved");

    sheet_ = seed_task("2d", R"({"unit":"mm"})");
    // The link is written with SQL directly, and the sheet task's exported sourceTaskId must then
    // equal linear_.
    sql("UPDATE tasks SET source_task_id='" + linear_ + "' WHERE id='" + sheet_ + "'");
  }

  // Records a failed export as a test failure but still returns a null value, so the test goes on
  // instead of crashing.
  json::Value export_of(const std::string& id) {
    auto document = db_.export_portable(id);
    EXPECT_TRUE(document) << document.error().message;
    return document.value_or(json::Value());
  }

  // Snapshot of the row count of each table in kTables, compared whole after each refused import.
  std::map<std::string, std::int64_t> row_counts() {
    std::map<std::string, std::int64_t> counts;
    for (auto table : kTables) counts[std::string(table)] = count(table);
    return counts;
  }

  Entity customer_;
  Entity project_;
  std::string linear_;
  std::string sheet_;
  std::string older_run_;
  std::string newer_run_;
};

// A missing key returns a reference to one static null, so a chain such as at(at(doc, "jobs"), 0)
// never dangles; unlike this overload, the index overload needs an array.
const json::Value& at(const json::Value& value, std::string_view key) {
  static const json::Value null_value;
  const json::Value* found = value.get(key);
  return found ? *found : null_value;
}
const json::Value& at(const json::Value& value, std::size_t index) { return value.as_array()->at(index); }

TEST_F(PortableTest, ExportCarriesTheProjectWithFinishedRunsOnly) {
  seed_project();
  json::Value document = export_of(project_.id);

  // Format, version and kind are the fields that import checks first.
  EXPECT_EQ(at(document, "format"), json::Value("trevamorix.desktop.project"));
  EXPECT_EQ(at(document, "version"), json::Value(1));
  EXPECT_EQ(at(document, "kind"), json::Value("project"));
  EXPECT_EQ(at(document, "name"), json::Value("Hall"));
  EXPECT_EQ(json::write(at(document, "customer")), R"({"data":{"phone":"1"},"id":")" + customer_.id +
                                                        R"(","name":"Acme"})");
  ASSERT_EQ(at(document, "jobs").as_array()->size(), 2u);
  const json::Value& frames = at(at(document, "jobs"), 0);
  EXPECT_EQ(at(frames, "name"), json::Value("Frames"));
  EXPECT_TRUE(at(at(at(document, "jobs"), 1), "customer").is_null());
  EXPECT_EQ(json::write(at(at(at(document, "jobs"), 1), "tasks")), "[]");

  const json::Value& linear = at(at(frames, "tasks"), 0);
  EXPECT_EQ(at(at(linear, "task"), "id"), json::Value(linear_));
  // The first row has four members at its top level.
  EXPECT_EQ(at(at(linear, "rows"), std::size_t{0}).as_object()->size(), 4u);
  // Newest first; the failed, running, cancelled and interrupted runs stay behind.
  const json::Array& runs = *at(linear, "runs").as_array();
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(at(at(runs[0], "run"), "id"), json::Value(newer_run_));
  EXPECT_EQ(at(at(runs[1], "run"), "id"), json::Value(older_run_));
  // Plans come back in stored order and equal the seeded bars S-2 then S-3.
  EXPECT_EQ(at(at(runs[0], "result"), "plans"), parse_json("[" + bar("S-2") + "," + bar("S-3") + "]"));
  EXPECT_EQ(json::write(at(at(runs[1], "result"), "unplacedCuts")), R"([{"sourceCutId":"c"}])");
  EXPECT_EQ(at(runs[0], "input"), parse_json(kLinearInput));

  EXPECT_EQ(json::write(at(linear, "attachments")),
            R"([{"content":"AQID+g==","name":"drawing.dxf","report":{"ok":true}},)"
            R"({"content":"","name":"empty.txt","report":null}])");
  EXPECT_EQ(at(at(at(at(frames, "tasks"), 1), "task"), "sourceTaskId"), json::Value(linear_));

  // The same records give the same document apart from the time of the export.
  json::Value again = export_of(project_.id);
  // exportedAt is copied over from the first export, because it is the only field expected to
  // differ between two exports of the same records.
  again.as_object()->set("exportedAt", at(document, "exportedAt"));
  EXPECT_EQ(json::write(again), json::write(document));
}

// An id of a customer is not exportable, an unknown id gives the database's no-rows message, and a
// job whose data fails to parse gives the parser's error text.
TEST_F(PortableTest, ExportRefusals) {
  seed_project();
  Entity broken = save("job", "Broken");
  sql("UPDATE entities SET data='{oops' WHERE id='" + broken.id + "'");
  struct Case {
    std::string id;
    std::string message;
  };
  const Case cases[] = {
      {customer_.id, "Choose a job or project to export."},
      {"nothing", "Query returned no rows"},
      {broken.id, "key must be a string at line 1 column 2"},
  };
  for (const auto& c : cases) {
    auto document = db_.export_portable(c.id);
    ASSERT_FALSE(document) << c.id;
    EXPECT_EQ(document.error().message, c.message);
  }
  // A broken customer record is carried with empty data.
  sql("UPDATE entities SET data='[' WHERE id='" + customer_.id + "'");
  EXPECT_EQ(json::write(at(export_of(project_.id), "customer")),
            R"({"data":{},"id":")" + customer_.id + R"(","name":"Acme"})");
}

// Clears what an import is expected to change, so that an exported document and the
// export of its import can be compared whole.
void forget_identity(json::Value& document) {
  json::Object& root = *document.as_object();
  root.erase("exportedAt");
  // The name is replaced rather than erased, because import appends " (imported)" to it.
  root.set("name", json::Value("?"));
  auto forget_customer = [](json::Value* customer) {
    if (customer && customer->is_object()) customer->as_object()->erase("id");
  };
  forget_customer(root.find("customer"));
  for (json::Value& job : *root.find("jobs")->as_array()) {
    forget_customer(job.get("customer"));
    // Import drops productionStatus from job data and keeps the other members, such as note.
    if (json::Object* data = job.get("data")->as_object()) data->erase("productionStatus");
    for (json::Value& task : *job.get("tasks")->as_array()) {
      // Import resets these task fields: new ids, revision 0 and draft status, and links pointing
      // at the new copies.
      for (std::string_view key : {"id", "jobId", "revision", "status", "sourceTaskId"}) {
        task.get("task")->as_object()->erase(key);
      }
      // Import drops inventoryLotId from every row.
      for (json::Value& row : *task.get("rows")->as_array()) row.get("data")->as_object()->erase("inventoryLotId");
      for (json::Value& run : *task.get("runs")->as_array()) {
        // Import gives runs new ids, revision -1 and status "imported".
        for (std::string_view key : {"id", "taskId", "revision", "status", "createdAt"}) {
          run.get("run")->as_object()->erase(key);
        }
      }
    }
  }
}

// Export, import and export again: apart from the fields cleared by forget_identity, the two
// documents must be written identically.
TEST_F(PortableTest, ExportImportExportKeepsEverythingButIdentity) {
  seed_project();
  json::Value first = export_of(project_.id);
  auto imported = db_.import_portable(first);
  ASSERT_TRUE(imported) << imported.error().message;

  json::Value second = export_of(*imported);
  EXPECT_EQ(at(second, "name"), json::Value("Hall (imported)"));
  const json::Value& tasks = at(at(at(second, "jobs"), 0), "tasks");
  // The link between the two tasks of the file points at the new copies.
  EXPECT_EQ(at(at(at(tasks, 1), "task"), "sourceTaskId"), at(at(at(tasks, 0), "task"), "id"));
  EXPECT_EQ(at(at(at(tasks, 0), "task"), "revision"), json::Value(0));
  EXPECT_EQ(at(at(at(tasks, 0), "task"), "status"), json::Value("draft"));
  const json::Value& run = at(at(at(at(tasks, 0), "runs"), 0), "run");
  // Imported runs get revision -1 and status "imported", whatever revision and state the file
  // held.
  EXPECT_EQ(at(run, "revision"), json::Value(-1));
  EXPECT_EQ(at(run, "status"), json::Value("imported"));
  EXPECT_FALSE(at(at(at(at(second, "jobs"), 0), "data"), "productionStatus").is_object());
  EXPECT_EQ(at(at(at(at(second, "jobs"), 0), "data"), "note"), json::Value("n"));

  forget_identity(first);
  forget_identity(second);
  EXPECT_EQ(json::write(second), json::write(first));
}

// Each import creates a new project and a new customer, so after two imports there are three
// customers: the seeded one plus one per import.
TEST_F(PortableTest, ImportingTwiceGivesIndependentRecords) {
  seed_project();
  json::Value document = export_of(project_.id);
  auto first = db_.import_portable(document);
  auto second = db_.import_portable(document);
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  for (const std::string& id : {*first, *second}) {
    auto project = db_.entity(id);
    ASSERT_TRUE(project);
    EXPECT_EQ(project->name, "Hall (imported)");
    EXPECT_NE(project->customer_id, std::optional(customer_.id));
  }
  // One new customer per import, shared by the project and the job naming it.
  EXPECT_EQ(scalar(db_.conn, "SELECT count(*) FROM entities WHERE kind='customer'"), 3);
  // Inside one import, the project and Frames share that import's new customer, while Doors, which
  // named no customer, stays without one.
  EXPECT_EQ(scalar(db_.conn, "SELECT count(*) FROM entities WHERE kind='job' AND customer_id="
                             "(SELECT customer_id FROM entities WHERE id='" + *first + "')"),
            1);
}

// A job file imports as a top-level job with no parent, keeping both tasks and the two exported
// runs.
TEST_F(PortableTest, ImportOfAJobFile) {
  seed_project();
  auto job = db_.import_portable(export_of(job_id_));
  ASSERT_TRUE(job) << job.error().message;
  auto record = db_.entity(*job);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->kind, "job");
  EXPECT_EQ(record->name, "Frames");
  EXPECT_FALSE(record->parent_id);
  auto tasks = db_.tasks(*job);
  ASSERT_TRUE(tasks);
  ASSERT_EQ(tasks->size(), 2u);
  auto runs = db_.runs((*tasks)[0].id);
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 2u);
  // The imported run's metadata keeps only draftSettings, here null.
  EXPECT_EQ(runs->front().metadata, parse_json(R"({"draftSettings":null})"));
  auto pieces = db_.result_page(runs->front().id, false, "", 0, 10);
  ASSERT_TRUE(pieces);
  // Two pieces, from the approved run's bars S-2 and S-3.
  EXPECT_EQ(pieces->total, 2);
  auto rows = db_.rows_by_ids((*tasks)[0].id, {"p1"});
  ASSERT_TRUE(rows && rows->size() == 1);
  EXPECT_EQ(json::write(rows->front().data), R"({"length":"100"})");
}

// Minimal job document; a non-empty extra is inserted before "jobs" and must end with a comma.
json::Value job_file(std::string tasks, std::string extra = "") {
  return parse_json(R"({"format":"trevamorix.desktop.project","version":1,"kind":"job",)" + extra +
                    R"("jobs":[{"name":"J","tasks":)" + tasks + "}]}");
}

// One exported task entry with revision 4 and status approved; more is appended after the rows
// array and must start with a comma, and source is raw JSON, either null or a quoted id.
std::string task_entry(const std::string& id, const std::string& more = "", const std::string& kind = "1d",
                       const std::string& source = "null") {
  return R"({"task":{"id":")" + id + R"(","jobId":"x","name":"T","kind":")" + kind +
         R"(","revision":4,"settings":{},"status":"approved","sourceTaskId":)" + source + R"(},"rows":[])" + more +
         "}";
}

// Each file is refused with its own message, and the row counts taken after seeding must stay the
// same. This also holds where a valid task comes before the broken one, so partial writes must be
// rolled back.
TEST_F(PortableTest, ImportRefusalsLeaveNothingBehind) {
  seed_project();
  const std::string good = task_entry("a");
  struct Case {
    json::Value file;
    std::string message;
  };
  const Case cases[] = {
      {parse_json("[]"), "Unsupported Trevamorix project file."},
      {parse_json(R"({"format":"trevamorix.desktop.project","version":1.0,"jobs":[]})"),
       "Unsupported Trevamorix project file."},
      {parse_json(R"({"format":"trevamorix.desktop.project","version":"1","jobs":[]})"),
       "Unsupported Trevamorix project file."},
      {parse_json(R"({"format":"trevamorix.desktop.project","version":1})"), "Missing jobs"},
      {parse_json(R"({"format":"trevamorix.desktop.project","version":1,"kind":"job","jobs":[],)"
                  R"("customer":{"id":"c","name":"C"}})"),
       "No jobs to import"},
      {parse_json(R"({"format":"trevamorix.desktop.project","version":1,"jobs":[{"tasks":[]}]})"),
       "Missing job name"},
      {parse_json(R"({"format":"trevamorix.desktop.project","version":1,"jobs":[{"name":"J"}]})"), "Missing tasks"},
      {job_file("[]", R"("customer":{"name":"C"},)"), "Missing portable customer ID"},
      {job_file("[]", R"("customer":{"id":"c"},)"), "Missing customer name"},
      {job_file("[" + good + R"(,{"task":{"id":"b"},"rows":[]}])"), "missing field `jobId`"},
      {job_file("[" + good + R"(,{"task":{"id":"b","jobId":"x","name":"T","kind":"1d","revision":0,)"
                             R"("settings":{},"status":"draft"}}])"),
       "invalid type: null, expected a sequence"},
      {job_file("[" + task_entry("b", "", "3d") + "]"), "Unsupported Trevamorix project file."},
      {job_file(R"([{"task":{"id":"b","jobId":"x","name":"T","kind":"1d","revision":0,"settings":{},)"
                R"("status":"draft","sourceTaskId":null},"rows":[{"id":"r","section":"notes","position":0,)"
                R"("data":{}}]}])"),
       "Invalid task row."},
      {job_file("[" + task_entry("b", R"(,"attachments":[{"content":1}])") + "]"), "Invalid attachment"},
      {job_file("[" + task_entry("b", R"(,"attachments":[{"content":"AA=="}])") + "]"), "Missing attachment name"},
      {job_file("[" + good + "," + task_entry("b", R"(,"runs":[{"result":{"plans":[{"id":"x"}]}}])") + "]"),
       "Invalid imported result"},
  };
  // Counts are taken once; a refused case that left rows behind would also fail every case after
  // it.
  const auto before = row_counts();
  for (const auto& c : cases) {
    auto imported = db_.import_portable(c.file);
    ASSERT_FALSE(imported) << c.message;
    EXPECT_EQ(imported.error().message, c.message);
    EXPECT_EQ(row_counts(), before) << c.message;
  }
}

// Attachment content must be strict base64; each malformed form is refused with its decoder
// message.
TEST_F(PortableTest, AttachmentContentIsStrictBase64) {
  const std::pair<std::string, std::string> cases[] = {
      {"AB*D", "Invalid symbol 42, offset 2."},
      {"ABCDE", "Invalid input length: 5"},
      {"Zh==", "Invalid last symbol 104, offset 1."},
      {"Zg", "Invalid padding"},
  };
  for (const auto& [content, message] : cases) {
    auto imported = db_.import_portable(
        job_file("[" + task_entry("t", R"(,"attachments":[{"content":")" + content + R"(","name":"n"}])") + "]"));
    ASSERT_FALSE(imported) << content;
    EXPECT_EQ(imported.error().message, message);
  }
  // No seed ran, so zero entities shows that not even the job record outlived the refusal.
  EXPECT_EQ(count("entities"), 0);
}

TEST_F(PortableTest, ImportedRunsAndLinksOfDamagedFiles) {
  // b and c name each other, d names itself, e names a task outside the file.
  auto job = db_.import_portable(job_file(
      "[" + task_entry("b", R"(,"runs":[{"input":{"i":1}},{"result":[1]}])", "2d", R"("c")") + "," +
      task_entry("c", R"(,"runs":[{"result":{"plans":[{"stockInstanceId":"p"}],"summary":{"s":1},"x":2}}])", "2d",
                 R"("b")") +
      "," + task_entry("d", "", "1d", R"("d")") + "," + task_entry("e", "", "1d", R"("elsewhere")") + "]"));
  ASSERT_TRUE(job) << job.error().message;
  auto tasks = db_.tasks(*job);
  ASSERT_TRUE(tasks);
  ASSERT_EQ(tasks->size(), 4u);
  EXPECT_EQ((*tasks)[0].source_task_id, std::optional((*tasks)[1].id));
  EXPECT_FALSE((*tasks)[1].source_task_id);
  EXPECT_FALSE((*tasks)[2].source_task_id);
  EXPECT_FALSE((*tasks)[3].source_task_id);

  // Runs keep the file's order; a result that is not an object leaves empty metadata.
  auto runs = db_.runs((*tasks)[0].id);
  ASSERT_TRUE(runs && runs->size() == 2);
  EXPECT_EQ((*runs)[0].metadata, parse_json("{}"));
  EXPECT_TRUE((*runs)[0].summary.is_null());
  EXPECT_EQ((*runs)[1].metadata, parse_json("{}"));
  auto input = db_.run_input((*runs)[0].id);
  ASSERT_TRUE(input);
  EXPECT_EQ(*input, parse_json(R"({"i":1})"));
  // A sheet task reads only sheets as pieces; plans stay in the metadata.
  runs = db_.runs((*tasks)[1].id);
  ASSERT_TRUE(runs && runs->size() == 1);
  EXPECT_EQ(runs->front().metadata, parse_json(R"({"plans":[{"stockInstanceId":"p"}],"x":2})"));
  EXPECT_EQ(runs->front().summary, parse_json(R"({"s":1})"));
  EXPECT_EQ(runs->front().kind, "2d");
  EXPECT_EQ(runs->front().revision, -1);
  EXPECT_EQ(count("result_pieces"), 0);
}

// A non-string name falls back to "Project (imported)", and a file with no jobs creates only the
// project entity, with empty data.
TEST_F(PortableTest, ProjectFileWithoutJobsAndDefaults) {
  auto project = db_.import_portable(
      parse_json(R"({"format":"trevamorix.desktop.project","version":1,"kind":"project","name":7,"jobs":[]})"));
  ASSERT_TRUE(project) << project.error().message;
  auto record = db_.entity(*project);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->name, "Project (imported)");
  EXPECT_EQ(record->data, parse_json("{}"));
  EXPECT_EQ(count("entities"), 1);
}

}  // namespace
}  // namespace trv::core::testing
