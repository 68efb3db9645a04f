/*
 * Turns each input line into a call on the core and prints its answer, while channel messages are
 * printed as they arrive. run_line passes reading to app::read_page_call, whose second callback
 * answers with the refusal's text; read_line parses the line, handles the three driver commands
 * itself and sends the rest through call_core, which blocks until the core replies. answer and
 * print_channel_message print under the same mutex_, so output lines never interleave.
 * print_channel_message also records ended runs and wakes wait_for_run and wait_for_runs through
 * run_ended_, while successful start_optimization replies add their run id to started_runs_.
 */
#include "driver_session.hpp"

#include <future>
#include <memory>

#include "trv/common/json.hpp"

namespace trv::driver {

namespace {

// The member that marks a channel reference in a call's args, as in {"__channel":"progress"}.
constexpr std::string_view kChannelKey = "__channel";

// Handed to the core for one named reference; each message it sends is printed by the session as a
// channel line. Only a reference to the session is held, so the session must outlive every
// channel.
class DriverChannel final : public app::PageChannel {
 public:
  DriverChannel(DriverSession& session, std::string name) : session_(session), name_(std::move(name)) {}
  void send(std::string json_message) override { session_.print_channel_message(name_, json_message); }

 private:
  DriverSession& session_;
  std::string name_;
};

// Walks the members in order and returns the earliest match, so with repeated keys (lines are
// parsed keeping them) the first one wins; null for a non-object or a missing key.
const json::Value* first_member(const json::Value& object, std::string_view key) {
  const json::Object* members = object.as_object();
  if (members == nullptr) return nullptr;
  for (const auto& [name, value] : *members)
    if (name == key) return &value;
  return nullptr;
}

// The phases that end a run, as counted by __wait and wait_for_runs.
bool is_final_phase(std::string_view phase) { return phase == "complete" || phase == "failed" || phase == "cancelled"; }

}  // namespace

// Flushes after every line so a reader on a pipe sees each answer at once; callers hold mutex_.
void DriverSession::print_line(const std::string& line) {
  std::fwrite(line.data(), 1, line.size(), out_);
  std::fputc('\n', out_);
  std::fflush(out_);
}

// id_json is already JSON text ("null" when the line had no id) and is spliced as is; only the
// error text is escaped as a JSON string.
void DriverSession::answer(const std::string& id_json, const app::PageAnswer& answer) {
  std::string line = "{\"id\":" + id_json;
  if (answer) {
    line += ",\"ok\":" + *answer + "}";
  } else {
    line += ",\"err\":";
    json::write_string(line, answer.error());
    line += "}";
  }
  std::lock_guard lock(mutex_);
  print_line(line);
}

// The message is spliced unparsed, so it prints even when it is not JSON; parsing only decides
// whether it ends a run. Recording the end under the same lock as printing means a woken waiter
// answers only after the final line is out.
void DriverSession::print_channel_message(const std::string& channel, const std::string& message) {
  std::string line = "{\"channel\":";
  json::write_string(line, channel);
  line += ",\"message\":" + message + "}";
  auto parsed = json::parse(message);
  std::lock_guard lock(mutex_);
  print_line(line);
  if (!parsed) return;
  const json::Value* run_id = parsed->get("runId");
  const json::Value* phase = parsed->get("phase");
  if (run_id && run_id->is_string() && phase && phase->is_string() && is_final_phase(*phase->as_string())) {
    ended_runs_.insert(*run_id->as_string());
    run_ended_.notify_all();
  }
}

// id_json starts as null and read_line fills it once the id is read, so a refusal raised later
// while reading still carries the line's id.
void DriverSession::run_line(std::string_view line) {
  std::string id_json = "null";
  app::read_page_call([&] { read_line(line, id_json); },
                      [&](std::string refusal) { answer(id_json, std::unexpected(std::move(refusal))); });
}

// No part of the line, and so no id, was read, hence the null id.
void DriverSession::refuse_unreadable_line() { answer("null", std::unexpected(std::string(app::kOutOfMemoryReading))); }

void DriverSession::read_line(std::string_view line, std::string& id_json) {
  // A line of only whitespace gets no answer at all.
  if (line.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
  // Repeated keys are kept so first_member can take the first and args can be written back
  // unchanged.
  auto parsed = json::parse(line, json::kDefaultMaxDepth, json::RepeatedKeys::Kept);
  if (!parsed) return answer("null", std::unexpected("driver: " + parsed.error().text()));
  const json::Value* id = first_member(*parsed, "id");
  if (id) id_json = json::write(*id, json::KeyOrder::Inserted);
  const json::Value* command = first_member(*parsed, "cmd");
  if (command == nullptr || !command->is_string())
    return answer(id_json, std::unexpected(std::string("driver: a line needs a text member `cmd`")));
  const json::Value* args = first_member(*parsed, "args");
  // Written back with every member in its place, repeated keys included, so the core
  // reads the arguments as the page would have sent them.
  const std::string args_json = args ? json::write(*args, json::KeyOrder::Inserted) : "{}";

  const std::string& name = *command->as_string();
  // These three driver commands never reach the core.
  if (name == "__wait") return answer(id_json, wait_for_run(args_json));
  if (name == "__poison_database") {
    core_.poison_database_for_test();
    return answer(id_json, std::string("null"));
  }
  if (name == "__window_destroyed") {
    core_.window_destroyed();
    return answer(id_json, std::string("null"));
  }
  app::PageAnswer reply = call_core(name, args_json);
  // Only a successful start_optimization reply whose id is text registers a run; __wait on any
  // other id is refused unless its final message was already seen.
  if (reply && name == "start_optimization") {
    if (auto run = json::parse(*reply); run && run->get("id") && run->get("id")->is_string()) {
      std::lock_guard lock(mutex_);
      started_runs_.insert(*run->get("id")->as_string());
    }
  }
  answer(id_json, reply);
}

app::PageAnswer DriverSession::call_core(const std::string& command, const std::string& args_json) {
  // A fresh promise per call. The once_flag lets the core call reply more than once while only the
  // first answer counts, since a second set_value would throw. Waiting on the future keeps the
  // next line unread until this reply comes, which is what lets a client pair answers with lines.
  auto promise = std::make_shared<std::promise<app::PageAnswer>>();
  auto answered = std::make_shared<std::once_flag>();
  auto future = promise->get_future();
  app::PageCall call;
  call.command = command;
  call.args_json = args_json;
  call.reply = [promise, answered](app::PageAnswer answer) {
    std::call_once(*answered, [&] { promise->set_value(std::move(answer)); });
  };
  // Captures this, so every channel opened here prints through this session.
  call.open_channel = [this](const json::Value& reference)
      -> std::expected<std::shared_ptr<app::PageChannel>, std::string> {
    const json::Value* name = first_member(reference, kChannelKey);
    if (name == nullptr || !name->is_string())
      return std::unexpected(std::string("expected a channel reference {\"__channel\":\"<name>\"}"));
    return std::make_shared<DriverChannel>(*this, *name->as_string());
  };
  if (!core_.handle(std::move(call))) return std::unexpected("command " + command + " not found");
  return future.get();
}

// Refuses an id this session neither started nor saw end; otherwise waits under mutex_ until its
// final message has been printed, returning at once if it already was.
app::PageAnswer DriverSession::wait_for_run(const std::string& args_json) {
  auto args = json::parse(args_json);
  const json::Value* run_id = args ? args->get("runId") : nullptr;
  if (run_id == nullptr || !run_id->is_string())
    return std::unexpected(std::string("driver: __wait needs a text member `runId`"));
  const std::string& id = *run_id->as_string();
  std::unique_lock lock(mutex_);
  if (!started_runs_.contains(id) && !ended_runs_.contains(id))
    return std::unexpected("driver: no run " + id + " was started in this session");
  run_ended_.wait(lock, [&] { return ended_runs_.contains(id); });
  return std::string("null");
}

// Returns at once when no run was started; there is no timeout.
void DriverSession::wait_for_runs() {
  std::unique_lock lock(mutex_);
  run_ended_.wait(lock, [&] {
    for (const auto& id : started_runs_)
      if (!ended_runs_.contains(id)) return false;
    return true;
  });
}

}  // namespace trv::driver
