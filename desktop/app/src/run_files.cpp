/*
 * Reads the files a worker leaves in a run directory. worker_reason takes the first line of
 * error.log. preview_number parses interim layout file names. latest_preview uses preview_number
 * to pick the highest-numbered preview in a directory listing and parses only that file. None of
 * these functions writes anything, and every failure comes back as an empty optional.
 */
#include "run_files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string>

#include "trv/app/file_io.hpp"
#include "trv/common/unicode.hpp"

namespace trv::app::runner {

namespace {

constexpr std::string_view kPreviewPrefix = "preview-";
constexpr std::string_view kPreviewSuffix = ".json";

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

}  // namespace

std::filesystem::path run_directory(const std::filesystem::path& runs_root, std::string_view run_id) {
  return runs_root / std::string(run_id);
}

std::optional<std::string> worker_reason(const std::filesystem::path& directory) {
  constexpr std::size_t kMostReasonBytes = 16 * 1024;
  auto log = open_file(directory / std::string(kErrorLogFileName), O_RDONLY);
  if (!log) return std::nullopt;
  std::string text(kMostReasonBytes, '\0');
  std::size_t filled = 0;
  // Reads until 16 KiB are in or the file ends; a read interrupted by a signal is retried, and any
  // other error ends the loop with what was read so far.
  while (filled < text.size()) {
    ssize_t got = ::read(log->get(), text.data() + filled, text.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    filled += static_cast<std::size_t>(got);
  }
  text.resize(filled);
  const std::size_t line_end = text.find('\n');
  // A full buffer with no newline means the first line may run past 16 KiB, so no part of it is
  // returned.
  if (line_end == std::string::npos && filled == kMostReasonBytes) return std::nullopt;
  // Without a newline, min(npos, size) keeps all of the text read as the single line.
  text.resize(std::min(line_end, text.size()));
  if (text.empty() || !unicode::is_valid_utf8(text)) return std::nullopt;
  return text;
}

std::optional<std::uint64_t> preview_number(std::string_view name) {
  if (!unicode::is_valid_utf8(name)) return std::nullopt;
  if (!name.starts_with(kPreviewPrefix) || !name.ends_with(kPreviewSuffix)) return std::nullopt;
  // Keeps the digit substring's length from going negative.
  if (name.size() < kPreviewPrefix.size() + kPreviewSuffix.size()) return std::nullopt;
  std::string_view digits = name.substr(kPreviewPrefix.size(), name.size() - kPreviewPrefix.size() - kPreviewSuffix.size());
  // std::from_chars does not take a leading '+', so it is dropped here: "preview-+007.json" gives
  // 7.
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    // Rejects signs, spaces and anything else from_chars might stop at.
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::uint64_t number = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Digits beyond 18446744073709551615 give result_out_of_range and so nothing.
  if (error != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

std::optional<std::pair<std::uint64_t, json::Value>> latest_preview(const std::filesystem::path& directory,
                                                                   std::uint64_t after) {
  std::optional<std::pair<std::uint64_t, std::string>> newest;
  {
    // The listing lives in this block, so the directory is closed before the file is read.
    std::unique_ptr<DIR, DirCloser> dir(::opendir(directory.c_str()));
    if (!dir) return std::nullopt;
    while (const dirent* entry = ::readdir(dir.get())) {
      std::string_view name = entry->d_name;
      auto number = preview_number(name);
      if (!number) continue;
      // Strictly greater keeps the first listed of equal numbers, as with "preview-7.json" and
      // "preview-07.json".
      if (!newest || *number > newest->first) newest.emplace(*number, std::string(name));
    }
  }
  // Only the highest number is compared with `after`: an older file is never returned in its
  // place.
  if (!newest || newest->first <= after) return std::nullopt;
  auto bytes = read_whole_file(directory / newest->second);
  if (!bytes) return std::nullopt;
  auto document =
      json::parse(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
  if (!document) return std::nullopt;
  return std::pair{newest->first, std::move(*document)};
}

}  // namespace trv::app::runner
