// Optimization runs through trevamorix-driver: a copy of the driver in a directory of
// its own finds the worker program beside itself, either the real kerfwork or a small
// fake worker script written by the test, and the run's progress comes back as the
// driver's channel lines.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "driver_client.hpp"
#include "driver_test_support.hpp"
#include "trv/common/build_info.hpp"

namespace trv::driver::testing {
namespace {

using namespace client;

// Used when a worker gives no reason: a status other than 1, a signal, no standard error at all,
// or a first line that is not readable text.
constexpr const char* kStoppedUnexpectedly =
    "The solver stopped unexpectedly. Your saved job and previous plans are intact.";

// Two plates and a gusset on one sheet; the fake workers only pass it on.
constexpr const char* kSheetInput =
    R"({"schemaVersion":1,"jobId":"job-1","unit":"mm","deterministicSeed":9,)"
    R"("parts":[{"id":"A","name":"Plate","quantity":2,"materialGroup":"steel::s235::2",)"
    R"("geometry":{"outer":[[0,0],[40,0],[40,30],[0,30]]}},)"
    R"({"id":"B","name":"Gusset","quantity":1,"materialGroup":"steel::s235::2",)"
    R"("geometry":{"outer":[[0,0],[25,0],[12,25]]}}],)"
    R"("sheets":[{"id":"S","name":"Sheet","width":100,"height":100,"materialGroup":"steel::s235::2",)"
    R"("geometry":{"outer":[[0,0],[100,0],[100,100],[0,100]]}}],)"
    R"("options":{"partGap":1,"edgeMargin":2,"quality":"balanced","objective":"fewest_sheets","timeLimitMs":2000}})";

// An interim layout of kSheetInput: one plate placed, one plate left when the time
// ran out and the gusset left for another reason.
constexpr const char* kInterimLayout =
    R"({"schemaVersion":1,"sheets":[{"sheetInstanceId":"S-1","sheetDefinitionId":"S",)"
    R"("placements":[{"partDefinitionId":"A","partInstanceId":"A-1","x":2.0,"y":2.0}]}],)"
    R"("unplaced":[{"partDefinitionId":"A","partInstanceId":"A-2","partName":"Plate","reason":"time_limit",)"
    R"("message":"The search ended first."},)"
    R"({"partDefinitionId":"B","partInstanceId":"B-1","partName":"Gusset","reason":"no_fit","message":"Too wide."}],)"
    R"("summary":{"sheetsUsed":1},"warnings":["First warning."],)"
    R"("solver":{"status":"running","searchTimeMs":40,"invariantsValid":true,"invariantErrors":[]}})";

// Truncates, so rewriting behaviour.sh between runs leaves no tail of the earlier script.
void write_text(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// An error answer, or text that fails to parse, yields a default value that can still be queried.
json::Value parsed(const Answer& answer) {
  auto value = json::parse(answer.ok.value_or("null"));
  return value ? std::move(*value) : json::Value();
}

// Unlike the helper of the same name in the other test, this one returns an empty string for any
// absent or non-string member.
std::string text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.get(key);
  return member && member->is_string() ? *member->as_string() : "";
}

// Keys in the object's own order, so the tests can check the order in which the driver writes
// members. A non-object gives an empty list.
std::vector<std::string> keys_of(const json::Value& value) {
  std::vector<std::string> keys;
  if (const json::Object* object = value.as_object())
    for (const auto& [key, member] : *object) keys.push_back(key);
  return keys;
}

// Each test gets a fresh home with a private bin directory. The driver runs from that directory
// and looks for its worker there.
class RunnerTest : public ::testing::Test {
 protected:
  // The driver's own directory, where it looks for the worker program.
  void SetUp() override {
    // bin_ must exist before the driver is linked or copied into it.
    fs::create_directories(bin_);
    std::error_code linked;
    // A hard link is tried first.
    fs::create_hard_link(TRV_DRIVER, driver_path(), linked);
    // If linking fails, a full copy is used instead.
    if (linked) fs::copy_file(TRV_DRIVER, driver_path());
  }

