#pragma once
// Whole-file writes that a reader of the destination sees either not at all or
// complete: a sibling temporary file <stem>.<uuid>.tmp is written, flushed and
// renamed over the destination.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "trv/common/error.hpp"

namespace trv::app {

// After a failed write or flush the temporary file stays beside the destination;
// after a failed rename it is removed. The destination changes only by the rename.
// No directory is created and the destination's directory is not synced.
Result<void> write_atomic(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes);
Result<void> write_atomic(const std::filesystem::path& destination, std::string_view bytes);

}  // namespace trv::app
