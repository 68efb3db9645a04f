#include "trv/core/temporary_notes.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "files.hpp"
#include "trv/common/ids.hpp"

namespace trv::core {

namespace {

namespace fs = std::filesystem;

// A path is at most PATH_MAX bytes; anything longer in a note is not one of ours.
constexpr std::streamsize kLongestNote = 4096;

class NoteFile {
 public:
  explicit NoteFile(const fs::path& path)
      : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {}
  NoteFile(const NoteFile&) = delete;
  NoteFile& operator=(const NoteFile&) = delete;
  ~NoteFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool opened() const { return fd_ >= 0; }

  bool write_synced(std::string_view text) {
    while (!text.empty()) {
      const ssize_t written = ::write(fd_, text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    while (::fsync(fd_) != 0) {
      if (errno != EINTR) return false;
    }
    return true;
  }

 private:
  int fd_;
};

bool is_regular_file_itself(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
}

bool is_gone(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::not_found;
}

// "<stem>.<id>.<extension>" with a stem that is not empty: the names the program gives
// its temporary files.
bool names_temporary_of(std::string_view name, std::string_view id, std::string_view extension) {
  const std::string tail = "." + std::string(id) + "." + std::string(extension);
  return name.size() > tail.size() && name.ends_with(tail);
}

bool is_noted_kind(std::string_view name, std::string_view id) {
  return names_temporary_of(name, id, "tmp") || names_temporary_of(name, id, "partial");
}

std::vector<fs::path> files_of(const fs::path& temporary) {
  std::vector<fs::path> files{temporary};
  // Backups are written through SQLite, which may keep its journals beside them;
  // whole-file writes and exports are not.
  if (temporary.filename().native().ends_with(".partial")) {
    for (std::string_view suffix : files::kSqliteSidecarSuffixes)
      files.emplace_back(temporary.native() + std::string(suffix));
  }
  return files;
}

bool all_gone(const fs::path& temporary) {
  for (const fs::path& file : files_of(temporary)) {
    if (!is_gone(file)) return false;
  }
  return true;
}

std::optional<fs::path> noted_path(const fs::path& note) {
  std::ifstream in(note, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(static_cast<std::size_t>(kLongestNote) + 1, '\0');
  in.read(text.data(), kLongestNote + 1);
  const std::streamsize read = in.gcount();
  if (read <= 0 || read > kLongestNote) return std::nullopt;
  text.resize(static_cast<std::size_t>(read));
  if (text.find('\0') != std::string::npos) return std::nullopt;
  fs::path path(std::move(text));
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

fs::path temporary_notes_directory(const fs::path& data_directory) {
  return data_directory / std::string(kTemporaryNotesDirectoryName);
}

TemporaryFileNote TemporaryFileNote::write(const fs::path& notes_directory, std::string_view id,
                                           const fs::path& temporary) {
  std::error_code error;
  const fs::path absolute = fs::absolute(temporary, error);
  if (error || !is_record_id(id) || !is_noted_kind(absolute.filename().native(), id)) return {};
  fs::create_directories(notes_directory, error);
  if (error) return {};
  const fs::path note = notes_directory / std::string(id);
  {
    NoteFile file(note);
    if (!file.opened()) return {};
    if (!file.write_synced(absolute.native())) {
      fs::remove(note, error);
      return {};
    }
  }
  TemporaryFileNote made;
  made.note_ = note;
  made.temporary_ = absolute;
  return made;
}

TemporaryFileNote::TemporaryFileNote(TemporaryFileNote&& other) noexcept
    : note_(std::exchange(other.note_, {})), temporary_(std::exchange(other.temporary_, {})) {}

TemporaryFileNote& TemporaryFileNote::operator=(TemporaryFileNote&& other) noexcept {
  if (this != &other) {
    drop();
    note_ = std::exchange(other.note_, {});
    temporary_ = std::exchange(other.temporary_, {});
  }
  return *this;
}

TemporaryFileNote::~TemporaryFileNote() { drop(); }

void TemporaryFileNote::drop() {
  if (note_.empty()) return;
  if (all_gone(temporary_)) {
    std::error_code ignored;
    fs::remove(note_, ignored);
  }
  note_.clear();
  temporary_.clear();
}

void remove_noted_temporary_files(const fs::path& notes_directory) {
  std::error_code error;
  fs::directory_iterator entries(notes_directory, error);
  for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
    const fs::path note = entries->path();
    const std::string id = note.filename().string();
    if (!is_record_id(id) || !is_regular_file_itself(note)) continue;
    auto temporary = noted_path(note);
    std::error_code ignored;
    if (!temporary || !is_noted_kind(temporary->filename().native(), id)) {
      // Not a note this program wrote whole; it names nothing to remove.
      fs::remove(note, ignored);
      continue;
    }
    // Only regular files are removed; whatever else stands under a noted name now
    // (a folder, a link) was put there by someone else.
    bool left = false;
    for (const fs::path& file : files_of(*temporary)) {
      if (is_regular_file_itself(file)) fs::remove(file, ignored);
      left = left || is_regular_file_itself(file);
    }
    if (!left) fs::remove(note, ignored);
  }
}

}  // namespace trv::core
