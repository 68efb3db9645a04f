/*
 * Tests the key-value settings store, whose JSON values are kept as text, and the adding of
 * attachments to a task, each on a fresh database from the fixture.
 */
#include <gtest/gtest.h>

#include "test_support.hpp"

namespace trv::core::testing {
namespace {

using SettingsTest = DatabaseTest;

TEST_F(SettingsTest, StoresAnyJsonValueUnderAnyKey) {
  auto empty = db_.settings();
  ASSERT_TRUE(empty);
  EXPECT_EQ(json::write(*empty), "{}");

  ASSERT_TRUE(db_.set_setting("inventoryChoices", parse_json(R"({"materials":["steel"]})")));
  // Setting a key again replaces its value; an empty key and a JSON null value are both accepted.
  ASSERT_TRUE(db_.set_setting("inventoryChoices", parse_json(R"({"b":1,"a":"Träger"})")));
  ASSERT_TRUE(db_.set_setting("", json::Value()));
  ASSERT_TRUE(db_.set_setting("0-first", json::Value(3)));
  sql("INSERT INTO settings VALUES('damaged','abc')");

  EXPECT_EQ(count("settings"), 4);
  // Values are written back with sorted keys.
  EXPECT_EQ(text_scalar(db_.conn, "SELECT value FROM settings WHERE key='inventoryChoices'"),
            R"({"a":"Träger","b":1})");
  EXPECT_EQ(text_scalar(db_.conn, "SELECT value FROM settings WHERE key=''"), "null");
  auto all = db_.settings();
  ASSERT_TRUE(all);
  // Reading returns every key in one object, in sorted order, and a stored text that does not
  // parse reads as null.
  EXPECT_EQ(json::write(*all), R"({"":null,"0-first":3,"damaged":null,"inventoryChoices":{"a":"Träger","b":1}})");
}

TEST_F(SettingsTest, NonTextValueFailsTheReadWithTheColumnText) {
  // A blob value fails the whole read instead of reading as null.
  sql("INSERT INTO settings VALUES('n',x'05')");
  auto all = db_.settings();
  ASSERT_FALSE(all);
  EXPECT_EQ(all.error().message, "Invalid column type Blob at index: 1, name: value");
}

TEST_F(SettingsTest, AttachmentsGetFreshIdsAndNeedTheirTask) {
  // Rows are inserted directly so that the task id is known.
  sql("INSERT INTO entities VALUES('job','job','Job',NULL,NULL,'{}','t');"
      "INSERT INTO tasks(id,job_id,name,kind,settings) VALUES('task','job','Cut','1d','{}');");
  const std::string task_id = "task";
  const std::uint8_t bytes[] = {0, 1, 2, 255};
  // Each attachment gets its own 36-character id even under the same name, and empty content is
  // stored as zero bytes.
  auto first = db_.add_attachment(task_id, "plan.dxf", bytes, parse_json(R"({"z":1,"a":2})"));
  auto second = db_.add_attachment(task_id, "plan.dxf", {}, json::Value());
  ASSERT_TRUE(first && second);
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->size(), 36u);
  EXPECT_EQ(text_scalar(db_.conn, "SELECT hex(content)||' '||report FROM attachments WHERE id='" + *first + "'"),
            R"(000102FF {"a":2,"z":1})");
  EXPECT_EQ(scalar(db_.conn, "SELECT length(content) FROM attachments WHERE id='" + *second + "'"), 0);

  // An unknown task is refused and nothing is stored.
  auto orphan = db_.add_attachment("no-such-task", "x", bytes, json::Value());
  ASSERT_FALSE(orphan);
  EXPECT_EQ(orphan.error().message, "This task no longer exists. Reload the job.");
  EXPECT_EQ(count("attachments"), 2);
}

}  // namespace
}  // namespace trv::core::testing
