#pragma once
// The linear cut optimizer's front door.
#include <cstdint>
#include <string>
#include <string_view>

#include "optimizer_wasm/documents.hpp"

namespace optimizer_wasm {

// The most cut pieces one job may expand to. A larger job would take gigabytes and
// run far past its time limit, so it is refused with the error result before any
// piece is made.
inline constexpr std::uint64_t kMaxCutPieces = 1'000'000;

// The one warning of the error result that refuses a larger job.
std::string too_many_cut_pieces_warning();

// Takes the JSON text of one OptimizeInput and answers with the compact JSON bytes
// of one OptimizeResult. Never throws: unreadable input, an unwritable result and
// running out of memory all come back as a result document whose warnings say why.
// Calls share no state and may run on any thread.
std::string optimize_cut_plan(std::string_view input_json) noexcept;

// The stage driver on an input already read: preparation, greedy construction,
// the search stages the options and the job size call for, result assembly.
// Every problem becomes a warning; it only throws std::bad_alloc.
OptimizeResult optimize_with_progress(OptimizeInput input);

}  // namespace optimizer_wasm
