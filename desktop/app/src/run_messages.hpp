#pragma once
// What the runner sends and stores: the progress messages of a run, in their
// declared key order, and the kept preview that stop-and-keep stores as the result.
#include <cstdint>
#include <string>
#include <string_view>

#include "trv/common/json.hpp"

namespace trv::app::runner {

inline constexpr std::string_view kPhaseRunning = "running";
inline constexpr std::string_view kPhaseComplete = "complete";
inline constexpr std::string_view kPhaseFailed = "failed";
inline constexpr std::string_view kPhaseCancelled = "cancelled";
inline constexpr std::string_view kTickLabel = "Searching for a cutting plan";
inline constexpr std::string_view kPreviewLabel = "Best validated layout updated";
inline constexpr std::string_view kKeptLabel = "Current layout saved";

// {"runId","phase","elapsedMs","label"} and, when given, "preview" written with its
// keys sorted at every depth.
std::string progress_message(std::string_view run_id, std::string_view phase, std::uint64_t elapsed_ms,
                             std::string_view label, const json::Value* preview = nullptr);

// Turns the newest interim layout of a stopped sheet run into the result to keep: the
// solver's status "cancelled", stoppedEarly, the desktop's engine header, parts left
// for lack of time marked as cancelled, and a warning that says so. A document that
// is not an object is left as it is (the result checks refuse it); a `solver` that is
// not an object is replaced by one holding only the status, so the checks refuse the
// layout for its missing geometry verdict instead of storing it unchecked.
json::Value keep_preview(json::Value preview);

}  // namespace trv::app::runner
