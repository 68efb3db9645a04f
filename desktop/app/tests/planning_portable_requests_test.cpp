// Material-plan and portable-file requests through the frame: replies with sorted
// keys, the file work of export and import, and what a failure leaves behind.
#include "test_support.hpp"

namespace trv::app::testing {
namespace {

// The stored run's input: no cuts and one stock "S", a 6000 bar costing 2. It is spliced into SQL
// as a quoted literal, so it must contain no single quote.
const std::string kInput =
    R"({"unit":"mm","options":{"timeLimitMs":1000},"cuts":[],"stock":[{"id":"S","label":"Bar","length":6000,"cost":2}]})";

// Fixture with a project "Hall", its job "Frames", a task "Cut" whose settings name the material
// "Steel", and a completed run with one result piece. The run and the piece are written with raw
// SQL rather than through the run API.
class PlanningPortableTest : public StateTest {
 protected:
  PlanningPortableTest() {
    auto database = state_->database.lock();
    core::Database& db = **database;
    // The project's data keys are written b before a, so the export's `{"a":2,"b":1}` shows the
    // writer sorted them.
    auto project = db.save_entity(core::Entity{"", "project", "Hall", {}, {}, *json::parse(R"({"b":1,"a":2})"), ""});
    auto job = db.save_entity(core::Entity{"", "job", "Frames", project->id, {}, json::Value(json::Object()), ""});
    job_id_ = job->id;
    project_id_ = project->id;
    // This task's material setting is what the material lines report as `"material":"Steel"`, and
    // its name is what they list under taskNames.
    auto task = db.create_task(job_id_, "Cut", "1d", *json::parse(R"({"material":"Steel"})"));
    // The run row is inserted directly, so its id is made here. The row has revision 0, status
    // completed and a summary with wastePercent 5.
    run_id_ = core::id();
    // The statement is built by concatenation, so none of the ids, kInput or the timestamp may
    // hold a single quote.
    sql(db, "INSERT INTO runs(id,task_id,revision,kind,status,input,summary,metadata,created_at) VALUES('" + run_id_ +
                "','" + task->id + "',0,'1d','completed','" + kInput + "','{\"wastePercent\":5}','{}','" +
                core::now() + "')");
    // A single stored piece, S-1 at position 0, cut from the 6000 stock S. It is the one piece
    // behind the expected `"required":1` bar.
    sql(db, "INSERT INTO result_pieces VALUES('" + run_id_ +
                "','S-1',0,'{\"stockInstanceId\":\"S-1\",\"stockLength\":6000,\"cuts\":[]}')");
  }

  // Runs raw SQL against the locked database. A failed statement is reported with the database's
  // own message.
  static void sql(core::Database& db, const std::string& text) {
    auto ran = db.conn.execute_batch(text);
    ASSERT_TRUE(ran) << ran.error().message;
  }
  // Writes the path as a JSON string literal, with its quotes and any escapes, so it can be
  // spliced straight into a request.
  std::string quoted(const fs::path& path) { return json::write(json::Value(path.string())); }
  // Replaces the uppercase markers JOB, RUN and PROJECT with the fixture's ids. Keys such as
  // "jobId" and "runId" are untouched because find is case-sensitive.
  std::string with_ids(std::string text) {
    for (auto [marker, value] : {std::pair{std::string("JOB"), job_id_}, {std::string("RUN"), run_id_},
                                 {std::string("PROJECT"), project_id_}}) {
      // Each pass searches from the start again, so a value must never contain its own marker.
      for (std::size_t at; (at = text.find(marker)) != std::string::npos;) text.replace(at, marker.size(), value);
    }
    return text;
  }

