// Requests that name a record by an id no record has: other callers of the core
// match the no-row text, so every such request must answer it unchanged, and
// must leave the database as it was.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "driver_client.hpp"
#include "trv/common/ids.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::driver::testing {
namespace {

using namespace client;

// Exact error text each missing-id request must return; since answers are compared whole against
// err(kNoRows), any other wording or an ok answer fails.
const std::string kNoRows = "Query returned no rows";

// When the answer carries no ok payload, "null" is parsed instead, and a failed parse, an absent
// "id" or a non-string id each give an empty string.
std::string id_of(const Answer& answer) {
  auto parsed = json::parse(answer.ok.value_or("null"));
  const json::Value* id = parsed ? parsed->get("id") : nullptr;
  const std::string* text = id ? id->as_string() : nullptr;
  return text ? *text : "";
}

// "table=rows;" for every table, read with a connection of the test's own, so an
// insert under an id that no list shows is still seen.
std::string row_counts(const fs::path& database) {
  auto conn = core::sql::Connection::open(database.string(), SQLITE_OPEN_READONLY);
  // Failures are folded into the returned text rather than stopping the test, so they surface as a
  // mismatch when the two states are compared.
  if (!conn) return "<" + conn.error().message + ">";
  auto tables = conn->query_all("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                                [](const core::sql::Statement& row) { return row.get_text(0); });
  if (!tables) return "<" + tables.error().message + ">";
  std::string counts;
  for (const std::string& table : *tables) {
    // The name is wrapped in double quotes so it is read as an SQL identifier.
    auto rows = conn->query_row("SELECT count(*) FROM \"" + table + "\"",
                                [](const core::sql::Statement& row) { return row.get_i64(0); });
    // A table holding three rows adds "name=3;"; a failed count puts the error text where the
    // number would be.
    counts += table + "=" + (rows ? std::to_string(*rows) : "<" + rows.error().message + ">") + ";";
  }
  return counts;
}

TEST(MissingRecordsDriverTest, EveryLookupOfAMissingIdAnswersNoRowsAndWritesNothing) {
  TempDir home;
  // Pointing XDG_DATA_HOME into the temporary home keeps the driver's database at the path built
  // on the next line.
  DriverProcess driver(TRV_DRIVER, {{"XDG_DATA_HOME", (home / "data").string()}}, home / "stderr.txt");
  const fs::path database = home / "data" / "com.halvorstane.trevamorix.desktop" / "trevamorix.sqlite";

  const std::string job_id = id_of(driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})"));
  const std::string task_id = id_of(driver.request(R"({"type":"create_task","jobId":)" + quoted(job_id) +
                                                   R"(,"name":"Cut","kind":"1d","settings":{}})"));
  const std::string lot_id = id_of(driver.request(
      R"({"type":"receive_stock","reason":"Delivery","lot":{"id":"","name":"Bar","kind":"1d","material":"steel",)"
      R"("grade":"","profile":"","length":6000,"quantity":5,"reserved":0,"location":"A","isRemnant":false}})"));
  // Stops here, since the requests below would otherwise embed empty ids.
  ASSERT_FALSE(job_id.empty() || task_id.empty() || lot_id.empty());

  // Captures the driver by reference and is called twice, so the same views and row counts are
  // read before and after the missing-id requests.
  const auto state = [&] {
    return std::vector<Answer>{
        driver.request(R"({"type":"dashboard"})"),
        driver.request(R"({"type":"tasks","jobId":)" + quoted(job_id) + "}"),
        driver.request(R"({"type":"snapshot","taskId":)" + quoted(task_id) + "}"),
        driver.request(R"({"type":"lots","query":"","offset":0,"limit":50})"),
        driver.request(R"({"type":"movements","lotId":)" + quoted(lot_id) + "}"),
        ok(row_counts(database)),
    };
  };
  const std::vector<Answer> before = state();

  const std::string missing = quoted(trv::id());
  // Mixes reads with writes; the writes must neither create a record under the missing id nor
  // touch the existing job, task or lot.
  const std::string requests[] = {
      R"({"type":"run","runId":)" + missing + "}",
      R"({"type":"run_input","runId":)" + missing + "}",
      R"({"type":"complete_result","runId":)" + missing + "}",
      R"({"type":"result_piece","runId":)" + missing + R"(,"pieceId":"b1"})",
      R"({"type":"material_plan","planId":)" + missing + "}",
      R"({"type":"material_requirements","jobId":)" + missing + R"(,"runId":null})",
      R"({"type":"task","taskId":)" + missing + "}",
      R"({"type":"snapshot","taskId":)" + missing + "}",
      R"({"type":"entity","entityId":)" + missing + "}",
      R"({"type":"create_task","jobId":)" + missing + R"(,"name":"Cut","kind":"1d","settings":{}})",
      R"({"type":"replan_remaining","taskId":)" + missing + "}",
      R"({"type":"adjust_stock","lotId":)" + missing + R"(,"delta":2,"reason":"Count"})",
      R"({"type":"update_stock","reason":"Count","lot":{"id":)" + missing +
          R"(,"name":"Bar","kind":"1d","material":"steel","grade":"","profile":"","length":6000,"quantity":7,)"
          R"("reserved":0,"location":"A","isRemnant":false}})",
  };
  // Streaming the request labels whichever one fails, and EXPECT lets the loop go on to the rest.
  for (const std::string& request : requests) EXPECT_EQ(driver.request(request), err(kNoRows)) << request;

  // Any insert, update or movement left behind shows up as a differing view or row count.
  EXPECT_EQ(state(), before);
  // The driver must still exit with status 0 after every error answer.
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace trv::driver::testing
