#pragma once
// The start-up phase: its flag, the start-up error log, `report_error` and the panic
// hook that writes panics to the log while start-up lasts.
//
// Panics are emulated: trv::panic throws trv::PanicError, and every thread's top (and
// every callback that GLib calls) catches it and hands it to `report_panic`, which
// runs the installed hook the way a process-wide panic hook would run.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "environment.hpp"
#include "trv/common/panic.hpp"

namespace trv::shell::startup {

// True from process start until setup has finished; never set again.
extern std::atomic<bool> STARTING;

inline constexpr std::string_view kLogFileName = "startup-error.log";
inline constexpr std::string_view kUserHeading = "Trevamorix could not start.\n\n";

// One log entry: "SystemTime { tv_sec: S, tv_nsec: N }: <message>\n\n".
std::string log_entry(std::int64_t seconds, std::int64_t nanoseconds, std::string_view message);
std::string log_entry(std::chrono::system_clock::time_point when, std::string_view message);

// <LOCALAPPDATA or else XDG_STATE_HOME>/<app id>; none when neither is set.
std::optional<std::filesystem::path> log_directory(const EnvLookup& env);

// Appends the entry for `message` to the log (when there is one) and returns the text
// for standard error, without its final line feed. Never fails towards the caller.
std::string record_startup_failure(std::string_view message, const EnvLookup& env,
                                   std::chrono::system_clock::time_point now);

// record_startup_failure with the process environment and clock, then the text and a
// line feed on standard error.
void report_error(std::string_view message);

// A panic as the hook sees it.
struct PanicInfo {
  std::string message;
  std::string location;  // "file:line:column"
  std::string thread;
};

// "panicked at <location>:\n<message>" (the message part only when there is one).
std::string panic_text(const PanicInfo& panic);

using PanicHook = std::function<void(const PanicInfo&)>;

// Takes the current hook out (at first the standard one, which prints the report on
// standard error) and installs one that logs while STARTING is true and then passes
// the panic on to the one it replaced.
void install_error_reporting();

// Runs the installed hook.
void report_panic(const PanicInfo& panic);

std::string location_text(const std::source_location& where);

// A panic raised by the shell itself, carrying where it was raised.
class LocatedPanic : public trv::PanicError {
 public:
  LocatedPanic(const std::string& message, std::source_location where)
      : trv::PanicError(message), where_(where) {}
  const std::source_location& where() const { return where_; }

 private:
  std::source_location where_;
};

[[noreturn]] void raise_panic(const std::string& message,
                              std::source_location where = std::source_location::current());

// Turns whatever escaped a thread's top or a callback into a PanicInfo; call it from a
// catch block. `fallback` names the catching place for panics that carry no location.
PanicInfo current_panic(std::string thread, std::source_location fallback = std::source_location::current());

}  // namespace trv::shell::startup
