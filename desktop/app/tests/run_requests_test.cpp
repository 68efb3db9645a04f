// Run and result requests over a run whose result is stored: the operations answer
// through the frame with sorted keys, and result_page chooses summaries only for
// pieces.
#include "test_support.hpp"

namespace trv::app::testing {
namespace {

// Linear input asking for 2 of A and 1 of B; the result places 2 A and leaves B.
const std::string kInput =
    R"({"unit":"mm","material":"steel","options":{"timeLimitMs":5000,"kerf":3},)"
    R"("cuts":[{"id":"A","label":"A","length":1000,"quantity":2},{"id":"B","label":"B","length":500,"quantity":1}],)"
    R"("stock":[{"id":"S","label":"Bar","length":6000}]})";
// One plan, S-1, holds both A cuts and B is left unplaced. Its keys are not in alphabetical order,
// so the sorted replies below show the reordering.
const std::string kResult =
    R"({"summary":{"totalCuts":2,"wastePercent":1.5},"plans":[)"
    R"({"stockInstanceId":"S-1","stockLabel":"Bar","stockLength":6000.0,"waste":12.5,"wasteClass":"scrap",)"
    R"("stockCost":null,"cuts":[{"sourceCutId":"A","label":"A","length":1000.0},)"
    R"({"sourceCutId":"A","label":"A","length":1000.0}]}],)"
    R"("unplacedCuts":[{"sourceCutId":"B","length":500.0}],"warnings":[],"solverStatus":"heuristic"})";

// Fixture that creates a job and a 1d task, starts run revision 0 with kInput and finishes it with
// kResult. A failure in either step is reported with the database's message.
class RunRequestsTest : public StateTest {
 protected:
  RunRequestsTest() {
    auto database = state_->database.lock();
    core::Database& db = **database;
    auto job = db.save_entity(core::Entity{"", "job", "J", {}, {}, json::Value(json::Object()), ""});
    auto task = db.create_task(job->id, "T", "1d", json::Value(json::Object()));
    task_id_ = task->id;
    auto run = db.start_run(task_id_, 0, *json::parse(kInput));
    EXPECT_TRUE(run) << run.error().message;
    run_id_ = run->id;
    auto finished = db.finish_run(run_id_, *json::parse(kResult));
    EXPECT_TRUE(finished) << finished.error().message;
  }

  // Replaces only the first "RUN" with the run id written as a JSON string; each request here
  // holds a single marker.
  std::string with_run(std::string request) {
    const std::string marker = "RUN";
    request.replace(request.find(marker), marker.size(), "\"" + run_id_ + "\"");
    return answer(request);
  }

