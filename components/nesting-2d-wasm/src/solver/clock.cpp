/*
 * Gives a steady millisecond reading for deadlines and timings; only differences between two
 * readings are meaningful.
 */
#include "nesting_2d_wasm/solver/clock.hpp"

#include <chrono>

namespace nesting_2d_wasm::solver {

double now_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration<double, std::milli>(since).count();
}

}  // namespace nesting_2d_wasm::solver
