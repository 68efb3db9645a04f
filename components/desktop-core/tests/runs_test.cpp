/*
 * Tests solver-input validation and the run lifecycle stored in the database. Free helpers build
 * linear and sheet inputs as JSON text with swappable pieces, so each case changes just one list
 * or option. The fixture makes a job and a task for each test and starts runs with a task's id and
 * the revision the test holds for it. A run starts as running, and only one run can be running in
 * the whole database at a time. fail_run ends a running run with a terminal state, and reopening
 * the database marks a leftover running run interrupted.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

// A valid linear input; `cuts`, `stock` and `options` can be swapped out as text.
std::string linear_input(std::string cuts = R"([{"id":"A","label":"A","length":1000,"quantity":4}])",
                         std::string stock = R"([{"id":"S","label":"Bar","length":6000,"quantity":null}])",
                         std::string options = R"({"kerf":3,"trimStart":0,"trimEnd":0,"goal":"x",)"
                                               R"("allowMixedStockLengths":true,"timeLimitMs":5000})") {
  // With the defaults this describes four 1000-long cuts from unlimited 6000-long bars, which
  // passes validation and starts a run on the default task.
  return R"({"material":"steel","unit":"mm","options":)" + options + R"(,"cuts":)" + cuts + R"(,"stock":)" + stock +
         "}";
}

std::string sheet_input(std::string parts = R"([{"id":"P","name":"P","quantity":2}])",
                        std::string sheets = R"([{"id":"S","name":"S","width":100,"height":100}])") {
  // A minimal sheet input with two copies of one part on one 100 by 100 sheet; it is accepted for
  // kind "2d".
  return R"({"schemaVersion":1,"jobId":"j","unit":"mm","options":{"timeLimitMs":1000},"parts":)" + parts +
         R"(,"sheets":)" + sheets + "}";
}

// Keeps only the time limit in options and bare id-and-quantity rows, so the time-limit cases
// differ in nothing else; the limit text is inserted raw, which lets cases pass JSON literals such
// as null or a quoted string.
std::string with_time(const std::string& limit) {
  return linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S"}])", R"({"timeLimitMs":)" + limit + "}");
}

TEST(ValidateSolverInput, ChecksInOrderWithTheirTexts) {
  // Only a JSON integer written without a fraction or an exponent counts as a time. Zero gives the
  // range text, and so do integers from 2^53 up to the largest unsigned 64-bit value. A number
  // beyond that, like a missing or non-object options value, gives the positive-time text, and
  // that check fails before any list is looked at.
  const std::string positive = "Enter a positive optimization time.";
  const std::string range = "Time is outside the supported numeric range.";
  const std::string part_quantity = "Part quantities must be positive integers.";
  const std::string stock_quantity = "Stock quantities must be positive integers or unlimited.";
  // A missing or non-array list is reported as "Missing parts" or "Missing stock" whichever kind
  // is asked, since 1d reads cuts and stock and 2d reads parts and sheets. An empty list gives the
  // combined text.
  struct Case {
    std::string kind;
    std::string input;
    std::string expected;  // empty: accepted
  };
  // A part id must be a string, and duplicates are compared case-sensitively, separately from
  // stock ids. Quantities must be positive integers written without a fraction. Part quantities
  // may sum to 2^53-1, and one more gives the supported-range text; a sum past the unsigned 64-bit
  // range gives the shorter text. Stock quantity may be null or absent. A linear stock quantity
  // above 2^63-1 is refused, while a sheet quantity up to 2^64-1 is accepted.
  const Case cases[] = {
      // time limit
      {"1d", with_time("0"), range},
      {"1d", with_time("5000.0"), positive},
      {"1d", with_time("1e3"), positive},
      {"1d", with_time("-1"), positive},
      {"1d", with_time("null"), positive},
      {"1d", with_time("\"5000\""), positive},
      {"1d", with_time("9007199254740991"), ""},
      {"1d", with_time("9007199254740992"), range},
      {"1d", with_time("18446744073709551615"), range},
      {"1d", with_time("18446744073709551616"), positive},
      {"1d", "{}", positive},  // the first failing check wins over the missing rows
      {"1d", R"({"options":[5000],"cuts":[],"stock":[]})", positive},
      // lists by kind
      {"1d", sheet_input(), "Missing parts"},
      {"1d", R"({"options":{"timeLimitMs":1},"cuts":[{"id":"A","quantity":1}],"stock":{}})", "Missing stock"},
      {"2d", linear_input(), "Missing parts"},
      {"2d", sheet_input(), ""},
      {"1d", linear_input("[]"), "Add at least one part and one stock row."},
      {"2d", sheet_input(R"([{"id":"P","quantity":1}])", "[]"), "Add at least one part and one stock row."},
      // part rows
      {"1d", linear_input(R"([{"label":"A","quantity":1}])"), "Missing part ID"},
      {"1d", linear_input(R"([{"id":7,"quantity":1}])"), "Missing part ID"},
      {"1d", linear_input(R"(["A"])"), "Missing part ID"},
      {"1d", linear_input(R"([{"id":"A","quantity":1},{"id":"A","quantity":1}])"), "Duplicate part ID."},
      {"1d", linear_input(R"([{"id":"A","quantity":1},{"id":"a","quantity":1}])"), ""},
      {"1d", linear_input(R"([{"id":"S","quantity":1}])"), ""},  // part and stock ids are separate
      {"1d", linear_input(R"([{"id":"A","quantity":0}])"), part_quantity},
      {"1d", linear_input(R"([{"id":"A","quantity":2.0}])"), part_quantity},
      {"1d", linear_input(R"([{"id":"A","quantity":"3"}])"), part_quantity},
      {"1d", linear_input(R"([{"id":"A","quantity":null}])"), part_quantity},
      {"1d", linear_input(R"([{"id":"A","quantity":-2}])"), part_quantity},
      // part total boundary
      {"1d", linear_input(R"([{"id":"A","quantity":9007199254740990},{"id":"B","quantity":1}])"), ""},
      {"1d", linear_input(R"([{"id":"A","quantity":9007199254740991},{"id":"B","quantity":1}])"),
       "Part quantity exceeds the supported numeric range."},
      {"1d", linear_input(R"([{"id":"A","quantity":18446744073709551615},{"id":"B","quantity":1}])"),
       "Part quantity exceeds the numeric range."},
      // stock rows
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"label":"S"}])"), "Missing stock ID"},
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S1"},{"id":"S1"}])"), "Duplicate stock ID."},
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S","quantity":null},{"id":"T"}])"), ""},
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S","quantity":0}])"), stock_quantity},
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S","quantity":-1}])"), stock_quantity},
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S","quantity":3.0}])"), stock_quantity},
      // a linear stock quantity must fit the optimizer's signed 64-bit reading
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S","quantity":9223372036854775807}])"), ""},
      {"1d", linear_input(R"([{"id":"A","quantity":1}])", R"([{"id":"S","quantity":9223372036854775808}])"),
       stock_quantity},
      {"2d", sheet_input(R"([{"id":"P","quantity":1}])", R"([{"id":"S","quantity":18446744073709551615}])"), ""},
      {"2d", sheet_input(R"([{"id":"P","quantity":1}])", R"([{"id":"S","quantity":0}])"), stock_quantity},
  };
  // An empty expected text means the case must validate; otherwise the exact refusal text is
  // compared.
  for (const auto& c : cases) {
    auto checked = validate_solver_input(c.kind, parse_json(c.input));
    if (c.expected.empty()) {
      EXPECT_TRUE(checked) << c.input << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << c.input;
      EXPECT_EQ(checked.error().message, c.expected) << c.input;
    }
  }
}

class RunsTest : public DatabaseTest {
 protected:
  // Members are initialised in declaration order, so job_ exists before make_task uses its id.
  RunsTest() : job_(save("job", "J")), task_(make_task(job_.id)) {}

  // Starts a run on the fixture task or on the given one, passing the revision held in the test's
  // Task copy, so a test that changes the stored revision must pass it explicitly.
  Result<core::Run> start(const std::string& input, const Task* task = nullptr) {
    const Task& target = task ? *task : task_;
    return db_.start_run(target.id, target.revision, parse_json(input));
  }
  // For starts expected to succeed: a failure is recorded and an empty Run is returned so the test
  // can continue.
  core::Run started(const std::string& input, const Task* task = nullptr) {
    auto run = start(input, task);
    EXPECT_TRUE(run) << run.error().message;
    return run.value_or(core::Run{});
  }

  Entity job_;
  Task task_;
};

TEST_F(RunsTest, StartRefusesAndStoresNothing) {
  auto sheet_task = make_task(job_.id, "Sheets", "2d");
  // Raising the stored revision to 2 makes revision 1 an unsaved draft.
  sql("UPDATE tasks SET revision=2 WHERE id='" + task_.id + "'");
  struct Case {
    std::string task_id;
    std::int64_t revision;
    std::string input;
    std::string expected;
  };
  const std::string mitred = linear_input(R"([{"id":"A","quantity":1,"miter":{"startAngle":45}}])");
  // Each case fails on one check: an unknown task, a stale revision, empty cuts, miter data
  // without miter planning, and a linear input sent to a 2d task.
  const Case cases[] = {
      {"nope", 0, linear_input(), "Query returned no rows"},
      {task_.id, 1, linear_input(), "Save your draft before running optimization."},
      {task_.id, 2, linear_input("[]"), "Add at least one part and one stock row."},
      {task_.id, 2, mitred, "Miter metadata requires miter planning to be enabled."},
      {sheet_task.id, 0, linear_input(), "Missing parts"},
  };
  for (const auto& c : cases) {
    auto run = db_.start_run(c.task_id, c.revision, parse_json(c.input));
    ASSERT_FALSE(run) << c.expected;
    EXPECT_EQ(run.error().message, c.expected);
  }
  // An approved task is refused with the draft text even at its current revision.
  sql("UPDATE tasks SET status='approved' WHERE id='" + task_.id + "'");
  EXPECT_EQ(db_.start_run(task_.id, 2, parse_json(linear_input())).error().message,
            "Save your draft before running optimization.");
  // The material-group checks are for linear inputs only.
  EXPECT_TRUE(db_.start_run(sheet_task.id, 0,
                            parse_json(sheet_input(R"([{"id":"P","quantity":1,"miter":{"startAngle":45}}])"))));
  // Only the sheet run above was stored; none of the refusals added a row.
  EXPECT_EQ(count("runs"), 1);
}

TEST_F(RunsTest, StartRecordsARunningRunWithItsInputAndSettings) {
  sql("UPDATE tasks SET settings='{\"unit\":\"mm\",\"kerf\":3}'");
  std::string input = R"({"unit":"mm","stock":[{"quantity":null,"id":"S"}],"material":"x",)"
                      R"("options":{"timeLimitMs":5000},"cuts":[{"quantity":4,"id":"A","length":1.50}]})";
  auto run = started(input);
  // The run starts at the task's revision 0 with status running and an empty summary, and the
  // task's settings are copied under draftSettings.
  EXPECT_EQ(run.id.size(), 36u);
  EXPECT_EQ(json::write(to_json(run)),
            R"({"createdAt":")" + run.created_at + R"(","error":null,"id":")" + run.id +
                R"(","kind":"1d","metadata":{"draftSettings":{"kerf":3,"unit":"mm"}},"revision":0,)"
                R"("status":"running","summary":{},"taskId":")" + task_.id + R"("})");
  // The stored input is rewritten with sorted keys and 1.50 as 1.5, yet it still compares equal to
  // the parsed input.
  EXPECT_EQ(text_scalar(db_.conn, "SELECT input FROM runs"),
            R"({"cuts":[{"id":"A","length":1.5,"quantity":4}],"material":"x","options":{"timeLimitMs":5000},)"
            R"("stock":[{"id":"S","quantity":null}],"unit":"mm"})");
  auto stored = db_.run_input(run.id);
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, parse_json(input));

  auto null_settings = make_task(job_.id, "Plain", "2d");
  sql("UPDATE tasks SET settings='null' WHERE id='" + null_settings.id + "'");
  // The first run is failed so that the next start is not refused as busy; a task whose settings
  // are JSON null records draftSettings as null.
  ASSERT_TRUE(db_.fail_run(run.id, "failed", "x"));
  EXPECT_EQ(json::write(started(sheet_input(), &null_settings).metadata), R"({"draftSettings":null})");
}

TEST_F(RunsTest, OnlyOneRunningRunInTheWholeDatabase) {
  const std::string busy = "An optimization is already running. Cancel it or wait for it to finish.";
  auto other = make_task(job_.id, "Other");
  auto first = started(linear_input());
  // The busy check spans tasks: the other task is refused too while the first run is running.
  EXPECT_EQ(start(linear_input()).error().message, busy);
  EXPECT_EQ(start(linear_input(), &other).error().message, busy);

  // Cancelling the running run frees the slot for the other task.
  ASSERT_TRUE(db_.fail_run(first.id, "cancelled", "Optimization cancelled."));
  auto second = started(linear_input(), &other);

  // Reopening marks the leftover run interrupted, which frees the slot.
  db_ = open_database(dir_ / "db.sqlite");
  EXPECT_EQ(db_.run(second.id)->status, "interrupted");
  EXPECT_TRUE(start(linear_input()));
  // The cancelled, interrupted and new runs are all kept.
  EXPECT_EQ(count("runs"), 3);
}

TEST_F(RunsTest, FailRunEndsOnlyRunningRuns) {
  auto run = started(linear_input());
  // The statuses here are all refused: completed, running, a mixed-case spelling and the empty
  // string; the lower-case failed, cancelled and interrupted used below are accepted.
  for (const char* status : {"completed", "running", "Failed", ""}) {
    auto refused = db_.fail_run(run.id, status, "x");
    ASSERT_FALSE(refused) << status;
    EXPECT_EQ(refused.error().message, "Invalid terminal state.");
  }
  EXPECT_EQ(db_.run(run.id)->status, "running");

  ASSERT_TRUE(db_.fail_run(run.id, "failed", "Worker crashed"));
  // Failing an already ended run succeeds without changing it, so the first failure's status and
  // error stay; an unknown id also succeeds.
  ASSERT_TRUE(db_.fail_run(run.id, "cancelled", "Optimization cancelled."));
  EXPECT_TRUE(db_.fail_run("nope", "interrupted", "x"));
  auto ended = db_.run(run.id);
  EXPECT_EQ(ended->status, "failed");
  EXPECT_EQ(ended->error, "Worker crashed");

  // A completed run is likewise left as it is, error included.
  sql("UPDATE runs SET status='completed',error=NULL");
  ASSERT_TRUE(db_.fail_run(run.id, "interrupted", "x"));
  EXPECT_EQ(db_.run(run.id)->status, "completed");
  EXPECT_FALSE(db_.run(run.id)->error);
}

TEST_F(RunsTest, ListsNewestFirstAndReadsDamagedDocumentsAsNull) {
  auto other = make_task(job_.id, "Other");
  // The rows are inserted by hand to control created_at; the two tie rows share a timestamp, and
  // "elsewhere" belongs to another task.
  sql("INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) VALUES"
      "('old','" + task_.id + "',0,'1d','failed','{}','2026-01-01T00:00:00+00:00'),"
      "('tie-1','" + task_.id + "',0,'1d','failed','{}','2026-01-02T00:00:00+00:00'),"
      "('new','" + task_.id + "',1,'1d','failed','{}','2026-01-03T00:00:00.5+00:00'),"
      "('tie-2','" + task_.id + "',0,'1d','failed','{}','2026-01-02T00:00:00+00:00'),"
      "('elsewhere','" + other.id + "',0,'1d','failed','{}','2027-01-01T00:00:00+00:00');"
      "UPDATE runs SET summary='{broken',metadata='' WHERE id='old'");
  auto listed = db_.runs(task_.id);
  ASSERT_TRUE(listed) << listed.error().message;
  std::string ids;
  for (const auto& run : *listed) ids += run.id + " ";
  // The list runs newest first, places tie-2 before tie-1, and holds only runs of the asked task.
  EXPECT_EQ(ids, "new tie-2 tie-1 old ");
  // A damaged summary and empty metadata read back as null instead of failing the list.
  EXPECT_TRUE(listed->back().summary.is_null());
  EXPECT_TRUE(listed->back().metadata.is_null());
  EXPECT_TRUE(db_.runs("nope")->empty());

  EXPECT_EQ(db_.run("nope").error().message, "Query returned no rows");
  EXPECT_EQ(db_.run_input("nope").error().message, "Query returned no rows");
  // Trailing text after valid JSON makes run_input fail with the JSON parser's own error text.
  sql("UPDATE runs SET input='{\"a\":1} x' WHERE id='old'");
  EXPECT_EQ(db_.run_input("old").error().message, json::parse("{\"a\":1} x").error().text());
  // A text revision fails the whole list with the SQL layer's column-type text.
  sql("UPDATE runs SET revision='r1' WHERE id='new'");
  EXPECT_EQ(db_.runs(task_.id).error().message, "Invalid column type Text at index: 2, name: revision");
}

}  // namespace
}  // namespace trv::core::testing
