#pragma once
// Time budgets of the search stages, in whole milliseconds. The readings come from
// the steady clock, so a wall-clock step can neither stretch nor cut a search.
#include <chrono>
#include <cstdint>

namespace optimizer_wasm {

inline std::uint64_t now_ms() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

inline std::uint64_t elapsed_since(std::uint64_t started_ms) {
  const std::uint64_t now = now_ms();
  return now > started_ms ? now - started_ms : 0;
}

inline bool budget_spent(std::uint64_t started_ms, std::uint64_t limit_ms) {
  return elapsed_since(started_ms) >= limit_ms;
}

}  // namespace optimizer_wasm