  std::string job_id_;
  std::string project_id_;
  std::string run_id_;
};

// The job-wide reply opens with "complete" then "generatedAt", which is alphabetical order.
TEST_F(PlanningPortableTest, MaterialPlanRequestsAnswerWithSortedKeys) {
  const std::string job_wide = answer(with_ids(R"({"type":"material_requirements","jobId":"JOB"})"));
  // A position of 0 means the reply starts with these keys.
  EXPECT_EQ(job_wide.find(R"({"complete":true,"generatedAt":")"), 0u) << job_wide;
  // One line for bar "Bar": nothing is available or committed, so toPurchase equals required, 1.
  // With unitCost 2 from the stock, knownPurchaseCost is 1 × 2 = 2.0. The stock length 6000 is
  // written back as 6000.0.
  EXPECT_NE(job_wide.find(R"("knownPurchaseCost":2.0,"lines":[{"available":0,"committed":0,"grade":"","kind":"1d",)"
                          R"("label":"Bar","length":6000.0,"material":"Steel","profile":"","required":1,)"
                          R"("specialStock":false,"taskNames":["Cut"],"thickness":null,"toPurchase":1,)"
                          R"("unitCost":2.0,"width":null}],)"),
            std::string::npos)
      << job_wide;
  // With no run named, the scope has no task and the field is written as null.
  EXPECT_NE(job_wide.find(R"("scopeTaskId":null,)"), std::string::npos);
  // An absent run id and a null one both mean the whole job.
  const std::string with_null = answer(with_ids(R"({"type":"material_requirements","jobId":"JOB","runId":null})"));
  // Sorted keys put "generatedAt" before "jobId", so comparing from "jobId" on skips the timestamp
  // that differs between the two calls.
  EXPECT_EQ(with_null.substr(with_null.find("\"jobId\"")), job_wide.substr(job_wide.find("\"jobId\"")));

  // A name of only a space counts as empty after trimming and is refused.
  EXPECT_EQ(answer(with_ids(R"({"type":"save_material_plan","jobId":"JOB","name":" ","expectedRunIds":[]})")),
            "error: Enter a material plan name.");
  // The job has one completed run, so an empty expectedRunIds list no longer matches the current
  // results.
  EXPECT_EQ(answer(with_ids(R"({"type":"save_material_plan","jobId":"JOB","name":"P","expectedRunIds":[]})")),
            "error: The cutting results have changed. Refresh material requirements before saving.");
  // The name " Order " is stored trimmed, as "Order", once expectedRunIds matches the job's run.
  const std::string plan = answer(
      with_ids(R"({"type":"save_material_plan","jobId":"JOB","runId":"RUN","name":" Order ","expectedRunIds":["RUN"]})"));
  EXPECT_EQ(plan.find(R"({"id":")"), 0u) << plan;
  EXPECT_NE(plan.find(R"(","inputsChanged":false,"name":"Order","requirements":{"complete":true,)"), std::string::npos)
      << plan;
  // The id is parsed and written back as JSON, quotes included, so it can be spliced into the next
  // requests as is.
  const std::string plan_id = json::write(*json::parse(plan)->get("id"));
  // Reading the plan by id gives back the same bytes as the save's reply.
  EXPECT_EQ(answer(R"({"type":"material_plan","planId":)" + plan_id + "}"), plan);

  // A negative offset and a large limit are accepted, and the page still lists the one plan.
  const std::string page = answer(with_ids(R"({"type":"material_plans","jobId":"JOB","offset":-3,"limit":500})"));
  EXPECT_EQ(page.find(R"({"items":[{"complete":true,"createdAt":")"), 0u) << page;
  EXPECT_NE(page.find(R"(","id":)" + plan_id + R"(,"inputsChanged":false,"name":"Order"}],"total":1})"),
            std::string::npos)
      << page;
  // An unknown job gives an empty page with total 0, not an error.
  EXPECT_EQ(answer(R"({"type":"material_plans","jobId":"other","taskId":null,"offset":0,"limit":20})"),
            R"({"items":[],"total":0})");
  // An unknown plan id passes the database's no-rows text through as the error.
  EXPECT_EQ(answer(R"({"type":"material_plan","planId":"none"})"), "error: Query returned no rows");
}

TEST_F(PlanningPortableTest, ExportWritesTheSameSortedBytesAndFailuresKeepTheFile) {
  const fs::path file = home_ / "hall.trevamorix";
  // A successful export answers the JSON null.
  EXPECT_EQ(answer(with_ids(R"({"type":"export_portable","entityId":"PROJECT","path":)" + quoted(file) + "}")), "null");
  const std::string first = file_text(file);
  auto document = json::parse(first);
  ASSERT_TRUE(document);
  // Parsing the file and writing it again with sorted keys reproduces its bytes. The file is
  // therefore already in the writer's sorted form.
  EXPECT_EQ(json::write(*document, json::KeyOrder::Sorted), first);
  // Top-level keys run customer, data, exportedAt, and the project data comes out as a before b.
  EXPECT_EQ(first.find(R"({"customer":null,"data":{"a":2,"b":1},"exportedAt":")"), 0u) << first.substr(0, 80);

  EXPECT_EQ(answer(with_ids(R"({"type":"export_portable","entityId":"PROJECT","path":)" + quoted(file) + "}")), "null");
  // The same records give the same bytes apart from the time of the export.
  const std::string second = file_text(file);
  auto reread = json::parse(second);
  ASSERT_TRUE(reread);
  EXPECT_EQ(json::write(*reread, json::KeyOrder::Sorted), second);
  // The second document's exportedAt is replaced with the first one's, which leaves the timestamp
  // as the only difference between the two exports.
  reread->as_object()->set("exportedAt", *document->get("exportedAt"));
  EXPECT_EQ(json::write(*reread, json::KeyOrder::Sorted), first);

  // A job whose data no longer reads fails the export and leaves the file as it was.
  {
    auto database = state_->database.lock();
    // The data `{` does not parse, so exporting the project fails when it reaches this job.
    sql(**database, "UPDATE entities SET data='{' WHERE id='" + job_id_ + "'");
  }
  const std::string before = file_text(file);
  // The reader's parse error is passed through, and the file keeps the bytes of the earlier
  // export.
  EXPECT_EQ(answer(with_ids(R"({"type":"export_portable","entityId":"PROJECT","path":)" + quoted(file) + "}")),
            "error: EOF while parsing an object at line 1 column 1");
  EXPECT_EQ(file_text(file), before);
  {
    auto database = state_->database.lock();
    // The job data is restored to `{}` so that the next case fails only because of its path.
    sql(**database, "UPDATE entities SET data='{}' WHERE id='" + job_id_ + "'");
  }
  // A target whose parent directory does not exist fails with the OS error. The next check shows
  // the directory is not created.
  EXPECT_EQ(answer(with_ids(R"({"type":"export_portable","entityId":"PROJECT","path":)" +
                            quoted(home_ / "missing" / "x.trevamorix") + "}")),
            "error: No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(home_ / "missing"));
}

TEST_F(PlanningPortableTest, ImportReadsOneJsonValueFromTheFile) {
  const fs::path file = home_ / "job.trevamorix";
  // This time the job alone is exported, not its project.
  ASSERT_EQ(answer(with_ids(R"({"type":"export_portable","entityId":"JOB","path":)" + quoted(file) + "}")), "null");
  const std::string exported = file_text(file);
  const fs::path copy = home_ / "copy.trevamorix";
  // The trailing newline and CR LF after the single value are accepted by the import.
  write_text(copy, exported + "\n\r\n");
  const std::string imported = answer(R"({"type":"import_portable","path":)" + quoted(copy) + "}");
  // The reply is the new entity's id as a JSON string; the 38 counts its two quotes.
  ASSERT_EQ(imported.size(), 38u) << imported;
  // A job file gives a job of the same name, without project.
  EXPECT_NE(answer(R"({"type":"entity","entityId":)" + imported + "}").find(R"("name":"Frames","parentId":null)"),
            std::string::npos);

  // The job list is taken after the one successful import, so each failure below must leave it
  // unchanged.
  const std::string jobs_before = answer(R"({"type":"entities","kind":"job","query":"","offset":0,"limit":100})");
  struct Case {
    std::string content;
    std::string message;
  };
  // Columns count from 1. After the n characters of the export and one space, the extra `{` sits
  // at column n + 2; an export of 10 characters would put it at column 12. "[1]" and an object
  // with an empty jobs list are both valid JSON that the import refuses. The 200 nested brackets
  // go past the reader's depth limit.
  const Case cases[] = {
      {"", "error: EOF while parsing a value at line 1 column 0"},
      {exported + " {}", "error: trailing characters at line 1 column " + std::to_string(exported.size() + 2)},
      {"[1]", "error: Unsupported Trevamorix project file."},
      {R"({"version":1,"jobs":[]})", "error: Unsupported Trevamorix project file."},
      {std::string(200, '[') + std::string(200, ']'), "error: recursion limit exceeded at line 1 column 128"},
  };
  for (const auto& c : cases) {
    write_text(copy, c.content);
    EXPECT_EQ(answer(R"({"type":"import_portable","path":)" + quoted(copy) + "}"), c.message)
        << c.content.substr(0, 40);
  }
  // A directory path and a missing path fail with the OS errors for reading them.
  EXPECT_EQ(answer(R"({"type":"import_portable","path":)" + quoted(home_.path()) + "}"),
            "error: Is a directory (os error 21)");
  EXPECT_EQ(answer(R"({"type":"import_portable","path":)" + quoted(home_ / "none") + "}"),
            "error: No such file or directory (os error 2)");
  // None of the failed imports added a job.
  EXPECT_EQ(answer(R"({"type":"entities","kind":"job","query":"","offset":0,"limit":100})"), jobs_before);
}

}  // namespace
}  // namespace trv::app::testing
