// The runner's pieces that a driver script cannot reach at the right moment: the
// choice of the newest interim layout, the kept-layout patch, run commands and the
// watcher against a worker that has already ended, poisoned locks, and starts that
// fail after the run record exists (the watcher thread refused included).
#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <mutex>
#include <thread>

#include "run_files.hpp"
#include "run_messages.hpp"
#include "run_start.hpp"
#include "run_watcher.hpp"
#include "runner_commands.hpp"
#include "test_support.hpp"
#include "trv/common/build_info.hpp"

namespace trv::app::testing {
namespace {

using namespace runner;

// A 2d input asking for two of A and one of B on sheet S; activate stores it as the input of each
// run.
constexpr const char* kSheetInput =
    R"({"parts":[{"id":"A","quantity":2},{"id":"B","quantity":1}],"sheets":[{"id":"S"}],)"
    R"("options":{"timeLimitMs":500}})";

// A page channel that keeps every message in arrival order. The mutex guards the list because the
// watcher may send from a thread other than the reader's.
class RecordingChannel final : public PageChannel {
 public:
  void send(std::string message) override {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  // Returns a copy taken under the lock, so the caller never reads the list while a send is
  // changing it.
  std::vector<std::string> messages() {
    std::lock_guard lock(mutex_);
    return messages_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> messages_;
};

// What a message says, without its elapsed time.
std::string without_time(const std::string& message) {
  // A message that does not parse is returned with a marker, so a failing check shows its raw
  // text. elapsedMs varies from run to run and is erased. Inserted order keeps the message's own
  // key order.
  auto value = json::parse(message);
  if (!value) return "<unreadable> " + message;
  value->as_object()->erase("elapsedMs");
  return json::write(*value, json::KeyOrder::Inserted);
}

// A child that has ended but is not reaped yet, as a worker that exited a moment
// before a command or the watcher looked.
process::Child ended_child(int code) {
  // Spawns a shell that exits with `code`. waitid with WNOWAIT waits for the exit but leaves the
  // child unreaped, so its pid stays valid for the handle to wait on later. A failed spawn aborts,
  // since no test can continue without it.
  auto child = process::Child::spawn(process::SpawnRequest{"/bin/sh", {"-c", "exit " + std::to_string(code)}});
  if (!child) std::abort();
  siginfo_t info;
  ::waitid(P_PID, static_cast<id_t>(child->pid()), &info, WEXITED | WNOWAIT);
  return std::move(*child);
}

process::Child running_child() {
  // A worker that keeps running for 30 seconds unless it is killed.
  auto child = process::Child::spawn(process::SpawnRequest{"/bin/sleep", {"30"}});
  if (!child) std::abort();
  return std::move(*child);
}

class RunnerTest : public StateTest {
 protected:
  // Every runner test works on one job with a 2d task.
  RunnerTest() {
    auto database = state_->database.lock();
    auto job = (*database)->save_entity(core::Entity{"", "job", "J", {}, {}, json::Value(json::Object()), ""});
    task_id_ = (*database)->create_task(job->id, "T", "2d", json::Value(json::Object()))->id;
  }

  // A running run record with its directory, in the slot with `child`.
  ActiveRun activate(process::Child child) {
    // Starts a running run record, makes its directory and puts the child into the active-run
    // slot. The returned copy shares the child handle and the cancel and keep flags with the slot,
    // so the flags the commands set can be checked through it.
    auto run = (*state_->database.lock())->start_run(task_id_, 0, *json::parse(kSheetInput));
    EXPECT_TRUE(run) << run.error().message;
    fs::create_directories(dir(run->id));
    ActiveRun active;
    active.run_id = run->id;
    active.child = std::make_shared<PoisonableMutex<process::Child>>(std::move(child));
    **state_->active_run.lock() = active;
    return active;
  }

  fs::path dir(const std::string& run_id) const { return run_directory(state_->runs_root, run_id); }

  // Runs the watcher of `active` to its end on this thread; answers its messages.
  std::vector<std::string> watch(const ActiveRun& active) {
    auto channel = std::make_shared<RecordingChannel>();
    // The watcher runs synchronously on this thread, with result.json in the run directory as its
    // result path, so it has finished when the messages are read.
    run_watcher(WatchedRun{state_, channel, active.run_id, true, dir(active.run_id),
                           dir(active.run_id) / "result.json", active.child, active.cancel_requested,
                           active.keep_requested});
    return channel->messages();
  }

  std::string final_of(const std::vector<std::string>& messages) {
    // The last message without its elapsed time, or "" when the watcher sent none.
    return messages.empty() ? "" : without_time(messages.back());
  }

  // Assumes the run exists and dereferences the lookup without a check.
  core::Run record(const std::string& run_id) { return *(*state_->database.lock())->run(run_id); }

  // True when no run occupies the active-run slot.
  bool slot_empty() { return !(*state_->active_run.lock())->has_value(); }

  std::string task_id_;
};

TEST(LatestPreview, PicksTheGreatestNumberAndReadsOnlyThatFile) {
  TempDir home;
  const fs::path d = home.path();
  // A missing directory and a directory without previews both give nothing.
  EXPECT_EQ(latest_preview(d / "missing", 0), std::nullopt);
  EXPECT_EQ(latest_preview(d, 0), std::nullopt);

  // "+12" and "000012" both read as 12, which makes a tie for the newest number.
  write_text(d / "preview-000003.json", R"({"n":3})");
  write_text(d / "preview-+12.json", R"({"n":"plus"})");
  write_text(d / "preview-000012.json", R"({"n":"zeros"})");
  // These names are each refused: an empty number, a minus sign, the wrong extension, a lone plus,
  // a value past the 64-bit range, a trailing letter and a capitalised prefix.
  for (const char* never : {"preview-.json", "preview--1.json", "preview-000040.partial", "preview-+.json",
                            "preview-99999999999999999999.json", "preview-1a.json", "Preview-50.json"})
    write_text(d / never, "{}");
  // Of the two files numbered 12, the one the directory lists first.
  std::string first_twelve;
  // The tie goes to the file the directory lists first, so the expected content is chosen by
  // scanning readdir in the same order.
  DIR* listing = ::opendir(d.c_str());
  while (const dirent* entry = ::readdir(listing)) {
    std::string name = entry->d_name;
    if (first_twelve.empty() && (name == "preview-+12.json" || name == "preview-000012.json")) first_twelve = name;
  }
  ::closedir(listing);

  auto newest = latest_preview(d, 0);
  ASSERT_TRUE(newest);
  EXPECT_EQ(newest->first, 12u);
  EXPECT_EQ(json::write(newest->second), first_twelve == "preview-+12.json" ? R"({"n":"plus"})" : R"({"n":"zeros"})");
  // Only numbers greater than the second argument count: 11 still finds 12, while 12 finds
  // nothing.
  EXPECT_EQ(latest_preview(d, 11)->first, 12u);
  EXPECT_EQ(latest_preview(d, 12), std::nullopt);

  // A newest file that does not parse hides the older ones.
  write_text(d / "preview-000013.json", R"({"n":)");
  // The newest file, 13, does not parse, and the lookup gives nothing instead of falling back to
  // 12.
  EXPECT_EQ(latest_preview(d, 0), std::nullopt);
}

TEST(LatestPreview, ReadsFileNamesByTheirRules) {
  // Leading zeros and one plus sign are accepted. The largest 64-bit value reads, and one more
  // than it fails. A double plus, a space, an extra suffix, an empty number and a non-ASCII byte
  // are each refused.
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {"preview-000001.json", 1},
      {"preview-+7.json", 7},
      {"preview-1234567.json", 1234567},
      {"preview-18446744073709551615.json", 18446744073709551615u},
      {"preview-18446744073709551616.json", std::nullopt},
      {"preview-++1.json", std::nullopt},
      {"preview- 1.json", std::nullopt},
      {"preview-1.json.partial", std::nullopt},
      {"preview-.json", std::nullopt},
      {"preview-1\xff.json", std::nullopt},
  };
  for (const auto& [name, number] : cases) EXPECT_EQ(preview_number(name), number) << name;
}

TEST(KeptPreview, MarksTheLayoutAsStoppedByTheUser) {
  const std::string engine = R"({"runtime":")" + std::string(build_info::kRuntime) + R"(","version":"0.1.0"})";
  const std::string warning =
      "Optimization was stopped by the user. This is the best validated layout saved so far; unplaced parts may "
      "still fit with more search time.";
  struct Case {
    std::string preview;
    std::string kept;
  };
  // Existing keys keep their places and new ones are added at the end; desktopEngine is always set
  // to runtime and version. time_limit parts become cancelled with a new message, while other
  // reasons and non-object entries stay as they were. The warning is added only when warnings is a
  // list. A solver that is not an object becomes {"status":"cancelled"}. A root that is not an
  // object comes back unchanged.
  const std::vector<Case> cases = {
      {R"({"sheets":[],"unplaced":[{"reason":"time_limit","message":"m","partInstanceId":"A-1"},)"
       R"({"reason":"no_fit","message":"n"},"odd"],"warnings":["w"],)"
       R"("solver":{"status":"best_found","invariantsValid":true},"desktopEngine":{"sourceCommit":"x"}})",
       R"({"sheets":[],"unplaced":[{"reason":"cancelled","message":"Optimization was stopped before this part was )"
       R"(placed.","partInstanceId":"A-1"},{"reason":"no_fit","message":"n"},"odd"],"warnings":["w",")" +
           warning + R"("],"solver":{"status":"cancelled","invariantsValid":true},"desktopEngine":)" + engine +
           R"(,"stoppedEarly":true})"},
      {R"({"sheets":[],"warnings":"not a list","unplaced":{}})",
       R"({"sheets":[],"warnings":"not a list","unplaced":{},"solver":{"status":"cancelled"},"stoppedEarly":true,)"
       R"("desktopEngine":)" + engine + "}"},
      {R"({"solver":"odd"})",
       R"({"solver":{"status":"cancelled"},"stoppedEarly":true,"desktopEngine":)" + engine + "}"},
      {R"([1,2])", R"([1,2])"},
  };
  for (const Case& c : cases) {
    // Inserted order is used so that the checks also fix where each key lands.
    EXPECT_EQ(json::write(keep_preview(*json::parse(c.preview)), json::KeyOrder::Inserted), c.kept) << c.preview;
  }
}

