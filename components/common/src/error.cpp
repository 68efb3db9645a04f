/*
 * Turns errno values into readable text and application errors, and renders an AppError for
 * debugging.
 */
#include "trv/common/error.hpp"

#include <string.h>

#include "trv/common/record.hpp"

namespace trv {

namespace {
// strerror_r comes in two flavours; both overloads let either one compile.
[[maybe_unused]] const char* pick_text(int result, const char* buffer) { return result == 0 ? buffer : "Unknown error"; }
[[maybe_unused]] const char* pick_text(const char* result, const char*) { return result; }
}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {0};
  // Overload resolution on the return type of strerror_r picks the matching pick_text. For errno
  // 2, the text ends in " (os error 2)".
  const char* text = pick_text(strerror_r(error_number, buffer, sizeof buffer), buffer);
  return std::string(text) + " (os error " + std::to_string(error_number) + ")";
}

AppError AppError::from_errno(int error_number) { return AppError(os_error_text(error_number)); }

std::string AppError::diagnostic() const { return "AppError(" + json::debug_quoted(message) + ")"; }

}  // namespace trv
