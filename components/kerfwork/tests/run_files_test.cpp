// Result and preview file names, the result layout and the preview sink.
#include "kerfwork/run_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "trv/common/build_info.hpp"
#include "trv/common/json.hpp"

namespace kerfwork {
namespace {

namespace fs = std::filesystem;

// A uniquely named temporary directory, made by mkdtemp from the XXXXXX pattern and removed with
// everything in it on destruction.
class ScratchDirectory {
 public:
  ScratchDirectory() {
    std::string pattern = (fs::temp_directory_path() / "kerfwork-test-XXXXXX").string();
    // mkdtemp writes the unique name into the pattern buffer in place.
    path_ = ::mkdtemp(pattern.data());
  }
  ~ScratchDirectory() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }
  std::vector<std::string> names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path_)) names.push_back(entry.path().filename().string());
    // Sorted so that comparisons don't depend on the order of directory iteration.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  fs::path path_;
};

std::string contents(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

// Only the last extension of the final component is replaced, and one is added when there is none.
// A leading dot does not start an extension, dots in directory names are ignored, and a trailing
// slash is dropped.
TEST(RunFiles, TemporaryResultPathReplacesTheExtension) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"result.json", "result.partial"},
      {"/runs/r1/result.json", "/runs/r1/result.partial"},
      {"runs/result", "runs/result.partial"},
      {"a.b.json", "a.b.partial"},
      {".hidden", ".hidden.partial"},
      {"dir.d/result", "dir.d/result.partial"},
      {"runs/result.json/", "runs/result.partial"},
  };
  for (const auto& [output, temporary] : cases) EXPECT_EQ(temporary_result_path(output), temporary) << output;
}

// A bare name gives "", and a root file gives "/". Repeated slashes collapse, and a trailing slash
// is ignored, so "runs/r1/" gives "runs". Empty and root-only paths give nullopt.
TEST(RunFiles, OutputDirectoryIsTheParentOfTheLastComponent) {
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
      {"result.json", ""},
      {"runs/r1/result.json", "runs/r1"},
      {"/result.json", "/"},
      {"/runs//result.json", "/runs"},
      {"./result.json", "."},
      {"runs/r1/", "runs"},
      {"", std::nullopt},
      {"/", std::nullopt},
      {"//", std::nullopt},
  };
  for (const auto& [output, directory] : cases) EXPECT_EQ(output_directory(output), directory) << output;
}

// Numbers wider than six digits are written in full, never cut. An empty directory gives a bare
// name, and "/" adds no second slash.
TEST(RunFiles, PreviewNamesAreZeroPaddedToSixDigits) {
  EXPECT_EQ(preview_path("", 1, ".json"), "preview-000001.json");
  EXPECT_EQ(preview_path("runs/r1", 42, ".partial"), "runs/r1/preview-000042.partial");
  EXPECT_EQ(preview_path("/", 7, ".json"), "/preview-000007.json");
  EXPECT_EQ(preview_path("d", 1234567, ".json"), "d/preview-1234567.json");
}

// The header keys come out sorted: runtime, sourceCommit, version.
TEST(RunFiles, EngineHeaderIsCompactInItsKeyOrder) {
  const std::string expected = std::string(R"({"runtime":")") + std::string(trv::build_info::kRuntime) +
                               R"(","sourceCommit":")" + std::string(trv::build_info::kSourceCommit) +
                               R"(","version":"0.1.0"})";
  EXPECT_EQ(engine_header(), expected);
  // The prefix opens the result object with desktopEngine. It ends with a comma only when the
  // result object has members.
  EXPECT_EQ(result_prefix("{}", R"({"a":1})"), R"({"desktopEngine":{},)");
  EXPECT_EQ(result_prefix("{}", "{}"), R"({"desktopEngine":{})");
}

// The sink raises the shared counter on each call, writes the preview text as given, and deletes
// the one before. Only the newest file is left, and success reports nothing.
TEST(PreviewSink, KeepsOnlyTheNewestPreview) {
  ScratchDirectory dir;
  std::uint64_t counter = 0;
  std::vector<std::string> reports;
  // The counter is held by reference, so the test can read the numbers already used.
  const PreviewSink sink(counter, dir.path().string(), [&](std::string_view line) { reports.emplace_back(line); });
  sink(R"({"n":1})");
  EXPECT_EQ(dir.names(), std::vector<std::string>{"preview-000001.json"});
  sink(R"({"n":2})");
  sink(R"({"n":3})");
  // After previews 2 and 3 only number 3 remains.
  EXPECT_EQ(dir.names(), std::vector<std::string>{"preview-000003.json"});
  EXPECT_EQ(contents(dir.path() / "preview-000003.json"), R"({"n":3})");
  EXPECT_EQ(counter, 3u);
  EXPECT_TRUE(reports.empty());
}

// The directory blocks preview 2's temporary file, so that write fails. The failure is reported
// once, the counter still advances and the run continues.
TEST(PreviewSink, AFailedPreviewIsReportedAndSkipped) {
  ScratchDirectory dir;
  // A directory where the temporary file of preview 2 should go makes that write fail.
  fs::create_directory(dir.path() / "preview-000002.partial");
  std::uint64_t counter = 0;
  std::vector<std::string> reports;
  const PreviewSink sink(counter, dir.path().string(), [&](std::string_view line) { reports.emplace_back(line); });
  sink("{1}");
  sink("{2}");
  // The failed preview still uses up number 2.
  EXPECT_EQ(counter, 2u);
  ASSERT_EQ(reports, std::vector<std::string>{"Could not save interim layout: Is a directory (os error 21)"});
  sink("{3}");
  // Preview 3 removes only number 2, which never existed, so number 1 stays beside it.
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"preview-000001.json", "preview-000002.partial", "preview-000003.json"}));
  EXPECT_EQ(contents(dir.path() / "preview-000001.json"), "{1}");
}

// The chunks are written joined into the temporary file. The rename then fails, and the temporary
// file stays with its full content.
TEST(RunFiles, WriteSyncedAndRenameLeavesTheTemporaryFileOnFailure) {
  ScratchDirectory dir;
  const std::string temporary = (dir.path() / "result.partial").string();
  // Renaming a file over a non-empty directory fails after the file was written.
  fs::create_directories(dir.path() / "result.json" / "occupied");
  auto written = write_synced_and_rename(temporary, {"{\"a\":", "1}"}, (dir.path() / "result.json").string());
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().message, "Is a directory (os error 21)");
  EXPECT_EQ(contents(temporary), "{\"a\":1}");

  // A second write replaces the leftover temporary file. After the rename succeeds, no temporary
  // file remains.
  auto replaced = write_synced_and_rename(temporary, {"new"}, (dir.path() / "other.json").string());
  ASSERT_TRUE(replaced) << replaced.error().message;
  EXPECT_EQ(contents(dir.path() / "other.json"), "new");
  EXPECT_FALSE(fs::exists(temporary));
}

}  // namespace
}  // namespace kerfwork
