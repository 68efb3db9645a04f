/*
 * Answers the page's calls for the database and the optimization runner. handle takes five
 * commands: general requests and run starts go to a pool thread, while cancel, stop-and-keep and
 * preview answer on the calling thread. setup must succeed first; until then each route answers
 * kNotSetUp. Pool work goes through guarded, so a throw becomes a rejected answer rather than a
 * lost reply.
 */
#include "trv/app/application_core.hpp"

#include <future>
#include <new>
#include <optional>

#include "call_args.hpp"
#include "runner_commands.hpp"
#include "trv/app/handle_request.hpp"
#include "trv/common/panic.hpp"

namespace trv::app {

namespace {

// Blocking work is serialized by the database lock; a few threads keep a run start
// or a restore that waits for the runner slot from holding up the other calls.
constexpr std::size_t kPoolThreads = 4;

constexpr std::string_view kNotSetUp = "The application has not been set up.";

// Runs a call's work on a pool thread; a fault becomes the rejection of the call
// (a panic has already been reported by the panic hook).
template <class Body>
PageAnswer guarded(Body&& body) {
  // A panic is not passed to the hook again. Out of memory answers a fixed text without the hook.
  // Any other throw is reported to the hook here, with an unknown location, before it is refused.
  try {
    return body();
  } catch (const PanicError& fault) {
    return std::unexpected(std::string(kTaskFailedPrefix) + fault.message());
  } catch (const std::bad_alloc&) {
    return std::unexpected(std::string(kOutOfMemoryFinishing));
  } catch (const std::exception& fault) {
    run_panic_hook(PanicError(fault.what(), std::string("<unknown>")));
    return std::unexpected(std::string(kTaskFailedPrefix) + fault.what());
  } catch (...) {
    run_panic_hook(PanicError("unknown fault", std::string("<unknown>")));
    return std::unexpected(std::string(kTaskFailedPrefix) + "unknown fault");
  }
}

// Only the error's message reaches the page; a success text passes unchanged.
PageAnswer to_answer(Result<std::string> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error().message));
  return std::move(*outcome);
}

// Reads the single `request` member, parses it and runs it. A parse failure is named after the
// `request` key; a failure of handle_request answers with its own message.
PageAnswer answer_command(AppState& state, const PageCall& call) {
  CallArgs args(call.command, call.args_json);
  auto member = args.member("request");
  if (!member) return std::unexpected(std::move(member.error()));
  auto request = read_request(**member);
  if (!request) return std::unexpected(args.invalid("request", request.error()));
  auto reply = handle_request(state, std::move(*request));
  if (!reply) return std::unexpected(std::move(reply.error().message));
  return reply_text(std::move(*reply));
}

PageAnswer answer_start_optimization(const std::shared_ptr<AppState>& state, const PageCall& call) {
  CallArgs args(call.command, call.args_json);
  auto task_id = args.read<std::string>("taskId");
  if (!task_id) return std::unexpected(std::move(task_id.error()));
  auto revision = args.read<std::int64_t>("revision");
  if (!revision) return std::unexpected(std::move(revision.error()));
  auto input = args.read<json::Value>("input");
  if (!input) return std::unexpected(std::move(input.error()));
  auto reference = args.member("onProgress");
  if (!reference) return std::unexpected(std::move(reference.error()));
  // The channel is opened only after every other argument has been read, so a call refused for its
  // arguments opens none.
  if (!call.open_channel) return std::unexpected(args.invalid("onProgress", "no channel can be opened here"));
  auto channel = call.open_channel(**reference);
  if (!channel) return std::unexpected(std::move(channel.error()));
  return to_answer(runner::start_optimization(state, *task_id, *revision, *input, std::move(*channel)));
}

}  // namespace

ApplicationCore::ApplicationCore(SetupOptions options)
    : options_(std::move(options)), pool_(std::make_unique<TaskPool>(kPoolThreads)) {}

// The pool goes first because its destruction runs every task still queued. Export sessions those
// tasks begin are then cleared too.
ApplicationCore::~ApplicationCore() {
  pool_.reset();
  if (!state_) return;
  if (auto exports = state_->exports.lock()) (*exports)->clear();
}

// On failure state_ stays empty, so every later call is answered kNotSetUp.
std::expected<void, std::string> ApplicationCore::setup() {
  auto state = app::setup(options_);
  if (!state) return std::unexpected(std::move(state.error().message));
  state_ = std::move(*state);
  return {};
}

// False means the command is not one of the five handled here.
bool ApplicationCore::handle(PageCall call) {
  if (call.command != "command" && call.command != "start_optimization" && call.command != "cancel_optimization" &&
      call.command != "stop_and_keep_optimization" && call.command != "optimization_preview") {
    return false;
  }
  // The run commands read their arguments on this thread, and every call is copied on
  // its way to the pool; the reply is kept aside so such a call can still be answered.
  PageReply reply = call.reply;
  read_page_call(
      [&] {
        if (call.command == "command") {
          route_command(std::move(call));
        } else if (call.command == "start_optimization") {
          route_start_optimization(std::move(call));
        } else {
          route_run_command(std::move(call));
        }
      },
      [&](std::string refusal) { reply(std::unexpected(std::move(refusal))); });
  return true;
}

void ApplicationCore::route_command(PageCall call) {
  // The task captures its own reference to the state, which keeps the state alive until the call
  // has been answered.
  auto state = state_;
  if (!state) return call.reply(std::unexpected(std::string(kNotSetUp)));
  pool_->submit([state = std::move(state), call = std::move(call)] {
    call.reply(guarded([&] { return answer_command(*state, call); }));
  });
}

void ApplicationCore::route_start_optimization(PageCall call) {
  auto state = state_;
  if (!state) return call.reply(std::unexpected(std::string(kNotSetUp)));
  pool_->submit([state = std::move(state), call = std::move(call)] {
    call.reply(guarded([&] { return answer_start_optimization(state, call); }));
  });
}

// Runs on the calling thread, not the pool. Any command that reaches the final branch is
// optimization_preview, because handle lets only five commands through.
void ApplicationCore::route_run_command(PageCall call) {
  if (!state_) return call.reply(std::unexpected(std::string(kNotSetUp)));
  CallArgs args(call.command, call.args_json);
  auto run_id = args.read<std::string>("runId");
  if (!run_id) return call.reply(std::unexpected(std::move(run_id.error())));
  AppState& state = *state_;
  if (call.command == "cancel_optimization")
    call.reply(to_answer(runner::cancel_optimization(state, *run_id)));
  else if (call.command == "stop_and_keep_optimization")
    call.reply(to_answer(runner::stop_and_keep_optimization(state, *run_id)));
  else
    call.reply(to_answer(runner::optimization_preview(state, *run_id)));
}

void ApplicationCore::window_destroyed() {
  if (state_) runner::on_window_destroyed(*state_);
}

// Panics on a pool thread while the database lock is held. The caller blocks until the task has
// set `done`, which matters because `done` is captured by reference.
void ApplicationCore::poison_database_for_test() {
  if (!state_) return;
  std::promise<void> done;
  pool_->submit([state = state_, &done] {
    catch_panic([&] {
      auto database = state->database.lock();
      if (database) panic("the database holder stopped for a test");
    });
    done.set_value();
  });
  done.get_future().wait();
}

}  // namespace trv::app
