#pragma once
// The one error type of the desktop core and the command layer: a finished,
// user-facing English sentence and nothing else.
#include <expected>
#include <string>
#include <string_view>
#include <utility>

namespace trv {

struct AppError {
  std::string message;

  AppError() = default;
  explicit AppError(std::string text) : message(std::move(text)) {}

  // "<strerror text> (os error <n>)", the form every file-system failure reaches the page in.
  static AppError from_errno(int error_number);

  // Display form: the message alone.
  const std::string& display() const { return message; }
  // Diagnostic form: AppError("<message>"), the message quoted with the escapes of a
  // debug form (\" \\ \n \r \t \0, other control characters as \u{1b}).
  std::string diagnostic() const;

  friend bool operator==(const AppError&, const AppError&) = default;
};

template <class T>
using Result = std::expected<T, AppError>;

// Shorthand for the error side of a Result: `return fail("Invalid task row.");`
inline std::unexpected<AppError> fail(std::string message) {
  return std::unexpected<AppError>(AppError(std::move(message)));
}
inline std::unexpected<AppError> fail(AppError error) {
  return std::unexpected<AppError>(std::move(error));
}

// Text of an operating-system error number: "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

}  // namespace trv
