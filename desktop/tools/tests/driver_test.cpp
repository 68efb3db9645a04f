// Scripted sessions of trevamorix-driver: setup, the request reader's refusals, data
// requests, export sessions and file access, backups and the poisoned database lock,
// all through the line protocol a test script uses.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>

#include "driver_client.hpp"
#include "driver_test_support.hpp"
#include "trv/common/clock.hpp"
#include "trv/core/schema.hpp"

namespace trv::driver::testing {
namespace {

using namespace client;

// Every reader refusal carries this prefix, because data requests arrive as the "request" argument
// of the page command "command".
const std::string kPrefix = "invalid args `request` for command `command`: ";

// Each test gets a fresh temporary home. start places a driver process in driver_, replacing any
// process already held there.
class DriverTest : public ::testing::Test {
 protected:
  // The data directory the driver uses when XDG_DATA_HOME points at home_/data, which start
  // arranges unless the caller passes its own value.
  fs::path data_dir() const { return home_ / "data" / kAppDir; }

  // try_emplace keeps a caller's XDG_DATA_HOME, which lets a test pass a relative path. Otherwise
  // the data lands under home_/data. The driver's stderr goes to a file that stderr_text reads
  // back.
  DriverProcess& start(std::map<std::string, std::optional<std::string>> env = {}) {
    env.try_emplace("XDG_DATA_HOME", (home_ / "data").string());
    driver_.emplace(TRV_DRIVER, env, home_ / "stderr.txt");
    return *driver_;
  }
  std::string stderr_text() const { return file_text(home_ / "stderr.txt"); }

  // A job with one draft task; answers the task id.
  std::string make_task(DriverProcess& driver) {
    // Saves a new job with an empty id, then creates a 1d task under it, using the job id taken
    // from the save's reply.
    Answer job = driver.request(
        R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})");
    Answer task = driver.request(R"({"type":"create_task","jobId":)" + quoted(member(job, "id")) +
                                 R"(,"name":"Cut","kind":"1d","settings":{}})");
    EXPECT_TRUE(task.ok) << task;
    return member(task, "id");
  }

  TempDir home_;
  std::optional<DriverProcess> driver_;
};

// On a first start in an empty home, the driver creates the database, today's daily backup and an
// empty runs folder. finish returns the exit status after the input ends.
TEST_F(DriverTest, FirstStartCreatesTheDataDirectoryAndExitsZeroAtTheEndOfInput) {
  auto& driver = start();
  EXPECT_EQ(driver.request(R"({"type":"dashboard"})"), ok(R"({"available":0,"jobs":0,"projects":0,"reserved":0})"));
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "trevamorix.sqlite"));
  EXPECT_TRUE(fs::is_regular_file(data_dir() / "backups" / ("daily-" + local_date() + ".sqlite")));
  EXPECT_TRUE(fs::is_directory(data_dir() / "runs"));
  EXPECT_TRUE(fs::is_empty(data_dir() / "runs"));
}

// A relative XDG_DATA_HOME is not used. The driver falls back to $HOME/.local/share, and no
// "relative" folder appears under the home.
TEST_F(DriverTest, RelativeDataHomeFallsBackToTheHomeDirectory) {
  auto& driver = start({{"XDG_DATA_HOME", "relative/data"}, {"HOME", home_.path().string()}});
  EXPECT_TRUE(driver.request(R"({"type":"settings"})").ok);
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_TRUE(fs::is_regular_file(home_ / ".local/share" / kAppDir / "trevamorix.sqlite"));
  EXPECT_FALSE(fs::exists(home_ / "relative"));
}

