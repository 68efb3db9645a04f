#pragma once
// Text folding shared by both programs, from tables generated out of the Unicode
// Character Database (tools/gen_unicode_tables.py): no locale, no ICU, so the page
// and both programs agree. Bytes that are not UTF-8 are kept as they are.
#include <string>
#include <string_view>

namespace trv::unicode {

// Removes leading and trailing characters with the White_Space property.
std::string_view trim(std::string_view text);
// Full lower-case mapping: the simple mapping, replaced by the unconditional
// SpecialCasing entries (İ -> i̇), and capital sigma as final sigma (ς) at the end
// of a word (Final_Sigma). No language-specific rules.
std::string to_lower(std::string_view text);
// True when every character has the White_Space property (an empty text is blank).
bool is_blank(std::string_view text);
// True when the bytes are well-formed UTF-8 (no overlong forms, surrogates or
// values above U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

}  // namespace trv::unicode
