// The file requests of trevamorix-driver against what is not an ordinary file: writes
// aimed at devices, pipes, directories and links, reads of pipes, devices and files
// too large to hold, a request that runs out of memory, and the temporary files that
// a killed program leaves in its data directory and beside the user's files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdio.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cctype>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <thread>

#include "driver_client.hpp"
#include "driver_test_support.hpp"
#include "trv/common/clock.hpp"

namespace trv::driver::testing {
namespace {

using namespace client;

const std::string kChooseAnotherLocation = "Choose a different file location.";
const std::string kChooseAnotherBackupLocation = "Choose a different backup location.";
const std::string kNotARegularFile = "This is not a regular file, so it cannot be read. Choose a different file.";
const std::string kTooLarge = "The file is too large to read (more than 512 MiB).";

void make_fifo(const fs::path& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << std::strerror(errno); }

// What a directory entry is, without following a link: equal before and after means
// the entry was left as it was.
struct Node {
  dev_t device = 0;
  ino_t inode = 0;
  mode_t mode = 0;
  dev_t special = 0;  // the device a device node stands for
  std::string link;   // a link's text

  bool operator==(const Node&) const = default;
  friend std::ostream& operator<<(std::ostream& out, const Node& node) {
    return out << "inode " << node.inode << " mode " << std::oct << node.mode << std::dec << " device " << node.special
               << " link '" << node.link << "'";
  }
};

Node node_at(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) return {};
  Node node{info.st_dev, info.st_ino, info.st_mode, info.st_rdev, {}};
  if (S_ISLNK(info.st_mode)) node.link = fs::read_symlink(path).string();
  return node;
}

// Reports the files made in one folder from now on (inotify), so a test can act the
// moment a write has made its temporary file.
class FolderWatch {
 public:
  explicit FolderWatch(const fs::path& folder) : fd_(::inotify_init1(IN_CLOEXEC)) {
    if (fd_ >= 0) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE);
  }
  FolderWatch(const FolderWatch&) = delete;
  FolderWatch& operator=(const FolderWatch&) = delete;
  ~FolderWatch() {
    if (fd_ >= 0) ::close(fd_);
  }

  // The name of the next file made whose name ends with `suffix`, if one is made in time.
  std::optional<std::string> next_made(std::string_view suffix, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
      while (!pending_.empty()) {
        std::string name = std::move(pending_.front());
        pending_.erase(pending_.begin());
        if (name.ends_with(suffix)) return name;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd ready{fd_, POLLIN, 0};
      if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) return std::nullopt;
      alignas(inotify_event) char buffer[4096];
      const ssize_t n = ::read(fd_, buffer, sizeof buffer);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->len > 0) pending_.emplace_back(event->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  std::vector<std::string> pending_;
};

class FileRequestsTest : public ::testing::Test {
 protected:
  DriverProcess& start(const std::vector<std::string>& launcher = {}) {
    driver_.emplace(TRV_DRIVER, environment(), home_ / "stderr.txt", launcher);
    return *driver_;
  }
  std::map<std::string, std::optional<std::string>> environment() const {
    return {{"XDG_DATA_HOME", data_home()}, {"XDG_STATE_HOME", (home_ / "state").string()}, {"LOCALAPPDATA", {}}};
  }
  // A job for the files the requests write to belong to.
  static std::string save_job(DriverProcess& driver) {
    Answer job = driver.request(
        R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})");
    EXPECT_TRUE(job.ok) << job;
    if (!job.ok) return {};
    return *json::parse(*job.ok)->get("id")->as_string();
  }
  std::string data_home() const { return (home_ / "data").string(); }
  fs::path data_dir() const { return home_ / "data" / kAppDir; }

  // One of the four requests that end with a rename over their destination.
  struct Write {
    std::string name;
    std::string refusal;  // its answer for a place it may not write
    std::string written;  // how the file it writes begins
    std::function<Answer(const fs::path&)> send;
  };
  // The four, sent to `driver`; export_portable exports the job `job_id`.
  static std::vector<Write> writes(DriverProcess& driver, const std::string& job_id) {
    return {
        {"write_file", kChooseAnotherLocation, "{}",
         [&driver](const fs::path& path) {
           return driver.request(R"({"type":"write_file","path":)" + quoted(path) + R"(,"base64":"e30="})");
         }},
        {"backup", kChooseAnotherBackupLocation, std::string("SQLite format 3\0", 16),
         [&driver](const fs::path& path) {
           return driver.request(R"({"type":"backup","path":)" + quoted(path) + "}");
         }},
        {"export_portable", kChooseAnotherLocation, "{\"",
         [&driver, job_id](const fs::path& path) {
           return driver.request(R"({"type":"export_portable","entityId":")" + job_id + R"(","path":)" +
                                 quoted(path) + "}");
         }},
        {"export session", kChooseAnotherLocation, "{}",
         [&driver](const fs::path& path) {
           Answer begun = driver.request(R"({"type":"begin_export","path":)" + quoted(path) + "}");
           if (!begun.ok) return begun;
           Answer chunk =
               driver.request(R"({"type":"write_export_chunk","exportId":)" + *begun.ok + R"(,"base64":"e30="})");
           if (!chunk.ok) return chunk;
           return driver.request(R"({"type":"finish_export","exportId":)" + *begun.ok + "}");
         }},
    };
  }

