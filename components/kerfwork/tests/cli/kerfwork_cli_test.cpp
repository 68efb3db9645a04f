// End-to-end tests of the kerfwork program: it is started as a child process with a
// scratch run directory, as the desktop program starts it, and its exit status,
// standard output, standard error and the files it leaves are checked. Results are
// compared with golden files after masking search times and the engine header.
#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "kerfwork/run_files.hpp"
#include "nesting_2d_wasm/model.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/working_model.hpp"
#include "trv/common/json.hpp"

// Passed to posix_spawn so each child gets this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using trv::json::Value;

// The start line exactly as the worker prints it, newline included, for runs that end after
// printing it.
const std::string kStartLine = R"({"label":"Optimizing cutting plan","phase":"running"})" "\n";
// Matches all of standard output, so a successful run must print exactly the start line and then
// one completion line with a whole-number time.
const std::regex kBothLines(R"(\{"label":"Optimizing cutting plan","phase":"running"\}\n)"
                            R"(\{"elapsedMs":[0-9]+,"phase":"complete"\}\n)");

// A file that cannot be opened reads as an empty string, which lets a missing capture compare as
// no output.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string case_file(const std::string& name) { return read_file(fs::path(KERFWORK_CASES) / name); }

// A text that does not parse is recorded as a failure with its first 200 characters, and a default
// Value is returned so the test goes on.
Value parse(const std::string& text) {
  auto value = trv::json::parse(text);
  EXPECT_TRUE(value) << text.substr(0, 200);
  return value ? *value : Value();
}

// A fresh directory per use, made unique by mkdtemp, which fills in the X's in place; the
// directory and everything in it are removed on destruction.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "kerfwork-cli-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::string operator/(std::string_view name) const { return (path_ / name).string(); }
  // Sorted so results compare against fixed vectors whatever order the directory listing gives.
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

struct Outcome {
  int status = -1;  // exit status, or minus the signal that ended the process
  std::string out;
  std::string err;
};

