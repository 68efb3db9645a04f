// Material requirements and portable project files at workshop size:
//   - requirements of a job of 20 linear tasks with 2,000 planned bars each over
//     100 stock lines, against 10,000 lots (the target is under 500 ms);
//   - export of a project of about 100 MB to a file, and its import.
// Each figure is measured in a fresh process (this program started again), so its
// peak resident memory is the operation's own. Run without arguments.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "trv/core/db.hpp"

namespace {

namespace fs = std::filesystem;
using trv::core::Database;
using trv::core::sql::Transaction;

// Twenty tasks, each with one completed run of 2,000 bars.
constexpr int kTasks = 20;
constexpr int kPiecesPerTask = 2000;
// Five stock rows per task, giving the 100 stock lines of the job.
constexpr int kRowsPerTask = 5;
constexpr int kLots = 10000;

// The project of the portable benchmark: jobs × tasks × runs × bars.
constexpr int kExportJobs = 4;
// 4 × 5 × 2 = 40 runs of 2,500 bars with 8 cuts each (100,000 bars), plus one 1 MiB attachment per
// task, 20 in all.
constexpr int kExportTasksPerJob = 5;
constexpr int kExportRunsPerTask = 2;
constexpr int kExportBars = 2500;
constexpr int kCutsPerBar = 8;
constexpr std::size_t kAttachmentBytes = 1 << 20;

// Exits with status 1, which measure() in the parent reports as a failure of that mode.
void check(bool ok, const std::string& what) {
  if (!ok) {
    std::fprintf(stderr, "failed: %s\n", what.c_str());
    std::exit(1);
  }
}

// Takes the result by value and moves the value out, exiting with the error message on failure.
template <class T>
T value_of(trv::Result<T> result, const std::string& what) {
  if (!result) check(false, what + ": " + result.error().message);
  return std::move(*result);
}

template <class T>
void must(const trv::Result<T>& result, const std::string& what) {
  if (!result) check(false, what + ": " + result.error().message);
}

// Every mode opens the same bench.sqlite in the shared directory, so a later child sees what an
// earlier one built.
Database open(const fs::path& dir) { return value_of(Database::open(dir / "bench.sqlite"), "open"); }

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

// The (task, row) pairs cycle over 40 materials: task 3, row 2 gives (15 + 2) % 40 = 17, so "Steel
// 17".
std::string material_of(int task, int row) { return "Steel " + std::to_string((task * kRowsPerTask + row) % 40); }
// Rows 0 to 4 give 6000, 6500, 7000, 7500 and 8000.
double length_of(int row) { return 6000.0 + 500.0 * row; }

// Builds one planned bar as JSON text; std::to_string on a double writes six decimals
// ("6000.000000"), and cut k has length 600 + 7k + 0.5, e.g. 621.5 for k = 3.
std::string bar(const std::string& definition, int index, double length, int cuts) {
  std::string text = R"({"stockInstanceId":")" + definition + "-" + std::to_string(index) +
                     R"(","stockDefinitionId":")" + definition + R"(","stockLabel":"Bar","stockLength":)" +
                     std::to_string(length) + R"(,"usableLength":)" + std::to_string(length) +
                     R"(,"kerfLoss":12.0,"trimLoss":0.0,"waste":412.5,"wasteClass":"reusable","stockCost":null,"cuts":[)";
  for (int cut = 0; cut < cuts; ++cut) {
    if (cut > 0) text += ",";
    text += R"({"sourceCutId":"part-)" + std::to_string(cut) + R"(","label":"Part )" + std::to_string(cut) +
            R"(","length":)" + std::to_string(600 + cut * 7) + ".5}";
  }
  return text + "]}";
}

