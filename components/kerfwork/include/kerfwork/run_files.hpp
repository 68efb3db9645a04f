#pragma once
// The files a run leaves in its directory: the result file (engine header spliced in
// front of the engine's text, written to a temporary sibling, flushed and renamed)
// and the numbered preview files of a sheet run.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "trv/common/error.hpp"

namespace kerfwork {

// {"runtime":…,"sourceCommit":…,"version":…}: identifies the build that made a result.
std::string engine_header();

// The bytes that precede the engine text without its opening brace:
// `{"desktopEngine":<header>` and a comma unless the engine text is exactly "{}".
std::string result_prefix(std::string_view header, std::string_view engine_text);

// The output path with its file extension replaced by "partial" (added when the
// file name has none): result.json -> result.partial.
std::string temporary_result_path(std::string_view output_path);

// The directory that holds the output file: everything before its last component
// ("" for a bare file name), or nullopt for an empty path or a file-system root.
std::optional<std::string> output_directory(std::string_view output_path);

// "<directory>/preview-000042<suffix>", the number zero-padded to six digits.
std::string preview_path(std::string_view directory, std::uint64_t number, std::string_view suffix);

// Writes the pieces to `path` (created or truncated, mode 0666 before the umask),
// flushes data and metadata to disk and renames the file to `final_path`. Any
// failing step answers the system's error text and leaves the file where it is.
trv::Result<void> write_synced_and_rename(const std::string& path, std::initializer_list<std::string_view> pieces,
                                          const std::string& final_path);

// Writes each interim layout handed over by the sheet solver as the next numbered
// preview and removes the one before it. A failure is reported as
// "Could not save interim layout: <error>" and the run goes on.
class PreviewSink {
 public:
  using Report = std::function<void(std::string_view line)>;

  // `counter` belongs to the run and outlives the sink; `report` receives failure
  // lines (standard error when empty).
  PreviewSink(std::uint64_t& counter, std::string directory, Report report = {});

  void operator()(std::string_view layout) const;

 private:
  std::uint64_t* counter_;
  std::string directory_;
  Report report_;
};

}  // namespace kerfwork
