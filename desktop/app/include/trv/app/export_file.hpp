#pragma once
// One open export session: a temporary file beside the destination that chunks are
// appended to until the session is finished (renamed over the destination) or given
// up. Dropping a session closes its file and removes the temporary file, so no
// session leaves a "*.partial" behind, also when the program ends with it open; one
// killed meanwhile leaves its note, and the next start removes the file.
#include <string>
#include <utility>

#include "trv/app/file_destination.hpp"
#include "trv/app/file_io.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::app {

struct ExportFile {
  UniqueFd file;  // empty once finishing has taken it
  // The checked folder and the name in it that `begin_export` settled on; the
  // temporary file lies in the same folder and is only reached through its handle.
  WritePlace place;
  std::string temp_name;
  // Dropped after the temporary file is gone (members go after the destructor's body).
  core::TemporaryFileNote note;

  ExportFile(UniqueFd file, WritePlace place, std::string temp_name, core::TemporaryFileNote note = {})
      : file(std::move(file)),
        place(std::move(place)),
        temp_name(std::move(temp_name)),
        note(std::move(note)) {}
  ExportFile(ExportFile&& other) noexcept
      : file(std::move(other.file)),
        place(std::move(other.place)),
        temp_name(std::exchange(other.temp_name, {})),
        note(std::move(other.note)) {}
  ExportFile& operator=(ExportFile&&) = delete;
  ExportFile(const ExportFile&) = delete;
  ExportFile& operator=(const ExportFile&) = delete;
  ~ExportFile() {
    file.reset();
    if (!temp_name.empty()) remove_at_quietly(place.folder.get(), temp_name);
  }
};

}  // namespace trv::app