// Sets user_version to 5 before the driver starts, so setup refuses the database. The driver then
// exits with 101 and writes the newer-version text to stderr.
TEST_F(DriverTest, NewerDatabaseStopsSetupWithTheDatabaseText) {
  fs::create_directories(data_dir());
  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((data_dir() / "trevamorix.sqlite").c_str(), &raw), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(raw, "PRAGMA user_version=5", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(raw);
  auto& driver = start();
  EXPECT_EQ(driver.finish(), 101);
  EXPECT_NE(stderr_text().find("This database was created by a newer Trevamorix version."), std::string::npos)
      << stderr_text();
}

TEST_F(DriverTest, ReaderRefusalsCarryTheirExactTexts) {
  auto& driver = start();
  // The full list of request tags, in the order the unknown-variant refusal names them.
  std::string all_tags =
      "`entities`, `entity`, `save_entity`, `delete_customer`, `delete_project`, `delete_job`, `tasks`, `task`, "
      "`delete_task`, `create_task`, `rows`, `patch_rows`, `snapshot`, `runs`, `run`, `run_input`, `rows_by_ids`, "
      "`result_piece`, `result_stock_usage`, `result_page`, `complete_result`, `material_requirements`, "
      "`save_material_plan`, `material_plans`, `material_plan`, `lots`, `inventory_options`, `receive_stock`, "
      "`import_stock`, `update_stock`, `delete_stock`, `adjust_stock`, `movements`, `approve_run`, `production`, "
      "`production_remnants`, `record_cut`, `confirm_remnants`, `release_task`, `replan_remaining`, `settings`, "
      "`set_setting`, `backup`, `restore`, `export_portable`, `import_portable`, `begin_export`, "
      "`write_export_chunk`, `finish_export`, `cancel_export`, `read_file`, `write_file`, `add_attachment`, "
      "`info`, `dashboard`, `finish_job`";
  // Covers null, a missing tag, a wrong-typed tag and an unknown tag, and the array form with too
  // few or too many elements. It also covers an offset that is not an integer, a limit of
  // 9223372036854775808 (2^63, one past the largest i64), duplicate fields including the tag, and
  // members of the wrong type.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"null", "invalid type: null, expected internally tagged enum Request"},
      {R"({"kind":"job"})", "missing field `type`"},
      {R"({"type":3})", "invalid type: integer `3`, expected variant identifier"},
      {R"({"type":"entitys"})", "unknown variant `entitys`, expected one of " + all_tags},
      {R"(["entity"])", "invalid length 0, expected struct variant Request::Entity with 1 element"},
      {R"(["dashboard",1])", "invalid length 1, expected 0 elements in sequence"},
      {R"(["tasks","a","b"])", "invalid length 2, expected 1 element in sequence"},
      {R"({"type":"entities","kind":"job","query":"","offset":1.5,"limit":10})",
       "invalid type: floating point `1.5`, expected i64"},
      {R"({"type":"entities","kind":"job","query":"","offset":0,"limit":9223372036854775808})",
       "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"type":"entity","entityId":"a","entityId":"a"})", "duplicate field `entityId`"},
      {R"({"type":"dashboard","type":"dashboard"})", "duplicate field `type`"},
      {R"({"type":"entities"})", "missing field `kind`"},
      {R"({"type":"entity","entityId":null})", "invalid type: null, expected a string"},
      {R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"x","data":{}}})",
       "missing field `updatedAt`"},
      {R"({"type":"release_task","taskId":"t","cancel":1})", "invalid type: integer `1`, expected a boolean"},
      {R"({"type":"import_stock","lots":{},"reason":"r"})", "invalid type: map, expected a sequence"},
  };
  for (const auto& [request, text] : cases) EXPECT_EQ(driver.request(request), err(kPrefix + text)) << request;
  // A call with no "request" key at all fails before the reader runs, with the missing-key text
  // instead.
  EXPECT_EQ(driver.call("command", "{}"),
            err("invalid args `request` for command `command`: command command missing required key request"));
}

TEST_F(DriverTest, ReadableRequestsIgnoreUnknownMembersAndAcceptTheArrayForm) {
  auto& driver = start();
  const std::string empty = R"({"available":0,"jobs":0,"projects":0,"reserved":0})";
  // Unknown members are ignored even when they repeat. Only known fields and the tag are checked
  // for duplicates.
  EXPECT_EQ(driver.request(R"({"type":"dashboard","extra":[1,{"x":2}],"extra":3})"), ok(empty));
  EXPECT_EQ(driver.request(R"(["dashboard"])"), ok(empty));
  // The array form gives the variant's fields by position: kind, query, offset, limit, then a
  // sixth element that is null here.
  EXPECT_EQ(driver.request(R"(["entities","job","",0,10,null])"), ok(R"({"items":[],"total":0})"));
  // Members unknown to the variant may repeat; a later value of a field's inner
  // document wins, as everywhere in stored documents.
  EXPECT_EQ(driver.request(R"({"type":"set_setting","key":"k","value":{"a":1,"a":2}})"), ok("null"));
  // The later duplicate key inside the stored value wins, so the setting reads back as {"a":2}.
  EXPECT_EQ(driver.request(R"({"type":"settings"})"), ok(R"({"k":{"a":2}})"));
}

TEST_F(DriverTest, RepliesListTheirKeysInAscendingOrder) {
  auto& driver = start();
  Answer saved = driver.request(
      R"({"type":"save_entity","entity":{"updatedAt":"","name":"Acme","kind":"customer","id":"","data":{"z":1,"b":{"y":2,"a":3}}}})");
  ASSERT_TRUE(saved.ok) << saved;
  const std::string id = member(saved, "id");
  // Keys come back sorted at every depth, whatever their order in the request: "b" before "z", and
  // inside b "a" before "y". The absent customerId and parentId appear as null.
  EXPECT_EQ(*saved.ok, R"({"customerId":null,"data":{"b":{"a":3,"y":2},"z":1},"id":")" + id +
                           R"(","kind":"customer","name":"Acme","parentId":null,"updatedAt":")" +
                           member(saved, "updatedAt") + "\"}");
}

TEST_F(DriverTest, TwoSavesFromTheSameRevisionConflict) {
  auto& driver = start();
  const std::string task = make_task(driver);
  const std::string save = R"({"type":"patch_rows","taskId":)" + quoted(task) +
                           R"(,"revision":0,"patch":{"upserts":[{"id":"r1","section":"parts","position":0,"data":{"length":5}}],"deletes":[]}})";
  // A save from revision 0 answers the new revision 1. Sending the same save again still says
  // revision 0, so it conflicts and changes nothing.
  EXPECT_EQ(driver.request(save), ok("1"));
  EXPECT_EQ(driver.request(save), err("This task changed. Reload it before saving your edits."));
  // An offset of -3 and a limit of 0 still list the single saved row.
  Answer rows = driver.request(R"({"type":"rows","taskId":)" + quoted(task) +
                               R"(,"section":"parts","query":"","offset":-3,"limit":0})");
  EXPECT_EQ(rows, ok(R"({"items":[{"data":{"length":5},"id":"r1","position":0,"section":"parts"}],"total":1})"));
}

