/*
 * Implements the shared readers: a single static null value, strict integer tests, string lookup
 * with an empty fallback, and RowIndex, which keeps the last row for each id but lists ids in the
 * order they first appear.
 */
#include "json_access.hpp"

namespace trv::material_groups::detail {

const json::Value& null_value() {
  static const json::Value null;
  return null;
}

bool is_integer_one(const json::Value& value) {
  return value.type() == json::Type::Int && value.as_i64() == 1;
}

bool is_non_negative_integer(const json::Value& value) {
  return value.is_integer() && value.as_u64().has_value();
}

std::string_view text_or_empty(const json::Value& value, std::string_view key) {
  const std::string* text = member(value, key).as_string();
  return text ? std::string_view(*text) : std::string_view();
}

RowIndex::RowIndex(const json::Array& rows) {
  rows_.reserve(rows.size());
  for (const json::Value& row : rows) {
    // insert_or_assign lets a later duplicate replace the stored row, while ids_ gains an entry
    // only on the first insertion.
    auto [slot, inserted] = rows_.insert_or_assign(id_text(row), &row);
    if (inserted) ids_.push_back(slot->first);
  }
}

const json::Value* RowIndex::find(std::string_view id) const {
  auto found = rows_.find(id);
  return found == rows_.end() ? nullptr : found->second;
}

}  // namespace trv::material_groups::detail
