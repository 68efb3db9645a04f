/*
 * Unicode helpers over UTF-8 text: trimming of white space, blank and validity tests, and
 * lower-casing. Character properties come from sorted range tables searched by in_ranges.
 * Lower-case mappings, which may span several characters, come from a table pooled by start and
 * length. Bytes that start no valid sequence pass through unchanged. Capital sigma alone needs its
 * neighbours, so to_lower decodes the whole text into Char records once, at the first sigma, for
 * is_final_sigma.
 */
#include "trv/common/unicode.hpp"

#include <algorithm>
#include <vector>

#include "unicode_tables.hpp"
#include "utf8.hpp"

namespace trv::unicode {

namespace {

bool in_ranges(const tables::CodeRange* ranges, std::size_t count, char32_t c) {
  const tables::CodeRange* end = ranges + count;
  // upper_bound finds the first range starting above c, so only the range before it can hold c;
  // the ranges must therefore be sorted and disjoint. With ranges {9,13} and {32,32}, c = 11 lands
  // on {9,13} and is inside it, while c = 16 lands there too but is past its end.
  const tables::CodeRange* it =
      std::upper_bound(ranges, end, c, [](char32_t value, const tables::CodeRange& r) { return value < r.first; });
  return it != ranges && c <= (it - 1)->last;
}

bool is_white_space(char32_t c) { return in_ranges(tables::white_space, tables::white_space_count, c); }
bool is_cased(char32_t c) { return in_ranges(tables::cased, tables::cased_count, c); }
bool is_case_ignorable(char32_t c) { return in_ranges(tables::case_ignorable, tables::case_ignorable_count, c); }

constexpr char32_t kNotUtf8 = 0xFFFFFFFF;
constexpr char32_t kCapitalSigma = 0x03A3;

// The characters of a text with their byte ranges; bytes that are not UTF-8 become
// kNotUtf8 one byte at a time.
struct Char {
  char32_t code;
  std::size_t offset;
  std::size_t length;
};

std::vector<Char> decode_all(std::string_view text) {
  std::vector<Char> chars;
  chars.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8::sequence_length(text, i);
    if (n == 0) {
      chars.push_back({kNotUtf8, i, 1});
      i += 1;
    } else {
      chars.push_back({utf8::decode(text, i, n), i, n});
      i += n;
    }
  }
  return chars;
}

// Final_Sigma: a cased letter before (case-ignorable characters skipped) and none
// after (the same way).
bool is_final_sigma(const std::vector<Char>& chars, std::size_t index) {
  bool cased_before = false;
  // A byte that is not UTF-8 stops either scan and counts as uncased. Before the sigma, such a
  // byte makes the answer false; after it, the answer is true.
  for (std::size_t k = index; k-- > 0;) {
    if (chars[k].code != kNotUtf8 && is_case_ignorable(chars[k].code)) continue;
    cased_before = chars[k].code != kNotUtf8 && is_cased(chars[k].code);
    break;
  }
  if (!cased_before) return false;
  for (std::size_t k = index + 1; k < chars.size(); ++k) {
    if (chars[k].code != kNotUtf8 && is_case_ignorable(chars[k].code)) continue;
    return !(chars[k].code != kNotUtf8 && is_cased(chars[k].code));
  }
  return true;
}

}  // namespace

std::string_view trim(std::string_view text) {
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t n = utf8::sequence_length(text, begin);
    if (n == 0 || !is_white_space(utf8::decode(text, begin, n))) break;
    begin += n;
  }
  std::size_t end = text.size();
  while (end > begin) {
    // Step back to the start of the last character.
    std::size_t start = end - 1;
    while (start > begin && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) --start;
    std::size_t n = utf8::sequence_length(text, start);
    if (n != end - start || !is_white_space(utf8::decode(text, start, n))) break;
    end = start;
  }
  return text.substr(begin, end - begin);
}

bool is_blank(std::string_view text) { return trim(text).empty(); }

bool is_valid_utf8(std::string_view bytes) { return utf8::valid(bytes); }

std::string to_lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::vector<Char> chars;  // decoded only when a capital sigma needs its context
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8::sequence_length(text, i);
    if (n == 0) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    char32_t c = utf8::decode(text, i, n);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c));
    } else if (c == kCapitalSigma) {
      if (chars.empty()) chars = decode_all(text);
      // decode_all splits the bytes the same way as this loop, so some Char starts at offset i,
      // and lower_bound finds this sigma's index.
      auto at = std::lower_bound(chars.begin(), chars.end(), i, [](const Char& ch, std::size_t offset) { return ch.offset < offset; });
      utf8::append(out, is_final_sigma(chars, static_cast<std::size_t>(at - chars.begin())) ? 0x03C2 : 0x03C3);
    } else {
      const tables::LowerMapping* end = tables::lower_mappings + tables::lower_mappings_count;
      const tables::LowerMapping* found = std::lower_bound(
          tables::lower_mappings, end, c, [](const tables::LowerMapping& m, char32_t value) { return m.code < value; });
      if (found != end && found->code == c) {
        // A mapping may yield several characters, taken in order from lower_pool. Characters
        // without a mapping are copied as their original bytes.
        for (std::size_t k = 0; k < found->length; ++k) utf8::append(out, tables::lower_pool[found->start + k]);
      } else {
        out.append(text, i, n);
      }
    }
    i += n;
  }
  return out;
}

}  // namespace trv::unicode