  TempDir home_;
  std::optional<DriverProcess> driver_;
};

// The four requests that end with a rename over their destination refuse one that
// is not a regular file, whatever it is, and leave it as it was; through a link to a
// regular file they write that file, and the link stays a link.
TEST_F(FileRequestsTest, WritesReplaceOnlyRegularFiles) {
  auto& driver = start();
  const std::string job_id = save_job(driver);
  ASSERT_FALSE(job_id.empty());

  // Each makes its destination in a directory of its own.
  const std::pair<std::string, std::function<fs::path(const fs::path&)>> refused[] = {
      {"pipe",
       [](const fs::path& dir) {
         make_fifo(dir / "pipe");
         return dir / "pipe";
       }},
      {"device", [](const fs::path&) { return fs::path("/dev/null"); }},
      {"directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         return dir / "folder";
       }},
      {"dangling link",
       [](const fs::path& dir) {
         fs::create_symlink("missing", dir / "link");
         return dir / "link";
       }},
      {"link loop",
       [](const fs::path& dir) {
         fs::create_symlink("b", dir / "a");
         fs::create_symlink("a", dir / "b");
         return dir / "a";
       }},
      {"link to a pipe",
       [](const fs::path& dir) {
         make_fifo(dir / "pipe");
         fs::create_symlink("pipe", dir / "link");
         return dir / "link";
       }},
      {"link to a device",
       [](const fs::path& dir) {
         fs::create_symlink("/dev/null", dir / "link");
         return dir / "link";
       }},
      {"link to a directory",
       [](const fs::path& dir) {
         fs::create_directory(dir / "folder");
         fs::create_directory_symlink("folder", dir / "link");
         return dir / "link";
       }},
  };
  const Node null_device = node_at("/dev/null");
  ASSERT_TRUE(S_ISCHR(null_device.mode));
  for (const Write& write : writes(driver, job_id)) {
    for (const auto& [kind, make] : refused) {
      const fs::path dir = home_ / "out" / (write.name + ", " + kind);
      fs::create_directories(dir);
      const fs::path destination = make(dir);
      const Node before = node_at(destination);
      const std::set<std::string> names = names_in(dir);
      EXPECT_EQ(write.send(destination), err(write.refusal)) << write.name << " to a " << kind;
      EXPECT_EQ(node_at(destination), before) << write.name << " to a " << kind;
      EXPECT_EQ(names_in(dir), names) << write.name << " to a " << kind;
    }

    const fs::path dir = home_ / "out" / (write.name + ", link to a file");
    fs::create_directories(dir / "files");
    std::ofstream(dir / "files" / "plan.json") << "old";
    fs::create_symlink("files/plan.json", dir / "link.json");
    EXPECT_EQ(write.send(dir / "link.json"), ok("null")) << write.name;
    EXPECT_EQ(node_at(dir / "link.json").link, "files/plan.json") << write.name;
    EXPECT_EQ(file_text(dir / "files" / "plan.json").rfind(write.written, 0), 0u) << write.name;
    EXPECT_EQ(names_in(dir), (std::set<std::string>{"files", "link.json"})) << write.name;
    EXPECT_EQ(names_in(dir / "files"), std::set<std::string>{"plan.json"}) << write.name;
  }
  EXPECT_EQ(node_at("/dev/null"), null_device);
  for (const auto& name : names_in("/dev")) EXPECT_NE(name.rfind("null.", 0), 0u) << name;

  // An export looks at its destination again before the rename: a pipe made there
  // meanwhile is refused and kept, and the session is gone with its temporary file.
  const fs::path later = home_ / "out" / "later";
  fs::create_directories(later);
  Answer begun = driver.request(R"({"type":"begin_export","path":)" + quoted(later / "plan.csv") + "}");
  ASSERT_TRUE(begun.ok) << begun;
  make_fifo(later / "plan.csv");
  EXPECT_EQ(driver.request(R"({"type":"finish_export","exportId":)" + *begun.ok + "}"), err(kChooseAnotherLocation));
  EXPECT_EQ(names_in(later), std::set<std::string>{"plan.csv"});
  EXPECT_TRUE(fs::is_fifo(later / "plan.csv"));
  EXPECT_EQ(driver.request(R"({"type":"finish_export","exportId":)" + *begun.ok + "}"),
            err("Export is no longer active"));
  EXPECT_EQ(driver.finish(), 0);
}