// An empty working directory is inherited; an empty stdout target is captured; a file
// size limit, when given, binds the worker alone.
Outcome run_kerfwork(const std::vector<std::string>& arguments, const fs::path& working_directory = {},
                     const std::string& stdout_target = {}, std::optional<rlim_t> file_size_limit = {}) {
  // Captured output goes to a separate directory so the stdout and stderr files never show up in a
  // run directory's names().
  ScratchDirectory capture;
  const std::string out_path = capture / "stdout";
  const std::string err_path = capture / "stderr";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard input is /dev/null so the worker can never wait on the test's terminal.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // A stdout_target such as /dev/full makes the worker's own output fail.
  posix_spawn_file_actions_addopen(&actions, 1, stdout_target.empty() ? out_path.c_str() : stdout_target.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (!working_directory.empty()) {
    // Relative paths in the arguments are resolved from this directory, which is how the bare-name
    // sheet run finds its input.
    posix_spawn_file_actions_addchdir_np(&actions, working_directory.c_str());
  }
  // argv[0] is the program path; the vector is closed by the null pointer that execve-style calls
  // require.
  std::vector<char*> argv{const_cast<char*>(KERFWORK_PROGRAM)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  Outcome outcome;
  pid_t pid = 0;
  // The child inherits the limit; this process writes nothing while it is lowered.
  rlimit own{};
  ::getrlimit(RLIMIT_FSIZE, &own);
  // The limit is lowered in this process only across the spawn and restored right after it.
  if (file_size_limit) {
    rlimit lowered = own;
    lowered.rlim_cur = *file_size_limit;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  const int spawned = posix_spawn(&pid, KERFWORK_PROGRAM, &actions, nullptr, argv.data(), environ);
  if (file_size_limit) ::setrlimit(RLIMIT_FSIZE, &own);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << KERFWORK_PROGRAM;
    return outcome;
  }
  int wait_status = 0;
  // Waiting is retried when a signal interrupts it, so the real status is always collected.
  while (::waitpid(pid, &wait_status, 0) < 0 && errno == EINTR) {
  }
  // An exit with code 1 gives 1; a process ended by SIGKILL (signal 9) gives -9.
  outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -WTERMSIG(wait_status);
  outcome.out = read_file(out_path);
  outcome.err = read_file(err_path);
  return outcome;
}

// Search times differ from run to run and the header from build to build.
std::string masked(std::string text) {
  // Every copy of the current build's header is replaced, so golden files stay valid across
  // builds.
  const std::string header = kerfwork::engine_header();
  for (std::size_t at = text.find(header); at != std::string::npos; at = text.find(header, at)) {
    text.replace(at, header.size(), "@ENGINE_HEADER@");
  }
  // The value runs up to the next comma, brace or bracket: "searchTimeMs":1234,"x" becomes
  // "searchTimeMs":0,"x".
  return std::regex_replace(text, std::regex(R"("searchTimeMs":[^,}\]]*)"), R"("searchTimeMs":0)");
}

// KERFWORK_UPDATE_GOLDEN=1 rewrites the golden files from the current output.
void expect_golden(const std::string& name, const std::string& actual) {
  const fs::path golden = fs::path(KERFWORK_CASES) / name;
  if (std::getenv("KERFWORK_UPDATE_GOLDEN")) {
    // Golden files get a trailing newline, and reading strips one, so the comparison ignores it.
    write_file(golden, actual + "\n");
    return;
  }
  std::string expected = read_file(golden);
  if (!expected.empty() && expected.back() == '\n') expected.pop_back();
  EXPECT_EQ(actual, expected) << "golden file " << name;
}

// No arguments, two and four all fail the same way, before the start line is printed.
TEST(KerfworkCli, WrongArgumentCountsFailBeforeAnyOutput) {
  for (const auto& arguments : std::vector<std::vector<std::string>>{{}, {"1d", "a"}, {"1d", "a", "b", "c"}}) {
    const Outcome outcome = run_kerfwork(arguments);
    EXPECT_EQ(outcome.status, 1) << arguments.size();
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Expected kind, input path, and output path\n");
  }
}

TEST(KerfworkCli, HandledFailuresEndWithOneMessageAndNoResult) {
  struct Case {
    std::string kind;
    std::string input;   // a file name inside the run directory
    std::string output;  // a path inside the run directory, or "" and "/" as they are
    std::string out;
    std::string err;
  };
  // Invalid UTF-8 in the kind and unreadable input fail before the start line; the other cases,
  // including an unknown kind, fail after it. Kind names are matched exactly, so "1D" and " 1d"
  // are both unknown.
  const std::vector<Case> cases = {
      {"1D", "input.json", "result.json", kStartLine, "Unknown engine\n"},
      {" 1d", "input.json", "result.json", kStartLine, "Unknown engine\n"},
      {"\xff", "input.json", "result.json", "", "Invalid kind\n"},
      {"1d", "missing.json", "result.json", "", "No such file or directory (os error 2)\n"},
      {"1d", "latin1.json", "result.json", "", "stream did not contain valid UTF-8\n"},
      {"1d", ".", "result.json", "", "Is a directory (os error 21)\n"},
      {"2d", "input.json", "", kStartLine, "Missing output directory\n"},
      {"2d", "input.json", "/", kStartLine, "Missing output directory\n"},
      {"1d", "version-2.json", "result.json", kStartLine, "Unsupported material grouping version.\n"},
      {"1d", "mixed.json", "result.json", kStartLine, "Material, grade and profile must be text.\n"},
      {"1d", "input.json", "absent/result.json", kStartLine, "No such file or directory (os error 2)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + " " + c.input + " " + c.output);
    ScratchDirectory run;
    write_file(run / "input.json", case_file("linear-plain.input.json"));
    // The material text is not valid UTF-8, so the reader refuses the whole file.
    write_file(run / "latin1.json", "{\"material\":\"Stahl \xe4\"}");
    write_file(run / "version-2.json", R"({"groupingVersion":2,"cuts":[],"stock":[]})");
    write_file(run / "mixed.json", R"({"groupingVersion":1,"cuts":[{"materialSpec":[1,2,3]}],"stock":[]})");
    const auto before = run.names();
    // "" and "/" are passed as they are, because joining them to the run directory would make them
    // usable paths.
    const std::string output = c.output.empty() || c.output == "/" ? c.output : run / c.output;
    const Outcome outcome = run_kerfwork({c.kind, run / c.input, output});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, c.out);
    EXPECT_EQ(outcome.err, c.err);
    // No failing run may leave a result or a temporary file behind in these cases.
    EXPECT_EQ(run.names(), before);
  }
}

TEST(KerfworkCli, AFailedRenameLeavesTheTemporaryResult) {
  ScratchDirectory run;
  write_file(run / "input.json", case_file("linear-plain.input.json"));
  // A non-empty directory named result.json makes the final rename fail after the temporary file
  // is complete.
  fs::create_directories(run.path() / "result.json" / "occupied");
  const Outcome outcome = run_kerfwork({"1d", run / "input.json", run / "result.json"});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, kStartLine);
  EXPECT_EQ(outcome.err, "Is a directory (os error 21)\n");
  // rfind with position 0 is a starts-with check: the temporary file begins with the result
  // prefix.
  EXPECT_EQ(read_file(run / "result.partial").rfind(R"({"desktopEngine":{"runtime":)", 0), 0u);
}

TEST(KerfworkCli, AFailingFlushOfStandardOutputFailsTheRun) {
  ScratchDirectory run;
  write_file(run / "input.json", case_file("linear-plain.input.json"));
  // Writing to /dev/full makes the flush of the start line fail with ENOSPC, so the run ends
  // before any file is written.
  const Outcome outcome =
      run_kerfwork({"1d", run / "input.json", run / "result.json"}, {}, "/dev/full");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.err, "No space left on device (os error 28)\n");
  EXPECT_EQ(run.names(), std::vector<std::string>{"input.json"});
}

