#pragma once
// Tables generated into unicode_tables.cpp by tools/gen_unicode_tables.py.
#include <cstddef>
#include <cstdint>

namespace trv::unicode::tables {

struct CodeRange {
  char32_t first;
  char32_t last;
};

// A code point whose lower-case form differs from itself: `length` code points
// starting at lower_pool[start].
struct LowerMapping {
  char32_t code;
  std::uint16_t start;
  std::uint8_t length;
};

extern const CodeRange white_space[];
extern const std::size_t white_space_count;
extern const CodeRange cased[];
extern const std::size_t cased_count;
extern const CodeRange case_ignorable[];
extern const std::size_t case_ignorable_count;
extern const LowerMapping lower_mappings[];
extern const std::size_t lower_mappings_count;
extern const char32_t lower_pool[];

}  // namespace trv::unicode::tables
