#pragma once
// Small readers over parsed documents shared by the checks and the planner.
#include <string_view>
#include <unordered_map>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::material_groups::detail {

const json::Value& null_value();

using json::member;

// A version flag counts only as the JSON integer 1 (1.0 and "1" do not).
bool is_integer_one(const json::Value& value);

// A JSON number written without fraction or exponent, from 0 to 2^64 - 1.
bool is_non_negative_integer(const json::Value& value);

// The text under `key`, or the empty text when it is absent or not a string.
std::string_view text_or_empty(const json::Value& value, std::string_view key);

// The row's `id` text; a row without an `id` string is filed under the empty text.
inline std::string_view id_text(const json::Value& row) { return text_or_empty(row, "id"); }

// Rows of an input array by exact id; of two rows with one id the later counts.
// Keys view into the indexed document, which must outlive the index.
class RowIndex {
 public:
  explicit RowIndex(const json::Array& rows);

  const json::Value* find(std::string_view id) const;
  // Every distinct id, in the order it first appears.
  const std::vector<std::string_view>& ids() const { return ids_; }

 private:
  std::unordered_map<std::string_view, const json::Value*> rows_;
  std::vector<std::string_view> ids_;
};

}  // namespace trv::material_groups::detail
