#pragma once
#include <expected>

#include "trv/common/error.hpp"

namespace trv::core {

// Hands the error of a failed step on to the caller, whatever the step's value type.
template <class T>
std::unexpected<AppError> pass(const Result<T>& failed) {
  return std::unexpected(failed.error());
}

}  // namespace trv::core
