#pragma once
// A backup, a whole-file write or an export writes a temporary file beside the file
// the user chose and renames it over that file at the end. A program killed in
// between would leave the temporary file there for good, among the user's files,
// looking like one of them but not whole: start-up only clears the data directory
// by name. So while such a file may exist, a note in the data directory names it,
// and the next start removes what a note names and still exists.
//
// A note is the file "<data directory>/temporary-files/<id>" holding the temporary
// file's absolute path, where <id> is the record id in the temporary file's own name
// ("<stem>.<id>.tmp" or "<stem>.<id>.partial"). A note is only believed for a file
// whose name holds its id, so a damaged or foreign note never removes a user's file.
#include <filesystem>
#include <string>
#include <string_view>

#include "trv/common/unique_fd.hpp"

namespace trv::core {

inline constexpr std::string_view kTemporaryNotesDirectoryName = "temporary-files";

std::filesystem::path temporary_notes_directory(const std::filesystem::path& data_directory);

// The note of one temporary file, kept while the file may exist.
class TemporaryFileNote {
 public:
  // Notes the file `name` that is about to be made in the folder held by `folder`
  // (any handle of it, O_PATH will do), under `id`, before the file is made. The note
  // holds the folder's path as it is now and is synced, with the notes directory, so
  // it outlasts a power loss. A note that cannot be written does not stop the write:
  // the note only helps to clear up after a crash.
  static TemporaryFileNote write(const std::filesystem::path& notes_directory, std::string_view id, int folder,
                                 std::string_view name);

  TemporaryFileNote() = default;
  TemporaryFileNote(TemporaryFileNote&& other) noexcept = default;
  TemporaryFileNote& operator=(TemporaryFileNote&& other) noexcept;
  TemporaryFileNote(const TemporaryFileNote&) = delete;
  TemporaryFileNote& operator=(const TemporaryFileNote&) = delete;
  // Removes the note once the temporary file is gone from its folder (renamed or
  // removed), looked at through the folder's handle; one whose file is still there
  // stays noted for the next start.
  ~TemporaryFileNote();

 private:
  void drop();

  UniqueFd notes_;  // the notes directory
  std::string id_;
  UniqueFd folder_;  // the temporary file's folder
  std::string temporary_;
};

// Removes each noted temporary file that still exists, with the journals SQLite may
// have kept beside a database copy, and then its note. To be called at start, while
// no other program can be writing (the data directory's lock is held). Failures are
// left for the next start. A symbolic link in the notes directory's place is removed
// itself and nothing through it: notes are never read or written through a link.
void remove_noted_temporary_files(const std::filesystem::path& notes_directory);

}  // namespace trv::core