TEST_F(DriverTest, AttachmentWithALineBreakInItsBase64IsRefusedAndNothingIsStored) {
  auto& driver = start();
  const std::string task = make_task(driver);
  // The decoder names the line break as symbol 10 at offset 4, where it sits in the Base64 text.
  EXPECT_EQ(driver.request(R"({"type":"add_attachment","taskId":)" + quoted(task) +
                           R"(,"name":"a.csv","base64":"QUJD\nREVG","report":null})"),
            err("Invalid symbol 10, offset 4."));
  Answer stored = driver.request(R"({"type":"add_attachment","taskId":)" + quoted(task) +
                                 R"(,"name":"b.csv","base64":"","report":{"rows":0}})");
  ASSERT_TRUE(stored.ok) << stored;
  // An empty Base64 body is accepted. The answer is 38 characters long, a 36-character id plus its
  // two quotes.
  EXPECT_EQ(stored.ok->size(), 38u);  // a quoted 36-character id
  EXPECT_EQ(driver.finish(), 0);

  sqlite3* raw = nullptr;
  ASSERT_EQ(sqlite3_open((data_dir() / "trevamorix.sqlite").c_str(), &raw), SQLITE_OK);
  sqlite3_stmt* count = nullptr;
  // group_concat over every attachment name returns only "b.csv", which shows the refused
  // attachment left no row.
  ASSERT_EQ(sqlite3_prepare_v2(raw, "SELECT group_concat(name) FROM attachments", -1, &count, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(count, 0)), "b.csv");
  sqlite3_finalize(count);
  sqlite3_close(raw);
}

TEST_F(DriverTest, StockRequestsReachTheInventory) {
  auto& driver = start();
  const std::string lot =
      R"({"id":"sent","name":"Bar","kind":"1d","material":"steel","grade":"S235","profile":"40x40","length":6000,)"
      R"("quantity":4,"reserved":9,"location":"A1","isRemnant":false,"source":"x"})";
  // The sent id and reserved count are not kept: a new id is given, reserved becomes 0 instead of
  // 9, source comes back null, and length comes back as the float 6000.0.
  Answer received = driver.request(R"({"type":"receive_stock","lot":)" + lot + R"(,"reason":"Delivery"})");
  ASSERT_TRUE(received.ok) << received;
  const std::string id = member(received, "id");
  EXPECT_NE(id, "sent");
  EXPECT_EQ(*received.ok, R"({"cost":null,"geometry":null,"grade":"S235","id":")" + id +
                              R"(","isRemnant":false,"kind":"1d","length":6000.0,"location":"A1","material":"steel",)"
                              R"("name":"Bar","profile":"40x40","quantity":4,"reserved":0,"source":null,)"
                              R"("thickness":null,"width":null})");
  // An offset of -1 and a limit of 0 still count the one lot.
  EXPECT_EQ(member(driver.request(R"({"type":"lots","query":"","offset":-1,"limit":0})"), "total"), "1");
  // A zero delta is refused with the form's text. A delta of -1 with a reason is applied and
  // recorded as a movement.
  EXPECT_EQ(driver.request(R"({"type":"adjust_stock","lotId":)" + quoted(id) + R"(,"delta":0,"reason":"x"})"),
            err("Enter an adjustment quantity and reason."));
  EXPECT_EQ(driver.request(R"({"type":"adjust_stock","lotId":)" + quoted(id) + R"(,"delta":-1,"reason":"Scrap"})"),
            ok("null"));
  Answer movements = driver.request(R"({"type":"movements","lotId":)" + quoted(id) + "}");
  ASSERT_TRUE(movements.ok) << movements;
  // The first movement object begins at position 1, right after the array's '[', with createdAt as
  // its first key.
  EXPECT_EQ(movements.ok->find(R"({"createdAt":)"), 1u) << *movements.ok;
  EXPECT_NE(movements.ok->find(R"("delta":-1,"pieceId":null,"reason":"Scrap","runId":null})"), std::string::npos);
  // An empty lots array is outside the 1 to 10,000 range and is refused.
  EXPECT_EQ(driver.request(R"({"type":"import_stock","lots":[],"reason":"r"})"),
            err("Import between 1 and 10,000 stock lots at a time."));
  // An unknown lot id answers an empty list, not an error.
  EXPECT_EQ(driver.request(R"({"type":"movements","lotId":"none"})"), ok("[]"));
  // inventory_options ignores the extra member and lists the distinct values of the one lot
  // received.
  EXPECT_EQ(driver.request(R"({"type":"inventory_options","extra":1})"),
            ok(R"({"grades":["S235"],"locations":["A1"],"materials":["steel"],"profiles":["40x40"]})"));
}

