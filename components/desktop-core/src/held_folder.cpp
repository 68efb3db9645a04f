#include "held_folder.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "files.hpp"
#include "trv/common/unique_fd.hpp"

namespace trv::core::held {

namespace {

constexpr const char* kVfsName = "trv-held-folder";
constexpr std::string_view kNamePrefix = "held-folder/";
// As SQLite's unix VFS answers.
constexpr int kSectorSize = 4096;

// The system's VFS, to which files without a name (SQLite's own scratch files) and the
// calls that involve no file go. Set once, when the VFS is registered (SQLite keeps
// its VFS list for the whole process too).
sqlite3_vfs* system_vfs = nullptr;

struct Place {
  int folder = -1;
  std::string name;
};

// "held-folder/<fd>/<name>" with a name that is one entry of the folder.
std::optional<Place> place_of(const char* sqlite_path) {
  if (sqlite_path == nullptr) return std::nullopt;
  std::string_view text(sqlite_path);
  if (!text.starts_with(kNamePrefix)) return std::nullopt;
  text.remove_prefix(kNamePrefix.size());
  Place place;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), place.folder);
  if (error != std::errc() || place.folder < 0 || end == text.data() + text.size() || *end != '/') return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
  if (text.empty() || text == "." || text == ".." || text.find('/') != std::string_view::npos) return std::nullopt;
  place.name = std::string(text);
  return place;
}

// One file opened through its folder's handle. Each is made anew for one connection
// (a backup's temporary copy and the journals beside it) and opened by no other, so
// it takes no locks, and the index of a write-ahead log, should a copy's header ask
// for one, lives in this process's memory.
struct HeldFile {
  sqlite3_file base;  // first: SQLite sees only this part
  int fd;
  std::vector<void*>* shared_regions;
};

HeldFile& held(sqlite3_file* file) { return *reinterpret_cast<HeldFile*>(file); }

int close_file(sqlite3_file* file) {
  HeldFile& f = held(file);
  if (f.shared_regions != nullptr) {
    for (void* region : *f.shared_regions) std::free(region);
    delete f.shared_regions;
    f.shared_regions = nullptr;
  }
  ::close(f.fd);
  return SQLITE_OK;
}

