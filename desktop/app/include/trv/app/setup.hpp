#pragma once
// The one-time setup of the desktop program: data directory (cleared of the program's
// leftover temporary files), database, first daily backup, an empty run-files
// directory, the shared AppState and the backup thread.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "trv/app/app_state.hpp"

namespace trv::app {

inline constexpr std::string_view kAppIdentifier = "com.halvorstane.trevamorix.desktop";
inline constexpr std::string_view kDatabaseFileName = "trevamorix.sqlite";
inline constexpr std::string_view kRunsDirectoryName = "runs";
inline constexpr std::string_view kLockFileName = "trevamorix.lock";
inline constexpr std::string_view kBackupsDirectoryName = "backups";
// The web view's own storage (the page's crash-recovery store among it).
inline constexpr std::string_view kWebStorageDirectoryName = "webview";
inline constexpr std::string_view kStartupLogFileName = "startup-error.log";

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment.
EnvLookup process_environment();

struct SetupOptions {
  EnvLookup env = process_environment();
  // Pause before every attempt of the backup thread.
  std::chrono::milliseconds backup_interval = std::chrono::seconds(60);
};

// <XDG_DATA_HOME when absolute, else $HOME/.local/share>/<app identifier>; none when
// neither is known.
std::optional<std::filesystem::path> data_directory(const EnvLookup& env);

// <LOCALAPPDATA, else XDG_STATE_HOME>/<app identifier>, where the start-up error log
// lies; none when neither is set.
std::optional<std::filesystem::path> startup_log_directory(const EnvLookup& env);

// Creates the data directory when missing and takes the exclusive lock of its lock
// file without waiting; while another program holds it, refuses with a message that
// names the directory. The lock ends with the returned descriptor.
Result<UniqueFd> lock_data_directory(const std::filesystem::path& directory);

// Deletes whatever is at `runs_root` (a link or file itself, never what a link
// points to) and creates it as an empty directory.
Result<void> reset_runs_directory(const std::filesystem::path& runs_root);

// The setup steps in order; the first failure ends setup with its text. Starts the
// backup thread, which holds the state only weakly: it ends once the state is gone.
Result<std::shared_ptr<AppState>> setup(const SetupOptions& options = {});

// One attempt of the backup thread: under the database lock, repeat the daily backup
// and remember its outcome. Skipped while the database lock is poisoned; the outcome
// is dropped while the backup-error lock is poisoned.
void backup_attempt(AppState& state);

// Starts the detached backup thread; panics with "failed to spawn thread" when the
// system refuses a thread.
void start_backup_thread(std::weak_ptr<AppState> state, std::chrono::milliseconds interval);

}  // namespace trv::app