  std::string task_id_;
  std::string run_id_;
};

TEST_F(RunRequestsTest, RunsAndTheirInputsComeBackWithSortedKeys) {
  const std::string run = answer(R"({"type":"run","runId":")" + run_id_ + R"("})");
  // The reply starts with createdAt, the first key in alphabetical order.
  EXPECT_EQ(run.find(R"({"createdAt":")"), 0u) << run;
  // A completed run carries a null error, and its kind 1d comes from the task.
  EXPECT_NE(run.find(R"(,"error":null,"id":")" + run_id_ + R"(","kind":"1d","metadata":{)"), std::string::npos) << run;
  EXPECT_NE(run.find(R"("status":"completed")"), std::string::npos) << run;
  // The runs list holds the same object, with the same bytes, as the single-run reply.
  EXPECT_EQ(answer(R"({"type":"runs","taskId":")" + task_id_ + R"("})"), "[" + run + "]");
  // An unknown task gives an empty list, not an error.
  EXPECT_EQ(answer(R"({"type":"runs","taskId":"none"})"), "[]");
  // The stored input comes back with sorted keys at every depth (kerf before timeLimitMs), and its
  // integers stay integers, as in kInput.
  EXPECT_EQ(with_run(R"({"type":"run_input","runId":RUN})"),
            R"({"cuts":[{"id":"A","label":"A","length":1000,"quantity":2},{"id":"B","label":"B","length":500,)"
            R"("quantity":1}],"material":"steel","options":{"kerf":3,"timeLimitMs":5000},"stock":[{"id":"S",)"
            R"("label":"Bar","length":6000}],"unit":"mm"})");
  EXPECT_EQ(answer(R"({"type":"run","runId":"none"})"), "error: Query returned no rows");
}

TEST_F(RunRequestsTest, ResultPageAnswersSummariesOnlyForPieces) {
  // The stored plan with its keys sorted, including those inside each cut. Its numbers keep the
  // 6000.0 form of kResult.
  const std::string piece =
      R"({"cuts":[{"label":"A","length":1000.0,"sourceCutId":"A"},{"label":"A","length":1000.0,"sourceCutId":"A"}],)"
      R"("stockCost":null,"stockInstanceId":"S-1","stockLabel":"Bar","stockLength":6000.0,"waste":12.5,)"
      R"("wasteClass":"scrap"})";
  // The summary form drops the cuts and adds partCount, here 2 for the two A cuts.
  const std::string summary =
      R"({"partCount":2,"stockCost":null,"stockInstanceId":"S-1","stockLabel":"Bar","stockLength":6000.0,)"
      R"("waste":12.5,"wasteClass":"scrap"})";
  const std::string unplaced = R"({"length":500.0,"sourceCutId":"B"})";
  // An absent, null or false summaryOnly gives the full piece; only true gives the summary. For
  // unplaced cuts, summaryOnly true still gives the plain unplaced item. The query "%" with offset
  // -1 and limit 0 still answers the single piece.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {R"({"type":"result_page","runId":RUN,"unplaced":false,"query":"","offset":0,"limit":10})", piece},
      {R"({"type":"result_page","runId":RUN,"unplaced":false,"query":"%","offset":-1,"limit":0,"summaryOnly":null})",
       piece},
      {R"({"type":"result_page","runId":RUN,"unplaced":false,"query":"","offset":0,"limit":10,"summaryOnly":false})",
       piece},
      {R"({"type":"result_page","runId":RUN,"unplaced":false,"query":"","offset":0,"limit":10,"summaryOnly":true})",
       summary},
      {R"({"type":"result_page","runId":RUN,"unplaced":true,"query":"","offset":0,"limit":10,"summaryOnly":true})",
       unplaced},
  };
  // Each case answers a page holding exactly one item, with total 1.
  for (const auto& [request, item] : cases)
    EXPECT_EQ(with_run(request), R"({"items":[)" + item + R"(],"total":1})") << request;
  // An unknown run gives an empty page rather than an error.
  EXPECT_EQ(answer(R"({"type":"result_page","runId":"none","unplaced":false,"query":"","offset":0,"limit":5})"),
            R"({"items":[],"total":0})");
  // A piece is found by its stock instance id; S-2 does not exist and gives the no-rows error.
  EXPECT_EQ(with_run(R"({"type":"result_piece","runId":RUN,"pieceId":"S-1"})"), piece);
  EXPECT_EQ(with_run(R"({"type":"result_piece","runId":RUN,"pieceId":"S-2"})"), "error: Query returned no rows");
  // The complete result holds the same sorted piece and unplaced item as the pages, plus the
  // summary.
  const std::string complete = with_run(R"({"type":"complete_result","runId":RUN})");
  EXPECT_NE(complete.find(R"("plans":[)" + piece + "]"), std::string::npos) << complete;
  EXPECT_NE(complete.find(R"("summary":{"totalCuts":2,"wastePercent":1.5})"), std::string::npos) << complete;
  EXPECT_NE(complete.find(R"("unplacedCuts":[)" + unplaced + "]"), std::string::npos) << complete;
}

}  // namespace
}  // namespace trv::app::testing
