// The production requests and the stock usage of a result through trevamorix-driver:
// a finished run is written into the driver's database (no worker runs here), then
// approved, cut, listed, re-planned, all as the page would send it.
#include <gtest/gtest.h>

#include "driver_client.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::driver::testing {
namespace {

using namespace client;

// Error text the driver gives when a request's arguments fail to decode; the tests append the
// field-specific part, such as "missing field `lotId`".
const std::string kPrefix = "invalid args `request` for command `command`: ";

// An error answer has no `ok` text, so it parses as "null"; text that fails to parse also yields a
// default value. Either way the result can still be queried.
json::Value parsed(const Answer& answer) {
  auto value = json::parse(answer.ok.value_or("null"));
  return value ? std::move(*value) : json::Value();
}

std::string text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.get(key);
  if (member == nullptr) return "<none>";
  return member->is_string() ? *member->as_string() : json::write(*member);
}

// One task goes through its whole production life with no worker. The task has one part row of
// quantity 3, and the test stores a run that places all three parts on two bars.
TEST(ProductionDriverTest, ApproveCutListAndReplanThroughRequests) {
  TempDir home;
  // Pointing XDG_DATA_HOME into the temporary home puts the driver's database where the block
  // below can open it directly.
  DriverProcess driver(TRV_DRIVER, {{"XDG_DATA_HOME", (home / "data").string()}}, home / "stderr.txt");
  Answer job = driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})");
  // The job's id comes from the answer to save_entity and is passed as a JSON string.
  Answer task = driver.request(R"({"type":"create_task","jobId":)" + quoted(text_member(parsed(job), "id")) +
                               R"(,"name":"Cut","kind":"1d","settings":{"material":"Steel"}})");
  const std::string task_id = text_member(parsed(task), "id");
  // The first patch of a fresh task at revision 0 answers the new revision "1". The run row
  // inserted below uses that revision.
  ASSERT_EQ(driver.request(R"({"type":"patch_rows","taskId":)" + quoted(task_id) +
                           R"(,"revision":0,"patch":{"upserts":[{"id":"p1","section":"parts","position":0,)"
                           R"("data":{"quantity":"3"}}],"deletes":[],"settings":null}})"),
            ok("1"));
  // A lot of five 6000 mm bars. Its id is the stock that both pieces are later allocated to.
  Answer lot = driver.request(
      R"({"type":"receive_stock","reason":"Delivery","lot":{"id":"","name":"Bar","kind":"1d","material":"steel",)"
      R"("grade":"","profile":"","length":6000,"quantity":5,"reserved":0,"location":"A","isRemnant":false}})");
  const std::string lot_id = text_member(parsed(lot), "id");

  // The run as the runner would have stored it.
  {
    // The database is opened read-write without a create flag, so the driver must already have
    // made the file.
    auto conn = core::sql::Connection::open(
        (home / "data" / "com.halvorstane.trevamorix.desktop" / "trevamorix.sqlite").string(), SQLITE_OPEN_READWRITE);
    ASSERT_TRUE(conn);
    // The driver keeps the same file open, so writes here wait for up to 5000 ms for its lock
    // instead of failing at once.
    ASSERT_TRUE(conn->set_busy_timeout(5000));
    // A completed run at the task's current revision 1, so the driver treats it as the current
    // draft result.
    ASSERT_TRUE(conn->execute("INSERT INTO runs(id,task_id,revision,kind,status,input,metadata,created_at) "
                              "VALUES('run-1',?1,1,'1d','completed','{\"unit\":\"mm\"}','{\"draftSettings\":null}',"
                              "'2026-03-01T00:00:00+00:00')",
                              task_id));
    // Piece b1 holds two cuts of p1 and piece b2 holds one. That places 2 + 1 = 3 parts, which
    // covers the row's quantity of 3.
    ASSERT_TRUE(conn->execute_batch(
        "INSERT INTO result_pieces VALUES('run-1','b1',0,"
        "'{\"cuts\":[{\"sourceCutId\":\"p1\"},{\"sourceCutId\":\"p1\"}],\"stockInstanceId\":\"b1\","
        "\"stockLabel\":\"6 m\",\"stockLength\":6000,\"waste\":500}');"
        "INSERT INTO result_pieces VALUES('run-1','b2',1,"
        "'{\"cuts\":[{\"sourceCutId\":\"p1\"}],\"stockInstanceId\":\"b2\",\"stockLabel\":\"6 m\","
        "\"stockLength\":6000,\"waste\":0}');"));
  }

  // Both pieces share label "6 m" and length 6000, so they fold into one usage row: 2 bars used, 3
  // parts placed, and 5 available from the lot.
  EXPECT_EQ(driver.request(R"({"type":"result_stock_usage","runId":"run-1"})"),
            ok(R"([{"isRemnant":0,"label":"6 m","length":6000,"materialGroup":null,"materialSpec":null,)"
               R"("partsPlaced":3,"quantityAvailable":5,"quantityUsed":2,"sourceId":null,"width":null}])"));
  // An empty allocation list is refused because neither b1 nor b2 is mapped to a lot.
  EXPECT_EQ(driver.request(R"({"type":"approve_run","runId":"run-1","allocations":[]})"),
            err("Map every planned bar or sheet to physical stock."));
  // An allocation object without `lotId` fails while the request is decoded, before the run is
  // looked at.
  EXPECT_EQ(driver.request(R"({"type":"approve_run","runId":"run-1","allocations":[{"pieceId":"b1"}]})"),
            err(kPrefix + "missing field `lotId`"));
  // Allocations in object and array form alike.
  EXPECT_EQ(driver.request(R"({"type":"approve_run","runId":"run-1","allocations":[{"pieceId":"b1","lotId":)" +
                           quoted(lot_id) + R"(},["b2",)" + quoted(lot_id) + "]]}"),
            ok("null"));
  // After the approval above, the run is no longer a draft, so the same allocations are refused.
  EXPECT_EQ(driver.request(R"({"type":"approve_run","runId":"run-1","allocations":[["b1",)" + quoted(lot_id) +
                           R"(],["b2",)" + quoted(lot_id) + "]]}"),
            err("Only the current valid draft result can be approved."));
  // `cancel` must be a JSON boolean; the integer 1 fails while the request is decoded.
  EXPECT_EQ(driver.request(R"({"type":"release_task","taskId":)" + quoted(task_id) + R"(,"cancel":1})"),
            err(kPrefix + "invalid type: integer `1`, expected a boolean"));

  // The same request, with the same operationId "o-1", is sent twice below.
  const std::string cut = R"({"type":"record_cut","runId":"run-1","pieceId":"b1","operationId":"o-1",)"
                          R"("remnants":[{"name":"Offcut","length":400,"width":null,"location":"R"}]})";
  // The first send records the cut of b1 and its one remnant.
  EXPECT_EQ(driver.request(cut), ok("null"));
  // The repeat also succeeds.
  EXPECT_EQ(driver.request(cut), ok("null"));
  // Two lots in total: the received bars and one remnant lot. The repeated operation did not add a
  // second remnant.
  EXPECT_EQ(text_member(parsed(driver.request(R"({"type":"lots","query":"","offset":0,"limit":50})")), "total"), "2");

  // A null customerId lists every production piece.
  json::Value page = parsed(driver.request(R"({"type":"production","offset":0,"limit":40,"customerId":null})"));
  // Two pieces, b1 and b2.
  EXPECT_EQ(text_member(page, "total"), "2");
  // The first listed item is b1, the piece that was cut.
  const json::Value& first = page.get("items")->as_array()->front();
  EXPECT_EQ(text_member(first, "pieceId"), "b1");
  EXPECT_EQ(text_member(first, "status"), "cut");
  // One remnant, which shows the repeated record_cut stored it only once.
  EXPECT_EQ(text_member(first, "remnantCount"), "1");
  EXPECT_EQ(text_member(first, "jobName"), "Frame");
  // The job has no project, so the member is JSON null and compares as "null".
  EXPECT_EQ(text_member(first, "projectId"), "null");
  // An empty customerId matches no piece, so the page is empty rather than unfiltered.
  EXPECT_EQ(driver.request(R"({"type":"production","offset":0,"limit":40,"customerId":""})"),
            ok(R"({"items":[],"total":0})"));
  // The one remnant of b1 names its source as run and piece.
  json::Value remnants = parsed(driver.request(R"({"type":"production_remnants","runId":"run-1","pieceId":"b1"})"));
  ASSERT_EQ(remnants.as_array()->size(), 1u);
  EXPECT_EQ(text_member(remnants.as_array()->front(), "source"), "run-1/b1");
  // Confirming with no measured remnants is refused.
  EXPECT_EQ(driver.request(R"({"type":"confirm_remnants","runId":"run-1","pieceId":"b1","operationId":"c","remnants":[]})"),
            err("Add at least one measured remnant."));
  // Once a piece is cut, the task can no longer be released; it has to be replanned.
  EXPECT_EQ(driver.request(R"({"type":"release_task","taskId":)" + quoted(task_id) + R"(,"cancel":false})"),
            err("Cutting has already started. Replan remaining work to preserve production records."));

  // Replanning makes a new task whose name has " — remaining" appended and which points back to
  // the source task.
  json::Value remaining = parsed(driver.request(R"({"type":"replan_remaining","taskId":)" + quoted(task_id) + "}"));
  EXPECT_EQ(text_member(remaining, "name"), "Cut \u2014 remaining");
  EXPECT_EQ(text_member(remaining, "sourceTaskId"), task_id);
  // The new task keeps only what is still uncut: 3 placed minus the 2 on cut piece b1 leaves
  // quantity 1 for p1.
  json::Value rows = parsed(driver.request(R"({"type":"snapshot","taskId":)" + quoted(text_member(remaining, "id")) + "}"));
  EXPECT_EQ(json::write(*rows.get("rows")),
            R"([{"data":{"quantity":"1"},"id":"p1","position":0,"section":"parts"}])");
  // The cut consumed one bar of the allocated lot, so 5 − 1 = 4 remain available.
  EXPECT_EQ(text_member(parsed(driver.request(R"({"type":"result_stock_usage","runId":"run-1"})")).as_array()->front(),
                        "quantityAvailable"),
            "4");
  // A clean exit of the driver is part of the test.
  EXPECT_EQ(driver.finish(), 0);
}

}  // namespace
}  // namespace trv::driver::testing
