/*
 * Follows one run from its worker's start to its end. watch polls the worker every kWatchPass and
 * sends ticks and new sheet previews. When the worker ends, operator() stores the outcome, empties
 * the runner slot, deletes the run directory, then sends the final message, in that order. The
 * cancel and keep flags are read only after the worker has ended, in store_outcome, and they
 * decide between storing the result, keeping a preview, or recording a cancel.
 */
#include "run_watcher.hpp"

#include <optional>
#include <thread>

#include "run_files.hpp"
#include "run_messages.hpp"
#include "trv/app/file_io.hpp"

namespace trv::app::runner {

namespace {

using Clock = std::chrono::steady_clock;

// How the wait for the worker ended: success, or the failure's text.
using WaitOutcome = std::optional<std::string>;

class Watch {
 public:
  explicit Watch(WatchedRun run) : run_(std::move(run)), started_(Clock::now()) {}

  void operator()() {
    WaitOutcome outcome = watch();
    std::string_view phase = store_outcome(outcome);
    leave_slot();
    std::error_code ignored;
    std::filesystem::remove_all(run_.directory, ignored);
    // A stop-and-keep that was stored is labelled as kept; every other end is labelled with its
    // phase name.
    const bool kept = phase == kPhaseComplete && run_.keep_requested->load();
    send(progress_message(run_.run_id, phase, elapsed_ms(), kept ? kKeptLabel : phase));
  }

 private:
  std::uint64_t elapsed_ms() const {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started_).count());
  }

  void send(std::string message) {
    if (run_.progress) run_.progress->send(std::move(message));
  }

  // Passes until the worker has ended. The flags are not read here: a cancel shows
  // as the end of the worker it killed.
  WaitOutcome watch() {
    // Starting a second back makes the first pass send a tick at once, as 1 s exceeds
    // kTickInterval.
    Clock::time_point last_tick = started_ - std::chrono::seconds(1);
    // Only previews numbered above the last one sent go out, so each is sent once, and numbers
    // start above 0.
    std::uint64_t last_preview = 0;
    for (;;) {
      if (Clock::now() - last_tick >= kTickInterval) {
        send(progress_message(run_.run_id, kPhaseRunning, elapsed_ms(), kTickLabel));
        last_tick = Clock::now();
      }
      if (run_.sheet_run) {
        if (auto preview = latest_preview(run_.directory, last_preview)) {
          last_preview = preview->first;
          send(progress_message(run_.run_id, kPhaseRunning, elapsed_ms(), kPreviewLabel, &preview->second));
        }
      }
      std::optional<process::ExitStatus> ended;
      {
        // The handle's lock is held only for try_wait and is released before the sleep, so the run
        // commands can lock it to kill the worker.
        auto child = run_.child->lock();
        if (!child) return std::string(kWorkerLockUnavailable);
        auto status = (*child)->try_wait();
        if (!status) return std::move(status.error().message);
        ended = *status;
      }
      // Ending with status 0 counts as success; any other end carries its failure text.
      if (ended) return ended->success() ? std::nullopt : WaitOutcome(failure_text(*ended));
      std::this_thread::sleep_for(kWatchPass);
    }
  }

  // A failure the worker handled ends it with status 1 and its reason on standard
  // error; every other end says nothing the user could act on.
  std::string failure_text(const process::ExitStatus& status) const {
    // Only status 1 may carry the worker's own reason; if error.log has no usable first line, the
    // generic text is used.
    if (status.code == 1) {
      if (auto reason = worker_reason(run_.directory)) return std::move(*reason);
    }
    return std::string(kStoppedUnexpectedly);
  }

  // Stores the outcome under the database lock and answers the final phase.
  std::string_view store_outcome(const WaitOutcome& outcome) {
    auto database = run_.state->database.lock();
    if (!database) return kPhaseFailed;
    core::Database& db = **database;

    // If recording the failure itself fails, the phase is failed; otherwise it follows the status
    // recorded.
    auto fail_with = [&](std::string_view status, std::string_view text) -> std::string_view {
      if (!db.fail_run(run_.run_id, status, text)) return kPhaseFailed;
      return status == kPhaseCancelled ? kPhaseCancelled : kPhaseFailed;
    };
    auto finish_with = [&](json::Value result) -> std::string_view {
      auto finished = db.finish_run(run_.run_id, std::move(result));
      if (finished) return kPhaseComplete;
      // A result the database refuses to finish is recorded as a failure with the refusal's text.
      return fail_with(kPhaseFailed, finished.error().message);
    };

    // Without the cancel flag, the worker's exit decides: a failure text, or result.json read and
    // parsed.
    if (!run_.cancel_requested->load()) {
      if (outcome) return fail_with(kPhaseFailed, *outcome);
      auto bytes = read_whole_file(run_.result_path);
      if (!bytes) return fail_with(kPhaseFailed, bytes.error().message);
      auto result = json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
      if (!result) return fail_with(kPhaseFailed, result.error().text());
      return finish_with(std::move(*result));
    }
    // A keep on a non-sheet run falls through to a plain cancel.
    if (run_.keep_requested->load() && run_.sheet_run) {
      // The newest preview at this moment is kept, whatever was last sent to the page.
      auto preview = latest_preview(run_.directory, 0);
      if (!preview) return fail_with(kPhaseFailed, kNothingToKeep);
      return finish_with(keep_preview(std::move(preview->second)));
    }
    return fail_with(kPhaseCancelled, kRunCancelled);
  }

  // Empties the slot only while it still holds this run, so a later run in it is left alone.
  void leave_slot() {
    auto slot = run_.state->active_run.lock();
    if (!slot) return;
    if ((*slot)->has_value() && (**slot)->run_id == run_.run_id) (*slot)->reset();
  }

  WatchedRun run_;
  Clock::time_point started_;
};

}  // namespace

// Runs on the watcher thread and returns after the final message has been sent.
void run_watcher(WatchedRun run) { Watch(std::move(run))(); }

}  // namespace trv::app::runner
