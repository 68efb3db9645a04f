#pragma once
// Test documents: parsing fixtures and editing them by path, so tables of cases
// can state one small change to a known-good document.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"

namespace trv::material_groups::testing {

inline json::Value parse_json(std::string_view text) {
  auto value = json::parse(text);
  if (!value) {
    ADD_FAILURE() << "fixture does not parse: " << value.error().text() << "\n" << text;
    return json::Value();
  }
  return *value;
}

// One change: the JSON text to put at `path`, or nullopt to remove what is there.
struct Edit {
  std::string path;  // "/plans/0/cuts/1/length"
  std::optional<std::string> value;
};

inline void apply(json::Value& root, const Edit& edit) {
  std::vector<std::string> segments;
  std::size_t start = 1;
  while (start <= edit.path.size()) {
    std::size_t end = edit.path.find('/', start);
    if (end == std::string::npos) end = edit.path.size();
    segments.push_back(edit.path.substr(start, end - start));
    start = end + 1;
  }
  json::Value* node = &root;
  for (std::size_t i = 0; i + 1 < segments.size(); ++i) {
    node = node->is_array() ? &node->as_array()->at(std::stoul(segments[i])) : node->get(segments[i]);
    if (!node) {
      ADD_FAILURE() << "no node at " << edit.path;
      return;
    }
  }
  const std::string& last = segments.back();
  if (json::Array* items = node->as_array()) {
    std::size_t index = std::stoul(last);
    if (edit.value) {
      items->at(index) = parse_json(*edit.value);
    } else {
      items->erase(items->begin() + static_cast<std::ptrdiff_t>(index));
    }
  } else if (json::Object* object = node->as_object()) {
    if (edit.value) {
      object->set(last, parse_json(*edit.value));
    } else {
      object->erase(last);
    }
  } else {
    ADD_FAILURE() << "not a container at " << edit.path;
  }
}

inline json::Value edited(json::Value document, const std::vector<Edit>& edits) {
  for (const Edit& edit : edits) apply(document, edit);
  return document;
}

// "ok" for success, else the error text: lets tables compare one string.
template <class T>
std::string outcome(const Result<T>& result) {
  return result ? std::string("ok") : result.error().message;
}

}  // namespace trv::material_groups::testing
