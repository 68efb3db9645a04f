#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace trv {
inline constexpr std::size_t kRecordIdLength = 36;

// A fresh random version-4 UUID, lower-case, hyphenated, 36 characters.
std::string id();

// Whether `text` has the form of an id the program makes: 8-4-4-4-12 lower-case
// hexadecimal digits.
bool is_record_id(std::string_view text);
}  // namespace trv
