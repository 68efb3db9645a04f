// The optimization runner is not part of this build yet: no run is ever started, so
// the runner slot stays empty and the run commands answer what they answer for a run
// that is not active. Starting a run is refused with a plain text.
#include "runner_commands.hpp"

namespace trv::app::runner {

namespace {

constexpr std::string_view kRunsNotAvailable = "Optimization runs are not available in this build yet.";
constexpr std::string_view kRunnerUnavailable = "Runner unavailable";

// Answers whether the slot holds the run `run_id`.
Result<bool> is_active(AppState& state, const std::string& run_id) {
  auto slot = state.active_run.lock();
  if (!slot) return fail(std::string(kRunnerUnavailable));
  return (*slot)->has_value() && (**slot)->run_id == run_id;
}

}  // namespace

Result<std::string> start_optimization(AppState&, const std::string&, std::int64_t, const json::Value&,
                                       std::shared_ptr<PageChannel>) {
  return fail(std::string(kRunsNotAvailable));
}

Result<std::string> cancel_optimization(AppState& state, const std::string& run_id) {
  auto active = is_active(state, run_id);
  if (!active) return std::unexpected(std::move(active.error()));
  if (*active) return fail(std::string(kRunsNotAvailable));
  return std::string("null");
}

Result<std::string> stop_and_keep_optimization(AppState& state, const std::string& run_id) {
  auto active = is_active(state, run_id);
  if (!active) return std::unexpected(std::move(active.error()));
  if (*active) return fail(std::string(kRunsNotAvailable));
  return fail("This run is no longer active.");
}

Result<std::string> optimization_preview(AppState& state, const std::string& run_id) {
  auto active = is_active(state, run_id);
  if (!active) return std::unexpected(std::move(active.error()));
  if (*active) return fail(std::string(kRunsNotAvailable));
  return std::string("null");
}

void on_window_destroyed(AppState&) {}

}  // namespace trv::app::runner