// The files the program keeps for itself are no destination for any of the four
// writes, under whatever path: the lock file (replaced, it would let a second core in
// to delete this one's run and backup files), a name SQLite would take for the
// database's hot journal, the run files, the web view's storage, safety and daily
// copies, temporary names the next start removes, and the start-up error log. Each
// is left as it was, the lock still holds, and the user's own files beside them are
// written as usual.
TEST_F(FileRequestsTest, WritesAimedAtTheProgramsOwnFilesAreRefused) {
  auto& driver = start();
  const std::string job_id = save_job(driver);
  ASSERT_FALSE(job_id.empty());
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const fs::path log = home_ / "state" / kAppDir / "startup-error.log";
  fs::create_directories(data_dir() / "runs/run-1");
  std::ofstream(data_dir() / "runs/run-1/input.json") << "{}";
  std::ofstream(data_dir() / "before-restore-1767225600000.sqlite") << "copy";
  std::ofstream(data_dir() / "backups" / ("manual." + id + ".partial")) << "partial";
  fs::create_directories(log.parent_path());
  std::ofstream(log) << "earlier failure";
  fs::create_directory_symlink(data_dir(), home_ / "data-link");
  fs::create_directories(home_ / "elsewhere");
  fs::create_symlink(data_dir() / "trevamorix.lock", home_ / "elsewhere/lock-link");

  const fs::path targets[] = {
      data_dir() / "trevamorix.lock",
      data_dir() / "trevamorix.sqlite-journal",
      home_ / "data-link/trevamorix.lock",
      home_ / "elsewhere/lock-link",
      data_dir() / "backups/../trevamorix.lock",
      data_dir() / "new/../trevamorix.sqlite-journal",
      data_dir() / "runs/run-1/input.json",
      data_dir() / "runs/notes.json",
      home_ / "data-link/runs/run-1/result.json",
      data_dir() / "webview/recovery.json",
      data_dir() / "before-restore-1767225600000.sqlite",
      data_dir() / ("restore-stage-" + id + ".sqlite-journal"),
      data_dir() / ("notes." + id + ".tmp"),
      data_dir() / "backups/daily-2026-01-01.sqlite",
      data_dir() / "backups" / ("manual." + id + ".partial"),
      log,
      // On a disk that ignores case (FAT, exFAT, a case-folded folder) these are the
      // same files; compared as written they would not be refused.
      data_dir() / "TREVAMORIX.LOCK",
      data_dir() / "Trevamorix.sqlite",
      data_dir() / "trevamorix.SQLITE-journal",
      data_dir() / "BEFORE-MIGRATION-V1-1767225600000.SQLITE",
      data_dir() / "backups/DAILY-2026-01-01.SQLITE",
      data_dir() / ("NOTES.0F8FAD5B-D9CB-469F-A165-70867728950E.TMP"),
  };
  auto tree = [&] {
    std::map<std::string, Node> nodes;
    for (const fs::path& top : {data_dir(), log.parent_path()}) {
      for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.path().filename() != "trevamorix.sqlite-wal" && entry.path().filename() != "trevamorix.sqlite-shm")
          nodes[entry.path().string()] = node_at(entry.path());
    }
    return nodes;
  };
  const auto before = tree();
  const std::string lock_text = file_text(data_dir() / "trevamorix.lock");
  for (const Write& write : writes(driver, job_id)) {
    for (const fs::path& target : targets)
      EXPECT_EQ(write.send(target), err(write.refusal)) << write.name << " to " << target;
  }
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(file_text(data_dir() / "trevamorix.lock"), lock_text);
  EXPECT_EQ(file_text(log), "earlier failure");

  DriverProcess second(TRV_DRIVER, environment(), home_ / "second.txt");
  EXPECT_EQ(second.finish(), 101);
  EXPECT_NE(file_text(home_ / "second.txt").find("is already running"), std::string::npos);
  EXPECT_EQ(file_text(data_dir() / "runs/run-1/input.json"), "{}");

  for (const Write& write : writes(driver, job_id)) {
    const fs::path mine = data_dir() / "backups" / (write.name + ".copy");
    EXPECT_EQ(write.send(mine), ok("null")) << write.name;
    EXPECT_TRUE(fs::is_regular_file(mine)) << write.name;
  }
  EXPECT_EQ(driver.request(R"({"type":"write_file","path":)" + quoted(data_dir() / "notes.json") +
                           R"(,"base64":"e30="})"),
            ok("null"));
  EXPECT_EQ(driver.finish(), 0);
}