TEST(ProgressMessage, KeepsItsDeclaredKeyOrderAndSortsThePreview) {
  // The keys keep the order runId, phase, elapsedMs, label, with preview last when one is given;
  // only the preview's keys are sorted, at every depth.
  EXPECT_EQ(progress_message("r", "running", 12, "Searching for a cutting plan"),
            R"({"runId":"r","phase":"running","elapsedMs":12,"label":"Searching for a cutting plan"})");
  json::Value preview = *json::parse(R"({"b":{"z":1,"a":2},"a":[]})");
  EXPECT_EQ(progress_message("r", "running", 0, "Best validated layout updated", &preview),
            R"({"runId":"r","phase":"running","elapsedMs":0,"label":"Best validated layout updated",)"
            R"("preview":{"a":[],"b":{"a":2,"z":1}}})");
}

TEST_F(RunnerTest, CommandsOnAWorkerThatHasAlreadyEnded) {
  ActiveRun active = activate(ended_child(0));
  write_text(dir(active.run_id) / "preview-000001.json", R"({"sheets":[]})");
  // A keep on an ended worker is refused and sets neither flag.
  EXPECT_EQ(stop_and_keep_optimization(*state_, active.run_id).error().message, kAlreadyFinished);
  EXPECT_FALSE(active.keep_requested->load());
  EXPECT_FALSE(active.cancel_requested->load());
  // The preview is still served from the run directory as text; an id that is not the active run
  // gets "null".
  EXPECT_EQ(optimization_preview(*state_, active.run_id).value(), R"({"sheets":[]})");
  EXPECT_EQ(optimization_preview(*state_, "other").value(), "null");

  // The cancel reaps the ended worker; the watcher then reads the kept status, ends
  // the run cancelled and never looks at result.json.
  EXPECT_EQ(cancel_optimization(*state_, active.run_id).value(), "null");
  EXPECT_TRUE(active.cancel_requested->load());
  std::vector<std::string> messages = watch(active);
  // Apart from the run id, the final message carries only phase and label.
  EXPECT_EQ(final_of(messages), R"({"runId":")" + active.run_id + R"(","phase":"cancelled","label":"cancelled"})");
  EXPECT_EQ(record(active.run_id).status, "cancelled");
  EXPECT_EQ(record(active.run_id).error, "Optimization cancelled.");
  EXPECT_TRUE(slot_empty());
  EXPECT_FALSE(fs::exists(dir(active.run_id)));
}

