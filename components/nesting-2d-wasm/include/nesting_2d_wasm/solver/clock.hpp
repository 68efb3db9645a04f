#pragma once

namespace nesting_2d_wasm::solver {

// The solver's clock in milliseconds. It is a steady clock, so a step of the wall
// clock can neither stretch nor cut a search; every deadline is a value on it and
// is reached when a reading is at or past it.
double now_ms();

}  // namespace nesting_2d_wasm::solver