  // The path every test launches the driver from, so that the worker is searched for in bin_.
  fs::path driver_path() const { return bin_ / "trevamorix-driver"; }
  // Per-run working directories. The tests check that each run's directory is gone once the run
  // ends.
  fs::path runs_dir() const { return home_ / "data" / kAppDir / "runs"; }

  // Links the real worker in under the name the driver looks for.
  void use_real_worker() { fs::create_symlink(TRV_KERFWORK, bin_ / "kerfwork"); }

  // A fake worker that hands its arguments to behaviour.sh, which each test writes
  // (and may rewrite between runs).
  void use_fake_worker(std::string_view behaviour) {
    // The worker stub only passes its arguments on to behaviour.sh through /bin/sh. A test can
    // then change behaviour.sh between runs without touching the executable.
    write_text(bin_ / "kerfwork", "#!/bin/sh\nexec /bin/sh " + (home_ / "behaviour.sh").string() + " \"$@\"\n");
    ::chmod((bin_ / "kerfwork").c_str(), 0755);
    // The script has to exist before the first run starts the stub.
    behave(behaviour);
  }
  // Each run reads the script afresh, so a rewrite takes effect at the next start.
  void behave(std::string_view behaviour) { write_text(home_ / "behaviour.sh", behaviour); }
  // Behaviour text with @HOME@ standing for the test's directory.
  std::string at_home(std::string text) const {
    // Each search restarts from the beginning, and 6 is the length of "@HOME@", so every
    // placeholder is replaced.
    for (auto at = text.find("@HOME@"); at != std::string::npos; at = text.find("@HOME@"))
      text.replace(at, 6, home_.path().string());
    return text;
  }

  // Launches the copy in bin_, not TRV_DRIVER itself, so the worker lookup finds bin_/kerfwork or
  // nothing.
  DriverProcess& start_driver() {
    driver_.emplace(driver_path().string(),
                    std::map<std::string, std::optional<std::string>>{{"XDG_DATA_HOME", (home_ / "data").string()}},
                    home_ / "stderr.txt");
    return *driver_;
  }

  // Saves a job, then creates a task of the given kind under it, and returns the task's id. An
  // empty string is returned if creation fails.
  std::string make_task(std::string_view kind) {
    Answer job = driver_->request(
        R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})");
    Answer task = driver_->request(R"({"type":"create_task","jobId":)" + quoted(text_member(parsed(job), "id")) +
                                   R"(,"name":"Cut","kind":")" + std::string(kind) + R"(","settings":{"k":1}})");
    EXPECT_TRUE(task.ok) << task;
    return text_member(parsed(task), "id");
  }

  // Revision 0 is the revision of a freshly created task. Progress goes to the channel named
  // "progress", which is how messages() picks out the lines.
  Answer start_run(const std::string& task_id, std::string_view input = kSheetInput, std::int64_t revision = 0) {
    return driver_->call("start_optimization", R"({"taskId":)" + quoted(task_id) + R"(,"revision":)" +
                                                   std::to_string(revision) + R"(,"input":)" + std::string(input) +
                                                   R"(,"onProgress":{"__channel":"progress"}})");
  }

  // Fails the test but still returns an empty id if the start was refused.
  std::string run_id_of(const Answer& started) {
    EXPECT_TRUE(started.ok) << started;
    return text_member(parsed(started), "id");
  }

  // Every run command takes only the run id.
  Answer run_command(std::string_view command, const std::string& run_id) {
    return driver_->call(std::string(command), R"({"runId":)" + quoted(run_id) + "}");
  }

  // Blocks until the driver has finished handling the run, so its record and messages are final
  // afterwards.
  void wait_for(const std::string& run_id) {
    EXPECT_EQ(driver_->call("__wait", R"({"runId":)" + quoted(run_id) + "}"), ok("null"));
  }

