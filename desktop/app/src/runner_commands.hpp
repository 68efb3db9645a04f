#pragma once
// The bodies of the optimization runner's page commands and its window listener.
// The router reads their arguments and answers with what they return: the reply as
// JSON text, or the rejection text.
#include <cstdint>
#include <memory>
#include <string>

#include "trv/app/app_state.hpp"
#include "trv/app/page_commands.hpp"

namespace trv::app::runner {

inline constexpr std::string_view kWorkerUnavailable = "Worker unavailable";
inline constexpr std::string_view kRunNoLongerActive = "This run is no longer active.";
inline constexpr std::string_view kWaitForFirstLayout =
    "Wait for the first validated layout before stopping and keeping it.";
inline constexpr std::string_view kAlreadyFinished =
    "Optimization has already finished. The final plan will appear shortly.";

// On the pool; answers the new Run in its declared key order. The run's watcher
// keeps the state alive until the run has ended.
Result<std::string> start_optimization(const std::shared_ptr<AppState>& state, const std::string& task_id,
                                       std::int64_t revision, const json::Value& input,
                                       std::shared_ptr<PageChannel> on_progress);
// On the host's main thread.
Result<std::string> cancel_optimization(AppState& state, const std::string& run_id);
Result<std::string> stop_and_keep_optimization(AppState& state, const std::string& run_id);
Result<std::string> optimization_preview(AppState& state, const std::string& run_id);
// On the host's main thread when the window is gone: kills an active worker and
// blocks until it has been reaped.
void on_window_destroyed(AppState& state);

}  // namespace trv::app::runner
