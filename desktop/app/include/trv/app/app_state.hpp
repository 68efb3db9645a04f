#pragma once
// The desktop program's shared state, built once by setup and kept until the
// process ends. Each member that changes has its own lock. Locks are taken only in
// the order: active_run, then database, then exports or backup_error.
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "trv/app/active_run.hpp"
#include "trv/app/export_file.hpp"
#include "trv/app/file_io.hpp"
#include "trv/common/panic.hpp"
#include "trv/core/db.hpp"

namespace trv::app {

struct AppState {
  AppState(UniqueFd data_directory_lock, core::Database&& opened, std::filesystem::path runs_root,
           std::optional<std::string> first_backup_error, std::filesystem::path database_path,
           std::optional<std::filesystem::path> startup_log = std::nullopt)
      : data_directory_lock(std::move(data_directory_lock)),
        database(std::move(opened)),
        runs_root(std::move(runs_root)),
        backup_error(std::move(first_backup_error)),
        database_path(std::move(database_path)),
        startup_log(std::move(startup_log)) {}

  // The claim on the data directory, held while this state lives (see setup).
  UniqueFd data_directory_lock;
  PoisonableMutex<core::Database> database;
  // The runner's slot for the one active optimization run.
  PoisonableMutex<std::optional<ActiveRun>> active_run;
  std::filesystem::path runs_root;
  // The message of the most recent failed daily backup.
  PoisonableMutex<std::optional<std::string>> backup_error;
  // Open export sessions by export id.
  PoisonableMutex<std::map<std::string, ExportFile>> exports;
  std::filesystem::path database_path;
  // Where a failed start of this environment writes its log, when anywhere.
  std::optional<std::filesystem::path> startup_log;
};

// The fixed texts of a poisoned lock in the command layer.
inline constexpr std::string_view kDatabaseLockUnavailable = "Database lock unavailable";
inline constexpr std::string_view kRunnerLockUnavailable = "Runner lock unavailable";
inline constexpr std::string_view kExportUnavailable = "Export unavailable";

}  // namespace trv::app
