#include "trv/common/error.hpp"

#include <cstring>

namespace trv {

std::string os_error_text(int error_number) {
  return std::string(std::strerror(error_number)) + " (os error " + std::to_string(error_number) + ")";
}

AppError AppError::from_errno(int error_number) { return AppError(os_error_text(error_number)); }

}  // namespace trv
