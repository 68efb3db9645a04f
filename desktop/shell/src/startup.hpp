#pragma once
// The start-up phase: its flag, the start-up error log, `report_error` and the panic
// hook that writes panics to the log while start-up lasts.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "environment.hpp"
#include "trv/app/setup.hpp"

namespace trv::shell::startup {

// True from process start until setup has finished; never set again.
extern std::atomic<bool> STARTING;

inline constexpr std::string_view kLogFileName = app::kStartupLogFileName;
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

// Puts a hook in front of the process's panic hook (at first the standard one, which
// prints the report on standard error): while STARTING is true it writes the panic's
// report to the start-up error log, and in every case it passes the panic on.
void install_error_reporting();

}  // namespace trv::shell::startup