TEST_F(DriverTest, PortableFilesTravelThroughFilesTheCommandLayerWrites) {
  auto& driver = start();
  Answer job = driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{"z":1,"a":2},"updatedAt":""}})");
  const std::string file = (home_ / "frame.trevamorix.json").string();
  EXPECT_EQ(driver.request(R"({"type":"export_portable","entityId":)" + quoted(member(job, "id")) +
                           R"(,"path":)" + quoted(file) + "}"),
            ok("null"));
  const std::string bytes = file_text(file);
  auto document = json::parse(bytes);
  ASSERT_TRUE(document) << bytes;
  // Reserializing the parsed file with sorted keys gives back the exact bytes, which shows the
  // file is compact, sorted and has no trailing newline.
  EXPECT_EQ(bytes, json::write(*document, json::KeyOrder::Sorted));  // compact, sorted, no final newline
  // A missing parent folder is not created. The answer is the system text for errno 2.
  EXPECT_EQ(driver.request(R"({"type":"export_portable","entityId":)" + quoted(member(job, "id")) +
                           R"(,"path":)" + quoted((home_ / "missing/x.json").string()) + "}"),
            err("No such file or directory (os error 2)"));

  // The document followed by line breaks imports; anything else after it does not.
  std::ofstream(file, std::ios::app) << "\n\n";
  Answer imported = driver.request(R"({"type":"import_portable","path":)" + quoted(file) + "}");
  ASSERT_TRUE(imported.ok) << imported;
  // An import makes a new entity, so its id differs from the exported job's id.
  EXPECT_NE(*imported.ok, "\"" + member(job, "id") + "\"");
  std::ofstream(file, std::ios::app) << "x";
  Answer trailing = driver.request(R"({"type":"import_portable","path":)" + quoted(file) + "}");
  EXPECT_EQ(trailing.err.rfind("trailing characters at line 3 column ", 0), 0u) << trailing;
  std::ofstream(home_ / "empty.json").flush();
  EXPECT_EQ(driver.request(R"({"type":"import_portable","path":)" + quoted((home_ / "empty.json").string()) + "}"),
            err("EOF while parsing a value at line 1 column 0"));
  EXPECT_EQ(driver.request(R"({"type":"import_portable","path":)" + quoted(home_.path().string()) + "}"),
            err("Is a directory (os error 21)"));
  // An empty customerId filters nothing out, and there is no production yet, so the list is empty.
  EXPECT_EQ(driver.request(R"({"type":"production","offset":0,"limit":25,"customerId":""})"),
            ok(R"({"items":[],"total":0})"));
}

TEST_F(DriverTest, ExportSessionsAndFileAccess) {
  auto& driver = start();
  const fs::path out = home_ / "out";
  fs::create_directories(out);
  auto path = [&](const std::string& name) { return quoted((out / name).string()); };

  // No chunks: an empty file and no temporary file left.
  Answer empty = driver.request(R"({"type":"begin_export","path":)" + path("empty.pdf") + "}");
  ASSERT_TRUE(empty.ok) << empty;
  // Finishing a session with no chunks leaves an empty destination file.
  EXPECT_EQ(driver.request(R"({"type":"finish_export","exportId":)" + *empty.ok + "}"), ok("null"));
  EXPECT_EQ(file_text(out / "empty.pdf"), "");

  // Chunks are appended in order; read_file gives the whole content back.
  Answer plan = driver.request(R"({"type":"begin_export","path":)" + path("plan.csv") + "}");
  ASSERT_TRUE(plan.ok) << plan;
  // While a session is open, a temporary "plan.<id>.partial" sits beside the destination. The
  // quoted id is unwrapped by placing it in an object and reading it back with member.
  EXPECT_TRUE(fs::exists(out / ("plan." + member(Answer{"{\"id\":" + *plan.ok + "}", ""}, "id") + ".partial")));
  EXPECT_EQ(driver.request(R"({"type":"write_export_chunk","exportId":)" + *plan.ok + R"(,"base64":"YSw="})"),
            ok("null"));
  // An empty chunk is accepted and adds nothing to the file.
  EXPECT_EQ(driver.request(R"({"type":"write_export_chunk","exportId":)" + *plan.ok + R"(,"base64":""})"),
            ok("null"));
  EXPECT_EQ(driver.request(R"({"type":"write_export_chunk","exportId":)" + *plan.ok + R"(,"base64":"Yg=="})"),
            ok("null"));
  EXPECT_EQ(driver.request(R"({"type":"finish_export","exportId":)" + *plan.ok + "}"), ok("null"));
  // Finishing moves the chunks, joined in order, to the destination as "a,b". read_file answers
  // the whole content in Base64.
  EXPECT_EQ(file_text(out / "plan.csv"), "a,b");
  EXPECT_EQ(driver.request(R"({"type":"read_file","path":)" + path("plan.csv") + "}"), ok(R"("YSxi")"));

  // Cancel twice answers null; finishing a cancelled session is refused.
  Answer dropped = driver.request(R"({"type":"begin_export","path":)" + path("dropped.svg") + "}");
  ASSERT_TRUE(dropped.ok) << dropped;
  // Cancelling twice answers null both times. Afterwards, finish is refused with the same text as
  // an unknown id.
  EXPECT_EQ(driver.request(R"({"type":"cancel_export","exportId":)" + *dropped.ok + "}"), ok("null"));
  EXPECT_EQ(driver.request(R"({"type":"cancel_export","exportId":)" + *dropped.ok + "}"), ok("null"));
  EXPECT_EQ(driver.request(R"({"type":"finish_export","exportId":)" + *dropped.ok + "}"),
            err("Export is no longer active"));
  EXPECT_EQ(driver.request(R"({"type":"write_export_chunk","exportId":"nope","base64":""})"),
            err("Export is no longer active"));

  // File-system errors come back as the system's texts.
  EXPECT_EQ(driver.request(R"({"type":"read_file","path":)" + quoted(out.string()) + "}"),
            err("Is a directory (os error 21)"));
  EXPECT_EQ(driver.request(R"({"type":"begin_export","path":)" + path("missing/x.pdf") + "}"),
            err("No such file or directory (os error 2)"));
  EXPECT_EQ(driver.request(R"({"type":"read_file","path":")" + out.string() + R"(/a\u0000b"})"),
            err("file name contained an unexpected NUL byte"));

  // write_file: whole files through a sibling temporary file; bad Base64 writes nothing.
  EXPECT_EQ(driver.request(R"({"type":"write_file","path":)" + path("whole.json") + R"(,"base64":"e30="})"),
            ok("null"));
  EXPECT_EQ(file_text(out / "whole.json"), "{}");
  // Base64 that does not decode writes nothing, not even the destination file.
  EXPECT_EQ(driver.request(R"({"type":"write_file","path":)" + path("bad.json") + R"(,"base64":"e3\n0="})"),
            err("Invalid symbol 10, offset 2."));
  EXPECT_FALSE(fs::exists(out / "bad.json"));

  // A session left open is closed when the program ends, with its temporary file.
  EXPECT_TRUE(driver.request(R"({"type":"begin_export","path":)" + path("open.pdf") + "}").ok);
  // The session begun just above is still open when the driver ends. Its partial file is removed,
  // so only the three finished files remain.
  EXPECT_EQ(driver.finish(), 0);
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(out)) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"empty.pdf", "plan.csv", "whole.json"}));
}