// The worker exited with code 0 and no preview exists, so the keep has nothing to store.
TEST_F(RunnerTest, AKeepWithoutAnyLayoutLeftFailsTheRun) {
  ActiveRun active = activate(ended_child(0));
  active.keep_requested->store(true);
  active.cancel_requested->store(true);
  std::vector<std::string> messages = watch(active);
  ASSERT_GE(messages.size(), 2u);
  // The watcher first reports the running phase before it ends the run.
  EXPECT_EQ(without_time(messages.front()),
            R"({"runId":")" + active.run_id + R"(","phase":"running","label":"Searching for a cutting plan"})");
  EXPECT_EQ(final_of(messages), R"({"runId":")" + active.run_id + R"(","phase":"failed","label":"failed"})");
  EXPECT_EQ(record(active.run_id).error, kNothingToKeep);
}

TEST_F(RunnerTest, PoisonedLocks) {
  ActiveRun active = activate(running_child());
  // The pid is read before poisoning, while the handle's lock can still be taken.
  const pid_t pid = active.child->lock().value()->pid();
  active.child->poison_for_test();
  // The cancel flag is set even though the worker could not be reached.
  EXPECT_EQ(cancel_optimization(*state_, active.run_id).error().message, kWorkerUnavailable);
  EXPECT_TRUE(active.cancel_requested->load());
  write_text(dir(active.run_id) / "preview-000001.json", "{}");
  // Even with a preview present, a keep on the poisoned handle is refused and leaves the keep flag
  // unset.
  EXPECT_EQ(stop_and_keep_optimization(*state_, active.run_id).error().message, kWorkerUnavailable);
  EXPECT_FALSE(active.keep_requested->load());
  on_window_destroyed(*state_);  // nothing it can do without the handle

  // The watcher cannot ask about the worker: with the cancel flag set the run ends
  // cancelled, without it the run would fail with the lock's text.
  active.cancel_requested->store(false);
  EXPECT_EQ(final_of(watch(active)), R"({"runId":")" + active.run_id + R"(","phase":"failed","label":"failed"})");
  EXPECT_EQ(record(active.run_id).error, kWorkerLockUnavailable);
  EXPECT_TRUE(slot_empty());
  // The last reference to the handle was the test's: the worker went with it.
  active = ActiveRun{};
  // A zombie would still have a /proc entry, so its absence means the worker was also reaped.
  EXPECT_FALSE(fs::exists("/proc/" + std::to_string(pid)));

  // The database lock: nothing is stored, the slot is emptied and the run fails.
  ActiveRun second = activate(ended_child(0));
  // With the database lock poisoned, the watcher still ends the run, empties the slot and removes
  // the directory. The record itself can no longer be read here.
  state_->database.poison_for_test();
  EXPECT_EQ(final_of(watch(second)), R"({"runId":")" + second.run_id + R"(","phase":"failed","label":"failed"})");
  EXPECT_TRUE(slot_empty());
  EXPECT_FALSE(fs::exists(dir(second.run_id)));

  state_->active_run.poison_for_test();
  // A poisoned slot makes all three commands refuse with the same text, whatever the run id.
  EXPECT_EQ(cancel_optimization(*state_, "r").error().message, kRunnerUnavailable);
  EXPECT_EQ(stop_and_keep_optimization(*state_, "r").error().message, kRunnerUnavailable);
  EXPECT_EQ(optimization_preview(*state_, "r").error().message, kRunnerUnavailable);
  on_window_destroyed(*state_);
}

