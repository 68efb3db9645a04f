// The frame of handle_request (locks and their refusals) and the cases that need
// more than a driver script can reach: a restore against an active run, poisoned
// runner and export locks, and requests that run one at a time.
#include <atomic>
#include <thread>

#include "test_support.hpp"
#include "trv/app/application_core.hpp"

namespace trv::app::testing {
namespace {

class HandleRequestTest : public StateTest {
 protected:
  // Builds the JSON string literal, quotes and escapes included, for a path in the test's home
  // directory, ready to splice into a request.
  std::string quoted_path(const std::string& name) {
    std::string out;
    json::write_string(out, (home_ / name).string());
    return out;
  }
};

TEST_F(HandleRequestTest, RestoreIsRefusedWhileARunIsActive) {
  // A backup is made first so the restore has a file to read. A null reply means it succeeded.
  ASSERT_EQ(answer(R"({"type":"backup","path":)" + quoted_path("copy.sqlite") + "}"), "null");
  const std::string restore = R"({"type":"restore","path":)" + quoted_path("copy.sqlite") + "}";
  ActiveRun run;
  run.run_id = "run-1";
  **state_->active_run.lock() = run;
  EXPECT_EQ(answer(restore), "error: Cancel the active optimization before restoring a backup.");
  // The refused restore made no before-restore copy beside the database, so it changed nothing.
  EXPECT_FALSE(fs::exists(state_->database_path.parent_path() / "before-restore-0.sqlite"));
  **state_->active_run.lock() = std::nullopt;
  EXPECT_EQ(answer(restore), "null");

  // With the runner lock poisoned, a restore answers with the lock's refusal, while a request that
  // never takes that lock still answers normally.
  state_->active_run.poison_for_test();
  EXPECT_EQ(answer(restore), "error: Runner lock unavailable");
  // Only a restore takes the runner slot.
  EXPECT_EQ(answer(R"({"type":"dashboard"})"), R"({"available":0,"jobs":0,"projects":0,"reserved":0})");
}

TEST_F(HandleRequestTest, PoisonedExportLockRefusesEveryExportRequest) {
  state_->exports.poison_for_test();
  EXPECT_EQ(answer(R"({"type":"begin_export","path":)" + quoted_path("plan.pdf") + "}"),
            "error: Export unavailable");
  // The temporary file made before the lock refused is removed again: no session
  // owns it.
  std::size_t partial = 0;
  // Counts partial files left in the home directory after the refused begin.
  for (const auto& entry : fs::directory_iterator(home_.path()))
    partial += entry.path().extension() == ".partial" ? 1 : 0;
  EXPECT_EQ(partial, 0u);
  // Each of the other export requests is refused the same way, whatever id it names.
  for (const char* request : {R"({"type":"write_export_chunk","exportId":"x","base64":""})",
                              R"({"type":"finish_export","exportId":"x"})", R"({"type":"cancel_export","exportId":"x"})"})
    EXPECT_EQ(answer(request), "error: Export unavailable") << request;
  // The remembered backup error behind a poisoned lock reads as none.
  state_->backup_error.poison_for_test();
  EXPECT_NE(answer(R"({"type":"info"})").find("\"backupError\":null"), std::string::npos);
}

TEST_F(HandleRequestTest, AFailedFinishDropsTheSessionAndItsTemporaryFile) {
  // The reply is the quoted export id, so it splices into later requests unchanged.
  const std::string id = answer(R"({"type":"begin_export","path":)" + quoted_path("taken") + "}");
  EXPECT_EQ(answer(R"({"type":"write_export_chunk","exportId":)" + id + R"(,"base64":"YQ=="})"), "null");
  // The destination became a directory meanwhile: finishing looks again.
  fs::create_directories(home_ / "taken" / "inside");
  EXPECT_EQ(answer(R"({"type":"finish_export","exportId":)" + id + "}"), "error: Choose a different file location.");
  // A second finish of the same id finds no session, because the failed finish dropped it.
  EXPECT_EQ(answer(R"({"type":"finish_export","exportId":)" + id + "}"), "error: Export is no longer active");
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(home_.path())) names.insert(entry.path().filename().string());
  // Only the data directory and the folder made at the destination remain, so no partial file was
  // left behind.
  EXPECT_EQ(names, (std::set<std::string>{"data", "taken"}));
}

TEST_F(HandleRequestTest, TwoSessionsForOneDestinationUseTheirOwnFiles) {
  const std::string first = answer(R"({"type":"begin_export","path":)" + quoted_path("plan.csv") + "}");
  const std::string second = answer(R"({"type":"begin_export","path":)" + quoted_path("plan.csv") + "}");
  // Two sessions for one destination get distinct ids, and each writes its own temporary file.
  EXPECT_NE(first, second);
  EXPECT_EQ(answer(R"({"type":"write_export_chunk","exportId":)" + first + R"(,"base64":"MQ=="})"), "null");
  EXPECT_EQ(answer(R"({"type":"write_export_chunk","exportId":)" + second + R"(,"base64":"Mg=="})"), "null");
  EXPECT_EQ(answer(R"({"type":"finish_export","exportId":)" + second + "}"), "null");
  EXPECT_EQ(answer(R"({"type":"finish_export","exportId":)" + first + "}"), "null");
  // The first session finished last, so its chunk is what the destination holds.
  EXPECT_EQ(file_text(home_ / "plan.csv"), "1");
}

TEST(ApplicationCoreTest, DataRequestsRunOneAtATimeAndExportsCloseWithTheCore) {
  TempDir home;
  std::filesystem::path partial_dir = home / "out";
  fs::create_directories(partial_dir);
  {
    SetupOptions options;
    options.env = fixed_env({{"XDG_DATA_HOME", (home / "data").string()}});
    // The core is set up against its own data directory below the temporary home.
    ApplicationCore core(options);
    ASSERT_TRUE(core.setup());

    // Many saves of one task sent at once: each sees the revision the one before it
    // committed, so exactly one save per revision succeeds.
    auto state = core.state();
    std::string job = answer(*state, R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"J","data":{},"updatedAt":""}})");
    const std::string job_id = *json::parse(job)->get("id")->as_string();
    std::string task = answer(*state, R"({"type":"create_task","jobId":")" + job_id + R"(","name":"T","kind":"1d","settings":{}})");
    const std::string task_id = *json::parse(task)->get("id")->as_string();