// A grouped linear input of `rows` stock rows, the material of each given by `material`.
template <class Material>
std::string linear_input(int rows, Material material) {
  std::string stock;
  for (int row = 0; row < rows; ++row) {
    if (row > 0) stock += ",";
    stock += R"({"id":"S)" + std::to_string(row) + R"(","label":"Bar )" + std::to_string(row) + R"(","length":)" +
             std::to_string(length_of(row)) + R"(,"quantity":null,"cost":)" + std::to_string(20 + row) +
             R"(,"materialSpec":{"material":")" + material(row) + R"(","grade":"S235","profile":"Tube 40"}})";
  }
  // One cut row (600, quantity 1) ahead of the stock rows, each of which has a null quantity.
  return R"({"groupingVersion":1,"unit":"mm","options":{"timeLimitMs":1000},"cuts":[{"id":"part-0","length":600,)"
         R"("quantity":1}],"stock":[)" + stock + "]}";
}

std::string insert_job(Database& db, const std::string& name, const std::optional<std::string>& project) {
  std::string job_id = trv::id();
  // Writes the entities row directly with positional values rather than through a Database method.
  must(db.conn.execute("INSERT INTO entities VALUES(?1,'job',?2,?3,NULL,'{\"note\":\"bench\"}',?4)", job_id, name,
                       project, trv::now()),
       "job");
  return job_id;
}

std::string insert_task(Database& db, const std::string& job_id, int index) {
  std::string task_id = trv::id();
  must(db.conn.execute("INSERT INTO tasks(id,job_id,name,kind,settings,status) VALUES(?1,?2,?3,'1d',?4,'draft')",
                       task_id, job_id, "Task " + std::to_string(index), R"({"unit":"mm","material":"Steel"})"),
       "task");
  return task_id;
}

// Adds the run row, then one result_pieces row per bar through a single prepared statement.
void insert_run(Database& db, const std::string& task_id, const std::string& input, const std::vector<std::string>& bars,
                const std::string& status) {
  std::string run_id = trv::id();
  must(db.conn.execute(
                "INSERT INTO runs(id,task_id,revision,kind,status,input,summary,metadata,created_at) "
                "VALUES(?1,?2,0,'1d',?3,?4,'{\"wastePercent\":4.5,\"reusableOffcutCount\":12}',"
                "'{\"draftSettings\":null,\"warnings\":[]}',?5)",
                run_id, task_id, status, input, trv::now()),
       "run");
  auto piece = value_of(db.conn.prepare("INSERT INTO result_pieces VALUES(?1,?2,?3,?4)"), "prepare");
  for (std::size_t i = 0; i < bars.size(); ++i) {
    // Reset before each bind so the same statement can run again.
    piece.reset();
    // Each bar's text is parsed again to pull out its stockInstanceId; the bar's position i and
    // its full text fill the remaining columns.
    must(piece.bind_all(run_id, trv::json::parse(bars[i])->get("stockInstanceId")->as_string()->c_str(),
                        static_cast<std::int64_t>(i), bars[i]),
         "bind");
    must(piece.run(), "piece");
  }
}

// The job, its tasks, runs and lots all go in one transaction, committed at the end.
void build_requirements(const fs::path& dir) {
  Database db = open(dir);
  auto transaction = value_of(Transaction::begin(db.conn), "begin");
  std::string job_id = insert_job(db, "Requirements", std::nullopt);
  for (int task = 0; task < kTasks; ++task) {
    std::string task_id = insert_task(db, job_id, task);
    std::vector<std::string> bars;
    for (int i = 0; i < kPiecesPerTask; ++i) {
      // Bars cycle over the five rows, 400 bars per row.
      int row = i % kRowsPerTask;
      bars.push_back(bar("S" + std::to_string(row), i, length_of(row), 4));
    }
    // The lambda captures the task, so each task's five rows get their own materials.
    insert_run(db, task_id, linear_input(kRowsPerTask, [&](int row) { return material_of(task, row); }), bars,
               "completed");
  }
  // Few lots fit: most lines scan every lot and buy what they lack.
  for (int i = 0; i < kLots; ++i) {
    trv::Lot lot;
    lot.id = trv::id();
    lot.name = "Lot " + std::to_string(i);
    lot.kind = "1d";
    // Only "Steel 0" to "Steel 39" of these 400 materials appear in the plans, and lengths i % 7
    // run up to 9000 against plan lengths of at most 8000.
    lot.material = "Steel " + std::to_string(i % 400);
    lot.grade = "S235";
    lot.profile = "Tube 40";
    lot.length = length_of(i % 7);
    lot.quantity = 3;
    lot.location = "Rack " + std::to_string(i % 50);
    // Inserted on the raw connection inside the open transaction.
    must(trv::core::insert_lot(db.conn, lot), "lot");
  }
  must(transaction.commit(), "commit");
  std::printf("job_id %s\n", job_id.c_str());
}

