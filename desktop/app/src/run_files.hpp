#pragma once
// The run directory shared by the run start, its watcher and the run commands:
// <runs_root>/<run id> with input.json, error.log, the worker's result.json and its
// numbered interim layouts preview-<n>.json.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "trv/common/json.hpp"

namespace trv::app::runner {

inline constexpr std::string_view kInputFileName = "input.json";
inline constexpr std::string_view kResultFileName = "result.json";
inline constexpr std::string_view kErrorLogFileName = "error.log";

std::filesystem::path run_directory(const std::filesystem::path& runs_root, std::string_view run_id);

// The reason the worker gave for a failure it handled: the first line of error.log in
// `directory`, when that line is not empty, is valid UTF-8 and ends within the first
// 16 KiB. Nothing otherwise.
std::optional<std::string> worker_reason(const std::filesystem::path& directory);

// The number in a preview file name "preview-<n>.json": decimal digits, optionally
// after one "+", within the unsigned 64-bit range; nothing for any other name.
std::optional<std::uint64_t> preview_number(std::string_view file_name);

// The newest interim layout in `directory` whose number is above `after`, parsed.
// Nothing when there is none, or when the newest one cannot be read or parsed (older
// ones are not tried: the worker deletes them as it goes). Among equal numbers the
// file listed first is read. Takes no lock and changes nothing.
std::optional<std::pair<std::uint64_t, json::Value>> latest_preview(const std::filesystem::path& directory,
                                                                   std::uint64_t after);

}  // namespace trv::app::runner