  // The run's progress messages as they were printed, in order.
  std::vector<json::Value> messages(const std::string& run_id) const {
    // Progress lines from other channels, and messages of other runs, are skipped.
    std::vector<json::Value> found;
    for (const std::string& line : driver_->channel_lines) {
      auto value = json::parse(line);
      // Lines that fail to parse are skipped too.
      if (!value || text_member(*value, "channel") != "progress") continue;
      const json::Value* message = value->get("message");
      if (message && text_member(*message, "runId") == run_id) found.push_back(*message);
    }
    // Returned in the order the driver printed them.
    return found;
  }

  // A run id the driver does not know gives a default value, so member reads come back empty.
  json::Value run_record(const std::string& run_id) {
    return parsed(driver_->request(R"({"type":"run","runId":)" + quoted(run_id) + "}"));
  }
  // Zero also covers an answer that is not an array.
  std::size_t run_count(const std::string& task_id) {
    json::Value runs = parsed(driver_->request(R"({"type":"runs","taskId":)" + quoted(task_id) + "}"));
    return runs.as_array() ? runs.as_array()->size() : 0;
  }

  // The one final message ends the run's messages; answers its phase and label.
  std::pair<std::string, std::string> final_message(const std::string& run_id) {
    std::vector<json::Value> all = messages(run_id);
    // With no messages, the empty pair can never equal an expected phase and label, so the
    // caller's check fails.
    if (all.empty()) return {};
    std::size_t finals = 0;
    // Each message whose phase is not "running" counts as a final one.
    for (const json::Value& message : all) finals += text_member(message, "phase") != "running";
    EXPECT_EQ(finals, 1u);
    const json::Value& last = all.back();
    EXPECT_EQ(keys_of(last), (std::vector<std::string>{"runId", "phase", "elapsedMs", "label"}));
    EXPECT_TRUE(last.get("elapsedMs") && last.get("elapsedMs")->is_integer());
    return {text_member(last, "phase"), text_member(last, "label")};
  }

  // The worker's pid as the fake wrote it, once it has.
  std::string worker_pid() const {
    // Polls up to 500 times at 10 ms, about five seconds, for the fake to write its pid.
    for (int tries = 0; tries < 500 && file_text(home_ / "worker.pid").empty(); ++tries)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::string pid = file_text(home_ / "worker.pid");
    while (!pid.empty() && pid.back() == '\n') pid.pop_back();
    return pid;
  }

  // home_ is declared before bin_, so it exists when bin_ is built from it.
  TempDir home_;
  fs::path bin_ = home_ / "bin";
  std::optional<DriverProcess> driver_;
};

// End to end with the real worker on kSheetInput, through to the stored completed run.
TEST_F(RunnerTest, SheetRunWithTheRealWorkerStreamsLayoutsAndCompletes) {
  use_real_worker();
  start_driver();
  const std::string task = make_task("2d");
  Answer started = start_run(task);
  ASSERT_TRUE(started.ok) << started;
  json::Value run = parsed(started);
  // The answer to a start is the new run record with its members in this order, still running.
  EXPECT_EQ(keys_of(run), (std::vector<std::string>{"id", "taskId", "revision", "kind", "status", "summary",
                                                    "metadata", "error", "createdAt"}));
  EXPECT_EQ(text_member(run, "status"), "running");
  const std::string id = text_member(run, "id");
  wait_for(id);

  std::vector<json::Value> all = messages(id);
  ASSERT_GE(all.size(), 3u);
  // The first progress message announces the search.
  EXPECT_EQ(text_member(all.front(), "label"), "Searching for a cutting plan");
  std::size_t previews = 0;
  for (const json::Value& message : all) {
    if (text_member(message, "label") != "Best validated layout updated") continue;
    ++previews;
    EXPECT_EQ(text_member(message, "phase"), "running");
    const json::Value* preview = message.get("preview");
    ASSERT_TRUE(preview && preview->get("sheets") && preview->get("sheets")->is_array());
    // Writing the preview in inserted order equals writing it sorted, so its keys arrive already
    // sorted.
    EXPECT_EQ(json::write(*preview, json::KeyOrder::Inserted), json::write(*preview, json::KeyOrder::Sorted));
  }
  EXPECT_GE(previews, 1u);
  // The last message is the single final one.
  EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"complete", "complete"}));

  json::Value stored = run_record(id);
  EXPECT_EQ(text_member(stored, "status"), "completed");
  EXPECT_TRUE(stored.get("error")->is_null());
  // A completed run leaves no working directory behind, neither its own nor any other.
  EXPECT_FALSE(fs::exists(runs_dir() / id));
  EXPECT_TRUE(fs::is_empty(runs_dir()));
  // Once the run has ended there is no preview left to show.
  EXPECT_EQ(run_command("optimization_preview", id), ok("null"));
  EXPECT_EQ(driver_->finish(), 0);
}

