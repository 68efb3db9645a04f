#pragma once
// Reading the arguments of a platform command, with texts in the form the command
// layer uses: "invalid args `key` for command `name`: <reason>".
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::shell {

class CallArguments {
 public:
  // Parses the argument text; a text that is not a JSON object is an error.
  static std::expected<CallArguments, std::string> parse(std::string_view command, std::string_view args_json);

  std::expected<std::string, std::string> text(std::string_view key) const;
  // A missing key or null reads as `fallback`.
  std::expected<bool, std::string> flag(std::string_view key, bool fallback) const;
  std::expected<std::string, std::string> optional_text(std::string_view key) const;

  struct NameFilter {
    std::string name;
    std::vector<std::string> extensions;
  };
  // A list of {name, extensions}; a missing key reads as no filters.
  std::expected<std::vector<NameFilter>, std::string> filters(std::string_view key) const;

 private:
  CallArguments(std::string command, json::Value args) : command_(std::move(command)), args_(std::move(args)) {}
  std::string invalid(std::string_view key, std::string_view reason) const;

  std::string command_;
  json::Value args_;
};

}  // namespace trv::shell
