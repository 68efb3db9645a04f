// The run commands act only on the runner slot and the worker's process handle, in
// that order, and never wait for the database: they run on the host's main thread.
// They stop the worker and set the run's flags; its watcher stores the outcome.
#include "runner_commands.hpp"

#include "run_files.hpp"
#include "run_start.hpp"
#include "trv/core/model.hpp"

namespace trv::app::runner {

namespace {

std::string null_reply() { return "null"; }

}  // namespace

Result<std::string> start_optimization(const std::shared_ptr<AppState>& state, const std::string& task_id,
                                       std::int64_t revision, const json::Value& input,
                                       std::shared_ptr<PageChannel> on_progress) {
  auto run = start(state, task_id, revision, input, std::move(on_progress));
  if (!run) return std::unexpected(std::move(run.error()));
  return json::write(core::to_json(*run), json::KeyOrder::Inserted);
}

Result<std::string> cancel_optimization(AppState& state, const std::string& run_id) {
  auto slot = state.active_run.lock();
  if (!slot) return fail(std::string(kRunnerUnavailable));
  if (!(*slot)->has_value() || (**slot)->run_id != run_id) return null_reply();
  ActiveRun& run = ***slot;
  // Set before the kill, so the watcher never sees this end without the flag.
  run.cancel_requested->store(true);
  auto child = run.child->lock();
  if (!child) return fail(std::string(kWorkerUnavailable));
  auto ended = (*child)->try_wait();
  if (!ended) return std::unexpected(std::move(ended.error()));
  if (!*ended) {
    if (auto killed = (*child)->kill(); !killed) return std::unexpected(std::move(killed.error()));
  }
  return null_reply();
}

Result<std::string> stop_and_keep_optimization(AppState& state, const std::string& run_id) {
  auto slot = state.active_run.lock();
  if (!slot) return fail(std::string(kRunnerUnavailable));
  if (!(*slot)->has_value() || (**slot)->run_id != run_id) return fail(std::string(kRunNoLongerActive));
  ActiveRun& run = ***slot;
  // Only a test that a layout exists; the watcher keeps whichever is newest when
  // it stores the outcome.
  if (!latest_preview(run_directory(state.runs_root, run_id), 0)) return fail(std::string(kWaitForFirstLayout));
  auto child = run.child->lock();
  if (!child) return fail(std::string(kWorkerUnavailable));
  auto ended = (*child)->try_wait();
  if (!ended) return std::unexpected(std::move(ended.error()));
  if (*ended) return fail(std::string(kAlreadyFinished));
  if (auto killed = (*child)->kill(); !killed) return std::unexpected(std::move(killed.error()));
  // Both flags under the handle's lock, after the kill: the watcher sees the end of
  // the worker only together with them.
  run.keep_requested->store(true);
  run.cancel_requested->store(true);
  return null_reply();
}

Result<std::string> optimization_preview(AppState& state, const std::string& run_id) {
  auto slot = state.active_run.lock();
  if (!slot) return fail(std::string(kRunnerUnavailable));
  if (!(*slot)->has_value() || (**slot)->run_id != run_id) return null_reply();
  auto preview = latest_preview(run_directory(state.runs_root, run_id), 0);
  if (!preview) return null_reply();
  return json::write(preview->second, json::KeyOrder::Sorted);
}

void on_window_destroyed(AppState& state) {
  auto slot = state.active_run.lock();
  if (!slot || !(*slot)->has_value()) return;
  ActiveRun& run = ***slot;
  run.cancel_requested->store(true);
  auto child = run.child->lock();
  if (!child) return;
  // No worker may outlive the window; the handle keeps the status for the watcher.
  (void)(*child)->kill();
  (void)(*child)->wait();
}

}  // namespace trv::app::runner