// Two locked placements that overlap break the layout; the preparation's warning about
// another part's outline comes first in the result but is not why the run failed.
TEST_F(RunnerTest, AFailedLayoutIsStoredWithItsBrokenRule) {
  // Runs the real worker, because the layout rule is checked there.
  use_real_worker();
  start_driver();
  const std::string task = make_task("2d");
  const std::string input =
      R"({"schemaVersion":1,"jobId":"job-1","unit":"mm","deterministicSeed":9,"parts":[)"
      R"({"id":"L","name":"Locked","quantity":2,"materialGroup":"steel::s235::2",)"
      R"("geometry":{"outer":[[0,0],[40,0],[40,30],[0,30]]}},)"
      R"({"id":"G","name":"Bent","quantity":1,"materialGroup":"steel::s235::2",)"
      R"("geometry":{"outer":[[0,0],[20,20],[20,0],[0,20]]}}],)"
      R"("sheets":[{"id":"S","name":"Sheet","width":100,"height":100,"materialGroup":"steel::s235::2",)"
      R"("geometry":{"outer":[[0,0],[100,0],[100,100],[0,100]]}}],"lockedPlacements":[)"
      R"({"sheetDefinitionId":"S","placement":{"partDefinitionId":"L","partInstanceId":"L-1","partName":"Locked",)"
      R"("sheetInstanceId":"S-1","x":10,"y":10,"rotationDeg":0,"mirrored":false,)"
      R"("outer":[[10,10],[50,10],[50,40],[10,40]],"holes":[],"bounds":{"minX":10,"minY":10,"maxX":50,"maxY":40},)"
      R"("area":1200,"locked":true,"manuallyEdited":false}},)"
      R"({"sheetDefinitionId":"S","placement":{"partDefinitionId":"L","partInstanceId":"L-2","partName":"Locked",)"
      R"("sheetInstanceId":"S-1","x":20,"y":20,"rotationDeg":0,"mirrored":false,)"
      R"("outer":[[20,20],[60,20],[60,50],[20,50]],"holes":[],"bounds":{"minX":20,"minY":20,"maxX":60,"maxY":50},)"
      R"("area":1200,"locked":true,"manuallyEdited":false}}],)"
      R"("options":{"partGap":1,"edgeMargin":2,"quality":"fast","objective":"fewest_sheets","timeLimitMs":1000}})";
  // L-1 spans 10..50 × 10..40 and L-2 spans 20..60 × 20..50. They share 20..50 × 20..40, so the
  // locked placements overlap.
  const std::string id = run_id_of(start_run(task, input));
  wait_for(id);
  json::Value stored = run_record(id);
  EXPECT_EQ(text_member(stored, "status"), "failed");
  // The stored error names the overlap, not the warning about part G.
  EXPECT_EQ(text_member(stored, "error"), "Part instances L-1 and L-2 overlap or violate the required gap.");
}