int read_file(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
  auto* out = static_cast<char*>(buffer);
  int done = 0;
  while (done < amount) {
    const ssize_t n = ::pread(held(file).fd, out + done, static_cast<std::size_t>(amount - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return SQLITE_IOERR_READ;
    if (n == 0) break;
    done += static_cast<int>(n);
  }
  if (done == amount) return SQLITE_OK;
  // SQLite reads past the end of a file it is making and expects zeros there.
  std::memset(out + done, 0, static_cast<std::size_t>(amount - done));
  return SQLITE_IOERR_SHORT_READ;
}

int write_file(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
  const auto* in = static_cast<const char*>(buffer);
  int done = 0;
  while (done < amount) {
    const ssize_t n = ::pwrite(held(file).fd, in + done, static_cast<std::size_t>(amount - done), offset + done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != ENOSPC && errno != EDQUOT) return SQLITE_IOERR_WRITE;
    if (n <= 0) return SQLITE_FULL;
    done += static_cast<int>(n);
  }
  return SQLITE_OK;
}

int truncate_file(sqlite3_file* file, sqlite3_int64 size) {
  while (::ftruncate(held(file).fd, size) != 0) {
    if (errno != EINTR) return SQLITE_IOERR_TRUNCATE;
  }
  return SQLITE_OK;
}

int sync_file(sqlite3_file* file, int flags) {
  const int fd = held(file).fd;
  for (;;) {
    const int rc = (flags & SQLITE_SYNC_DATAONLY) != 0 ? ::fdatasync(fd) : ::fsync(fd);
    if (rc == 0) return SQLITE_OK;
    if (errno != EINTR) return SQLITE_IOERR_FSYNC;
  }
}

int file_size(sqlite3_file* file, sqlite3_int64* size) {
  struct stat info {};
  if (::fstat(held(file).fd, &info) != 0) return SQLITE_IOERR_FSTAT;
  *size = info.st_size;
  return SQLITE_OK;
}

int lock_file(sqlite3_file*, int) { return SQLITE_OK; }
int check_reserved_lock(sqlite3_file*, int* reserved) {
  *reserved = 0;
  return SQLITE_OK;
}
int file_control(sqlite3_file*, int, void*) { return SQLITE_NOTFOUND; }
int sector_size(sqlite3_file*) { return kSectorSize; }
int device_characteristics(sqlite3_file*) { return SQLITE_IOCAP_POWERSAFE_OVERWRITE; }

int map_shared(sqlite3_file* file, int region, int region_size, int extend, void volatile** mapped) {
  HeldFile& f = held(file);
  if (f.shared_regions == nullptr) f.shared_regions = new (std::nothrow) std::vector<void*>();
  if (f.shared_regions == nullptr) return SQLITE_NOMEM;
  auto& regions = *f.shared_regions;
  const auto wanted = static_cast<std::size_t>(region);
  if (wanted >= regions.size()) {
    if (extend == 0) {
      *mapped = nullptr;
      return SQLITE_OK;
    }
    try {
      regions.resize(wanted + 1, nullptr);
    } catch (const std::bad_alloc&) {
      return SQLITE_NOMEM;
    }
  }
  if (regions[wanted] == nullptr) regions[wanted] = std::calloc(1, static_cast<std::size_t>(region_size));
  if (regions[wanted] == nullptr) return SQLITE_NOMEM;
  *mapped = regions[wanted];
  return SQLITE_OK;
}

int lock_shared(sqlite3_file*, int, int, int) { return SQLITE_OK; }
void shared_barrier(sqlite3_file*) { std::atomic_thread_fence(std::memory_order_seq_cst); }
int unmap_shared(sqlite3_file* file, int) {
  HeldFile& f = held(file);
  if (f.shared_regions != nullptr) {
    for (void* region : *f.shared_regions) std::free(region);
    f.shared_regions->clear();
  }
  return SQLITE_OK;
}

const sqlite3_io_methods kHeldMethods = {
    2,           &close_file,  &read_file,           &write_file,       &truncate_file,
    &sync_file,  &file_size,   &lock_file,           &lock_file,        &check_reserved_lock,
    &file_control, &sector_size, &device_characteristics, &map_shared, &lock_shared,
    &shared_barrier, &unmap_shared, nullptr, nullptr};

int open_file(sqlite3_vfs*, sqlite3_filename sqlite_path, sqlite3_file* file, int flags, int* out_flags) {
  // SQLite's scratch files have no name and belong in its temporary directory.
  if (sqlite_path == nullptr) return system_vfs->xOpen(system_vfs, sqlite_path, file, flags, out_flags);
  HeldFile& f = held(file);
  f.base.pMethods = nullptr;
  const auto place = place_of(sqlite_path);
  if (!place) return SQLITE_CANTOPEN;
  int open_flags = (flags & SQLITE_OPEN_READWRITE) != 0 ? O_RDWR : O_RDONLY;
  if ((flags & SQLITE_OPEN_CREATE) != 0) open_flags |= O_CREAT;
  if ((flags & SQLITE_OPEN_EXCLUSIVE) != 0) open_flags |= O_EXCL;
  // The permission bits SQLite's unix VFS gives a new database and its journals.
  const int fd = files::open_entry(place->folder, place->name, open_flags, 0644);
  if (fd < 0) return SQLITE_CANTOPEN;
  if ((flags & SQLITE_OPEN_DELETEONCLOSE) != 0) ::unlinkat(place->folder, place->name.c_str(), 0);
  f.fd = fd;
  f.shared_regions = nullptr;
  f.base.pMethods = &kHeldMethods;
  if (out_flags != nullptr) *out_flags = flags;
  return SQLITE_OK;
}

int delete_file(sqlite3_vfs*, const char* sqlite_path, int sync_folder) {
  const auto place = place_of(sqlite_path);
  if (!place) return SQLITE_IOERR_DELETE;
  if (::unlinkat(place->folder, place->name.c_str(), 0) != 0)
    return errno == ENOENT ? SQLITE_IOERR_DELETE_NOENT : SQLITE_IOERR_DELETE;
  if (sync_folder != 0) {
    const UniqueFd folder(files::open_entry(place->folder, ".", O_RDONLY | O_DIRECTORY, 0));
    if (!folder || ::fsync(folder.get()) != 0) return SQLITE_IOERR_DIR_FSYNC;
  }
  return SQLITE_OK;
}

int access_file(sqlite3_vfs*, const char* sqlite_path, int what, int* answer) {
  *answer = 0;
  const auto place = place_of(sqlite_path);
  if (!place) return SQLITE_OK;
  if (what == SQLITE_ACCESS_EXISTS) {
    // As the unix VFS: an empty file counts as none (a journal truncated to nothing).
    struct stat info {};
    *answer = ::fstatat(place->folder, place->name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
              (!S_ISREG(info.st_mode) || info.st_size > 0);
  } else {
    const int mode = what == SQLITE_ACCESS_READWRITE ? R_OK | W_OK : R_OK;
    *answer = ::faccessat(place->folder, place->name.c_str(), mode, AT_SYMLINK_NOFOLLOW) == 0;
  }
  return SQLITE_OK;
}

int full_name(sqlite3_vfs*, const char* sqlite_path, int room, char* out) {
  const std::size_t length = std::strlen(sqlite_path);
  if (length + 1 > static_cast<std::size_t>(room)) return SQLITE_CANTOPEN;
  std::memcpy(out, sqlite_path, length + 1);
  return SQLITE_OK;
}

const char* register_vfs() {
  static sqlite3_vfs vfs;
  system_vfs = sqlite3_vfs_find(nullptr);
  if (system_vfs == nullptr) return nullptr;
  vfs = *system_vfs;
  vfs.iVersion = 2;
  vfs.szOsFile = std::max(system_vfs->szOsFile, static_cast<int>(sizeof(HeldFile)));
  vfs.pNext = nullptr;
  vfs.zName = kVfsName;
  vfs.pAppData = nullptr;
  vfs.xOpen = &open_file;
  vfs.xDelete = &delete_file;
  vfs.xAccess = &access_file;
  vfs.xFullPathname = &full_name;
  vfs.xSetSystemCall = nullptr;
  vfs.xGetSystemCall = nullptr;
  vfs.xNextSystemCall = nullptr;
  if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK) return nullptr;
  return kVfsName;
}

}  // namespace

std::string sqlite_name(int folder, std::string_view name) {
  std::string path(kNamePrefix);
  path += std::to_string(folder);
  path += '/';
  path.append(name);
  return path;
}

const char* sqlite_vfs() {
  static const char* const name = register_vfs();
  return name;
}

std::optional<std::filesystem::path> current_path(int folder) {
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  std::string text(4096, '\0');
  const ssize_t length = ::readlink(link.c_str(), text.data(), text.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(length));
  // A removed folder reads "<path> (deleted)", and one outside this process's view of
  // the file system does not begin with a slash.
  if (!text.starts_with('/') || text.ends_with(" (deleted)")) return std::nullopt;
  return std::filesystem::path(std::move(text));
}

}  // namespace trv::core::held