class RunStartTest : public RunnerTest {
 protected:
  RunStartTest() {
    // The script writes its own pid, then execs sleep, which keeps that pid. The pid file
    // therefore names the sleeping worker, and chmod makes the script executable.
    write_text(worker_, "#!/bin/sh\necho $$ > " + (home_ / "worker.pid").string() + "\nexec sleep 30\n");
    ::chmod(worker_.c_str(), 0755);
  }

  Result<core::Run> start_with(RunnerSystem system) {
    return start(state_, task_id_, 0, *json::parse(kSheetInput), std::make_shared<RecordingChannel>(), system);
  }
  // Uses system_runner's defaults with only the worker lookup replaced, to return `worker`.
  RunnerSystem system_with_worker(fs::path worker) {
    RunnerSystem system = system_runner();
    system.worker_path = [worker]() -> Result<fs::path> { return worker; };
    return system;
  }
  core::Run only_run() {
    auto runs = (*state_->database.lock())->runs(task_id_);
    // Every start test expects exactly one run for the task.
    EXPECT_EQ(runs->size(), 1u);
    return runs->front();
  }

  fs::path worker_ = home_ / "kerfwork";
};

TEST_F(RunStartTest, AWatcherThatCannotStartStopsTheWorkerAndFailsTheRun) {
  RunnerSystem system = system_with_worker(worker_);
  // A thread starter that always fails, standing in for the system refusing a new thread.
  system.start_thread = [](std::function<void()>) -> Result<void> {
    return fail("Resource temporarily unavailable (os error 11)");
  };
  auto started = start_with(system);
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Resource temporarily unavailable (os error 11)");
  // Starting failed after the run record was written; the record stays, failed, with the same
  // text.
  core::Run run = only_run();
  EXPECT_EQ(run.status, "failed");
  EXPECT_EQ(run.error, "Resource temporarily unavailable (os error 11)");
  EXPECT_TRUE(slot_empty());
  EXPECT_FALSE(fs::exists(dir(run.id)));
  std::string pid = file_text(home_ / "worker.pid");
  // The pid file is empty if the script never got to write it. echo ends the pid with a newline,
  // which is cut off before the /proc check.
  if (!pid.empty()) {
    EXPECT_FALSE(fs::exists("/proc/" + pid.substr(0, pid.find('\n'))));
  }
}

