/*
 * Exercises the task-row store through a fixture that creates one job and one task before each
 * test, and sends every write through a helper that parses patch JSON into a RowPatch and applies
 * it at a given revision. The tests cover paged and text-filtered reads, lookups by id, and the
 * order in which a patch is refused: revision, then status, then row shape. They also cover the
 * order in which an accepted patch is applied, the snapshot's row order, and the row reader's
 * refusal texts. Revisions start at 0 and each accepted patch raises them by one, so later patches
 * in a test pass the next revision.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

class RowsTest : public DatabaseTest {
 protected:
  // Runs before each test, so every test starts with a fresh job and a task belonging to it; every
  // row call uses that task's id.
  void SetUp() override {
    job_ = save("job", "J");
    task_ = make_task(job_.id);
  }
  // Joins row ids with commas and no trailing separator, so an empty list gives the empty string
  // that the cases compare against.
  std::string ids(const std::vector<TaskRow>& rows) {
    std::string out;
    for (const auto& row : rows) out += (out.empty() ? "" : ",") + row.id;
    return out;
  }
  // A parse failure is recorded as a test failure without stopping the test, then the patch is
  // applied to the fixture's task; the returned revision lets callers assert the new value.
  Result<std::int64_t> patch(std::int64_t revision, std::string_view patch_json) {
    auto patch = json::from_value<RowPatch>(parse_json(patch_json));
    EXPECT_TRUE(patch) << patch.error().text();
    return db_.patch_rows(task_.id, revision, *patch);
  }
  Entity job_;
  Task task_;
};

TEST_F(RowsTest, PagesFilterTheStoredJsonText) {
  ASSERT_TRUE(patch(0, R"({"upserts":[
      {"id":"b","section":"parts","position":1,"data":{"Quantity":2}},
      {"id":"a","section":"parts","position":1,"data":{"name":"Träger"}},
      {"id":"c","section":"parts","position":0,"data":{"name":"x_y"}},
      {"id":"s","section":"stock","position":0,"data":{"quantity":1}}],"deletes":[]})"));
  struct Case {
    const char* section;
    const char* query;
    std::int64_t offset, limit;
    const char* ids;
    std::int64_t total;
  };
  // Rows sort by position and then by id, giving c, a, b. A limit below one still returns one row,
  // and a negative offset reads from the start. An offset past the end gives no items. The total
  // counts every matching row whatever the paging. The query is matched against the stored JSON
  // text, ignoring case ("quantity" finds "Quantity"), and an underscore matches any single
  // character. The quoted key "name" matches the two rows that have it. Section names must match
  // exactly.
  const Case cases[] = {
      {"parts", "", 0, 100, "c,a,b", 3},  // same position: by id
      {"parts", "", 0, 0, "c", 3},
      {"parts", "", -5, -3, "c", 3},
      {"parts", "", 1, 1, "a", 3},
      {"parts", "", 7, 10, "", 3},
      {"parts", "quantity", 0, 100, "b", 1},
      {"parts", "Träger", 0, 100, "a", 1},
      {"parts", "x_y", 0, 100, "c", 1},
      {"parts", "Tr_ger", 0, 100, "a", 1},  // "_" stands for the one character "ä" (two bytes)
      {"parts", "\"name\"", 0, 100, "c,a", 2},
      {"Parts", "", 0, 100, "", 0},
      {"stock", "", 0, 100, "s", 1},
  };
  for (const auto& c : cases) {
    auto page = db_.rows(task_.id, c.section, c.query, c.offset, c.limit);
    ASSERT_TRUE(page);
    EXPECT_EQ(ids(page->items), c.ids) << c.section << " '" << c.query << "' " << c.offset << "/" << c.limit;
    EXPECT_EQ(page->total, c.total) << c.section << " '" << c.query << "'";
  }
  // Serialising a page writes object keys in sorted order, both for the page and for each row.
  auto page = db_.rows(task_.id, "parts", "", 0, 1);
  EXPECT_EQ(json::write(to_json(*page)),
            R"({"items":[{"data":{"name":"x_y"},"id":"c","position":0,"section":"parts"}],"total":3})");
}

TEST_F(RowsTest, RowsByIdsKeepsTheAskedOrder) {
  ASSERT_TRUE(patch(0, R"({"upserts":[{"id":"a","section":"parts","position":0,"data":{}},
      {"id":"b","section":"stock","position":0,"data":{}}],"deletes":[]})"));
  // Unknown ids are dropped and a repeated id is returned once per request, in the order asked and
  // across sections; an empty id list gives an empty result, not an error.
  auto found = db_.rows_by_ids(task_.id, {"b", "x", "a", "b"});
  ASSERT_TRUE(found);
  EXPECT_EQ(ids(*found), "b,a,b");
  EXPECT_TRUE(db_.rows_by_ids(task_.id, {})->empty());
}

TEST_F(RowsTest, PatchChecksRevisionThenStatusThenRows) {
  // Moving the revision by hand shows that a patch must name the current revision, and that even
  // an empty patch raises it by one.
  sql("UPDATE tasks SET revision=7");
  auto saved = patch(7, R"({"upserts":[],"deletes":[]})");
  ASSERT_TRUE(saved);
  EXPECT_EQ(*saved, 8);
  EXPECT_EQ(db_.task(task_.id)->revision, 8);

  struct Case {
    std::int64_t revision;
    const char* status;
    const char* patch;
    const char* expected;
  };
  // Each case fails at the first check it breaks. A stale revision wins even over approved status,
  // and approved status wins over row validation. One bad row, either non-object data or the
  // section "Parts", refuses the whole patch, including its valid row and its settings.
  const Case cases[] = {
      {7, "draft", R"({"upserts":[],"deletes":[]})", "This task changed. Reload it before saving your edits."},
      {7, "approved", R"({"upserts":[],"deletes":[]})", "This task changed. Reload it before saving your edits."},
      {8, "approved", R"({"upserts":[],"deletes":[]})",
       "Approved tasks are locked. Revise or replan the remaining work first."},
      {8, "draft",
       R"({"upserts":[{"id":"ok","section":"parts","position":0,"data":{}},
           {"id":"bad","section":"parts","position":1,"data":[1]}],"deletes":[],"settings":{"x":1}})",
       "Invalid task row."},
      {8, "draft", R"({"upserts":[{"id":"bad","section":"Parts","position":1,"data":{}}],"deletes":[]})",
       "Invalid task row."},
  };
  for (const auto& c : cases) {
    sql(std::string("UPDATE tasks SET status='") + c.status + "'");
    auto refused = patch(c.revision, c.patch);
    ASSERT_FALSE(refused) << c.patch;
    EXPECT_EQ(refused.error().message, c.expected) << c.patch;
  }
  // None of the refused patches left a trace: the revision, the rows and the settings are as
  // before.
  EXPECT_EQ(db_.task(task_.id)->revision, 8);
  EXPECT_EQ(count("task_rows"), 0);
  EXPECT_EQ(json::write(db_.task(task_.id)->settings), "{}");
  // An unknown task id surfaces the SQL layer's no-rows text.
  EXPECT_EQ(db_.patch_rows("nope", 0, RowPatch{}).error().message, "Query returned no rows");
}

TEST_F(RowsTest, PatchAppliesUpsertsThenDeletesThenSettings) {
  ASSERT_TRUE(patch(0, R"({"upserts":[{"id":"a","section":"parts","position":0,"data":{"l":1}},
      {"id":"b","section":"parts","position":1,"data":{}}],"deletes":[],"settings":{"keep":1,"old":2}})"));
  // The second patch moves row a to another section and position, and re-upserts b before deleting
  // it, so deletes run after upserts. Deleting an unknown id is not an error, and null settings
  // leave the stored settings untouched.
  ASSERT_TRUE(patch(1, R"({"upserts":[{"id":"a","section":"stock","position":5,"data":{"l":2}},
      {"id":"b","section":"parts","position":1,"data":{}}],"deletes":["b","nothing"],"settings":null})"));
  EXPECT_EQ(json::write(db_.task(task_.id)->settings), R"({"keep":1,"old":2})");
  // A settings object replaces the stored one as a whole instead of merging into it, which drops
  // "old".
  ASSERT_TRUE(patch(2, R"({"upserts":[],"deletes":[],"settings":{"keep":1}})"));
  EXPECT_EQ(json::write(db_.task(task_.id)->settings), R"({"keep":1})");

  auto snapshot = db_.snapshot(task_.id);
  ASSERT_TRUE(snapshot);
  const json::Value* rows = snapshot->get("rows");
  ASSERT_NE(rows, nullptr);
  EXPECT_EQ(json::write(*rows), R"([{"data":{"l":2},"id":"a","position":5,"section":"stock"}])");
  // Three accepted patches took the revision from 0 to 3.
  EXPECT_EQ(snapshot->get("task")->get("revision")->as_i64(), 3);
}

TEST_F(RowsTest, SnapshotInterleavesSectionsByPosition) {
  ASSERT_TRUE(patch(0, R"({"upserts":[{"id":"p1","section":"parts","position":1,"data":{}},
      {"id":"s0","section":"stock","position":0,"data":{}},{"id":"p0","section":"parts","position":0,"data":{}},
      {"id":"s1","section":"stock","position":1,"data":{}}],"deletes":[]})"));
  auto snapshot = db_.snapshot(task_.id);
  ASSERT_TRUE(snapshot);
  // The snapshot orders rows by position, so the two sections interleave instead of being grouped;
  // read_rows turns the stored rows back into TaskRow values.
  auto rows = read_rows(*snapshot->get("rows"));
  ASSERT_TRUE(rows);
  EXPECT_EQ(ids(*rows), "p0,s0,p1,s1");
  EXPECT_EQ(db_.snapshot("nope").error().message, "Query returned no rows");
}

TEST(RowReader, RefusesIncompleteRows) {
  struct Case {
    const char* json;
    const char* expected;
  };
  // Errors name the first missing field or the type mismatch. The success case below shows that
  // unknown keys are ignored, null data stays null, and the reader itself accepts a negative
  // position and an unknown section.
  const Case cases[] = {
      {R"([{"id":"a","section":"parts","data":{}}])", "missing field `position`"},
      {R"([{"id":"a","section":"parts","position":1}])", "missing field `data`"},
      {R"(["a"])", "invalid type: string \"a\", expected struct TaskRow"},
      {R"({"id":"a"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& c : cases) {
    auto rows = read_rows(parse_json(c.json));
    ASSERT_FALSE(rows) << c.json;
    EXPECT_EQ(rows.error().message, c.expected) << c.json;
  }
  auto rows = read_rows(parse_json(R"([{"id":"a","section":"x","position":-1,"data":null,"extra":0}])"));
  ASSERT_TRUE(rows);
  EXPECT_TRUE(rows->at(0).data.is_null());
}

}  // namespace
}  // namespace trv::core::testing