// A backup makes the missing folders of its destination, but none under a name the
// program keeps for itself, in any case of letters: a folder named like the
// database's journal would stop every later start ("disk I/O error"), one named like
// a daily backup the pruning of the daily backups. Nothing is made, the next start
// works, and folders of the user's own names are made as before.
TEST_F(FileRequestsTest, BackupsMakeNoFolderUnderTheProgramsOwnNames) {
  auto& driver = start();
  ASSERT_TRUE(driver.request(kDashboard).ok);
  const fs::path refused[] = {
      data_dir() / "trevamorix.sqlite-journal/mine.sqlite",
      data_dir() / "backups/daily-1999-01-01.sqlite/mine.sqlite",
      data_dir() / "TREVAMORIX.SQLITE-WAL/mine.sqlite",
      data_dir() / "backups/Daily-1999-01-02.SQLite/deeper/mine.sqlite",
      data_dir() / "runs/new/mine.sqlite",
      data_dir() / "Temporary-Files/mine.sqlite",
      data_dir() / "mine/../trevamorix.sqlite-journal/mine.sqlite",
  };
  const auto before = std::make_pair(names_in(data_dir()), names_in(data_dir() / "backups"));
  for (const fs::path& destination : refused) {
    EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(destination) + "}"),
              err("Choose a different backup location."))
        << destination;
  }
  EXPECT_EQ(std::make_pair(names_in(data_dir()), names_in(data_dir() / "backups")), before);
  EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(data_dir() / "mine/deeper/copy.sqlite") + "}"),
            ok("null"));
  EXPECT_EQ(file_text(data_dir() / "mine/deeper/copy.sqlite").substr(0, 16), std::string("SQLite format 3\0", 16));
  EXPECT_EQ(driver.finish(), 0);

  auto& again = start();
  EXPECT_EQ(again.request(kDashboard), ok(R"({"available":0,"jobs":0,"projects":0,"reserved":0})"));
  EXPECT_EQ(again.finish(), 0);
}

// A folder that already stands under one of the program's own names is no place for
// a write either: a file saved into a folder named like the database's journal would
// keep it there and stop every later start. On a disk that ignores case but gives
// each spelling a folder of its own (exFAT through FUSE), "BACKUPS", "Runs" and the
// data directory typed in capitals are the program's folders under other names; here
// they are folders of their own, as such a disk shows them. Every write answers its
// refusal and leaves everything as it was; the user's own names there stay theirs.
TEST_F(FileRequestsTest, WritesThroughFoldersUnderTheProgramsOwnNamesAreRefused) {
  auto& driver = start();
  const std::string job_id = save_job(driver);
  ASSERT_FALSE(job_id.empty());
  std::string upper_app_dir = kAppDir;
  for (char& c : upper_app_dir) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  const fs::path upper_data = home_ / "data" / upper_app_dir;
  const std::string today = "daily-" + local_date() + ".sqlite";
  for (const fs::path& folder : {data_dir() / "trevamorix.sqlite-journal", data_dir() / "backups/daily-1999-01-01.sqlite",
                                 data_dir() / "TREVAMORIX.SQLITE-WAL", data_dir() / "BACKUPS", data_dir() / "Runs/r1",
                                 upper_data / "trevamorix.sqlite-journal", upper_data / "Backups"})
    fs::create_directories(folder);
  std::ofstream(data_dir() / "Runs/r1/input.json") << "{}";

  const fs::path targets[] = {
      data_dir() / "trevamorix.sqlite-journal/mine.sqlite",
      data_dir() / "backups/daily-1999-01-01.sqlite/mine.sqlite",
      data_dir() / "TREVAMORIX.SQLITE-WAL/mine.sqlite",
      data_dir() / "BACKUPS" / today,
      data_dir() / "BACKUPS/keep/../daily-1999-01-02.sqlite",
      data_dir() / "Runs/r1/input.json",
      upper_data / "trevamorix.sqlite-journal/mine.sqlite",
      upper_data / "trevamorix.sqlite-shm/mine.sqlite",
      upper_data / "Backups" / today,
      upper_data / "trevamorix.lock",
  };
  fs::create_directories(data_dir() / "BACKUPS/keep");
  auto tree = [&] {
    std::map<std::string, Node> nodes;
    for (const fs::path& top : {data_dir(), upper_data}) {
      for (const auto& entry : fs::recursive_directory_iterator(top))
        if (entry.path().filename() != "trevamorix.sqlite-wal" && entry.path().filename() != "trevamorix.sqlite-shm")
          nodes[entry.path().string()] = node_at(entry.path());
    }
    return nodes;
  };
  const auto before = tree();
  for (const Write& write : writes(driver, job_id)) {
    for (const fs::path& target : targets)
      EXPECT_EQ(write.send(target), err(write.refusal)) << write.name << " to " << target;
  }
  EXPECT_EQ(tree(), before);
  EXPECT_EQ(file_text(data_dir() / "Runs/r1/input.json"), "{}");

  for (const Write& write : writes(driver, job_id)) {
    for (const fs::path& folder : {data_dir() / "BACKUPS", upper_data / "Backups"}) {
      EXPECT_EQ(write.send(folder / (write.name + ".copy")), ok("null")) << write.name << " into " << folder;
      EXPECT_EQ(file_text(folder / (write.name + ".copy")).rfind(write.written, 0), 0u) << write.name;
    }
  }
  EXPECT_EQ(driver.finish(), 0);
}