    constexpr int kCalls = 40;
    std::atomic<int> succeeded{0}, conflicted{0}, answered{0};
    for (int i = 0; i < kCalls; ++i) {
      // Two calls carry each revision: calls 0 and 1 send revision 0, calls 2 and 3 send revision
      // 1, and so on up to revision 19.
      int revision = i / 2;
      PageCall call;
      call.command = "command";
      call.args_json = R"({"request":{"type":"patch_rows","taskId":")" + task_id + R"(","revision":)" +
                       std::to_string(revision) + R"(,"patch":{"upserts":[],"deletes":[]}}})";
      call.reply = [&](PageAnswer reply) {
        if (reply)
          ++succeeded;
        else if (reply.error() == "This task changed. Reload it before saving your edits.")
          ++conflicted;
        ++answered;
      };
      ASSERT_TRUE(core.handle(std::move(call)));
    }
    while (answered.load() < kCalls) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Every reply is either a success or the conflict text.
    EXPECT_EQ(succeeded + conflicted, kCalls);
    auto snapshot = json::parse(answer(*state, R"({"type":"task","taskId":")" + task_id + R"("})"));
    // The task's final revision equals the number of successes, so no two saves of one revision
    // both committed.
    EXPECT_EQ(*snapshot->get("revision")->as_i64(), succeeded.load());

    std::string out;
    json::write_string(out, (partial_dir / "left-open.pdf").string());
    // The export is begun and left open. Its partial file now sits in the folder.
    EXPECT_EQ(answer(*state, R"({"type":"begin_export","path":)" + out + "}").size(), 38u);
    EXPECT_FALSE(fs::is_empty(partial_dir));
  }
  // Leaving the scope destroys the core, which removes the open session's partial file.
  EXPECT_TRUE(fs::is_empty(partial_dir));
}

}  // namespace
}  // namespace trv::app::testing
