#pragma once
// Wall-clock text for records, a steady clock for every deadline and elapsed time.
#include <chrono>
#include <cstdint>
#include <string>

namespace trv {

// Current UTC time as RFC 3339: 2026-03-01T08:00:05.120+00:00 (0, 3, 6 or 9 fraction digits).
std::string now();
// The same form for a given instant (seconds since the epoch plus nanoseconds).
std::string format_rfc3339(std::int64_t unix_seconds, std::uint32_t nanoseconds);
// Today's local calendar date as YYYY-MM-DD.
std::string local_date();
// Milliseconds since the Unix epoch (wall clock), for file names that carry a time.
std::int64_t unix_millis();

using SteadyClock = std::chrono::steady_clock;
// Milliseconds elapsed on the steady clock since `start`.
std::int64_t elapsed_ms(SteadyClock::time_point start);

}  // namespace trv
