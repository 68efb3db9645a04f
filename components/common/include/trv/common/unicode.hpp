#pragma once
// Text folding shared by both programs, from generated Unicode tables (no locale, no ICU).
#include <string>
#include <string_view>

namespace trv::unicode {

// Removes leading and trailing characters with the White_Space property.
std::string_view trim(std::string_view text);
// Full lower-case mapping (SpecialCasing included, context-free rules only).
std::string to_lower(std::string_view text);
// True when every character has the White_Space property (an empty text is blank).
bool is_blank(std::string_view text);

}  // namespace trv::unicode
