#include "trv/core/temporary_notes.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "files.hpp"
#include "held_folder.hpp"
#include "trv/common/ids.hpp"

namespace trv::core {

namespace {

namespace fs = std::filesystem;

// A path is at most PATH_MAX bytes; anything longer in a note is not one of ours.
constexpr std::streamsize kLongestNote = 4096;

bool sync(int fd) {
  while (::fsync(fd) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// A directory made anew is only kept through a power loss once the directory that
// holds it is synced as well.
void sync_directory(const fs::path& directory) {
  const UniqueFd held(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (held) sync(held.get());
}

class NoteFile {
 public:
  NoteFile(int notes, const std::string& id)
      : fd_(::openat(notes, id.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)) {}
  NoteFile(const NoteFile&) = delete;
  NoteFile& operator=(const NoteFile&) = delete;
  bool opened() const { return static_cast<bool>(fd_); }

  bool write_synced(std::string_view text) {
    while (!text.empty()) {
      const ssize_t written = ::write(fd_.get(), text.data(), text.size());
      if (written < 0 && errno == EINTR) continue;
      if (written <= 0) return false;
      text.remove_prefix(static_cast<std::size_t>(written));
    }
    return sync(fd_.get());
  }

 private:
  UniqueFd fd_;
};

bool is_regular_file_itself(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(fs::symlink_status(path, error));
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

bool all_gone(int folder, const std::string& temporary) {
  for (const fs::path& file : files_of(temporary)) {
    struct stat info {};
    if (::fstatat(folder, file.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) return false;
  }
  return true;
}

// The notes directory itself, never a link in its place: through a link the start
// would take a folder of someone else's for it and remove whatever there is named
// like a note.
UniqueFd open_notes_directory(const fs::path& notes_directory) {
  return UniqueFd(::open(notes_directory.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

std::vector<std::string> entry_names(int directory) {
  std::vector<std::string> names;
  const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listed < 0) return names;
  DIR* entries = ::fdopendir(listed);
  if (entries == nullptr) {
    ::close(listed);
    return names;
  }
  while (const dirent* entry = ::readdir(entries)) names.emplace_back(entry->d_name);
  ::closedir(entries);
  return names;
}

bool is_regular_file_at(int directory, const std::string& name) {
  struct stat info {};
  return ::fstatat(directory, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

std::optional<fs::path> noted_path(int notes, const std::string& id) {
  const UniqueFd note(::openat(notes, id.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!note) return std::nullopt;
  std::string text(static_cast<std::size_t>(kLongestNote) + 1, '\0');
  std::size_t read = 0;
  while (read < text.size()) {
    const ssize_t n = ::read(note.get(), text.data() + read, text.size() - read);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    read += static_cast<std::size_t>(n);
  }
  if (read == 0 || read > static_cast<std::size_t>(kLongestNote)) return std::nullopt;
  text.resize(read);
  if (text.find('\0') != std::string::npos) return std::nullopt;
  fs::path path(std::move(text));
  if (!path.is_absolute()) return std::nullopt;
  return path;
}

}  // namespace

fs::path temporary_notes_directory(const fs::path& data_directory) {
  return data_directory / std::string(kTemporaryNotesDirectoryName);
}

TemporaryFileNote TemporaryFileNote::write(const fs::path& notes_directory, std::string_view id, int folder,
                                           std::string_view name) {
  if (!is_record_id(id) || name.find('/') != std::string_view::npos || !is_noted_kind(name, id)) return {};
  const auto folder_path = held::current_path(folder);
  if (!folder_path) return {};
  std::error_code error;
  const bool made = fs::create_directories(notes_directory, error);
  if (error) return {};
  if (made) sync_directory(notes_directory.parent_path());
  TemporaryFileNote note;
  note.notes_ = open_notes_directory(notes_directory);
  note.folder_ = UniqueFd(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
  if (!note.notes_ || !note.folder_) return {};
  note.id_ = std::string(id);
  {
    NoteFile file(note.notes_.get(), note.id_);
    if (!file.opened()) return {};
    if (!file.write_synced((*folder_path / std::string(name)).native())) {
      ::unlinkat(note.notes_.get(), note.id_.c_str(), 0);
      return {};
    }
  }
  // The note's name in its directory is kept through a power loss only once the
  // directory is synced too.
  sync(note.notes_.get());
  note.temporary_ = std::string(name);
  return note;
}

TemporaryFileNote& TemporaryFileNote::operator=(TemporaryFileNote&& other) noexcept {
  if (this != &other) {
    drop();
    notes_ = std::move(other.notes_);
    id_ = std::exchange(other.id_, {});
    folder_ = std::move(other.folder_);
    temporary_ = std::exchange(other.temporary_, {});
  }
  return *this;
}

TemporaryFileNote::~TemporaryFileNote() { drop(); }

// A removal lost to a power loss leaves a note whose file is gone, which the next
// start drops, so the directory is not synced for it.
void TemporaryFileNote::drop() {
  if (!notes_ || temporary_.empty()) return;
  if (all_gone(folder_.get(), temporary_)) ::unlinkat(notes_.get(), id_.c_str(), 0);
  notes_.reset();
  folder_.reset();
  temporary_.clear();
}

void remove_noted_temporary_files(const fs::path& notes_directory) {
  const UniqueFd notes = open_notes_directory(notes_directory);
  if (!notes) {
    // A link in the directory's place leads to a folder that is not the program's:
    // the link goes, what it leads to stays as it is, and the next notes are kept in
    // a directory of the program's own again.
    struct stat info {};
    if (::lstat(notes_directory.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) ::unlink(notes_directory.c_str());
    return;
  }
  for (const std::string& id : entry_names(notes.get())) {
    if (!is_record_id(id) || !is_regular_file_at(notes.get(), id)) continue;
    auto temporary = noted_path(notes.get(), id);
    if (!temporary || !is_noted_kind(temporary->filename().native(), id)) {
      // Not a note this program wrote whole; it names nothing to remove.
      ::unlinkat(notes.get(), id.c_str(), 0);
      continue;
    }
    // Only regular files are removed; whatever else stands under a noted name now
    // (a folder, a link) was put there by someone else.
    bool left = false;
    for (const fs::path& file : files_of(*temporary)) {
      std::error_code ignored;
      if (is_regular_file_itself(file)) fs::remove(file, ignored);
      left = left || is_regular_file_itself(file);
    }
    if (!left) ::unlinkat(notes.get(), id.c_str(), 0);
  }
}

}  // namespace trv::core
