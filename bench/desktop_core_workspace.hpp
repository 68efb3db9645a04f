#pragma once
// Shared by the desktop database benchmarks: a database in a fresh temporary folder
// with one job to hang tasks on; the folder goes with the workspace. Any failure
// while setting up aborts the program.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "trv/core/db.hpp"

namespace trv_bench {

// A fresh folder under the temporary directory, removed with everything in it.
struct TemporaryFolder {
  TemporaryFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trv-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~TemporaryFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
  }
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  std::filesystem::path path;
};

class DatabaseWorkspace {
 public:
  DatabaseWorkspace() {
    auto opened = trv::core::Database::open(dir_.path / "bench.sqlite");
    if (!opened) std::abort();
    db_.emplace(std::move(*opened));
    auto job = db_->save_entity(trv::core::Entity{"", "job", "Bench", {}, {}, trv::json::Value(), ""});
    if (!job) std::abort();
    job_id_ = job->id;
  }
  ~DatabaseWorkspace() { db_.reset(); }
  DatabaseWorkspace(const DatabaseWorkspace&) = delete;
  DatabaseWorkspace& operator=(const DatabaseWorkspace&) = delete;

  trv::core::Database& db() { return *db_; }
  const std::string& job_id() const { return job_id_; }

 private:
  TemporaryFolder dir_;
  std::optional<trv::core::Database> db_;
  std::string job_id_;
};

// Writes a completed linear run of `bars` planned 6 m bars of a new task of the job, as
// the runner stores a result: its solver input `input`, and each bar's document with
// `spec_member` (empty, or a member and its comma) ahead of its stock fields. Answers the
// run id; any failure aborts.
inline std::string completed_linear_run(trv::core::Database& db, const std::string& job_id, int bars,
                                        std::string_view input, std::string_view spec_member) {
  auto task = db.create_task(job_id, "Bars", "1d", trv::json::Value(trv::json::Object{}));
  if (!task) std::abort();
  std::string run_id = trv::core::id();
  auto transaction = trv::core::sql::Transaction::begin(db.conn);
  if (!transaction) std::abort();
  if (!db.conn.execute("INSERT INTO runs(id,task_id,revision,kind,status,input,created_at) "
                       "VALUES(?1,?2,0,'1d','completed',?3,?4)",
                       run_id, task->id, input, trv::core::now()))
    std::abort();
  auto insert = db.conn.prepare("INSERT INTO result_pieces VALUES(?1,?2,?3,?4)");
  if (!insert) std::abort();
  for (int i = 0; i < bars; ++i) {
    std::string piece = "bar-" + std::to_string(i);
    insert->reset();
    const std::string document = R"({"cuts":[{"label":"A","length":1200,"sourceCutId":"p1"},{"label":"B","length":900,)"
                                 R"("sourceCutId":"p2"}],)" + std::string(spec_member) +
                                 R"("stockDefinitionId":"s","stockInstanceId":")" + piece +
                                 R"(","stockLabel":"6 m","stockLength":6000,"waste":3890})";
    if (!insert->bind_all(run_id, piece, std::int64_t{i}, document) || !insert->run()) std::abort();
  }
  if (!transaction->commit()) std::abort();
  return run_id;
}

}  // namespace trv_bench
