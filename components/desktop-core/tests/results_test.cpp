/*
 * Tests how finish_run checks and stores a solver result, and how stored results are read back.
 * ResultsTest makes one job, and running creates a task of the given kind and starts a run on it;
 * finish passes a parsed result to finish_run. linear_result builds linear results from three
 * plans plus unplaced B cuts, so the placed and unplaced counts can match or miss the input's
 * quantities, and sheet_result builds sheet results. A refused result must leave the run running
 * with nothing stored. StoredResultsTest finishes one accepted linear run up front for the paging,
 * summary and rebuild tests.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

// Message for a result whose placed plus unplaced pieces differ from the requested quantities.
constexpr std::string_view kAccounting =
    "The solver did not account for every requested part. This result was not saved as a valid plan.";

// Linear input asking for 4 of A and 6 of B.
const std::string kLinearInput =
    R"({"material":"steel","unit":"mm","options":{"timeLimitMs":5000,"kerf":3},)"
    R"("cuts":[{"id":"A","label":"A","length":1000,"quantity":4},{"id":"B","label":"B","length":500,"quantity":6}],)"
    R"("stock":[{"id":"S","label":"Bar","length":6000}]})";

// count cuts of source, each labelled with source and of length 1000, whatever the source.
std::string cuts_of(const std::string& source, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ",";
    text += R"({"sourceCutId":")" + source + R"(","label":")" + source + R"(","length":1000.0})";
  }
  return text + "]";
}

// One bar plan; its fields other than cuts show up unchanged in stored payloads and summaries.
std::string plan(const std::string& id, const std::string& cuts) {
  return R"({"stockInstanceId":")" + id + R"(","stockLabel":"Bar","stockLength":6000.0,"cuts":)" + cuts +
         R"(,"waste":12.5,"wasteClass":"scrap","stockCost":null})";
}

// Plans S-10, S-2, S-1 (ids that do not sort in plan order) holding a + b cuts, and
// `unplaced` unplaced B pieces.
std::string linear_result(int a, int b, int unplaced, std::string extra = "") {
  // Example: linear_result(4, 5, 1) accounts for 4 A and 5 + 1 = 6 B, matching kLinearInput, while
  // (4, 4, 1) gives only 5 B and is refused.
  std::string unplaced_cuts = "[";
  for (int i = 0; i < unplaced; ++i) unplaced_cuts += std::string(i ? "," : "") + R"({"sourceCutId":"B","length":500.0})";
  unplaced_cuts += "]";
  return R"({"summary":{"totalCuts":)" + std::to_string(a + b) + R"(,"wastePercent":1.5},"plans":[)" +
         plan("S-10", cuts_of("A", a)) + "," + plan("S-2", cuts_of("B", b)) + "," + plan("S-1", "[]") +
         R"(],"unplacedCuts":)" + unplaced_cuts + R"(,"warnings":["w"],"solverStatus":"heuristic")" + extra + "}";
}

// Requests 3 of part P; sheet_result's default of 2 placed and 1 unplaced accounts for exactly 3.
const std::string kSheetInput =
    R"({"schemaVersion":1,"jobId":"j","unit":"mm","options":{"timeLimitMs":1000},)"
    R"("parts":[{"id":"P","name":"Plate","quantity":3}],"sheets":[{"id":"S","name":"Sheet","width":100,"height":50}]})";

std::string placement(int copy) {
  return R"({"partDefinitionId":"P","partInstanceId":"P-)" + std::to_string(copy) +
         R"(","partName":"Plate","outer":[{"x":0.0,"y":0.0}]})";
}

// solver is raw JSON placed into the result's solver member, so a test can pass an object or null.
std::string sheet_result(std::string solver, int placed = 2, int unplaced = 1) {
  std::string placements = "[";
  for (int i = 1; i <= placed; ++i) placements += std::string(i > 1 ? "," : "") + placement(i);
  placements += "]";
  std::string unplaced_parts = "[";
  for (int i = 0; i < unplaced; ++i) {
    unplaced_parts += std::string(i ? "," : "") + R"({"partInstanceId":"P-9","reason":"time_limit"})";
  }
  unplaced_parts += "]";
  return R"({"schemaVersion":1,"sheets":[{"sheetInstanceId":"S-1","sheetName":"Sheet","geometry":{"outer":[]},)"
         R"("placements":)" + placements + R"(}],"unplaced":)" + unplaced_parts +
         R"(,"warnings":["beta","last"],"solver":)" + solver + "}";
}

class ResultsTest : public DatabaseTest {
 protected:
  // Every task in these tests belongs to this one job.
  ResultsTest() : job_(save("job", "J")) {}

  // A running run of a new task of `kind` with the given input and task settings.
  std::string running(const std::string& kind, const std::string& input, const std::string& settings = "{\"s\":1}") {
    auto task = db_.create_task(job_.id, "T", kind, parse_json(settings));
    EXPECT_TRUE(task) << task.error().message;
    // Starts at task revision 0 with the given input.
    auto run = db_.start_run(task->id, 0, parse_json(input));
    EXPECT_TRUE(run) << run.error().message;
    // An empty id on failure lets later calls fail with their own errors instead of crashing.
    return run ? run->id : "";
  }
  Result<void> finish(const std::string& run_id, const std::string& result) {
    return db_.finish_run(run_id, parse_json(result));
  }
  void expect_nothing_stored(const std::string& run_id) {
    EXPECT_EQ(count("result_pieces") + count("unplaced"), 0);
    EXPECT_EQ(db_.run(run_id)->status, "running");
    // An untouched running run still has the summary "{}", so this also checks that no summary was
    // written.
    EXPECT_EQ(json::write(db_.run(run_id)->summary), "{}");
  }
  std::string items(const Page<json::Value>& page) {
    std::string text;
    for (const auto& item : page.items) text += json::write(item) + "\n";
    return text;
  }

  Entity job_;
};

TEST_F(ResultsTest, FinishStoresPiecesUnplacedSummaryAndMetadata) {
  auto run_id = running("1d", kLinearInput);
  // The result's own draftSettings is replaced by the task settings {"s":1}, and other extra
  // members are kept in metadata.
  auto finished = finish(run_id, linear_result(4, 5, 1, R"(,"draftSettings":"theirs","searchTimeMs":7)"));
  ASSERT_TRUE(finished) << finished.error().message;

  auto run = db_.run(run_id);
  EXPECT_EQ(run->status, "completed");
  EXPECT_EQ(json::write(run->summary), R"({"totalCuts":9,"wastePercent":1.5})");
  // Metadata holds what the summary, plans and unplaced lists do not: draftSettings, searchTimeMs,
  // solverStatus and warnings.
  EXPECT_EQ(json::write(run->metadata),
            R"({"draftSettings":{"s":1},"searchTimeMs":7,"solverStatus":"heuristic","warnings":["w"]})");
  // Positions follow plan order, not id order, which is why the ids S-10, S-2, S-1 were chosen.
  EXPECT_EQ(text_scalar(db_.conn, "SELECT group_concat(id||'@'||position,' ') FROM result_pieces"),
            "S-10@0 S-2@1 S-1@2");
  EXPECT_EQ(text_scalar(db_.conn, "SELECT payload FROM result_pieces WHERE id='S-1'"),
            R"({"cuts":[],"stockCost":null,"stockInstanceId":"S-1","stockLabel":"Bar","stockLength":6000.0,)"
            R"("waste":12.5,"wasteClass":"scrap"})");
  EXPECT_EQ(text_scalar(db_.conn, "SELECT payload FROM unplaced WHERE position=0"),
            R"({"length":500.0,"sourceCutId":"B"})");
  // A finished run refuses a second finish.
  EXPECT_EQ(db_.finish_run(run_id, parse_json(linear_result(4, 5, 1))).error().message,
            "This run is no longer active.");
}

TEST_F(ResultsTest, RefusalsStoreNothingAndLeaveTheRunRunning) {
  auto run_id = running("1d", kLinearInput);
  struct Case {
    std::string result;
    std::string expected;
  };
  // The first two cases are one B short and one B over. The duplicate S-1 plans fail on the unique
  // key only after a piece was written, yet nothing must remain.
  const Case cases[] = {
      {linear_result(4, 4, 1), std::string(kAccounting)},
      {linear_result(4, 6, 1), std::string(kAccounting)},
      {R"({"unplacedCuts":[]})", "The solver did not return result details."},
      {R"({"plans":{},"unplacedCuts":[]})", "The solver did not return result details."},
      {R"({"plans":[]})", "Missing unplaced details"},
      {"[]", "The solver did not return result details."},
      {linear_result(4, 5, 1, R"(,"miterPlanningVersion":1)"), "Unexpected miter result."},
      // Failures inside the transaction roll back the pieces already written.
      {R"({"plans":[)" + plan("S-1", cuts_of("A", 4)) + "," + plan("S-1", cuts_of("B", 5)) +
           R"(],"unplacedCuts":[{}]})",
       "UNIQUE constraint failed: result_pieces.run_id, result_pieces.id"},
      {R"({"plans":[)" + plan("S-1", cuts_of("A", 4)) + R"(,{"stockInstanceId":7,"cuts":)" + cuts_of("B", 6) +
           R"(}],"unplacedCuts":[]})",
       "Missing piece identifier"},
  };
  for (const auto& c : cases) {
    auto refused = finish(run_id, c.result);
    ASSERT_FALSE(refused) << c.expected;
    EXPECT_EQ(refused.error().message, c.expected);
    expect_nothing_stored(run_id);
  }

  // Altered stored input: cuts that are not an array give "Missing parts", and unparsable input
  // gives the parser's own error text.
  sql("UPDATE runs SET input='{\"cuts\":{}}'");
  EXPECT_EQ(finish(run_id, linear_result(4, 5, 1)).error().message, "Missing parts");
  sql("UPDATE runs SET input='{'");
  EXPECT_EQ(finish(run_id, linear_result(4, 5, 1)).error().message, json::parse("{").error().text());
  expect_nothing_stored(run_id);

  // A cancelled run is no longer active, and an unknown run id gives the database's no-rows
  // message.
  ASSERT_TRUE(db_.fail_run(run_id, "cancelled", "Optimization cancelled."));
  EXPECT_EQ(finish(run_id, linear_result(4, 5, 1)).error().message, "This run is no longer active.");
  EXPECT_EQ(finish("nope", linear_result(4, 5, 1)).error().message, "Query returned no rows");
}

TEST_F(ResultsTest, RequestedCountTakesOnlyNonNegativeIntegers) {
  auto run_id = running("1d", kLinearInput);
  // The stored input can only hold such quantities if it was changed after the start.
  sql(R"(UPDATE runs SET input='{"cuts":[{"quantity":4},{"quantity":6.0},{"quantity":"6"},{"quantity":-6},{}]}')");
  EXPECT_TRUE(finish(run_id, linear_result(4, 0, 0)));
}

// Sheet results need invariantsValid to be exactly true; false, a missing value, the string "true"
// or a null solver are all refused.
TEST_F(ResultsTest, SheetResultsNeedValidGeometryAndNameTheirFailure) {
  auto run_id = running("2d", kSheetInput);
  const std::string valid = R"({"status":"completed","invariantsValid":true})";
  struct Case {
    std::string result;
    std::string expected;
  };
  const Case cases[] = {
      {sheet_result(R"({"status":"completed"})"), "The layout failed its geometry checks."},
      {sheet_result(R"({"status":"completed","invariantsValid":false})"), "The layout failed its geometry checks."},
      {sheet_result(R"({"status":"completed","invariantsValid":"true"})"), "The layout failed its geometry checks."},
      {sheet_result("null"), "The layout failed its geometry checks."},
      // The count comes before the geometry.
      {sheet_result(R"({"invariantsValid":false})", 2, 0), std::string(kAccounting)},
      // A failed solve without a layout carries its reason as its warning, else as its
      // first invariant error.
      {R"({"sheets":[],"unplaced":[],"warnings":["2D nesting input is invalid: expected value"],)"
       R"("solver":{"status":"failed","invariantsValid":false,"invariantErrors":["The input could not be parsed."]}})",
       "2D nesting input is invalid: expected value"},
      {R"({"sheets":[],"unplaced":[],"warnings":[],)"
       R"("solver":{"status":"failed","invariantErrors":["Result serialization failed."]}})",
       "Result serialization failed."},
      // A layout that broke a rule names the first broken rule, not a preparation
      // warning about another part, the standing notice or the general geometry notice.
      {R"({"sheets":[],"unplaced":[],"warnings":["Part G has an invalid outer contour and cannot be nested.",)"
       R"("This beta result is a deterministic heuristic, not a proof of globally optimal nesting.",)"
       R"("The generated layout failed an internal geometry invariant and must not be exported.",)"
       R"("Part instances L-1 and L-2 overlap or violate the required gap.",)"
       R"("Part-in-hole placement and machine toolpath generation are not enabled."],)"
       R"("solver":{"status":"failed","invariantErrors":["Part instances L-1 and L-2 overlap or violate the required )"
       R"(gap."]}})",
       "Part instances L-1 and L-2 overlap or violate the required gap."},
      {R"({"sheets":[],"unplaced":[],"solver":{"status":"failed"}})", std::string(kAccounting)},
  };
  for (const auto& c : cases) {
    auto refused = finish(run_id, c.result);
    ASSERT_FALSE(refused) << c.result;
    EXPECT_EQ(refused.error().message, c.expected) << c.result;
    expect_nothing_stored(run_id);
  }

  // A cancelled solve with valid geometry is still stored as completed; the closing brace is cut
  // off so stoppedEarly can be appended.
  std::string kept = sheet_result(R"({"status":"cancelled","invariantsValid":true})");
  kept.erase(kept.size() - 1).append(R"(,"stoppedEarly":true})");
  ASSERT_TRUE(finish(run_id, kept));
  auto run = db_.run(run_id);
  EXPECT_EQ(run->status, "completed");
  // Sheet results carry no summary, so it is stored as the JSON text null.
  EXPECT_TRUE(run->summary.is_null());
  EXPECT_EQ(json::write(run->metadata),
            R"({"draftSettings":{"s":1},"schemaVersion":1,"solver":{"invariantsValid":true,"status":"cancelled"},)"
            R"("stoppedEarly":true,"warnings":["beta","last"]})");
  EXPECT_EQ(text_scalar(db_.conn, "SELECT summary FROM runs"), "null");
}

class StoredResultsTest : public ResultsTest {
 protected:
  StoredResultsTest() : linear_(running("1d", kLinearInput)) {
    EXPECT_TRUE(finish(linear_, linear_result(4, 5, 1)));
  }
  std::string linear_;
};

// Paging cases: a limit below 1 still returns one item, a negative offset starts at the first, and
// total counts every match, not just the page. The search ignores case and also matches member
// names in the stored text.
TEST_F(StoredResultsTest, PagesFilterAndBoundTheStoredText) {
  struct Case {
    bool unplaced;
    std::string query;
    std::int64_t offset, limit;
    std::string expected_ids;
    std::int64_t total;
  };
  const Case cases[] = {
      {false, "", 0, 100, "S-10 S-2 S-1 ", 3},
      {false, "", 1, 1, "S-2 ", 3},
      {false, "", 0, 0, "S-10 ", 3},
      {false, "", -5, -1, "S-10 ", 3},
      {false, "", 3, 10, "", 3},
      {false, "_", 0, 10, "S-10 S-2 S-1 ", 3},
      {false, "%", 0, 10, "S-10 S-2 S-1 ", 3},
      {false, "CUTS", 0, 10, "S-10 S-2 S-1 ", 3},  // member names are part of the text
      {false, "sourceCutId\":\"b", 0, 10, "S-2 ", 1},
      {false, "s-10", 0, 10, "S-10 ", 1},
      {false, "nothing", 0, 10, "", 0},
      {true, "", 0, 10, "B ", 1},
  };
  for (const auto& c : cases) {
    auto page = db_.result_page(linear_, c.unplaced, c.query, c.offset, c.limit);
    ASSERT_TRUE(page) << page.error().message;
    std::string ids;
    for (const auto& item : page->items) {
      const json::Value* id = item.get(c.unplaced ? "sourceCutId" : "stockInstanceId");
      ids += (id ? *id->as_string() : std::string("?")) + " ";
    }
    EXPECT_EQ(ids, c.expected_ids) << c.query << " " << c.offset << " " << c.limit;
    EXPECT_EQ(page->total, c.total) << c.query;
  }
  // An unknown run gives an empty page with total 0, not an error.
  for (bool unplaced : {false, true}) {
    auto empty = db_.result_page("nope", unplaced, "", 0, 10);
    EXPECT_TRUE(empty->items.empty());
    EXPECT_EQ(empty->total, 0);
  }
  EXPECT_EQ(json::write(to_json(*db_.result_page(linear_, true, "", 0, 1))),
            R"({"items":[{"length":500.0,"sourceCutId":"B"}],"total":1})");
}

// Summaries replace each piece's list with partCount: 2 placements for the sheet, and 5 or 0 cuts
// for the bars.
TEST_F(StoredResultsTest, SummariesDropTheListsAndCountTheParts) {
  auto sheet_run = running("2d", kSheetInput);
  ASSERT_TRUE(finish(sheet_run, sheet_result(R"({"invariantsValid":true})")));
  auto sheets = db_.result_summaries(sheet_run, "", 0, 10);
  ASSERT_TRUE(sheets) << sheets.error().message;
  EXPECT_EQ(items(*sheets), R"({"partCount":2,"sheetInstanceId":"S-1","sheetName":"Sheet"})" "\n");

  auto bars = db_.result_summaries(linear_, "", 1, 5);
  ASSERT_TRUE(bars) << bars.error().message;
  EXPECT_EQ(bars->total, 3);
  EXPECT_EQ(items(*bars),
            R"({"partCount":5,"stockCost":null,"stockInstanceId":"S-2","stockLabel":"Bar","stockLength":6000.0,)"
            R"("waste":12.5,"wasteClass":"scrap"})" "\n"
            R"({"partCount":0,"stockCost":null,"stockInstanceId":"S-1","stockLabel":"Bar","stockLength":6000.0,)"
            R"("waste":12.5,"wasteClass":"scrap"})" "\n");
  // The filter still sees the removed cut lists.
  auto filtered = db_.result_summaries(linear_, R"("label":"B")", 0, 10);
  EXPECT_EQ(filtered->total, 1);
  EXPECT_EQ(json::write(*filtered->items.front().get("stockInstanceId")), R"("S-2")");

  // Damaged payloads: cuts that are not an array count 0, a payload without cuts gets a null
  // partCount, and an unparsable payload summarises as null.
  sql(R"(UPDATE result_pieces SET payload='{"id":"x","cuts":7}' WHERE id='S-10';)"
      R"(UPDATE result_pieces SET payload='{"id":"y","note":1.50}' WHERE id='S-2';)"
      R"(UPDATE result_pieces SET payload='{"id":' WHERE id='S-1')");
  auto odd = db_.result_summaries(linear_, "", 0, 10);
  ASSERT_TRUE(odd) << odd.error().message;
  EXPECT_EQ(items(*odd), R"({"id":"x","partCount":0})" "\n" R"({"id":"y","note":1.5,"partCount":null})" "\n"
                         "null\n");
}

// In lists, an unparsable payload reads as null, but fetching that one piece by id returns the
// parser error.
TEST_F(StoredResultsTest, DamagedPayloadsReadAsNullExceptOneByOne) {
  sql("UPDATE result_pieces SET payload='{broken' WHERE id='S-2'; UPDATE unplaced SET payload='['");
  auto page = db_.result_page(linear_, false, "", 0, 10);
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->items[1].is_null());
  EXPECT_FALSE(page->items[2].is_null());
  auto whole = db_.complete_result(linear_);
  ASSERT_TRUE(whole) << whole.error().message;
  EXPECT_EQ(json::write(*whole->get("unplacedCuts")), "[null]");

  EXPECT_EQ(db_.result_piece(linear_, "S-2").error().message, json::parse("{broken").error().text());
  auto piece = db_.result_piece(linear_, "S-10");
  ASSERT_TRUE(piece);
  EXPECT_EQ(piece->get("cuts")->as_array()->size(), 4u);
  auto other = running("1d", kLinearInput);
  // A piece is looked up within its own run, so the same id under another run is not found.
  EXPECT_EQ(db_.result_piece(other, "S-10").error().message, "Query returned no rows");
}

// complete_result rebuilds the accepted result with the task settings as draftSettings.
TEST_F(StoredResultsTest, CompleteResultRebuildsTheAcceptedDocument) {
  auto whole = db_.complete_result(linear_);
  ASSERT_TRUE(whole) << whole.error().message;
  auto accepted = parse_json(linear_result(4, 5, 1));
  accepted.as_object()->set("draftSettings", parse_json(R"({"s":1})"));
  EXPECT_EQ(json::write(*whole), json::write(accepted));

  auto sheet_run = running("2d", kSheetInput, "null");
  auto pending = db_.complete_result(sheet_run);
  ASSERT_TRUE(pending);
  // A run not yet finished yields empty lists and an empty summary, with draftSettings null
  // because the task settings were null.
  EXPECT_EQ(json::write(*pending), R"({"draftSettings":null,"sheets":[],"summary":{},"unplaced":[]})");
  ASSERT_TRUE(finish(sheet_run, sheet_result(R"({"invariantsValid":true})")));
  EXPECT_EQ(json::write(*db_.complete_result(sheet_run)->get("sheets")->as_array()->front().get("sheetInstanceId")),
            R"("S-1")");

  sql("UPDATE runs SET metadata='not json' WHERE id='" + linear_ + "'");
  // Unreadable metadata is skipped, leaving only summary, plans and unplacedCuts.
  EXPECT_EQ(db_.complete_result(linear_)->as_object()->size(), 3u);  // summary, plans, unplacedCuts
  EXPECT_EQ(db_.complete_result("nope").error().message, "Query returned no rows");
}

TEST_F(StoredResultsTest, StoredRowsGoWithTheirTask) {
  // Deleting the task also removes its runs and their stored pieces and unplaced rows.
  ASSERT_TRUE(db_.delete_task(db_.run(linear_)->task_id));
  EXPECT_EQ(count("runs") + count("result_pieces") + count("unplaced"), 0);
}

}  // namespace
}  // namespace trv::core::testing
