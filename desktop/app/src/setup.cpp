#include "trv/app/setup.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "trv/app/leftover_files.hpp"
#include "trv/common/panic.hpp"

namespace trv::app {

namespace fs = std::filesystem;

EnvLookup process_environment() {
  return [](const char* name) -> std::optional<std::string> {
    if (const char* value = std::getenv(name)) return std::string(value);
    return std::nullopt;
  };
}

namespace {

std::optional<fs::path> home_directory(const EnvLookup& env) {
  if (auto home = env("HOME"); home && !home->empty()) return fs::path(*home);
  if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir)
    return fs::path(entry->pw_dir);
  return std::nullopt;
}

AppError io_error(const std::error_code& error) { return AppError::from_errno(error.value()); }

// A folder (made by another program, or a link to one) where the start opens a file
// of its own stops it: the lock cannot be taken, and SQLite answers a folder under
// the database's name or beside it only with "unable to open database file" or "disk
// I/O error". Said here with the folder's name, so the user knows what to move.
Result<void> refuse_folders_in_place_of_own_files(const fs::path& directory) {
  const std::string database(kDatabaseFileName);
  for (const std::string& name : {std::string(kLockFileName), database, database + "-journal", database + "-wal",
                                  database + "-shm"}) {
    const fs::path file = directory / name;
    std::error_code error;
    if (fs::is_directory(file, error))
      return fail(file.string() + " is a folder, where Trevamorix keeps a file of its own. Move or rename that folder.");
  }
  return {};
}

}  // namespace

std::optional<fs::path> data_directory(const EnvLookup& env) {
  std::optional<fs::path> base;
  if (auto xdg = env("XDG_DATA_HOME"); xdg && fs::path(*xdg).is_absolute()) {
    base = fs::path(*xdg);
  } else if (auto home = home_directory(env)) {
    base = *home / ".local" / "share";
  }
  if (!base) return std::nullopt;
  return *base / std::string(kAppIdentifier);
}

std::optional<fs::path> startup_log_directory(const EnvLookup& env) {
  std::optional<std::string> base = env("LOCALAPPDATA");
  if (!base) base = env("XDG_STATE_HOME");
  if (!base) return std::nullopt;
  return fs::path(*base) / std::string(kAppIdentifier);
}

Result<UniqueFd> lock_data_directory(const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return std::unexpected(io_error(error));
  auto file = open_file(directory / std::string(kLockFileName), O_RDWR | O_CREAT);
  if (!file) return std::unexpected(file.error());
  while (::flock(file->get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK)
      return fail("Trevamorix is already running with the data directory " + directory.string() +
                  ". Close it before starting it again.");
    if (errno != EINTR) return std::unexpected(AppError::from_errno(errno));
  }
  return std::move(*file);
}

Result<void> reset_runs_directory(const fs::path& runs_root) {
  std::error_code error;
  // symlink_status: a link, dangling or not, is found and removed as itself.
  fs::file_status status = fs::symlink_status(runs_root, error);
  if (error && error != std::errc::no_such_file_or_directory) return std::unexpected(io_error(error));
  if (fs::exists(status)) {
    if (fs::is_directory(status))
      fs::remove_all(runs_root, error);
    else
      fs::remove(runs_root, error);
    if (error) return std::unexpected(io_error(error));
  }
  fs::create_directories(runs_root, error);
  if (error) return std::unexpected(io_error(error));
  return {};
}

Result<std::shared_ptr<AppState>> setup(const SetupOptions& options) {
  auto directory = data_directory(options.env);
  if (!directory) return fail("unknown path");
  const fs::path database_path = *directory / std::string(kDatabaseFileName);

  if (auto no_folders = refuse_folders_in_place_of_own_files(*directory); !no_folders)
    return std::unexpected(no_folders.error());
  // One data directory, one core: a second one would mark the first one's live run
  // interrupted and delete its run files, so it stops here and changes nothing.
  auto lock = lock_data_directory(*directory);
  if (!lock) return std::unexpected(lock.error());
  // Only while holding the lock: a running core's temporary files are not leftovers.
  remove_leftover_files(*directory);

  auto database = core::Database::open(database_path);
  if (!database) return std::unexpected(database.error());

  std::optional<std::string> backup_error;
  if (auto backed_up = database->daily_backup(); !backed_up) backup_error = backed_up.error().message;

  const fs::path runs_root = *directory / std::string(kRunsDirectoryName);
  if (auto reset = reset_runs_directory(runs_root); !reset) return std::unexpected(reset.error());

  std::optional<fs::path> startup_log;
  if (auto log_directory = startup_log_directory(options.env))
    startup_log = *log_directory / std::string(kStartupLogFileName);
  auto state = std::make_shared<AppState>(std::move(*lock), std::move(*database), runs_root, std::move(backup_error),
                                          database_path, std::move(startup_log));
  start_backup_thread(state, options.backup_interval);
  return state;
}

void backup_attempt(AppState& state) {
  auto database = state.database.lock();
  if (!database) return;
  std::optional<std::string> outcome;
  if (auto backed_up = (*database)->daily_backup(); !backed_up) outcome = backed_up.error().message;
  if (auto remembered = state.backup_error.lock()) **remembered = std::move(outcome);
}

void start_backup_thread(std::weak_ptr<AppState> state, std::chrono::milliseconds interval) {
  try {
    std::thread([state = std::move(state), interval] {
      catch_panic([&] {
        for (;;) {
          // sleep_for resumes after signals, so the full pause always passes.
          std::this_thread::sleep_for(interval);
          auto alive = state.lock();
          if (!alive) return;
          backup_attempt(*alive);
        }
      });
    }).detach();
  } catch (const std::system_error&) {
    panic("failed to spawn thread");
  }
}

}  // namespace trv::app
