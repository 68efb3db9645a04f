/*
 * Writes bytes to a file through a temporary sibling named with a fresh id, which is synced and
 * then renamed over the destination within one held folder, so the destination name never shows a
 * partly written file. The two other overloads bring a text or a plain path to this form. The path
 * form opens the parent folder, or "." when the path has none, and writes no note.
 */
#include "trv/app/write_atomic.hpp"

#include <fcntl.h>

#include "trv/app/file_io.hpp"
#include "trv/common/ids.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::app {

Result<void> write_atomic(const WritePlace& place, std::span<const std::uint8_t> bytes,
                          const std::optional<std::filesystem::path>& notes_directory) {
  const std::string temporary_id = trv::id();
  const std::string temporary = with_extension(place.name, temporary_id + ".tmp").native();
  // With a notes directory, a note naming the folder and the temporary file is written before the
  // file is opened. Without one, the note is empty.
  const core::TemporaryFileNote note =
      notes_directory ? core::TemporaryFileNote::write(*notes_directory, temporary_id, place.folder.get(), temporary)
                      : core::TemporaryFileNote();
  auto file = open_file_at(place.folder.get(), temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return std::unexpected(std::move(file.error()));
  Result<void> outcome = write_all(file->get(), bytes);
  if (outcome) outcome = sync_file(file->get());
  // The file is closed before the rename whatever happened. A failed write skips the sync and the
  // rename but still reaches the cleanup below.
  file->reset();
  if (outcome) outcome = rename_at(place.folder.get(), temporary, place.folder.get(), place.name);
  // A temporary file left after a failure (a full disk, for one) would only pile up
  // beside the user's files.
  if (!outcome) remove_at_quietly(place.folder.get(), temporary);
  return outcome;
}

Result<void> write_atomic(const WritePlace& place, std::string_view bytes,
                          const std::optional<std::filesystem::path>& notes_directory) {
  return write_atomic(
      place, std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
      notes_directory);
}

Result<void> write_atomic(const std::filesystem::path& destination, std::string_view bytes) {
  if (auto checked = check_path(destination); !checked) return checked;
  const std::filesystem::path folder = destination.parent_path();
  auto held = open_file(folder.empty() ? std::filesystem::path(".") : folder, O_PATH | O_DIRECTORY);
  if (!held) return std::unexpected(std::move(held.error()));
  return write_atomic(WritePlace{std::move(*held), destination.filename().native(), {}}, bytes, std::nullopt);
}

}  // namespace trv::app