// A folder where the start opens a file of its own (the lock, the database, SQLite's
// files beside it) stops the start, as it must; the start says which folder it is,
// where SQLite would only say "disk I/O error" or "unable to open database file". Once
// the folder is gone, the program starts.
TEST_F(FileRequestsTest, AFolderWhereTheStartKeepsAFileIsNamedWhenItStopsTheStart) {
  ASSERT_EQ(start().finish(), 0);
  for (const char* name : {"trevamorix.lock", "trevamorix.sqlite", "trevamorix.sqlite-journal", "trevamorix.sqlite-wal",
                           "trevamorix.sqlite-shm"}) {
    const fs::path folder = data_dir() / name;
    fs::path kept = home_ / "kept.sqlite";
    if (fs::exists(folder)) fs::rename(folder, kept);
    fs::create_directories(folder / "mine");
    EXPECT_EQ(start().finish(), 101) << name;
    EXPECT_NE(file_text(home_ / "stderr.txt")
                  .find(folder.string() + " is a folder, where Trevamorix keeps a file of its own. Move or rename "
                                          "that folder."),
              std::string::npos)
        << file_text(home_ / "stderr.txt");
    fs::remove_all(folder);
    if (fs::exists(kept)) fs::rename(kept, folder);
    auto& again = start();
    EXPECT_TRUE(again.request(kDashboard).ok) << name;
    EXPECT_EQ(again.finish(), 0) << name;
  }
}

// A link in place of the folder of temporary-file notes leads to a folder of the
// user's: the start follows no such link and removes nothing through it (neither
// files named like notes nor the file a note-like text there names); it removes the
// link, keeps its notes in a folder of its own again, and writes go on as usual.
TEST_F(FileRequestsTest, ALinkedNotesFolderCostsTheUserNothing) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  ASSERT_EQ(start().finish(), 0);
  const fs::path user = home_ / "user";
  fs::create_directories(user);
  const fs::path named = user / ("plan." + id + ".tmp");
  std::ofstream(named) << "mine";
  std::ofstream(user / id) << named.string();
  std::ofstream(user / "7c9e6679-7425-40de-944b-e07fc1f90ae7") << "mine";
  std::ofstream(user / "9b2f4a1e-0c3d-4e5f-8a6b-7c8d9e0f1a2b") << "";
  fs::remove_all(data_dir() / "temporary-files");
  fs::create_directory_symlink(user, data_dir() / "temporary-files");
  const auto users = names_in(user);

  auto& driver = start();
  EXPECT_TRUE(driver.request(kDashboard).ok);
  EXPECT_EQ(names_in(user), users);
  EXPECT_EQ(file_text(named), "mine");
  EXPECT_EQ(file_text(user / id), named.string());
  EXPECT_FALSE(fs::is_symlink(data_dir() / "temporary-files"));
  EXPECT_EQ(driver.request(R"({"type":"backup","path":)" + quoted(home_ / "out/copy.sqlite") + "}"), ok("null"));
  EXPECT_EQ(driver.finish(), 0);
  EXPECT_EQ(names_in(user), users);
}

