#pragma once
// The start of a run: the runner slot, the run record, the run directory with its
// input, the worker process and the hand-over to the run's watcher.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "trv/app/app_state.hpp"
#include "trv/app/page_commands.hpp"

namespace trv::app::runner {

inline constexpr std::string_view kRunnerUnavailable = "Runner unavailable";
inline constexpr std::string_view kDatabaseUnavailable = "Database unavailable";
inline constexpr std::string_view kAlreadyRunning = "An optimization is already running.";
inline constexpr std::string_view kMissingExecutableDirectory = "Missing executable directory";
inline constexpr std::string_view kWorkerProgramName = "kerfwork";
inline constexpr std::string_view kMissingWorker =
    "The native kerfwork is missing. Reinstall Trevamorix or build and start it from its sources with make run.";

// What a run start asks of the system, replaceable so tests can make it fail.
struct RunnerSystem {
  // The worker program's path: `kerfwork` beside the running executable.
  std::function<Result<std::filesystem::path>()> worker_path;
  // Starts a detached thread running `body`, or answers why the system refused.
  std::function<Result<void>(std::function<void()> body)> start_thread;
};

RunnerSystem system_runner();

// Starts a run of the task and answers its record. `progress` receives the run's
// messages from the watcher.
Result<core::Run> start(const std::shared_ptr<AppState>& state, const std::string& task_id, std::int64_t revision,
                        const json::Value& input, std::shared_ptr<PageChannel> progress,
                        const RunnerSystem& system = system_runner());

}  // namespace trv::app::runner