// The fake records its three arguments and the targets of its standard input and output, then
// fails with a line on standard error.
TEST_F(RunnerTest, TheWorkerGetsTheStoredInputSortedTheTaskKindAndQuietStreams) {
  // $1 is the task kind, $2 the stored input file and $3 the path where the result is expected.
  use_fake_worker(at_home(R"(echo "$1" > @HOME@/kind.txt
cp "$2" @HOME@/input-copy.json
echo "$3" > @HOME@/result-path.txt
streams=$(readlink /proc/$$/fd/0 /proc/$$/fd/1)
echo "$streams" > @HOME@/streams.txt
echo "worker trouble" >&2
exit 1
)"));
  start_driver();
  const std::string task = make_task("1d");
  // Input with spaces around keys and values, so the test can see whether the driver rewrites it.
  const std::string input = R"( { "unit" : "mm", "stock" : [ {"quantity":2, "length":6000, "id":"S"} ], )"
                            R"("cuts":[{"quantity":3,"length":1000,"id":"A"}], "options" : {"timeLimitMs" : 500} } )";
  const std::string id = run_id_of(start_run(task, input));
  wait_for(id);

  // The task's kind "1d" is passed as the first argument.
  EXPECT_EQ(file_text(home_ / "kind.txt"), "1d\n");
  const std::string stored_input = *driver_->request(R"({"type":"run_input","runId":)" + quoted(id) + "}").ok;
  // The worker reads the same text that the run_input request returns.
  EXPECT_EQ(file_text(home_ / "input-copy.json"), stored_input);
  // The stored input contains no spaces, so the driver rewrote it compactly.
  EXPECT_EQ(stored_input.find(' '), std::string::npos);
  // The result is expected in the run's own directory, as result.json.
  EXPECT_EQ(file_text(home_ / "result-path.txt"), (runs_dir() / id / "result.json").string() + "\n");
  // Standard input and output of the worker are both /dev/null; only standard error carries
  // anything back.
  EXPECT_EQ(file_text(home_ / "streams.txt"), "/dev/null\n/dev/null\n");
  // The worker exits with status 1 and one line on standard error, and that line becomes the run's
  // error.
  EXPECT_EQ(text_member(run_record(id), "error"), "worker trouble");
  // Even a failed run ends with exactly one final message.
  EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"failed", "failed"}));
}

// Every way a worker can end without a valid stored result marks the run failed, with the error
// the driver derives for that case.
TEST_F(RunnerTest, WorkerEndsOtherThanWithAStoredResultFailTheRun) {
  // The stub has to exist before the driver starts; each case then rewrites behaviour.sh.
  use_fake_worker("exit 0\n");
  start_driver();
  const std::string task = make_task("2d");
  struct Case {
    std::string behaviour;
    std::string error;
  };
  // A failure the worker handled ends with status 1 and its reason as the first line
  // of its standard error; any other end has no reason to give.
  const std::vector<Case> cases = {
      {"echo 'bad input' >&2\nexit 1\n", "bad input"},
      {"printf 'first line\\nsecond line\\n' >&2\nexit 1\n", "first line"},
      {"exit 1\n", kStoppedUnexpectedly},
      {"printf '\\377\\n' >&2\nexit 1\n", kStoppedUnexpectedly},
      {"echo 'bad input' >&2\nkill -SEGV $$\n", kStoppedUnexpectedly},
      {"echo 'bad input' >&2\nexit 101\n", kStoppedUnexpectedly},
      {"exit 0\n", "No such file or directory (os error 2)"},
      {"printf '{\"sheets\":' > \"$3\"\n", "EOF while parsing a value at line 1 column 10"},
      {"printf '{\"sheets\":[],\"unplaced\":[]}' > \"$3\"\n",
       "The solver did not account for every requested part. This result was not saved as a valid plan."},
  };
  // All cases share one task and one driver. Each case starts a new run after its behaviour is
  // written.
  for (const Case& c : cases) {
    behave(c.behaviour);
    const std::string id = run_id_of(start_run(task));
    wait_for(id);
    json::Value stored = run_record(id);
    EXPECT_EQ(text_member(stored, "status"), "failed") << c.behaviour;
    EXPECT_EQ(text_member(stored, "error"), c.error) << c.behaviour;
    EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"failed", "failed"})) << c.behaviour;
    // A failed run's working directory is removed as well.
    EXPECT_FALSE(fs::exists(runs_dir() / id));
  }
}

