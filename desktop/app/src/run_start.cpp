#include "run_start.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <system_error>
#include <thread>

#include "run_files.hpp"
#include "run_watcher.hpp"
#include "trv/app/file_io.hpp"
#include "trv/app/write_atomic.hpp"
#include "trv/core/model.hpp"

namespace trv::app::runner {

namespace {

namespace fs = std::filesystem;

Result<fs::path> worker_beside_executable() {
  std::error_code error;
  fs::path executable = fs::read_symlink("/proc/self/exe", error);
  if (error) return fail(os_error_text(error.value()));
  if (!executable.has_relative_path() || !executable.has_parent_path()) {
    return fail(std::string(kMissingExecutableDirectory));
  }
  fs::path worker = executable.parent_path() / std::string(kWorkerProgramName);
  struct stat info;
  if (::stat(worker.c_str(), &info) != 0) return fail(std::string(kMissingWorker));
  return worker;
}

Result<void> start_detached(std::function<void()> body) {
  try {
    std::thread(std::move(body)).detach();
    return {};
  } catch (const std::system_error& refused) {
    return fail(os_error_text(refused.code().value()));
  }
}

// A start that fails once the run record exists leaves the run failed with the
// error's text, so the next start is not refused as if this one still ran.
std::unexpected<AppError> mark_failed(AppState& state, const std::string& run_id, AppError error) {
  auto database = state.database.lock();
  if (!database) return fail(std::string(kDatabaseUnavailable));
  if (auto failed = (*database)->fail_run(run_id, "failed", error.message); !failed) return fail(failed.error());
  return fail(std::move(error));
}

// The watcher could not be started after the run went into the slot: nobody would
// ever reap the worker or end the run, so stop both here and give the slot back.
void abandon(AppState& state, const ActiveRun& run, const fs::path& directory, const AppError& error) {
  if (auto child = run.child->lock()) {
    (void)(*child)->kill();
    (void)(*child)->wait();
  }
  if (auto database = state.database.lock()) (void)(*database)->fail_run(run.run_id, "failed", error.message);
  if (auto slot = state.active_run.lock()) {
    if ((*slot)->has_value() && (**slot)->run_id == run.run_id) (*slot)->reset();
  }
  std::error_code ignored;
  fs::remove_all(directory, ignored);
}

Result<void> write_input(AppState& state, const std::string& run_id, const fs::path& directory) {
  std::error_code error;
  fs::create_directories(directory, error);
  if (error) return fail(os_error_text(error.value()));
  Result<json::Value> stored = [&]() -> Result<json::Value> {
    auto database = state.database.lock();
    if (!database) return fail(std::string(kDatabaseUnavailable));
    return (*database)->run_input(run_id);
  }();
  if (!stored) return std::unexpected(std::move(stored.error()));
  return write_atomic(directory / std::string(kInputFileName), json::write(*stored, json::KeyOrder::Sorted));
}

}  // namespace

RunnerSystem system_runner() { return RunnerSystem{worker_beside_executable, start_detached}; }

Result<core::Run> start(const std::shared_ptr<AppState>& state, const std::string& task_id, std::int64_t revision,
                        const json::Value& input, std::shared_ptr<PageChannel> progress,
                        const RunnerSystem& system) {
  // The slot stays locked until the run is in it, so a second start, a cancel or a
  // restore that comes meanwhile waits and then sees this run.
  auto slot = state->active_run.lock();
  if (!slot) return fail(std::string(kRunnerUnavailable));
  if ((*slot)->has_value()) return fail(std::string(kAlreadyRunning));

  auto worker = system.worker_path();
  if (!worker) return std::unexpected(std::move(worker.error()));

  Result<core::Run> started = [&]() -> Result<core::Run> {
    auto database = state->database.lock();
    if (!database) return fail(std::string(kDatabaseUnavailable));
    return (*database)->start_run(task_id, revision, input);
  }();
  if (!started) return std::unexpected(std::move(started.error()));
  const core::Run& run = *started;

  const fs::path directory = run_directory(state->runs_root, run.id);
  if (auto written = write_input(*state, run.id, directory); !written) {
    return mark_failed(*state, run.id, std::move(written.error()));
  }
  auto error_log = open_file(directory / std::string(kErrorLogFileName), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!error_log) return mark_failed(*state, run.id, std::move(error_log.error()));

  // The worker's progress lines on standard output are not read: the watcher
  // follows the run through its files and its exit status.
  process::SpawnRequest request;
  request.program = *worker;
  request.args = {run.kind, (directory / std::string(kInputFileName)).string(),
                  (directory / std::string(kResultFileName)).string()};
  request.stderr_fd = error_log->get();
  auto child = process::Child::spawn(request);
  if (!child) return mark_failed(*state, run.id, std::move(child.error()));
  error_log->reset();

  ActiveRun active;
  active.run_id = run.id;
  active.child = std::make_shared<PoisonableMutex<process::Child>>(std::move(*child));
  WatchedRun watched{state,
                     std::move(progress),
                     run.id,
                     run.kind == "2d",
                     directory,
                     directory / std::string(kResultFileName),
                     active.child,
                     active.cancel_requested,
                     active.keep_requested};
  **slot = active;
  slot.reset();

  auto thread = system.start_thread([watched = std::move(watched)]() mutable {
    catch_panic([&] { run_watcher(std::move(watched)); });
  });
  if (!thread) {
    abandon(*state, active, directory, thread.error());
    return std::unexpected(std::move(thread.error()));
  }
  return std::move(*started);
}

}  // namespace trv::app::runner
