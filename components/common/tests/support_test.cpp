// Base64, identifiers, timestamps, errors and panics.
#include <gtest/gtest.h>

#include <cerrno>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "trv/common/base64.hpp"
#include "trv/common/clock.hpp"
#include "trv/common/error.hpp"
#include "trv/common/ids.hpp"
#include "trv/common/panic.hpp"

namespace trv {
namespace {

// Success becomes the decoded bytes as text and failure becomes "error: " followed by the message,
// so one table covers both.
std::string decoded(std::string_view text) {
  auto bytes = base64::decode(text);
  if (!bytes) return "error: " + bytes.error();
  return std::string(bytes->begin(), bytes->end());
}

TEST(Base64, EncodesWithPadding) {
  EXPECT_EQ(base64::encode(std::string_view("")), "");
  EXPECT_EQ(base64::encode(std::string_view("f")), "Zg==");
  EXPECT_EQ(base64::encode(std::string_view("fo")), "Zm8=");
  EXPECT_EQ(base64::encode(std::string_view("foo")), "Zm9v");
  EXPECT_EQ(base64::encode(std::string_view("foobar")), "Zm9vYmFy");
  // Covers the two non-alphanumeric symbols of the alphabet.
  EXPECT_EQ(base64::encode(std::string_view("\xFB\xFF")), "+/8=");
}

// The decoder is strict: no whitespace or line breaks, '=' only as final padding, lengths must be
// multiples of 4 with the padding present, and unused trailing bits must be zero ("Invalid last
// symbol"). Offsets count from zero, so the newline in "Zm9v\nYmFy" is at offset 4.
TEST(Base64, StrictDecodingTexts) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Zg==", "f"},
      {"Zm8=", "fo"},
      {"Zm9vYmFy", "foobar"},
      {"Zm9v\nYmFy", "error: Invalid symbol 10, offset 4."},
      {"Zm9vYmFy\n", "error: Invalid symbol 10, offset 8."},
      {"Zm 9v", "error: Invalid symbol 32, offset 2."},
      {"Zm9v=mFy", "error: Invalid symbol 61, offset 4."},
      {"Zg=a", "error: Invalid symbol 61, offset 2."},
      {"Z===", "error: Invalid symbol 61, offset 1."},
      {"Zh==", "error: Invalid last symbol 104, offset 1."},
      {"Zm9=", "error: Invalid last symbol 57, offset 2."},
      {"Zg", "error: Invalid padding"},
      {"Zg=", "error: Invalid padding"},
      {"Zm8", "error: Invalid padding"},
      {"Zm9vY", "error: Invalid input length: 5"},
      {"Z", "error: Invalid input length: 1"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(decoded(text), expected) << text;
}

TEST(Base64, RoundTripsRandomBytes) {
  // The fixed seed makes failures repeatable. Lengths 0 to 199 cover every padding remainder.
  std::mt19937 random(7);
  for (std::size_t length = 0; length < 200; ++length) {
    std::vector<std::uint8_t> bytes(length);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
    auto back = base64::decode(base64::encode(bytes));
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, bytes);
  }
}

// Each of the 200 ids must match the lowercase version-4 layout, and the set catches any repeat.
TEST(Ids, VersionFourInLowerCase) {
  const std::regex form("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
  std::set<std::string> seen;
  for (int i = 0; i < 200; ++i) {
    std::string value = id();
    EXPECT_TRUE(std::regex_match(value, form)) << value;
    seen.insert(value);
  }
  EXPECT_EQ(seen.size(), 200u);
}

// The fraction is printed with 0, 3, 6 or 9 digits, whichever is the shortest exact length:
// 120'000'000 ns gives .120 and 120'500'000 ns gives .120500. Negative seconds count back from the
// epoch.
TEST(Clock, Rfc3339WithShortestFraction) {
  const std::int64_t at = 1772352005;  // 2026-03-01T08:00:05Z
  EXPECT_EQ(format_rfc3339(at, 0), "2026-03-01T08:00:05+00:00");
  EXPECT_EQ(format_rfc3339(at, 120'000'000), "2026-03-01T08:00:05.120+00:00");
  EXPECT_EQ(format_rfc3339(at, 120'500'000), "2026-03-01T08:00:05.120500+00:00");
  EXPECT_EQ(format_rfc3339(at, 120'500'001), "2026-03-01T08:00:05.120500001+00:00");
  EXPECT_EQ(format_rfc3339(0, 0), "1970-01-01T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(951782400, 0), "2000-02-29T00:00:00+00:00");
  EXPECT_EQ(format_rfc3339(-1, 0), "1969-12-31T23:59:59+00:00");

  const std::regex form(R"(^\d{4}-\d{2}-\d{2}T\d{2}:\d{2}:\d{2}(\.\d{3}|\.\d{6}|\.\d{9})?\+00:00$)");
  // now() is checked only for its form, since its value changes.
  EXPECT_TRUE(std::regex_match(now(), form)) << now();
  EXPECT_TRUE(std::regex_match(local_date(), std::regex(R"(^\d{4}-\d{2}-\d{2}$)")));
  EXPECT_GT(unix_millis(), 1'700'000'000'000);
  EXPECT_GE(elapsed_ms(SteadyClock::now()), 0);
}

// diagnostic() escapes quotes, newlines and backslashes inside the quoted message. The OS error
// texts end with "(os error N)".
TEST(AppErrorForms, DisplayDiagnosticAndOsErrors) {
  AppError error("Invalid terminal state.");
  EXPECT_EQ(error.display(), "Invalid terminal state.");
  EXPECT_EQ(error.diagnostic(), R"(AppError("Invalid terminal state."))");
  EXPECT_EQ(AppError("say \"hi\"\n\\").diagnostic(), R"(AppError("say \"hi\"\n\\"))");
  EXPECT_EQ(AppError::from_errno(ENOENT).message, "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(EACCES), "Permission denied (os error 13)");
}

// A panic while a guard is held poisons the mutex, after which lock() returns a value that tests
// false. The hook receives a report that starts with "panicked at ", names the source file and
// line, and ends with ":\n" followed by the message.
TEST(Panics, PoisonTheLockTheyLeaveAndReachTheHook) {
  std::vector<std::string> reports;
  PanicHook previous = set_panic_hook([&](const PanicError& e) { reports.push_back(e.report()); });

  PoisonableMutex<int> database(5);
  bool finished = catch_panic([&] {
    auto guard = database.lock();
    ASSERT_TRUE(guard);
    **guard += 1;
    panic("boom");
  });
  EXPECT_FALSE(finished);
  EXPECT_TRUE(database.poisoned());
  EXPECT_FALSE(database.lock());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].substr(0, 12), "panicked at ");
  EXPECT_NE(reports[0].find("support_test.cpp:"), std::string::npos);
  EXPECT_EQ(reports[0].substr(reports[0].size() - 6), ":\nboom");

  // A guard moved out of lock() and released normally leaves the mutex healthy, on
  // any thread.
  PoisonableMutex<std::string> healthy("x");
  // A guard released normally on another thread leaves the mutex unpoisoned and keeps the change.
  std::thread worker([&] {
    EXPECT_TRUE(catch_panic([&] {
      auto guard = healthy.lock();
      **guard += "y";
    }));
  });
  worker.join();
  EXPECT_FALSE(healthy.poisoned());
  EXPECT_EQ(**healthy.lock(), "xy");

  // An ordinary exception inside catch_panic also makes it return false and reaches the hook.
  EXPECT_FALSE(catch_panic([] { throw std::runtime_error("plain fault"); }));
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_NE(reports[1].find("plain fault"), std::string::npos);
  // Restores the earlier hook so later tests do not report into this test's vector.
  set_panic_hook(previous);
}

}  // namespace
}  // namespace trv