// A linear job above the optimizer's cut-piece limit: the plain path's worker answers
// with the optimizer's refusal as its result, the grouped path's ends with it; either
// way the run keeps the reason. One row's quantity makes the job that large.
TEST_F(RunnerTest, ALinearJobAboveTheCutPieceLimitFailsWithTheWorkersReason) {
  // The limit is enforced by the real worker.
  use_real_worker();
  start_driver();
  // 1000001 pieces are requested on one row, one more than the limit of 1000000.
  const std::string refusal = "Linear cutting input is too large: more than 1000000 cut pieces were requested.";
  // The grouped form adds groupingVersion and the same materialSpec to the stock and the cut row,
  // which selects the grouped path.
  auto input = [](bool grouped) {
    const std::string spec = grouped ? R"(,"materialSpec":{"material":"Steel","grade":"","profile":""})" : "";
    return std::string("{") + (grouped ? R"("groupingVersion":1,)" : "") +
           R"("unit":"mm","material":"Steel","stock":[{"id":"S","label":"Bar","length":6000)" + spec + "}]," +
           R"("cuts":[{"id":"A","label":"Part","length":1000,"quantity":1000001)" + spec + "}]," +
           R"("options":{"kerf":3,"trimStart":0,"trimEnd":0,"goal":"minimize_waste",)" +
           R"("allowMixedStockLengths":true,"timeLimitMs":1000}})";
  };
  // Each path gets a task of its own.
  for (bool grouped : {false, true}) {
    const std::string task = make_task("1d");
    const std::string id = run_id_of(start_run(task, input(grouped)));
    wait_for(id);
    json::Value stored = run_record(id);
    EXPECT_EQ(text_member(stored, "status"), "failed") << grouped;
    EXPECT_EQ(text_member(stored, "error"), refusal) << grouped;
    EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"failed", "failed"})) << grouped;
  }
  EXPECT_EQ(driver_->finish(), 0);
}

// A start can be refused for a missing worker, for a revision other than the saved one, or while a
// run is already going. None of these refusals leaves a run record.
TEST_F(RunnerTest, StartsAreRefusedBeforeAnyRunRecordExists) {
  {
    // No worker was placed in bin_ yet, so the start must fail.
    start_driver();  // no worker beside this driver
    const std::string task = make_task("2d");
    EXPECT_EQ(start_run(task),
              err("The native kerfwork is missing. Reinstall Trevamorix or build and start it from its sources "
                  "with make run."));
    // The refused start left no run behind.
    EXPECT_EQ(run_count(task), 0u);
    EXPECT_EQ(driver_->finish(), 0);
  }
  // The fake writes its pid and sleeps for 30 s, which keeps the run alive until it is cancelled.
  use_fake_worker(at_home("echo $$ > @HOME@/worker.pid\nexec sleep 30\n"));
  start_driver();
  const std::string task = make_task("2d");
  // The task is still at revision 0, so asking to run revision 1 is refused.
  EXPECT_EQ(start_run(task, kSheetInput, 1), err("Save your draft before running optimization."));
  EXPECT_EQ(run_count(task), 0u);
  // A refused start does not create a working directory either.
  EXPECT_TRUE(fs::is_empty(runs_dir()));

  const std::string id = run_id_of(start_run(task));
  // A second start on the same task while the first run is going is refused.
  EXPECT_EQ(start_run(task), err("An optimization is already running."));
  EXPECT_EQ(run_count(task), 1u);
  // Exactly one working directory exists, the one for the running run.
  EXPECT_EQ(std::distance(fs::directory_iterator(runs_dir()), fs::directory_iterator()), 1);
  // Cancelling ends the sleeping worker so the test does not wait 30 s.
  EXPECT_EQ(run_command("cancel_optimization", id), ok("null"));
  wait_for(id);
}

