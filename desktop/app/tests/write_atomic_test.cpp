// Whole-file writes through a sibling temporary file, which no failure leaves behind,
// and the extension rule that names the temporary files.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include "test_support.hpp"
#include "trv/app/file_io.hpp"
#include "trv/app/write_atomic.hpp"

namespace trv::app::testing {
namespace {

std::set<std::string> names_in(const fs::path& directory) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(directory)) names.insert(entry.path().filename().string());
  return names;
}

// Lowers this process's file size limit while it lives; a write beyond it fails with
// EFBIG instead of raising SIGXFSZ.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit lowered{bytes, previous_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previous_signal_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit previous_{};
  void (*previous_signal_)(int);
};

TEST(WithExtension, ReplacesTheLastExtensionOfTheFileName) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dir/input.json", "dir/input.x.tmp"},   {"plan", "plan.x.tmp"},
      {"archive.tar.gz", "archive.tar.x.tmp"}, {".profile", ".profile.x.tmp"},
      {"/a.b/report", "/a.b/report.x.tmp"},    {"name.", "name.x.tmp"},
      {"dir/plan.pdf/", "dir/plan.x.tmp"},     {"/", "/"},
      {"a/..", "a/.."},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(with_extension(path, "x.tmp").string(), expected) << path;
}

TEST(WriteAtomic, WritesReplacesAndLeavesNoTemporaryFile) {
  TempDir dir;
  const fs::path file = dir / "input.json";
  ASSERT_TRUE(write_atomic(file, std::string_view("")));
  EXPECT_EQ(file_text(file), "");

  fs::permissions(file, fs::perms::owner_read);
  ASSERT_TRUE(write_atomic(file, std::string_view("{\"a\":1}")));
  EXPECT_EQ(file_text(file), "{\"a\":1}");
  // A new file replaces the old one: the earlier permission bits are not kept.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat info {};
  ASSERT_EQ(::stat(file.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);
  EXPECT_EQ(names_in(dir.path()), std::set<std::string>{"input.json"});
}

TEST(WriteAtomic, FailuresLeaveTheDestinationAsItWas) {
  TempDir dir;
  // No directory is created.
  auto missing = write_atomic(dir / "missing/input.json", std::string_view("x"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message, "No such file or directory (os error 2)");
  EXPECT_FALSE(fs::exists(dir / "missing"));

  // A rename that fails (a directory is in the way) removes the temporary file.
  fs::create_directories(dir / "taken" / "inside");
  auto renamed = write_atomic(dir / "taken", std::string_view("x"));
  ASSERT_FALSE(renamed);
  EXPECT_EQ(renamed.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"taken"}));

  // A write that fails (the file size limit, as a full disk would) removes it too.
  write_text(dir / "taken-file", "before");
  {
    FileSizeLimit limit(4);
    auto written = write_atomic(dir / "taken-file", std::string_view("longer than four bytes"));
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message, "File too large (os error 27)");
  }
  EXPECT_EQ(file_text(dir / "taken-file"), "before");
  EXPECT_EQ(names_in(dir.path()), (std::set<std::string>{"taken", "taken-file"}));

  auto nul = write_atomic(fs::path(std::string("a\0b", 3)), std::string_view("x"));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error().message, "file name contained an unexpected NUL byte");
}

// A write goes to the folder that was checked, whatever its path leads to by then:
// swapped for a link to another folder after the check, the folder still receives
// the file through its handle, a failed write is cleared from it, and nothing is
// written where the link leads.
TEST(WriteAtomic, WritesIntoTheFolderItHoldsWhateverItsPathLeadsToLater) {
  TempDir dir;
  fs::create_directories(dir / "shared/p");
  fs::create_directories(dir / "data");
  write_text(dir / "data/keep.json", "the data's own");
  auto place = open_write_place(dir / "shared/p/keep.json", OwnPlaces(OwnFiles{dir / "data", std::nullopt}),
                                MissingFolders::Fail, "refused");
  ASSERT_TRUE(place) << place.error().message;
  fs::rename(dir / "shared/p", dir / "shared/moved");
  fs::create_directory_symlink(dir / "data", dir / "shared/p");

  ASSERT_TRUE(write_atomic(*place, std::string_view("new"), dir / "notes"));
  {
    FileSizeLimit limit(2);
    EXPECT_FALSE(write_atomic(*place, std::string_view("longer than two bytes"), dir / "notes"));
  }
  EXPECT_EQ(file_text(dir / "data/keep.json"), "the data's own");
  EXPECT_EQ(names_in(dir / "data"), std::set<std::string>{"keep.json"});
  EXPECT_EQ(file_text(dir / "shared/moved/keep.json"), "new");
  EXPECT_EQ(names_in(dir / "shared/moved"), std::set<std::string>{"keep.json"});
  EXPECT_TRUE(names_in(dir / "notes").empty());
}

TEST(WriteAll, AFailedWriteAnswersTheSystemText) {
  auto file = open_file("/dev/full", O_WRONLY);
  if (!file) GTEST_SKIP() << "no /dev/full";
  const std::uint8_t byte = 1;
  auto written = write_all(file->get(), std::span<const std::uint8_t>(&byte, 1));
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "No space left on device (os error 28)");
}

}  // namespace
}  // namespace trv::app::testing