TEST_F(RunStartTest, FailuresAfterTheRunRecordExistsLeaveItFailed) {
  write_text(home_ / "not-a-program", "plain text");
  struct Case {
    std::string name;
    fs::path worker;
    bool runs_root_is_a_file;
    std::string error;
  };
  // A plain text file without execute permission cannot be run. A file in place of the runs root
  // stops the run directory from being created.
  const std::vector<Case> cases = {
      {"worker cannot be executed", home_ / "not-a-program", false, "Permission denied (os error 13)"},
      {"run directory cannot be made", worker_, true, "Not a directory (os error 20)"},
  };
  for (const Case& c : cases) {
    if (c.runs_root_is_a_file) {
      // The runs root is replaced by an empty file and stays a file for the rest of the test.
      fs::remove_all(state_->runs_root);
      write_text(state_->runs_root, "");
    }
    auto started = start_with(system_with_worker(c.worker));
    ASSERT_FALSE(started) << c.name;
    EXPECT_EQ(started.error().message, c.error) << c.name;
    auto runs = (*state_->database.lock())->runs(task_id_);
    // Each failure leaves the run first in the task's list failed, with the same text the start
    // returned.
    EXPECT_EQ(runs->front().status, "failed") << c.name;
    EXPECT_EQ(runs->front().error, c.error) << c.name;
    EXPECT_TRUE(slot_empty()) << c.name;
  }

  auto missing = start_with(system_runner());  // nothing named kerfwork beside the test program
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, kMissingWorker);
}

}  // namespace
}  // namespace trv::app::testing
