/*
 * Checks and converts UTF-8 for the common component. sequence_length accepts only the well-formed
 * byte ranges of the Unicode standard. valid walks a whole text with it, and decode turns a
 * sequence it accepted into a code point. append encodes a code point back into the shortest byte
 * form.
 */
#pragma once
// UTF-8 helpers private to components/common.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trv::utf8 {

// Length of the well-formed sequence that starts at text[i] (1 to 4), or 0 when the
// bytes there are not well-formed UTF-8 (overlong forms, surrogates and values above
// U+10FFFF included).
inline std::size_t sequence_length(std::string_view text, std::size_t i) {
  // Callers must pass i < text.size(). Only the reads past text[i] are guarded, by checking `left`
  // first.
  auto byte = [&](std::size_t k) -> unsigned { return static_cast<unsigned char>(text[k]); };
  const std::size_t left = text.size() - i;
  const unsigned b0 = byte(i);
  auto continuation = [&](std::size_t k) { return (byte(k) & 0xC0u) == 0x80u; };
  if (b0 < 0x80) return 1;
  // Lead bytes 0xC0 and 0xC1 are excluded because they could only start overlong two-byte forms.
  if (b0 >= 0xC2 && b0 <= 0xDF) return left >= 2 && continuation(i + 1) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    if (left < 3) return 0;
    const unsigned b1 = byte(i + 1);
    // After 0xE0 the second byte must be at least 0xA0, which rejects overlong forms. After 0xED
    // it must be at most 0x9F, which rejects the surrogates U+D800 to U+DFFF.
    const unsigned low = b0 == 0xE0 ? 0xA0 : 0x80;
    const unsigned high = b0 == 0xED ? 0x9F : 0xBF;
    return b1 >= low && b1 <= high && continuation(i + 2) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    if (left < 4) return 0;
    const unsigned b1 = byte(i + 1);
    // After 0xF0 the second byte must be at least 0x90, which rejects overlong forms. After 0xF4
    // it must be at most 0x8F, which keeps values at or below U+10FFFF; leads 0xF5 and above fall
    // through to 0.
    const unsigned low = b0 == 0xF0 ? 0x90 : 0x80;
    const unsigned high = b0 == 0xF4 ? 0x8F : 0xBF;
    return b1 >= low && b1 <= high && continuation(i + 2) && continuation(i + 3) ? 4 : 0;
  }
  return 0;
}

// An empty text is valid.
inline bool valid(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = sequence_length(text, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// Code point of the well-formed sequence of length n at text[i].
inline char32_t decode(std::string_view text, std::size_t i, std::size_t n) {
  auto byte = [&](std::size_t k) -> char32_t { return static_cast<unsigned char>(text[i + k]); };
  switch (n) {
    case 1: return byte(0);
    case 2: return ((byte(0) & 0x1F) << 6) | (byte(1) & 0x3F);
    case 3: return ((byte(0) & 0x0F) << 12) | ((byte(1) & 0x3F) << 6) | (byte(2) & 0x3F);
    default: return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3F) << 12) | ((byte(2) & 0x3F) << 6) | (byte(3) & 0x3F);
  }
}

// The byte count is chosen by range. For example, 0x20AC is below 0x10000, so it takes three
// bytes: E2 82 AC.
inline void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace trv::utf8
