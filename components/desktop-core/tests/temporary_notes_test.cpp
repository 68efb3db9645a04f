// Notes of temporary files written beside the user's files: what a start removes
// after a crash, and what it must leave alone.
#include <fcntl.h>
#include <gtest/gtest.h>

#include "test_support.hpp"
#include "trv/core/temporary_notes.hpp"

namespace trv::core::testing {
namespace {

constexpr std::string_view kId = "0f8fad5b-d9cb-469f-a165-70867728950e";
constexpr std::string_view kOtherId = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

class TemporaryNotesTest : public ::testing::Test {
 protected:
  fs::path notes() const { return dir_ / "data/temporary-files"; }
  fs::path user(const std::string& name) const { return dir_ / "user" / name; }
  void SetUp() override {
    fs::create_directories(notes());
    fs::create_directories(dir_ / "user");
  }
  void note(std::string_view id, std::string_view text) { write_file(notes() / std::string(id), text); }
  // The note of `file`, as a writer holding its folder makes it.
  TemporaryFileNote noted(std::string_view id, const fs::path& file) const {
    const UniqueFd folder(::open(file.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    return TemporaryFileNote::write(notes(), id, folder.get(), file.filename().native());
  }

  TempDir dir_;
};

// A note is kept while its file exists and dropped with it; a start removes the file
// a note names (with a database copy's journals) and then the note.
TEST_F(TemporaryNotesTest, ANoteOutlivesItsFileOnlyWhenTheProgramDiesFirst) {
  const fs::path backup = user("keep." + std::string(kId) + ".partial");
  {
    const TemporaryFileNote held = noted(kId, backup);
    EXPECT_EQ(file_bytes(notes() / std::string(kId)),
              (fs::canonical(backup.parent_path()) / backup.filename()).string());
    write_file(backup, "half");
    write_file(backup.string() + "-journal", "half");
  }
  // Dropped while the file was still there, as after a failed removal.
  EXPECT_TRUE(fs::exists(notes() / std::string(kId)));
  remove_noted_temporary_files(notes());
  EXPECT_FALSE(fs::exists(backup));
  EXPECT_FALSE(fs::exists(backup.string() + "-journal"));
  EXPECT_TRUE(names_in(notes()).empty());

  const fs::path written = user("plan." + std::string(kId) + ".tmp");
  {
    const TemporaryFileNote held = noted(kId, written);
    write_file(written, "whole");
    fs::rename(written, user("plan.json"));
  }
  EXPECT_TRUE(names_in(notes()).empty());
  EXPECT_EQ(file_bytes(user("plan.json")), "whole");
}

// Whatever a note says, only a regular file whose name holds the note's own id is
// removed: a damaged or foreign note never costs the user a file.
TEST_F(TemporaryNotesTest, OnlyTheFileANoteIsForIsRemoved) {
  const std::string id(kId);
  struct Case {
    std::string what;
    std::string note_name;
    std::string noted;  // the note's text; "@" stands for the user folder
    std::string file;   // made in the user folder
    bool removed;
  };
  const Case cases[] = {
      {"its own file", id, "@/a." + id + ".tmp", "a." + id + ".tmp", true},
      {"a name with another id", id, "@/b." + std::string(kOtherId) + ".tmp", "b." + std::string(kOtherId) + ".tmp",
       false},
      {"a name of another kind", id, "@/c." + id + ".json", "c." + id + ".json", false},
      {"the id alone", id, "@/." + id + ".tmp", "." + id + ".tmp", false},
      {"a relative path", id, "d." + id + ".tmp", "d." + id + ".tmp", false},
      {"a note not named by an id", "notes.txt", "@/e." + id + ".tmp", "e." + id + ".tmp", false},
      {"a cut-off note", id, "@/f." + id + ".par", "f." + id + ".partial", false},
      {"a journal beside a whole-file write", id, "@/g." + id + ".tmp", "g." + id + ".tmp-journal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string text = c.noted;
    if (text.starts_with('@')) text.replace(0, 1, (dir_ / "user").string());
    write_file(user(c.file), "mine");
    note(c.note_name, text);
    remove_noted_temporary_files(notes());
    EXPECT_EQ(fs::exists(user(c.file)), !c.removed);
    fs::remove(user(c.file));
    fs::remove(notes() / c.note_name);
  }

  // A link or a folder under the noted name is not the program's file.
  const fs::path link = user("h." + id + ".tmp");
  write_file(user("target"), "mine");
  fs::create_symlink(user("target"), link);
  note(id, link.string());
  remove_noted_temporary_files(notes());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(file_bytes(user("target")), "mine");
}

// A link in the notes folder's place leads to a folder of someone else's: nothing
// there is read as a note or removed, whatever its name and text; the start removes
// the link alone, and no note is written through one.
TEST_F(TemporaryNotesTest, ALinkInTheNotesFoldersPlaceIsNeverFollowed) {
  const std::string id(kId);
  const fs::path named = user("plan." + id + ".tmp");
  write_file(named, "mine");
  write_file(user(id), named.string());
  write_file(user(std::string(kOtherId)), "mine");
  fs::remove_all(notes());
  fs::create_directory_symlink(dir_ / "user", notes());
  const auto users = names_in(dir_ / "user");

  {
    const TemporaryFileNote note = noted(kOtherId, user("copy." + std::string(kOtherId) + ".partial"));
    EXPECT_EQ(names_in(dir_ / "user"), users);
  }
  remove_noted_temporary_files(notes());
  EXPECT_EQ(names_in(dir_ / "user"), users);
  EXPECT_EQ(file_bytes(named), "mine");
  EXPECT_EQ(file_bytes(user(id)), named.string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(notes())));
}

}  // namespace
}  // namespace trv::core::testing
