#include "trv/app/write_atomic.hpp"

#include <fcntl.h>

#include "trv/app/file_io.hpp"
#include "trv/common/ids.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::app {

Result<void> write_atomic(const std::filesystem::path& destination, std::span<const std::uint8_t> bytes,
                          const std::optional<std::filesystem::path>& notes_directory) {
  if (auto checked = check_path(destination); !checked) return checked;
  const std::string temporary_id = trv::id();
  const std::filesystem::path temporary = with_extension(destination, temporary_id + ".tmp");
  const core::TemporaryFileNote note =
      notes_directory ? core::TemporaryFileNote::write(*notes_directory, temporary_id, temporary)
                      : core::TemporaryFileNote();
  auto file = open_file(temporary, O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (!file) return std::unexpected(file.error());
  Result<void> outcome = write_all(file->get(), bytes);
  if (outcome) outcome = sync_file(file->get());
  file->reset();
  if (outcome) outcome = rename_file(temporary, destination);
  // A temporary file left after a failure (a full disk, for one) would only pile up
  // beside the user's files.
  if (!outcome) remove_file_quietly(temporary);
  return outcome;
}

Result<void> write_atomic(const std::filesystem::path& destination, std::string_view bytes,
                          const std::optional<std::filesystem::path>& notes_directory) {
  return write_atomic(destination,
                      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
                      notes_directory);
}

}  // namespace trv::app
