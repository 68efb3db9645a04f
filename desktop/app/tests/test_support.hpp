#pragma once
// Shared fixtures of the application-core tests: a private temporary directory and a
// set-up AppState over it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "trv/app/handle_request.hpp"
#include "trv/app/setup.hpp"

namespace trv::app::testing {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "trv-app-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ignored;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline std::string file_text(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void write_text(const fs::path& file, std::string_view text) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << text;
}

// An environment of fixed variables.
inline EnvLookup fixed_env(std::map<std::string, std::string> variables) {
  return [variables = std::move(variables)](const char* name) -> std::optional<std::string> {
    auto found = variables.find(name);
    if (found == variables.end()) return std::nullopt;
    return found->second;
  };
}

// Reads a request from its JSON text the way the router does.
inline Request request(std::string_view text) {
  auto value = json::parse(text, json::kDefaultMaxDepth, json::RepeatedKeys::Kept);
  if (!value) {
    ADD_FAILURE() << "bad test JSON: " << text;
    return requests::Dashboard{};
  }
  auto read = read_request(*value);
  if (!read) {
    ADD_FAILURE() << read.error() << " in " << text;
    return requests::Dashboard{};
  }
  return std::move(*read);
}

// The answer of handle_request as the page sees it: the reply with sorted keys, or
// "error: <message>".
inline std::string answer(AppState& state, std::string_view request_text) {
  auto reply = handle_request(state, request(request_text));
  return reply ? reply_text(std::move(*reply)) : "error: " + reply.error().message;
}

// A set-up state in a temporary data home.
class StateTest : public ::testing::Test {
 protected:
  StateTest() {
    SetupOptions options;
    options.env = fixed_env({{"XDG_DATA_HOME", (home_ / "data").string()}});
    auto made = setup(options);
    if (!made) {
      ADD_FAILURE() << made.error().message;
      std::abort();
    }
    state_ = std::move(*made);
  }

  std::string answer(std::string_view request_text) { return testing::answer(*state_, request_text); }

  TempDir home_;
  std::shared_ptr<AppState> state_;
};

}  // namespace trv::app::testing
