#pragma once
// Whole-file writes that a reader of the destination sees either not at all or
// complete: a sibling temporary file <stem>.<uuid>.tmp is written, flushed and
// renamed over the destination.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

#include "trv/app/file_destination.hpp"
#include "trv/common/error.hpp"

namespace trv::app {

// Writes into `place`: the temporary file is made, renamed and removed through the
// place's folder handle alone. After any failure the temporary file is removed again.
// The destination changes only by the rename. The folder is not synced. With
// `notes_directory` the temporary file is noted there while it exists, so a start
// after a crash removes it (trv/core/temporary_notes.hpp): for writes beside the
// user's files.
Result<void> write_atomic(const WritePlace& place, std::span<const std::uint8_t> bytes,
                          const std::optional<std::filesystem::path>& notes_directory);
Result<void> write_atomic(const WritePlace& place, std::string_view bytes,
                          const std::optional<std::filesystem::path>& notes_directory);
// Into the program's own folders, which are not checked: the destination's folder
// as its path reads now. No directory is created.
Result<void> write_atomic(const std::filesystem::path& destination, std::string_view bytes);

}  // namespace trv::app