// A second core on the data directory of a live run stops before it touches anything,
// and the run ends as its own core decides.
TEST_F(RunnerTest, ASecondCoreOnTheDataDirectoryOfALiveRunRefusesToStart) {
  // The sleeping fake keeps the run live while a second driver starts.
  use_fake_worker(at_home("echo $$ > @HOME@/worker.pid\nexec sleep 30\n"));
  start_driver();
  const std::string id = run_id_of(start_run(make_task("2d")));
  // The worker must be running before the second driver starts.
  ASSERT_FALSE(worker_pid().empty());

  // Same data directory and the same program, but a separate stderr file to read its refusal from.
  DriverProcess second(driver_path().string(), {{"XDG_DATA_HOME", (home_ / "data").string()}}, home_ / "second.txt");
  // The second driver exits with status 101 and prints the refusal naming the data directory.
  EXPECT_EQ(second.finish(), 101);
  EXPECT_EQ(file_text(home_ / "second.txt"),
            "Trevamorix could not start.\n\nTrevamorix is already running with the data directory " +
                (home_ / "data" / kAppDir).string() + ". Close it before starting it again.\n");
  // The live run is untouched: still running, with its input still in place.
  EXPECT_EQ(text_member(run_record(id), "status"), "running");
  EXPECT_TRUE(fs::exists(runs_dir() / id / "input.json"));

  // The first driver still owns the run and cancels it normally.
  EXPECT_EQ(run_command("cancel_optimization", id), ok("null"));
  wait_for(id);
  EXPECT_EQ(text_member(run_record(id), "status"), "cancelled");
}

// A cancelled run reaps its worker, removes its directory and is stored with a fixed error.
TEST_F(RunnerTest, CancelKillsTheWorkerAndEndsTheRunCancelled) {
  use_fake_worker(at_home("echo $$ > @HOME@/worker.pid\nexec sleep 30\n"));
  start_driver();
  const std::string task = make_task("2d");
  const std::string id = run_id_of(start_run(task));
  const std::string pid = worker_pid();
  ASSERT_FALSE(pid.empty());

  // Cancelling an unknown run id is answered with null, not an error.
  EXPECT_EQ(run_command("cancel_optimization", "another-run"), ok("null"));
  // The sleeping fake writes no layout, so there is no preview yet.
  EXPECT_EQ(run_command("optimization_preview", id), ok("null"));
  // Stop-and-keep needs a layout, so it is refused here.
  EXPECT_EQ(run_command("stop_and_keep_optimization", id),
            err("Wait for the first validated layout before stopping and keeping it."));
  EXPECT_EQ(run_command("cancel_optimization", id), ok("null"));
  wait_for(id);

  json::Value stored = run_record(id);
  EXPECT_EQ(text_member(stored, "status"), "cancelled");
  EXPECT_EQ(text_member(stored, "error"), "Optimization cancelled.");
  EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"cancelled", "cancelled"}));
  // Reaped, not left as a zombie of the driver.
  EXPECT_FALSE(fs::exists("/proc/" + pid));
  EXPECT_FALSE(fs::exists(runs_dir() / id));
  // A repeated cancel of the ended run is still accepted as null.
  EXPECT_EQ(run_command("cancel_optimization", id), ok("null"));
  // Stop-and-keep on the ended run is refused.
  EXPECT_EQ(run_command("stop_and_keep_optimization", id), err("This run is no longer active."));
}

// Destroying the window kills and reaps the worker before it answers. The run still ends as
// cancelled.
TEST_F(RunnerTest, ClosingTheWindowReapsTheWorkerAndTheRunStillEndsCancelled) {
  use_fake_worker(at_home("echo $$ > @HOME@/worker.pid\nexec sleep 30\n"));
  start_driver();
  const std::string id = run_id_of(start_run(make_task("2d")));
  const std::string pid = worker_pid();
  ASSERT_FALSE(pid.empty());
  // Killed and reaped before the answer: the watcher finds the kept exit status.
  EXPECT_EQ(driver_->call("__window_destroyed", "{}"), ok("null"));
  // The worker is gone as soon as the request has been answered.
  EXPECT_FALSE(fs::exists("/proc/" + pid));
  wait_for(id);
  EXPECT_EQ(text_member(run_record(id), "status"), "cancelled");
  EXPECT_EQ(text_member(run_record(id), "error"), "Optimization cancelled.");
  // A run stopped by closing the window gives the same final message as an explicit cancel.
  EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"cancelled", "cancelled"}));
}

