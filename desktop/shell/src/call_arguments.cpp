/*
 * Wraps the JSON arguments of one page command and reads typed values from them by key, with error
 * texts that name the key and the command. parse is the way in: it accepts only a JSON object and
 * keeps the command name for later messages. text requires its key, while optional_text, flag and
 * filters treat a missing or null key as empty or as the fallback. Type mismatches are reported as
 * "invalid type: <kind>, expected <what>".
 */
#include "call_arguments.hpp"

namespace trv::shell {

namespace {

// Maps a JSON type to the word used in messages; signed and unsigned integers both read as
// "integer".
std::string_view kind_of(const json::Value& value) {
  switch (value.type()) {
    case json::Type::Null: return "null";
    case json::Type::Bool: return "boolean";
    case json::Type::Int:
    case json::Type::UInt: return "integer";
    case json::Type::Double: return "floating point";
    case json::Type::String: return "string";
    case json::Type::Array: return "sequence";
    case json::Type::Object: return "map";
  }
  // Reached only if the type is none of the listed cases.
  return "value";
}

std::string wrong_type(const json::Value& value, std::string_view expected) {
  return "invalid type: " + std::string(kind_of(value)) + ", expected " + std::string(expected);
}

}  // namespace

std::expected<CallArguments, std::string> CallArguments::parse(std::string_view command, std::string_view args_json) {
  auto parsed = json::parse(args_json);
  // A JSON syntax error is returned as its own text, without the command name.
  if (!parsed) return std::unexpected(parsed.error().text());
  if (!parsed->is_object())
    return std::unexpected("invalid args for command `" + std::string(command) + "`: " + wrong_type(*parsed, "a map"));
  return CallArguments(std::string(command), std::move(*parsed));
}

std::string CallArguments::invalid(std::string_view key, std::string_view reason) const {
  return "invalid args `" + std::string(key) + "` for command `" + command_ + "`: " + std::string(reason);
}

std::expected<std::string, std::string> CallArguments::text(std::string_view key) const {
  const json::Value* value = args_.get(key);
  if (value == nullptr)
    return std::unexpected(invalid(key, "command " + command_ + " missing required key " + std::string(key)));
  if (const std::string* text = value->as_string()) return *text;
  return std::unexpected(invalid(key, wrong_type(*value, "a string")));
}

std::expected<std::string, std::string> CallArguments::optional_text(std::string_view key) const {
  const json::Value* value = args_.get(key);
  // Missing and null both read as "", so the caller cannot tell them from an empty string.
  if (value == nullptr || value->is_null()) return std::string();
  if (const std::string* text = value->as_string()) return *text;
  return std::unexpected(invalid(key, wrong_type(*value, "a string")));
}

std::expected<bool, std::string> CallArguments::flag(std::string_view key, bool fallback) const {
  const json::Value* value = args_.get(key);
  // The fallback covers only an absent or null value; a value of another type is an error, not the
  // fallback.
  if (value == nullptr || value->is_null()) return fallback;
  if (auto flag = value->as_bool()) return *flag;
  return std::unexpected(invalid(key, wrong_type(*value, "a boolean")));
}

std::expected<std::vector<CallArguments::NameFilter>, std::string> CallArguments::filters(std::string_view key) const {
  std::vector<NameFilter> filters;
  const json::Value* value = args_.get(key);
  // No filters given means an empty list, not an error.
  if (value == nullptr || value->is_null()) return filters;
  const json::Array* list = value->as_array();
  if (list == nullptr) return std::unexpected(invalid(key, wrong_type(*value, "a sequence")));
  for (const json::Value& entry : *list) {
    const json::Value* name = entry.get("name");
    const json::Value* extensions = entry.get("extensions");
    // Each entry needs a string name and an array of extensions; any entry that lacks either fails
    // the whole read with one message.
    if (name == nullptr || !name->is_string() || extensions == nullptr || !extensions->is_array())
      return std::unexpected(invalid(key, "expected filters of a name and a list of extensions"));
    NameFilter filter{*name->as_string(), {}};
    for (const json::Value& extension : *extensions->as_array()) {
      const std::string* text = extension.as_string();
      // A single non-string extension rejects all filters; no partial list is returned.
      if (text == nullptr) return std::unexpected(invalid(key, wrong_type(extension, "a string")));
      filter.extensions.push_back(*text);
    }
    filters.push_back(std::move(filter));
  }
  return filters;
}

}  // namespace trv::shell
