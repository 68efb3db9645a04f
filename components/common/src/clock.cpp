/*
 * Turns Unix seconds and nanoseconds into RFC 3339 UTC text using its own calendar arithmetic, and
 * reads the system clocks: the real-time clock for now() and unix_millis(), the local time zone
 * for local_date(), and a steady clock for elapsed_ms(). Only local_date() consults time zone
 * settings.
 */
#include "trv/common/clock.hpp"

#include <time.h>

#include <cstdio>

namespace trv {

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date (Howard Hinnant's algorithm),
// so formatting needs neither the C library's time zone state nor a lock.
void civil_from_days(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day) {
  // Shifts the epoch to 0000-03-01 so that the leap day ends each counted year. An era is 400
  // years (146097 days), and the division rounds down for negative days.
  days += 719468;
  const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 are January and February, which belong to the
  // following year.
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2 ? 1 : 0);
}

}  // namespace

std::string format_rfc3339(std::int64_t unix_seconds, std::uint32_t nanoseconds) {
  std::int64_t days = unix_seconds / 86400;
  std::int64_t seconds_of_day = unix_seconds % 86400;
  // Division truncates toward zero, so negative times are pulled back one day: -1 gives day -1 and
  // 86399 seconds, which is 1969-12-31T23:59:59.
  if (seconds_of_day < 0) {
    seconds_of_day += 86400;
    --days;
  }
  std::int64_t year;
  unsigned month, day;
  civil_from_days(days, year, month, day);
  char buffer[64];
  int length = std::snprintf(buffer, sizeof buffer, "%04lld-%02u-%02uT%02d:%02d:%02d", static_cast<long long>(year),
                             month, day, static_cast<int>(seconds_of_day / 3600),
                             static_cast<int>(seconds_of_day / 60 % 60), static_cast<int>(seconds_of_day % 60));
  std::string out(buffer, static_cast<std::size_t>(length));
  if (nanoseconds != 0) {
    // The fraction keeps 3, 6 or 9 digits, the fewest that hold it exactly: 500000000 gives
    // ".500", 2000 gives ".000002" and 1500 gives ".000001500".
    if (nanoseconds % 1'000'000 == 0)
      length = std::snprintf(buffer, sizeof buffer, ".%03u", nanoseconds / 1'000'000);
    else if (nanoseconds % 1'000 == 0)
      length = std::snprintf(buffer, sizeof buffer, ".%06u", nanoseconds / 1'000);
    else
      length = std::snprintf(buffer, sizeof buffer, ".%09u", nanoseconds);
    out.append(buffer, static_cast<std::size_t>(length));
  }
  out += "+00:00";
  return out;
}

std::string now() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return format_rfc3339(static_cast<std::int64_t>(ts.tv_sec), static_cast<std::uint32_t>(ts.tv_nsec));
}

std::string local_date() {
  time_t seconds = time(nullptr);
  tm local{};
  localtime_r(&seconds, &local);
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
  return buffer;
}

std::int64_t unix_millis() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  // Nanoseconds are cut down, not rounded, to whole milliseconds.
  return static_cast<std::int64_t>(ts.tv_sec) * 1000 + ts.tv_nsec / 1'000'000;
}

std::int64_t elapsed_ms(SteadyClock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(SteadyClock::now() - start).count();
}

}  // namespace trv