// A folder without write permission refuses every write alike, a backup included:
// with the system's text, as the user can act on it, not SQLite's "unable to open
// database file". The driver runs as a user the permission bits hold for.
TEST_F(FileRequestsTest, AFolderWithoutWritePermissionAnswersTheSystemsText) {
  const fs::path locked = home_ / "locked";
  fs::create_directories(locked);
  fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
  if (auto reason =
          launcher_unavailable(kWithoutPermissionOverride, {"/bin/sh", "-c", "test ! -w \"$1\"", "sh", locked.string()}))
    GTEST_SKIP() << "cannot run the driver where permission bits hold: " << *reason;
  auto& driver = start(kWithoutPermissionOverride);
  const std::string job_id = save_job(driver);
  ASSERT_FALSE(job_id.empty());
  for (const Write& write : writes(driver, job_id)) {
    EXPECT_EQ(write.send(locked / "copy.sqlite"), err("Permission denied (os error 13)")) << write.name;
    EXPECT_EQ(write.send(locked / "new/copy.sqlite"),
              err(write.name == "backup" ? "Permission denied (os error 13)" : "No such file or directory (os error 2)"))
        << write.name;
  }
  EXPECT_TRUE(fs::is_empty(locked));
  EXPECT_EQ(driver.finish(), 0);
}

// Exchanges a folder and a link with one rename, again and again at random moments,
// on a thread of its own until dropped or a bounded number of swaps is done: what
// another account that may rename the entries of a shared folder can do while the
// program writes into it. Dropped, it leaves the folder under its own name.
class FolderSwapper {
 public:
  FolderSwapper(fs::path folder, fs::path link) : folder_(std::move(folder)), link_(std::move(link)) {
    thread_ = std::thread([this] { swap_until_stopped(); });
  }
  FolderSwapper(const FolderSwapper&) = delete;
  FolderSwapper& operator=(const FolderSwapper&) = delete;
  ~FolderSwapper() {
    stop_ = true;
    thread_.join();
    if (fs::is_symlink(folder_)) swap();
  }

 private:
  static constexpr int kMostSwaps = 5'000'000;

  void swap() { ::renameat2(AT_FDCWD, folder_.c_str(), AT_FDCWD, link_.c_str(), RENAME_EXCHANGE); }
  void swap_until_stopped() {
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pause_us(0, 40);
    for (int swaps = 0; swaps < kMostSwaps && !stop_; ++swaps) {
      swap();
      std::this_thread::sleep_for(std::chrono::microseconds(pause_us(random)));
    }
  }