void run_requirements(const fs::path& dir) {
  Database db = open(dir);
  // The job is found by the name build_requirements gave it, since the child that built it has
  // already exited.
  std::string job_id = value_of(db.conn.query_text("SELECT id FROM entities WHERE name='Requirements'"), "job");
  // Three separately timed rounds over the same job.
  for (int round = 0; round < 3; ++round) {
    auto start = std::chrono::steady_clock::now();
    auto answer = value_of(db.material_requirements(job_id, std::nullopt), "requirements");
    double ms = elapsed_ms(start);
    std::int64_t required = 0, available = 0;
    // Required and available totals summed over all lines, for the printed line.
    for (const auto& line : answer.lines) {
      required += line.required;
      available += line.available;
    }
    std::printf("requirements: %d tasks x %d pieces, %d lots: %zu lines, %lld required, %lld available, %.1f ms\n",
                kTasks, kPiecesPerTask, kLots, answer.lines.size(), static_cast<long long>(required),
                static_cast<long long>(available), ms);
  }
}

void build_project(const fs::path& dir) {
  Database db = open(dir);
  auto transaction = value_of(Transaction::begin(db.conn), "begin");
  std::string customer = trv::id();
  must(db.conn.execute("INSERT INTO entities VALUES(?1,'customer','Acme',NULL,NULL,'{}',?2)", customer, trv::now()),
       "customer");
  std::string project = trv::id();
  must(db.conn.execute("INSERT INTO entities VALUES(?1,'project','Portable',NULL,?2,'{}',?3)", project, customer,
                       trv::now()),
       "project");
  // A 1 MiB byte pattern: byte i holds (i × 131 + 7) truncated to 8 bits.
  std::vector<std::uint8_t> attachment(kAttachmentBytes);
  for (std::size_t i = 0; i < attachment.size(); ++i) attachment[i] = static_cast<std::uint8_t>(i * 131 + 7);
  // One input text shared by every run in the project.
  std::string input = linear_input(kRowsPerTask, [](int row) { return "Steel " + std::to_string(row); });
  for (int job = 0; job < kExportJobs; ++job) {
    std::string job_id = insert_job(db, "Job " + std::to_string(job), project);
    for (int task = 0; task < kExportTasksPerJob; ++task) {
      std::string task_id = insert_task(db, job_id, task);
      // Fifty part rows per task; the ids row-0 to row-49 repeat in each task.
      for (int row = 0; row < 50; ++row) {
        must(db.conn.execute("INSERT INTO task_rows VALUES(?1,?2,'parts',?3,?4)", "row-" + std::to_string(row),
                             task_id, row, R"({"label":"Part","length":"600","quantity":"4"})"),
             "row");
      }
      must(db.add_attachment(task_id, "drawing.dxf", attachment, trv::json::Value()),
           "attachment");
      for (int run = 0; run < kExportRunsPerTask; ++run) {
        std::vector<std::string> bars;
        for (int i = 0; i < kExportBars; ++i) bars.push_back(bar("S" + std::to_string(i % kRowsPerTask), i, 6000, kCutsPerBar));
        // The first run of each task is stored approved, the second completed.
        insert_run(db, task_id, input, bars, run == 0 ? "approved" : "completed");
      }
    }
  }
  must(transaction.commit(), "commit");
}

