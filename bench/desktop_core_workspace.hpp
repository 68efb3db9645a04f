#pragma once
// Shared by the desktop database benchmarks: a database in a fresh temporary folder
// with one job to hang tasks on; the folder goes with the workspace. Any failure
// while setting up aborts the program.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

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

}  // namespace trv_bench