  fs::path folder_;
  fs::path link_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

bool is_temporary_name(const std::string& name) {
  return name.ends_with(".tmp") || name.find(".partial") != std::string::npos;
}

// A destination checked by its path and then written by it can be moved between the
// two: a folder the user saves into, swapped for a link to the data directory, would
// have the program's lock or live database replaced, and a link the user saves over
// leads the same way. Whatever each write answers while its folder is swapped, the
// lock and the database stay the files they were, and no temporary file or note is
// left anywhere.
TEST_F(FileRequestsTest, AFolderSwappedForALinkMidWriteNeverLetsAWriteReplaceTheProgramsFiles) {
  auto& driver = start();
  const std::string job_id = save_job(driver);
  ASSERT_FALSE(job_id.empty());
  const fs::path shared = home_ / "shared";
  fs::create_directories(shared / "p");
  std::ofstream(shared / "p/trevamorix.sqlite") << "the user's own file of that name";
  fs::create_directory_symlink(data_dir(), shared / "p-swap");
  fs::create_symlink("p/trevamorix.sqlite", shared / "report.json");

  const fs::path targets[] = {shared / "p/trevamorix.lock", shared / "p/trevamorix.sqlite", shared / "report.json"};
  constexpr int kTries = 26;
  const fs::path lock = data_dir() / "trevamorix.lock";
  const fs::path database = data_dir() / "trevamorix.sqlite";
  std::string replaced;
  {
    FolderSwapper swapper(shared / "p", shared / "p-swap");
    for (const Write& write : writes(driver, job_id)) {
      for (const fs::path& target : targets) {
        int times = 0;
        for (int attempt = 0; attempt < kTries; ++attempt) {
          const Node lock_before = node_at(lock);
          const Node database_before = node_at(database);
          const std::string lock_text = file_text(lock);
          write.send(target);
          if (node_at(lock) != lock_before || file_text(lock) != lock_text || node_at(database) != database_before)
            ++times;
        }
        if (times > 0)
          replaced += write.name + " to " + target.lexically_relative(shared).string() + ": " + std::to_string(times) +
                      " of " + std::to_string(kTries) + "\n";
      }
    }
  }
  EXPECT_EQ(replaced, "") << "the lock or the database was replaced";
  EXPECT_EQ(driver.request(kDashboard).ok.has_value(), true);
  EXPECT_EQ(driver.finish(), 0);
  for (const fs::path& folder : {shared, shared / "p", data_dir(), data_dir() / "backups"}) {
    for (const std::string& name : names_in(folder)) EXPECT_FALSE(is_temporary_name(name)) << folder / name;
  }
  if (fs::exists(data_dir() / "temporary-files")) {
    EXPECT_TRUE(names_in(data_dir() / "temporary-files").empty());
  }
}

// Reads take regular files of at most 512 MiB only: a pipe without a writer, a
// device that never ends and a larger file are refused at once, and the next
// request is answered.
TEST_F(FileRequestsTest, ReadsTakeOnlyRegularFilesOfAtMost512MiB) {
  auto& driver = start();
  ASSERT_TRUE(driver.request(kDashboard).ok);
  // Were a device read to its end, the driver would run out of address space, not
  // the machine out of memory.
  AddressSpaceRoom room(driver.pid(), 1ULL << 30);
  ASSERT_TRUE(room.lowered()) << std::strerror(errno);
  const fs::path pipe = home_ / "pipe";
  make_fifo(pipe);
  const fs::path large = home_ / "large.json";
  std::ofstream(large).flush();
  fs::resize_file(large, (512ULL << 20) + 1);  // sparse: no disk space is used

  const std::pair<fs::path, std::string> cases[] = {
      {pipe, kNotARegularFile},
      {"/dev/zero", kNotARegularFile},
      {home_.path(), "Is a directory (os error 21)"},
      {large, kTooLarge},
  };
  for (const char* type : {"read_file", "import_portable"}) {
    for (const auto& [path, text] : cases) {
      Answer answer = driver.request(std::string(R"({"type":")") + type + R"(","path":)" + quoted(path) + "}",
                                     std::chrono::seconds(30));
      if (answer == err(DriverProcess::kNoAnswerYet)) {
        ADD_FAILURE() << type << " of " << path << " is waiting";
        // A writer that writes nothing lets a waiting read end, so the session goes on.
        if (int writer = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK); writer >= 0) ::close(writer);
        answer = driver.late_answer();
      }
      EXPECT_EQ(answer, err(text)) << type << " of " << path;
      EXPECT_TRUE(driver.request(kDashboard).ok) << "after " << type << " of " << path;
    }
  }
  EXPECT_EQ(driver.finish(), 0);
}

// A request that runs out of memory while it holds the database lock answers so and
// releases the lock: the requests after it are answered as usual.
TEST_F(FileRequestsTest, ARequestThatRunsOutOfMemoryLeavesTheDatabaseUsable) {
  auto& driver = start();
  ASSERT_TRUE(driver.request(kDashboard).ok);
  // Read whole (256 MiB) before the database lock is taken, then too large to turn
  // into Base64 (another 342 MiB) under it.
  const fs::path zeros = home_ / "zeros";
  std::ofstream(zeros).flush();
  fs::resize_file(zeros, 256ULL << 20);
  {
    AddressSpaceRoom room(driver.pid(), 384ULL << 20);
    ASSERT_TRUE(room.lowered()) << std::strerror(errno);
    EXPECT_EQ(driver.request(R"({"type":"read_file","path":)" + quoted(zeros) + "}"),
              err("The request stopped unexpectedly: there is not enough memory to finish it."));
    EXPECT_EQ(driver.request(kDashboard), ok(R"({"available":0,"jobs":0,"projects":0,"reserved":0})"));
    Answer saved = driver.request(
        R"({"type":"save_entity","entity":{"id":"","kind":"customer","name":"Acme","data":{},"updatedAt":""}})");
    EXPECT_TRUE(saved.ok) << saved;
  }
  Answer customers = driver.request(R"({"type":"entities","kind":"customer","query":"","offset":0,"limit":10})");
  EXPECT_NE(customers.ok.value_or("").find(R"("total":1)"), std::string::npos) << customers;
  EXPECT_EQ(driver.finish(), 0);
}

// A start removes the temporary files that a killed backup, safety copy, staged
// restore or write left in the data directory and its backups directory: names the
// program gives them, with a record id in them, and nothing else.
TEST_F(FileRequestsTest, StartRemovesTheProgramsOwnLeftoverTemporaryFiles) {
  const std::string id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  struct Case {
    std::string place;  // in the data directory
    std::string name;
    bool removed;
  };
  const Case cases[] = {
      {".", "notes." + id + ".tmp", true},
      {".", ".profile." + id + ".tmp", true},
      {".", "plan." + id + ".partial", true},
      {".", "before-restore-1767225600000." + id + ".partial", true},
      {".", "before-restore-1767225600000." + id + ".partial-journal", true},
      {".", "before-migration-v3-1767225600000." + id + ".partial-wal", true},
      {".", "restore-stage-" + id + ".sqlite", true},
      {".", "restore-stage-" + id + ".sqlite-journal", true},
      {"backups", "daily-2026-01-01." + id + ".partial", true},
      {"backups", "daily-2026-01-01." + id + ".partial-journal", true},
      {".", "notes.tmp", false},
      {".", "plan.partial", false},
      {".", "plan.0F8FAD5B-D9CB-469F-A165-70867728950E.partial", false},
      {".", "plan." + id.substr(1) + ".partial", false},
      {".", "plan." + id + ".partial.bak", false},
      {".", "plan." + id + ".tmp-journal", false},
      {".", id + ".tmp", false},
      {".", "restore-stage-notes.sqlite", false},
      {".", "before-restore-1767225600000.sqlite", false},
      {"backups", "daily-2025-12-31.sqlite", false},
      {"elsewhere", "notes." + id + ".tmp", false},
      {"..", "notes." + id + ".tmp", false},
  };
  for (const Case& c : cases) {
    fs::create_directories(data_dir() / c.place);
    std::ofstream(data_dir() / c.place / c.name) << "left";
  }
  fs::create_directories(data_dir() / ("folder." + id + ".partial"));

  auto& driver = start();
  EXPECT_TRUE(driver.request(kDashboard).ok);
  EXPECT_EQ(driver.finish(), 0);
  for (const Case& c : cases)
    EXPECT_EQ(fs::exists(data_dir() / c.place / c.name), !c.removed) << c.place << "/" << c.name;
  EXPECT_TRUE(fs::is_directory(data_dir() / ("folder." + id + ".partial")));
}

// A backup or a portable export killed while its temporary file lies beside the
// user's files would leave it there for good; the next start removes it, and nothing
// of the user's that only looks like one.
TEST_F(FileRequestsTest, AStartRemovesWhatAKilledWriteLeftBesideTheUsersFiles) {
  const fs::path folder = home_ / "exports";
  fs::create_directories(folder);
  const std::string other_id = "0f8fad5b-d9cb-469f-a165-70867728950e";
  const std::string look_alikes[] = {"keep." + other_id + ".partial", "first." + other_id + ".tmp",
                                     "keep." + other_id + ".partial-journal"};
  for (const std::string& name : look_alikes) std::ofstream(folder / name) << "mine";

  // A 16 MiB attachment: the backup copies it in many steps and the export writes it
  // out, so each is still writing when it is killed.
  std::string job_id;
  {
    auto& driver = start();
    job_id = save_job(driver);
    Answer task = driver.request(R"({"type":"create_task","jobId":")" + job_id +
                                 R"(","name":"Cut","kind":"1d","settings":{}})");
    ASSERT_TRUE(task.ok) << task;
    const std::string task_id = *json::parse(*task.ok)->get("id")->as_string();
    const std::string zeros_base64((16u << 20) / 3 * 4, 'A');
    ASSERT_TRUE(driver.request(R"({"type":"add_attachment","taskId":")" + task_id +
                               R"(","name":"big.bin","base64":")" + zeros_base64 + R"(","report":null})")
                    .ok);
    ASSERT_EQ(driver.finish(), 0);
  }

  struct Kill {
    std::string request;
    std::string destination;
    std::string temporary_suffix;
  };
  const Kill kills[] = {
      {R"({"type":"backup","path":)" + quoted(folder / "keep.sqlite") + "}", "keep.sqlite", ".partial"},
      {R"({"type":"export_portable","entityId":")" + job_id + R"(","path":)" + quoted(folder / "first.json") + "}",
       "first.json", ".tmp"},
  };
  for (const Kill& kill : kills) {
    SCOPED_TRACE(kill.request.substr(0, 40));
    // A write that ends before the kill lands leaves nothing to find; it is tried again.
    bool killed_midway = false;
    for (int attempt = 0; attempt < 5 && !killed_midway; ++attempt) {
      FolderWatch watch(folder);
      auto& driver = start();
      driver.request(kill.request, std::chrono::milliseconds(0));
      const auto made = watch.next_made(kill.temporary_suffix, std::chrono::seconds(60));
      ::kill(driver.pid(), SIGKILL);
      driver.finish();
      killed_midway = made && fs::exists(folder / *made);
    }
    ASSERT_TRUE(killed_midway) << "every write ended before it was killed";

    auto& driver = start();
    EXPECT_TRUE(driver.request(kDashboard).ok);
    EXPECT_EQ(driver.finish(), 0);
    for (const std::string& name : names_in(folder)) {
      const bool users = std::ranges::find(look_alikes, name) != std::end(look_alikes);
      EXPECT_TRUE(users || name == kill.destination || name == "keep.sqlite") << name << " was left";
    }
    for (const std::string& name : look_alikes) EXPECT_EQ(file_text(folder / name), "mine") << name;
    EXPECT_TRUE(names_in(data_dir() / "temporary-files").empty());
  }
}

}  // namespace
}  // namespace trv::driver::testing