std::string project_id(Database& db) {
  return value_of(db.conn.query_text("SELECT id FROM entities WHERE name='Portable'"), "project");
}

void run_export(const fs::path& dir) {
  Database db = open(dir);
  std::string id = project_id(db);
  // The figure covers export_portable, JSON serialisation and writing the file.
  auto start = std::chrono::steady_clock::now();
  auto document = value_of(db.export_portable(id), "export");
  std::string bytes = trv::json::write(document);
  std::ofstream out(dir / "project.trevamorix", std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // MB here means 10^6 bytes.
  std::printf("export: %.1f MB in %.1f ms\n", static_cast<double>(bytes.size()) / 1e6, elapsed_ms(start));
}

void run_import(const fs::path& dir) {
  Database db = open(dir);
  // The figure covers reading the file, parsing it and the import.
  auto start = std::chrono::steady_clock::now();
  std::string bytes;
  {
    std::ifstream in(dir / "project.trevamorix", std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  auto parsed = trv::json::parse(bytes);
  check(parsed.has_value(), "parse");
  // Replaces the file text with an empty string so its buffer is no longer held during the import.
  bytes = std::string();
  // The import goes into the same database that still holds the exported project, and answers the
  // new project's id.
  auto imported = value_of(db.import_portable(std::move(*parsed)), "import");
  std::printf("import: new project %s in %.1f ms\n", imported.c_str(), elapsed_ms(start));
}

// Runs this program again with `mode` and prints the child's peak resident memory.
void measure(const char* self, const char* mode, const fs::path& dir) {
  // Flushes first so that output still buffered in the parent is not copied into the child and
  // printed twice.
  std::fflush(stdout);
  pid_t child = fork();
  if (child == 0) {
    // The arguments match main's three-argument branch: the mode, then the directory.
    execl(self, self, mode, dir.c_str(), static_cast<char*>(nullptr));
    // Reached only if exec fails; _exit ends the child at once, and the parent sees status 127.
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  // wait4 fills in the child's resource usage; on Linux ru_maxrss is in kilobytes, hence the
  // division by 1024.
  wait4(child, &status, 0, &usage);
  // A child killed by a signal or exiting non-zero stops the whole program, naming the mode.
  check(WIFEXITED(status) && WEXITSTATUS(status) == 0, mode);
  std::printf("  %s: peak resident memory %.1f MB\n", mode, static_cast<double>(usage.ru_maxrss) / 1024.0);
}

}  // namespace

int main(int argc, char** argv) {
  // Child mode: one operation, then exit; an unknown mode returns 2.
  if (argc == 3) {
    std::string mode = argv[1];
    fs::path dir = argv[2];
    if (mode == "build-requirements") build_requirements(dir);
    else if (mode == "requirements") run_requirements(dir);
    else if (mode == "build-project") build_project(dir);
    else if (mode == "export") run_export(dir);
    else if (mode == "import") run_import(dir);
    else return 2;
    return 0;
  }
  // mkdtemp replaces the six X's in place, which is why the string's own buffer is passed.
  std::string pattern = (fs::temp_directory_path() / "trv-planning-bench-XXXXXX").string();
  check(mkdtemp(pattern.data()) != nullptr, "temporary directory");
  fs::path dir = pattern;
  // The program's own path, read from Linux's /proc so that it can be started again.
  fs::path self = fs::read_symlink("/proc/self/exe");
  // Build and measurement share the directory, so the requirements child finds the job that was
  // built.
  for (const char* mode : {"build-requirements", "requirements"}) measure(self.c_str(), mode, dir);
  fs::remove_all(dir);
  // Cleared and recreated so that the project benchmark starts from an empty database.
  fs::create_directories(dir);
  for (const char* mode : {"build-project", "export", "import"}) measure(self.c_str(), mode, dir);
  fs::remove_all(dir);
  return 0;
}