// The fake publishes one interim layout only once the test creates a go file, then keeps
// searching. Stop-and-keep turns that layout into the stored result.
TEST_F(RunnerTest, StopAndKeepStoresTheNewestLayoutAsTheResult) {
  // The layout appears only once the test allows it, then the worker searches on.
  write_text(home_ / "layout.json", kInterimLayout);
  // The preview is copied under a .partial name and then renamed, so the file named
  // preview-000001.json only ever appears complete.
  use_fake_worker(at_home(R"(echo $$ > @HOME@/worker.pid
while [ ! -e @HOME@/go ]; do sleep 0.02; done
dir=$(dirname "$3")
cp @HOME@/layout.json "$dir/preview-000001.partial"
mv "$dir/preview-000001.partial" "$dir/preview-000001.json"
exec sleep 30
)"));
  start_driver();
  const std::string id = run_id_of(start_run(make_task("2d")));
  const std::string pid = worker_pid();
  // Before the go file exists there is no layout, so stop-and-keep is refused.
  EXPECT_EQ(run_command("stop_and_keep_optimization", id),
            err("Wait for the first validated layout before stopping and keeping it."));
  write_text(home_ / "go", "");

  Answer preview = ok("null");
  // Polls up to 500 times at 10 ms until the preview stops being null.
  for (int tries = 0; tries < 500 && preview == ok("null"); ++tries) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    preview = run_command("optimization_preview", id);
  }
  auto layout = json::parse(kInterimLayout);
  ASSERT_TRUE(layout);
  // The preview is the interim layout written with sorted keys.
  EXPECT_EQ(preview, ok(json::write(*layout, json::KeyOrder::Sorted)));

  EXPECT_EQ(run_command("stop_and_keep_optimization", id), ok("null"));
  wait_for(id);
  EXPECT_FALSE(fs::exists("/proc/" + pid));
  // The run completes, with a final label that says the current layout was saved.
  EXPECT_EQ(final_message(id), (std::pair<std::string, std::string>{"complete", "Current layout saved"}));
  EXPECT_EQ(text_member(run_record(id), "status"), "completed");

  json::Value kept = parsed(driver_->request(R"({"type":"complete_result","runId":)" + quoted(id) + "}"));
  ASSERT_TRUE(kept.get("stoppedEarly"));
  // The kept result is flagged as stopped early.
  EXPECT_EQ(*kept.get("stoppedEarly"), json::Value(true));
  // The solver's status becomes "cancelled"; its other members are kept from the layout.
  EXPECT_EQ(json::write(*kept.get("solver")),
            R"({"invariantErrors":[],"invariantsValid":true,"searchTimeMs":40,"status":"cancelled"})");
  EXPECT_EQ(json::write(*kept.get("desktopEngine"), json::KeyOrder::Inserted),
            R"({"runtime":")" + std::string(build_info::kRuntime) + R"(","version":"0.1.0"})");
  // The layout's warning is kept, and the stop notice is appended after it.
  EXPECT_EQ(json::write(*kept.get("warnings")),
            R"(["First warning.","Optimization was stopped by the user. This is the best validated layout saved )"
            R"(so far; unplaced parts may still fit with more search time."])");
  // A-2, left unplaced for time_limit, becomes "cancelled" with a stop message. B-1's no_fit
  // reason and message are kept unchanged.
  EXPECT_EQ(json::write(*kept.get("unplaced")),
            R"([{"message":"Optimization was stopped before this part was placed.","partDefinitionId":"A",)"
            R"("partInstanceId":"A-2","partName":"Plate","reason":"cancelled"},)"
            R"({"message":"Too wide.","partDefinitionId":"B","partInstanceId":"B-1","partName":"Gusset",)"
            R"("reason":"no_fit"}])");
  // Once the run has ended, a second stop-and-keep is refused.
  EXPECT_EQ(run_command("stop_and_keep_optimization", id), err("This run is no longer active."));
}

}  // namespace
}  // namespace trv::driver::testing
