#pragma once
// Reading the arguments of a page command by key, with the shell's argument-error
// text "invalid args `<key>` for command `<command>`: <reason>".
#include <expected>
#include <string>
#include <string_view>

#include "trv/app/request.hpp"
#include "trv/common/json.hpp"
#include "trv/common/record.hpp"

namespace trv::app {

class CallArgs {
 public:
  // Keeps repeated keys, so a key given twice can be refused. A text that does not
  // parse is reported for the first argument that is read.
  CallArgs(std::string_view command, std::string_view args_json);

  // The member itself; refuses a missing key and a key given twice.
  std::expected<const json::Value*, std::string> member(std::string_view key) const;

  // The member read strictly as T (as request fields are read).
  template <class T>
  std::expected<T, std::string> read(std::string_view key) const {
    auto value = member(key);
    if (!value) return std::unexpected(std::move(value.error()));
    json::Reader reader(**value, request_read_options());
    auto read = reader.read<T>();
    if (!read) return std::unexpected(invalid(key, read.error().text()));
    return std::move(*read);
  }

  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  std::string command_;
  std::expected<json::Value, std::string> args_;
};

}  // namespace trv::app
