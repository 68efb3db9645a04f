#pragma once
// The watcher of one run, on a thread of its own: progress ticks and interim layouts
// to the page while the worker runs, then the outcome stored, the runner slot
// emptied, the run directory deleted and exactly one final message sent.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

#include "trv/app/active_run.hpp"
#include "trv/app/app_state.hpp"
#include "trv/app/page_commands.hpp"

namespace trv::app::runner {

inline constexpr std::string_view kWorkerLockUnavailable = "Worker lock unavailable";
inline constexpr std::string_view kStoppedUnexpectedly =
    "The solver stopped unexpectedly. Your saved job and previous plans are intact.";
inline constexpr std::string_view kNothingToKeep = "No validated interim layout was available to keep.";
inline constexpr std::string_view kRunCancelled = "Optimization cancelled.";

inline constexpr std::chrono::milliseconds kWatchPass{100};
inline constexpr std::chrono::milliseconds kTickInterval{500};

// What the run start hands to the run's watcher.
struct WatchedRun {
  std::shared_ptr<AppState> state;
  std::shared_ptr<PageChannel> progress;
  std::string run_id;
  bool sheet_run = false;
  std::filesystem::path directory;
  std::filesystem::path result_path;
  WorkerHandle child;
  std::shared_ptr<std::atomic<bool>> cancel_requested;
  std::shared_ptr<std::atomic<bool>> keep_requested;
};

// The body of the watcher thread; returns when the run has ended.
void run_watcher(WatchedRun run);

}  // namespace trv::app::runner