TEST_F(DriverTest, BackupAndInformation) {
  auto& driver = start();
  const std::string live = (data_dir() / "trevamorix.sqlite").string();
  // A backup onto the live database file is refused.
  EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(live) + "}"),
            err("Choose a different backup location."));
  // The copies folder does not exist yet, and the backup creates it.
  EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted((home_ / "copies/manual.sqlite").string()) + "}"),
            ok("null"));
  EXPECT_TRUE(fs::is_regular_file(home_ / "copies/manual.sqlite"));
  EXPECT_EQ(driver.request(R"({"type":"restore","path":)" + quoted((home_ / "copies/manual.sqlite").string()) + "}"),
            ok("null"));
  // The captured stderr file is not a database, so restoring it is refused.
  EXPECT_EQ(driver.request(R"({"type":"restore","path":)" + quoted((home_ / "stderr.txt").string()) + "}"),
            err("This is not a valid supported Trevamorix backup."));

  // info ignores the extra member.
  Answer info = driver.request(R"({"type":"info","extra":true})");
  ASSERT_TRUE(info.ok) << info;
  auto parsed = json::parse(*info.ok);
  ASSERT_TRUE(parsed && parsed->is_object());
  std::vector<std::string> keys;
  for (const auto& [key, value] : *parsed->as_object()) keys.push_back(key);
  // Iterating the parsed object gives exactly five keys, in ascending order.
  EXPECT_EQ(keys, (std::vector<std::string>{"backupError", "databasePath", "native", "sourceCommit", "version"}));
  EXPECT_EQ(member(info, "databasePath"), live);
  EXPECT_EQ(member(info, "backupError"), "null");
  EXPECT_EQ(member(info, "native"), "true");
  EXPECT_EQ(member(info, "version"), "0.1.0");
  // The source commit is exactly 40 lowercase hexadecimal characters.
  EXPECT_EQ(member(info, "sourceCommit").find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(member(info, "sourceCommit").size(), 40u);
}

// Exports and whole-file writes end with a rename over their destination: aimed at the
// live database or the files SQLite keeps beside it, by name, through ".." or through
// links, they are refused, and the database stays in use and opens again.
TEST_F(DriverTest, WritesAimedAtTheLiveDatabaseAreRefused) {
  auto& driver = start();
  const fs::path live = data_dir() / "trevamorix.sqlite";
  fs::create_directories(home_ / "elsewhere");
  // One link points at the data directory and one at the live file, so the targets below can reach
  // the database without naming it.
  fs::create_directory_symlink(data_dir(), home_ / "data-link");
  fs::create_symlink(live, home_ / "elsewhere/db-link.sqlite");
  Answer job = driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})");
  ASSERT_TRUE(job.ok) << job;
  // Covers the database by its name, its -wal and -shm files, paths through "..", a path through a
  // linked folder, and a linked file.
  const fs::path targets[] = {
      live,
      data_dir() / "trevamorix.sqlite-wal",
      data_dir() / "trevamorix.sqlite-shm",
      data_dir() / "backups/../trevamorix.sqlite",
      data_dir() / "runs/../trevamorix.sqlite-wal",
      home_ / "data-link/trevamorix.sqlite-shm",
      home_ / "elsewhere/db-link.sqlite",
  };
  const Answer refused = err("Choose a different file location.");
  for (const fs::path& target : targets) {
    EXPECT_EQ(driver.request(R"({"type":"begin_export","path":)" + quoted(target.string()) + "}"), refused) << target;
    EXPECT_EQ(driver.request(R"({"type":"write_file","path":)" + quoted(target.string()) + R"(,"base64":"e30="})"),
              refused)
        << target;
    EXPECT_EQ(driver.request(R"({"type":"export_portable","entityId":)" + quoted(member(job, "id")) +
                             R"(,"path":)" + quoted(target.string()) + "}"),
              refused)
        << target;
  }
  // A file beside the database is written as usual.
  EXPECT_EQ(driver.request(R"({"type":"write_file","path":)" + quoted((data_dir() / "notes.json").string()) +
                           R"(,"base64":"e30="})"),
            ok("null"));
  // The refused writes left no .partial or .tmp file in the data directory.
  for (const auto& entry : fs::directory_iterator(data_dir()))
    EXPECT_FALSE(entry.path().extension() == ".partial" || entry.path().extension() == ".tmp") << entry.path();
  // The one job saved earlier is still readable, so the database stayed in use.
  EXPECT_EQ(member(driver.request(R"({"type":"dashboard"})"), "jobs"), "1");
  EXPECT_EQ(driver.finish(), 0);

  // A second start opens the same database again and still sees the one job.
  auto& again = start();
  EXPECT_EQ(member(again.request(R"({"type":"dashboard"})"), "jobs"), "1");
  EXPECT_EQ(again.finish(), 0);
}

