#pragma once
// The sheet nesting solver's one entry: input document text in, result document
// text out, interim layouts to an optional sink while it searches.
#include <functional>
#include <string>
#include <string_view>

namespace nesting_2d_wasm {

// Receives the compact JSON bytes of one interim result document. The bytes are
// valid only during the call; a sink copies what it keeps. It is called
// synchronously on the caller's thread and its outcome never reaches the solver.
using SnapshotSink = std::function<void(std::string_view bytes)>;

// Never throws and never fails: unreadable input, a refused input and internal
// faults (memory exhaustion included) come back as a result whose solver status is
// "failed". The returned text always begins with "{". An empty sink means no
// snapshots at all.
std::string optimize_json_with_snapshots(std::string_view input_text, const SnapshotSink& sink = {});

}  // namespace nesting_2d_wasm
