#pragma once
// Whole-file writes that a reader of the destination sees either not at all or
// complete: a sibling temporary file <stem>.<uuid>.tmp is written, flushed and
// renamed over the destination.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "trv/common/error.hpp"

namespace trv::app {

// After any failure the temporary file is removed again. The destination changes
// only by the rename. No directory is created and the destination's directory is not
// synced. With `notes_directory` the temporary file is noted there while it exists,
// so a start after a crash removes it (trv/core/temporary_notes.hpp): for writes
// beside the user's files.
Result<void> write_atomic(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes,
                          const std::optional<std::filesystem::path>& notes_directory = std::nullopt);
Result<void> write_atomic(const std::filesystem::path& destination, std::string_view bytes,
                          const std::optional<std::filesystem::path>& notes_directory = std::nullopt);

}  // namespace trv::app