// A backup whose schema holds an object the program never makes, or makes one of the
// program's own objects anew under its name, is refused; the program's own files of
// every schema version, and its daily backup, restore.
TEST_F(DriverTest, RestoreTakesOnlyTheProgramsOwnSchema) {
  auto& driver = start();
  auto restore = [&](const fs::path& file) {
    return driver.request(R"({"type":"restore","path":)" + quoted(file.string()) + "}");
  };
  // Makes a fresh backup of the live database under home_/copies and expects it to succeed, so
  // each planted change starts from a valid file.
  auto backup = [&](const std::string& name) {
    const fs::path file = home_ / "copies" / name;
    EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(file.string()) + "}"), ok("null"));
    return file;
  };
  EXPECT_TRUE(driver.request(
                      R"({"type":"save_entity","entity":{"id":"","kind":"customer","name":"Kept","data":{},"updatedAt":""}})")
                  .ok);

  // Each entry changes a fresh backup in one way: an extra trigger, view, index or table, a table
  // redefined with a CHECK that refuses every row, an index remade as unique, or an extra column.
  // Each one makes the backup refused.
  const std::pair<const char*, const char*> planted[] = {
      {"trigger", "CREATE TRIGGER rename_all AFTER UPDATE ON entities BEGIN UPDATE entities SET name='x'; END;"},
      {"view", "CREATE VIEW every_name AS SELECT name FROM entities;"},
      {"index", "CREATE INDEX entities_name ON entities(name);"},
      {"table", "CREATE TABLE notes(text TEXT);"},
      {"settings refusing every row",
       "DROP TABLE settings; CREATE TABLE settings(key TEXT PRIMARY KEY,value TEXT NOT NULL CHECK(0));"},
      {"unique index in place of material_plans_job",
       "DROP INDEX material_plans_job; CREATE UNIQUE INDEX material_plans_job ON material_plans(job_id);"},
      {"column more", "ALTER TABLE entities ADD COLUMN note TEXT;"},
  };
  for (const auto& [kind, sql] : planted) {
    const fs::path file = backup(std::string("planted-") + kind + ".sqlite");
    exec_file(file, sql);
    EXPECT_EQ(restore(file), err("This is not a valid supported Trevamorix backup.")) << kind;
  }
  // The planted trigger never reached the live database: a save keeps its name.
  Answer saved = driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"customer","name":"Later","data":{},"updatedAt":""}})");
  // The saved name stays "Later", so the planted rename trigger never ran against the live
  // database.
  EXPECT_EQ(member(saved, "name"), "Later");
  // Writing a setting still works, so the live settings table was not replaced by the planted one.
  EXPECT_EQ(driver.request(R"({"type":"set_setting","key":"inventoryChoices","value":{}})"), ok("null"));

  const fs::path daily = data_dir() / "backups" / ("daily-" + local_date() + ".sqlite");
  EXPECT_EQ(restore(daily), ok("null"));

  EXPECT_EQ(restore(backup("own.sqlite")), ok("null"));
  // Each version file is built by running the schema scripts up to that version in order; version
  // 2, for example, runs kVersion1 then kVersion2. One customer row is added, and after each
  // restore that row must be readable.
  const std::string_view scripts[] = {core::schema::kVersion1, core::schema::kVersion2, core::schema::kVersion3};
  for (int version = 1; version <= 3; ++version) {
    const fs::path file = home_ / "copies" / ("version-" + std::to_string(version) + ".sqlite");
    std::string sql;
    for (int v = 0; v < version; ++v) sql += scripts[v];
    sql += "INSERT INTO entities VALUES('c-old','customer','Old',NULL,NULL,'{}','2026-01-01T00:00:00+00:00');";
    exec_file(file, sql);
    EXPECT_EQ(restore(file), ok("null")) << version;
    EXPECT_EQ(member(driver.request(R"({"type":"entity","entityId":"c-old"})"), "name"), "Old") << version;
  }
  EXPECT_EQ(driver.finish(), 0);
}

