/*
 * Parses a command's argument text once and looks members up by key, building every refusal with
 * invalid.
 */
#include "call_args.hpp"

namespace trv::app {

CallArgs::CallArgs(std::string_view command, std::string_view args_json) : command_(command) {
  auto parsed = json::parse(args_json, json::kDefaultMaxDepth, json::RepeatedKeys::Kept);
  if (parsed)
    args_ = std::move(*parsed);
  else
    args_ = std::unexpected(parsed.error().text());
}

std::string CallArgs::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

// Scans the whole object so that a repeat is found: with `{"runId":"a","runId":"b"}`, reading
// runId is refused as duplicate field `runId`. Arguments that are not an object have no members,
// so every key is reported missing.
std::expected<const json::Value*, std::string> CallArgs::member(std::string_view key) const {
  if (!args_) return std::unexpected(invalid(key, args_.error()));
  const json::Value* found = nullptr;
  if (const json::Object* object = args_->as_object()) {
    for (const auto& [name, value] : *object) {
      if (name != key) continue;
      if (found != nullptr) return std::unexpected(invalid(key, "duplicate field `" + std::string(key) + "`"));
      found = &value;
    }
  }
  if (found == nullptr)
    return std::unexpected(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
  return found;
}

}  // namespace trv::app