TEST(KerfworkCli, AResultPastTheFileSizeLimitFailsWithTheSystemsText) {
  ScratchDirectory run;
  write_file(run / "input.json", case_file("linear-plain.input.json"));
  // A limit of 512 bytes is below the size of this result; the worker ignores SIGXFSZ, so the
  // write fails with EFBIG instead of killing it.
  const Outcome outcome = run_kerfwork({"1d", run / "input.json", run / "result.json"}, {}, {}, 512);
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, kStartLine);
  EXPECT_EQ(outcome.err, "File too large (os error 27)\n");
  EXPECT_FALSE(fs::exists(run / "result.json"));
}

// The worker goes with the program that started it. A shell stands in for that program;
// this process adopts the orphan, so it sees how the worker ends.
TEST(KerfworkCli, TheWorkerEndsWhenItsParentDies) {
  ScratchDirectory run;
  // Reading an input pipe that nobody writes keeps the worker waiting past its start.
  const std::string input = run / "input.json";
  // Opening a FIFO for reading blocks until a writer opens it, which holds the worker there.
  ASSERT_EQ(::mkfifo(input.c_str(), 0600), 0);
  // As subreaper, this process receives the orphaned worker after the shell dies, so waitpid can
  // collect it.
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);

  // The shell reports the worker's process id on this pipe.
  int report[2];
  ASSERT_EQ(::pipe2(report, O_CLOEXEC), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, report[1], 1);
  // The worker runs in the background with $0, $1 and $2 as program, input and output; the shell
  // prints its id with echo $! and then waits so it stays the parent.
  const std::string script = R"("$0" 2d "$1" "$2" >/dev/null 2>&1 & echo $!; wait)";
  const std::string output = run / "result.json";
  std::vector<char*> argv{const_cast<char*>("sh"), const_cast<char*>("-c"), const_cast<char*>(script.c_str()),
                          const_cast<char*>(KERFWORK_PROGRAM), const_cast<char*>(input.c_str()),
                          const_cast<char*>(output.c_str()), nullptr};
  pid_t shell = 0;
  ASSERT_EQ(posix_spawn(&shell, "/bin/sh", &actions, nullptr, argv.data(), environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  ::close(report[1]);
  std::string line;
  char c = 0;
  while (::read(report[0], &c, 1) == 1 && c != '\n') line += c;
  ::close(report[0]);
  ASSERT_FALSE(line.empty());
  const pid_t worker = static_cast<pid_t>(std::stol(line));

  using namespace std::chrono_literals;
  // Polls every 10 ms until done() holds or the deadline passes, and reports which came first.
  const auto waiting = [](auto deadline, auto done) {
    for (const auto end = std::chrono::steady_clock::now() + deadline; std::chrono::steady_clock::now() < end;) {
      if (done()) return true;
      std::this_thread::sleep_for(10ms);
    }
    return false;
  };
  // The worker has opened its input once a writer can open the pipe without waiting.
  int writer = -1;
  // A non-blocking open for writing fails until some process has the FIFO open for reading.
  EXPECT_TRUE(waiting(10s, [&] { return (writer = ::open(input.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));

  ::kill(shell, SIGKILL);
  int status = 0;
  ::waitpid(shell, &status, 0);
  const bool ended = waiting(10s, [&] { return ::waitpid(worker, &status, WNOHANG) == worker; });
  // A worker still alive after ten seconds is killed here so it does not outlive the test.
  if (!ended) {
    ::kill(worker, SIGKILL);
    ::waitpid(worker, &status, 0);
  }
  if (writer >= 0) ::close(writer);
  EXPECT_TRUE(ended) << "the worker outlived its parent";
  // SIGKILL is the signal the worker asks for at its start, so this status shows the parent-death
  // path ended it.
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
}

TEST(KerfworkCli, LinearRunsWriteTheResultWithTheEngineHeader) {
  struct Case {
    std::string name;
    bool sorted;  // results the worker builds itself have sorted keys; the optimizer's own do not
  };
  for (const Case& c : std::vector<Case>{{"linear-plain", false}, {"linear-grouped", true}, {"linear-mitred", true}}) {
    SCOPED_TRACE(c.name);
    ScratchDirectory run;
    write_file(run / "input.json", case_file(c.name + ".input.json"));
    // A result left from an earlier run must be replaced.
    write_file(run / "result.json", "an earlier result");
    const Outcome outcome = run_kerfwork({"1d", run / "input.json", run / "result.json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, kBothLines)) << outcome.out;
    EXPECT_EQ(outcome.err, "");
    // No temporary file remains after a successful rename.
    EXPECT_EQ(run.names(), (std::vector<std::string>{"input.json", "result.json"}));
    const std::string result = read_file(run / "result.json");
    // The header is followed by a comma because these results are never empty objects.
    EXPECT_EQ(result.rfind(R"({"desktopEngine":)" + kerfwork::engine_header() + ",", 0), 0u);
    if (c.sorted) {
      // Re-serializing the parsed result must reproduce its text byte for byte.
      EXPECT_EQ(trv::json::write(parse(result)), result);
    }
    expect_golden(c.name + ".result.json", masked(result));
  }
}

// Rebuilds the layout of a result document and runs the solver's own invariant check on it.
std::vector<std::string> layout_invariant_errors(const std::string& input_text, const Value& result) {
  namespace model = nesting_2d_wasm::model;
  namespace solver = nesting_2d_wasm::solver;
  // The input is read again so the solver context knows the sheet definitions that the result
  // refers to.
  auto input = model::read_nesting_input(input_text);
  if (!input) return {"unreadable input"};
  solver::SolveContext context(*input);
  // Missing keys or wrong types are not checked; each lookup is dereferenced directly.
  auto number = [](const Value& owner, std::string_view key) { return *owner.get(key)->as_f64(); };
  auto point = [&](const Value& v) { return model::Point{number(v, "x"), number(v, "y")}; };
  auto ring = [&](const Value& v) {
    std::vector<model::Point> points;
    for (const Value& p : *v.as_array()) points.push_back(point(p));
    return points;
  };
  solver::CandidateSolution layout;
  for (const Value& sheet : *result.get("sheets")->as_array()) {
    solver::WorkingSheet working;
    working.sheet_instance_id = *sheet.get("sheetInstanceId")->as_string();
    const std::string& definition = *sheet.get("sheetDefinitionId")->as_string();
    // The result names sheets by definition id, while the working model stores an index into the
    // context's prepared sheets.
    auto prepared = std::find_if(context.sheets.begin(), context.sheets.end(),
                                 [&](const solver::PreparedSheet& s) { return s.definition->id == definition; });
    if (prepared == context.sheets.end()) return {"unknown sheet definition " + definition};
    working.definition_index = static_cast<std::size_t>(prepared - context.sheets.begin());
    for (const Value& p : *sheet.get("placements")->as_array()) {
      model::Placement placement;
      placement.part_definition_id = *p.get("partDefinitionId")->as_string();
      placement.part_instance_id = *p.get("partInstanceId")->as_string();
      placement.part_name = *p.get("partName")->as_string();
      placement.sheet_instance_id = *p.get("sheetInstanceId")->as_string();
      placement.x = number(p, "x");
      placement.y = number(p, "y");
      placement.rotation_deg = number(p, "rotationDeg");
      placement.mirrored = *p.get("mirrored")->as_bool();
      placement.outer = ring(*p.get("outer"));
      for (const Value& hole : *p.get("holes")->as_array()) placement.holes.push_back(ring(hole));
      const Value& bounds = *p.get("bounds");
      placement.bounds = {number(bounds, "minX"), number(bounds, "minY"), number(bounds, "maxX"),
                          number(bounds, "maxY")};
      placement.area = number(p, "area");
      placement.locked = *p.get("locked")->as_bool();
      placement.manually_edited = *p.get("manuallyEdited")->as_bool();
      working.placements.push_back(std::move(placement));
    }
    layout.sheets.push_back(std::move(working));
  }
  for (const Value& u : *result.get("unplaced")->as_array()) {
    model::UnplacedPart part;
    part.part_definition_id = *u.get("partDefinitionId")->as_string();
    part.part_instance_id = *u.get("partInstanceId")->as_string();
    layout.unplaced.push_back(std::move(part));
  }
  // An empty list means the rebuilt layout passes every check the solver applies.
  return solver::solution_invariant_errors(layout, context);
}

TEST(KerfworkCli, SheetRunsLeaveOnlyTheNewestPreviewBesideTheResult) {
  const std::string input = case_file("sheet.input.json");
  // An output path without a directory part puts the previews in the working directory.
  for (const bool bare_name : {false, true}) {
    SCOPED_TRACE(bare_name ? "bare file name" : "full path");
    ScratchDirectory run;
    write_file(run / "input.json", input);
    // With a bare file name the output directory is empty, so previews land in the working
    // directory, which is set to the run directory.
    const Outcome outcome =
        bare_name ? run_kerfwork({"2d", "input.json", "result.json"}, run.path())
                  : run_kerfwork({"2d", run / "input.json", run / "result.json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, kBothLines)) << outcome.out;
    EXPECT_EQ(outcome.err, "");

    const std::vector<std::string> names = run.names();
    // Sorted, the three names are input, one preview and result; every earlier preview must have
    // been removed.
    ASSERT_EQ(names.size(), 3u) << ::testing::PrintToString(names);
    EXPECT_EQ(names[0], "input.json");
    EXPECT_TRUE(std::regex_match(names[1], std::regex(R"(preview-[0-9]{6}\.json)"))) << names[1];
    EXPECT_EQ(names[2], "result.json");

    const std::string result_text = read_file(run / "result.json");
    const Value result = parse(result_text);
    const Value preview = parse(read_file(run / names[1]));
    // A preview holds the solver's layout alone, without the engine header added to results.
    EXPECT_EQ(preview.get("desktopEngine"), nullptr);
    // The solver offers its final layout as the last interim one.
    EXPECT_EQ(*preview.get("sheets"), *result.get("sheets"));
    EXPECT_EQ(*result.get("solver")->get("invariantsValid"), Value(true));
    EXPECT_EQ(layout_invariant_errors(input, result), std::vector<std::string>{});
    expect_golden("sheet.result.json", masked(result_text));
  }
}

// A linear job of 2,000 rows of 1,000 pieces each, grouped or not.
std::string two_million_piece_job(bool grouped) {
  // 2,000 rows of 1,000 pieces make 2,000,000 pieces, twice the limit of 1,000,000; row lengths
  // run from 300 to 2299.
  const std::string spec = grouped ? R"(,"materialSpec":{"material":"Steel","grade":"","profile":""})" : "";
  std::string cuts;
  for (int i = 0; i < 2000; ++i) {
    if (i > 0) cuts += ",";
    cuts += R"({"id":"P)" + std::to_string(i) + R"(","label":"Part","length":)" + std::to_string(300 + i) +
            R"(,"quantity":1000)" + spec + "}";
  }
  return std::string("{") + (grouped ? R"("groupingVersion":1,)" : "") +
         R"("material":"Steel","unit":"mm","stock":[{"id":"S","label":"Bar","length":6000)" + spec + "}]," +
         R"("cuts":[)" + cuts + R"(],"options":{"kerf":3,"trimStart":0,"trimEnd":0,"goal":"minimize_waste",)" +
         R"("allowMixedStockLengths":true,"timeLimitMs":2000}})";
}

// The same oversized job is answered in two ways: a plain job succeeds with a result that carries
// the refusal as a warning, while a grouped job fails with the refusal as its message and writes
// no file.
TEST(KerfworkCli, LinearJobsAboveAMillionCutPiecesEndWithTheirReason) {
  const std::string refusal = "Linear cutting input is too large: more than 1000000 cut pieces were requested.";
  {
    SCOPED_TRACE("plain");
    ScratchDirectory run;
    write_file(run / "input.json", two_million_piece_job(false));
    const Outcome outcome = run_kerfwork({"1d", run / "input.json", run / "result.json"});
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_TRUE(std::regex_match(outcome.out, kBothLines)) << outcome.out;
    const Value result = parse(read_file(run / "result.json"));
    EXPECT_EQ(*result.get("warnings"), Value(trv::json::Array{Value(refusal)}));
    EXPECT_EQ(*result.get("solverStatus"), Value("not_attempted"));
    EXPECT_EQ(*result.get("summary")->get("totalUnplacedCuts"), Value(0));
  }
  {
    SCOPED_TRACE("grouped");
    ScratchDirectory run;
    write_file(run / "input.json", two_million_piece_job(true));
    const Outcome outcome = run_kerfwork({"1d", run / "input.json", run / "result.json"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, kStartLine);
    EXPECT_EQ(outcome.err, refusal + "\n");
    EXPECT_EQ(run.names(), std::vector<std::string>{"input.json"});
  }
}

// Even input the sheet reader cannot use exits 0 and gives a result, whose solver status reports
// the failure.
TEST(KerfworkCli, AnUnreadableSheetInputStillGivesAResult) {
  ScratchDirectory run;
  write_file(run / "input.json", "{}");
  const Outcome outcome = run_kerfwork({"2d", run / "input.json", run / "result.json"});
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(run.names(), (std::vector<std::string>{"input.json", "result.json"}));
  const Value result = parse(read_file(run / "result.json"));
  EXPECT_EQ(*result.get("solver")->get("status"), Value("failed"));
}

}  // namespace