// A backup whose rows break the schema's constraints or hold a value the program
// cannot read (also a text that is not UTF-8) is refused before anything is replaced: the requests answer as before,
// and neither a safety copy nor a staged copy is left.
TEST_F(DriverTest, RestoreRefusesRowsTheProgramCannotUse) {
  auto& driver = start();
  const std::string task = make_task(driver);
  const fs::path saved = home_ / "copies/saved.sqlite";
  ASSERT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(saved.string()) + "}"), ok("null"));
  ASSERT_TRUE(driver.request(R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Later",)"
                             R"("data":{},"updatedAt":""}})")
                  .ok);
  const Answer dashboard = driver.request(R"({"type":"dashboard"})");
  const Answer task_before = driver.request(R"({"type":"task","taskId":)" + quoted(task) + "}");
  ASSERT_EQ(member(dashboard, "jobs"), "2");
  // Lists the data directory, so the test can later show that refused restores left no extra file
  // behind.
  auto names_in_data_dir = [&] {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(data_dir())) names.insert(entry.path().filename().string());
    return names;
  };
  const auto live_names = names_in_data_dir();

  // ignore_check_constraints lets the update get past the CHECK on the entity kind, so the backup
  // holds a row the schema itself forbids.
  const std::pair<std::string, std::string> broken[] = {
      {"a job of kind 'evil'", "PRAGMA ignore_check_constraints=ON; UPDATE entities SET kind='evil';"},
      {"a revision 'abc'", "UPDATE tasks SET revision='abc';"},
      // Every reply that carried the name would be no JSON text.
      {"a name that is not UTF-8", "UPDATE entities SET name=CAST(X'42FF6172' AS TEXT);"},
  };
  for (const auto& [name, sql] : broken) {
    const fs::path file = home_ / "copies" / (name + ".sqlite");
    fs::copy_file(saved, file);
    exec_file(file, sql);
    EXPECT_EQ(driver.request(R"({"type":"restore","path":)" + quoted(file.string()) + "}"),
              err("This is not a valid supported Trevamorix backup."))
        << name;
    // After every refusal the answers are the same as before, so nothing was replaced.
    EXPECT_EQ(driver.request(R"({"type":"dashboard"})"), dashboard) << name;
    EXPECT_EQ(driver.request(R"({"type":"task","taskId":)" + quoted(task) + "}"), task_before) << name;
  }
  EXPECT_EQ(names_in_data_dir(), live_names);
  // Restoring the valid backup taken before "Later" was saved brings the job count back from 2 to
  // 1.
  EXPECT_EQ(driver.request(R"({"type":"restore","path":)" + quoted(saved.string()) + "}"), ok("null"));
  EXPECT_EQ(member(driver.request(R"({"type":"dashboard"})"), "jobs"), "1");
  EXPECT_EQ(driver.finish(), 0);
}

// Failures that SQLite words for itself ("FOREIGN KEY constraint failed", "CHECK
// constraint failed: …", "disk I/O error", "unable to open database file") are answered
// with what the request found wrong.
TEST_F(DriverTest, RequestsNameWhatIsWrongInsteadOfTheDatabasesText) {
  auto& driver = start();
  Answer job = driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})");
  ASSERT_TRUE(job.ok) << job;
  // Sets up a folder named like a database, a link that points at itself, and a FIFO, all inside
  // home_/files.
  fs::create_directories(home_ / "files/folder.sqlite");
  fs::create_symlink(home_ / "files/loop", home_ / "files/loop");
  ASSERT_EQ(::mkfifo((home_ / "files/fifo.sqlite").c_str(), 0600), 0);
  // Writes a portable project file with one job, one task and one row, where the task kind and row
  // section vary per case.
  auto portable_file = [&](const std::string& name, const std::string& kind, const std::string& section) {
    const fs::path file = home_ / "files" / name;
    std::ofstream(file) << R"({"format":"trevamorix.desktop.project","version":1,"kind":"job","jobs":[{"name":"J",)"
                           R"("data":{},"tasks":[{"task":{"id":"t","jobId":"j","name":"T","kind":")" +
                               kind + R"(","revision":0,"settings":{},"status":"draft","sourceTaskId":null},)"
                                      R"("rows":[{"id":"r","section":")" +
                               section + R"(","position":0,"data":{}}]}]}]})";
    return quoted(file.string());
  };
  // A name whose temporary copy ("<name>.<id>.partial") is longer than a file name may be,
  // and a path longer than SQLite takes though each of its names is short.
  const fs::path long_name = home_ / "files" / (std::string(220, 'n') + ".sqlite");
  fs::path long_path = home_ / "files";
  while (long_path.native().size() < 520) long_path /= std::string(60, 'd');
  long_path /= "backup.sqlite";
  const std::string no_task = "This task no longer exists. Reload the job.";
  const std::string too_long = "File name too long (os error 36)";
  // The first case passes the job's id as a task id, so it is answered like a missing task.
  const std::pair<std::string, std::string> cases[] = {
      {R"({"type":"add_attachment","taskId":)" + quoted(member(job, "id")) + R"(,"name":"a","base64":"","report":{}})",
       no_task},
      {R"({"type":"add_attachment","taskId":"no-such-task","name":"a","base64":"","report":{}})", no_task},
      {R"({"type":"import_portable","path":)" + portable_file("section.json", "1d", "notes") + "}",
       "Invalid task row."},
      {R"({"type":"import_portable","path":)" + portable_file("kind.json", "3d", "parts") + "}",
       "Unsupported Trevamorix project file."},
      {R"({"type":"restore","path":)" + quoted((home_ / "files/folder.sqlite").string()) + "}",
       "Is a directory (os error 21)"},
      {R"({"type":"restore","path":)" + quoted((home_ / "files/loop").string()) + "}",
       "Too many levels of symbolic links (os error 40)"},
      {R"({"type":"restore","path":)" + quoted((home_ / "files" / std::string(300, 'n')).string()) + "}", too_long},
      {R"({"type":"restore","path":)" + quoted(long_path.string()) + "}", too_long},
      {R"({"type":"backup","path":)" + quoted(long_name.string()) + "}", too_long},
      // Opening a FIFO would wait for a writer with the database locked.
      {R"({"type":"restore","path":)" + quoted((home_ / "files/fifo.sqlite").string()) + "}",
       "This is not a valid supported Trevamorix backup."},
  };
  // Each request must answer the error text given in its case.
  for (const auto& [request, text] : cases) EXPECT_EQ(driver.request(request), err(text)) << request;
  // A backup reaches its file through the folder's handle, so a path longer than
  // SQLite takes is no obstacle to it.
  EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(long_path.string()) + "}"), ok("null"));
  EXPECT_TRUE(fs::is_regular_file(long_path));
  // The refused requests changed nothing: the dashboard still shows only the one job.
  EXPECT_EQ(driver.request(R"({"type":"dashboard"})"), ok(R"({"available":0,"jobs":1,"projects":0,"reserved":0})"));
  EXPECT_EQ(driver.finish(), 0);
}

// A request too large for the memory left is answered as an error on the driver's main
// thread, where it is read, and the driver goes on with the next line.
TEST_F(DriverTest, ARequestTooLargeForMemoryIsAnsweredAndTheDriverGoesOn) {
  auto& driver = start();
  ASSERT_TRUE(driver.request(R"({"type":"dashboard"})").ok);
  // Builds "[0" followed by 9,999,999 copies of ",0" and a closing "]", about 20 MB of text in a
  // single request line.
  std::string upserts = "[0";
  for (int i = 1; i < 10'000'000; ++i) upserts += ",0";
  upserts += "]";
  {
    // Room for the line itself, not for the values read from it.
    AddressSpaceRoom room(driver.pid(), 128ULL << 20);
    ASSERT_TRUE(room.lowered()) << std::strerror(errno);
    EXPECT_EQ(driver.request(R"({"type":"patch_rows","taskId":"t","revision":0,"patch":{"upserts":)" + upserts +
                             R"(,"deletes":[],"settings":null}})"),
              err("The request stopped unexpectedly: there is not enough memory to read it."));
  }
  // The driver reads and answers the next line normally.
  EXPECT_TRUE(driver.request(R"({"type":"dashboard"})").ok);
  EXPECT_EQ(driver.finish(), 0);
}

TEST_F(DriverTest, PoisonedDatabaseLockRefusesEveryLaterRequest) {
  auto& driver = start();
  EXPECT_TRUE(driver.request(R"({"type":"dashboard"})").ok);
  // __poison_database poisons the database lock. After it, every request that needs the lock is
  // refused, even info and cancel_export.
  EXPECT_EQ(driver.call("__poison_database", "{}"), ok("null"));
  for (const char* request : {R"({"type":"dashboard"})", R"({"type":"info"})", R"({"type":"cancel_export","exportId":"x"})"})
    EXPECT_EQ(driver.request(request), err("Database lock unavailable")) << request;
  // A request that cannot be read is refused before any lock is taken.
  EXPECT_EQ(driver.request("null"), err(kPrefix + "invalid type: null, expected internally tagged enum Request"));
  EXPECT_EQ(driver.finish(), 0);
}

TEST_F(DriverTest, PageCommandsReadTheirArgumentsInOrder) {
  auto& driver = start();
  // Arguments are checked in a fixed order, and the first bad one is named. Here runId is a number
  // where a string is expected.
  EXPECT_EQ(driver.call("cancel_optimization", R"({"runId":7})"),
            err("invalid args `runId` for command `cancel_optimization`: invalid type: integer `7`, expected a string"));
  EXPECT_EQ(driver.call("optimization_preview", "{}"),
            err("invalid args `runId` for command `optimization_preview`: command optimization_preview missing "
                "required key runId"));
  // A float revision is refused even though all the other arguments are present.
  EXPECT_EQ(driver.call("start_optimization",
                        R"({"taskId":"t","revision":3.0,"input":{},"onProgress":{"__channel":"p"}})"),
            err("invalid args `revision` for command `start_optimization`: invalid type: floating point `3.0`, "
                "expected i64"));
  // The missing taskId is reported, not the string revision, so taskId is checked before revision.
  EXPECT_EQ(driver.call("start_optimization", R"({"revision":"3"})"),
            err("invalid args `taskId` for command `start_optimization`: command start_optimization missing required "
                "key taskId"));
  // No run is active: cancel and preview answer null, stop-and-keep refuses.
  EXPECT_EQ(driver.call("cancel_optimization", R"({"runId":"r"})"), ok("null"));
  EXPECT_EQ(driver.call("optimization_preview", R"({"runId":"r"})"), ok("null"));
  EXPECT_EQ(driver.call("stop_and_keep_optimization", R"({"runId":"r"})"), err("This run is no longer active."));
  // Command names are case-sensitive.
  EXPECT_EQ(driver.call("Command", R"({"request":{"type":"dashboard"}})"), err("command Command not found"));
  // __wait knows only the runs started in this driver session.
  EXPECT_EQ(driver.call("__wait", R"({"runId":"r"})"), err("driver: no run r was started in this session"));
  // A line that is not JSON is refused with the parser's position text.
  EXPECT_EQ(driver.send("not json"), err("driver: expected ident at line 1 column 2"));
}

}  // namespace
}  // namespace trv::driver::testing
