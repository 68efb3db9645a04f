// RFC 4648 Base64 with the standard alphabet and canonical padding. Decoding is
// strict and reports the first fault in the order a quad-by-quad decoder meets it.
#include "trv/common/base64.hpp"

#include <array>

namespace trv::base64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
// Marks bytes outside the alphabet in the lookup table; no 6-bit value (0 to 63) can equal it.
constexpr std::uint8_t kInvalid = 0xFF;
constexpr char kPad = '=';

// Builds the reverse lookup at compile time: every byte starts as kInvalid and each alphabet
// character then maps to its index, so '=' stays invalid and the decoder must recognise padding
// itself.
constexpr std::array<std::uint8_t, 256> make_table() {
  std::array<std::uint8_t, 256> table{};
  for (auto& entry : table) entry = kInvalid;
  for (std::uint8_t i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  return table;
}
constexpr std::array<std::uint8_t, 256> kTable = make_table();

// The symbol is given as its byte value in decimal and the offset counts from zero, e.g. "Invalid
// symbol 10, offset 8." for a line feed at offset 8.
std::unexpected<std::string> invalid_symbol(std::size_t offset, unsigned char symbol) {
  return std::unexpected("Invalid symbol " + std::to_string(symbol) + ", offset " + std::to_string(offset) + ".");
}

}  // namespace

std::string encode(std::span<const std::uint8_t> bytes) {
  std::string out;
  // Every started group of three bytes gives four characters: 4 bytes reserve (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    std::uint32_t n = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(kAlphabet[(n >> 6) & 63]);
    out.push_back(kAlphabet[n & 63]);
  }
  // One or two bytes remain. One gives two symbols and "==", two give three symbols and "=". For
  // the single byte 0x4D, n is 0x4D0000, the indices are 19 and 16, and the output is "TQ==".
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    std::uint32_t n = std::uint32_t{bytes[i]} << 16;
    if (rest == 2) n |= std::uint32_t{bytes[i + 1]} << 8;
    out.push_back(kAlphabet[(n >> 18) & 63]);
    out.push_back(kAlphabet[(n >> 12) & 63]);
    out.push_back(rest == 2 ? kAlphabet[(n >> 6) & 63] : kPad);
    out.push_back(kPad);
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

std::expected<std::vector<std::uint8_t>, std::string> decode(std::string_view text) {
  const std::size_t length = text.size();
  const std::size_t remainder = length % 4;
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };

  // A lone trailing symbol that is not in the alphabet (a final line feed, say) is
  // reported before anything else.
  if (remainder == 1 && at(length - 1) != kPad && kTable[at(length - 1)] == kInvalid)
    return invalid_symbol(length - 1, at(length - 1));

  // Every quad but the last is decoded plainly; the last one may hold padding.
  const std::size_t body = length - remainder - (remainder == 0 && length > 0 ? 4 : 0);
  std::vector<std::uint8_t> out;
  out.reserve(length / 4 * 3 + 3);
  // When the length is a multiple of four, the last quad is kept out of the body; otherwise the
  // incomplete end is. Length 8 gives a body of 4 and a tail of 4, length 6 a body of 4 and a tail
  // of 2, and length 0 neither.
  for (std::size_t i = 0; i < body; i += 4) {
    std::uint32_t n = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      std::uint8_t morsel = kTable[at(i + k)];
      if (morsel == kInvalid) return invalid_symbol(i + k, at(i + k));
      n = (n << 6) | morsel;
    }
    out.push_back(static_cast<std::uint8_t>(n >> 16));
    out.push_back(static_cast<std::uint8_t>(n >> 8));
    out.push_back(static_cast<std::uint8_t>(n));
  }

  std::array<std::uint8_t, 4> morsels{};
  std::size_t morsel_count = 0;
  std::size_t padding_count = 0;
  std::size_t first_padding = 0;
  unsigned char last_symbol = 0;
  for (std::size_t i = body; i < length; ++i) {
    const unsigned char symbol = at(i);
    if (symbol == kPad) {
      // Padding may stand only in the third and fourth places of the last quad.
      if (i - body < 2) return invalid_symbol(i, symbol);
      if (padding_count == 0) first_padding = i;
      ++padding_count;
      continue;
    }
    // A data symbol after padding is reported at the first '='.
    if (padding_count > 0) return invalid_symbol(first_padding, kPad);
    if (kTable[symbol] == kInvalid) return invalid_symbol(i, symbol);
    last_symbol = symbol;
    morsels[morsel_count++] = kTable[symbol];
  }
  // Fewer than two data symbols cannot make a byte, and the reported length counts data symbols
  // only. Empty input passes and decodes to nothing.
  if (length > 0 && morsel_count < 2) return std::unexpected("Invalid input length: " + std::to_string(body + morsel_count));
  // Padding is required: two symbols need "==" and three need "=", so an unpadded "QQ" fails here.
  if ((padding_count + morsel_count) % 4 != 0) return std::unexpected(std::string("Invalid padding"));

  const std::size_t tail_bytes = morsel_count * 6 / 8;
  std::uint32_t n = (std::uint32_t{morsels[0]} << 26) | (std::uint32_t{morsels[1]} << 20) |
                    (std::uint32_t{morsels[2]} << 14) | (std::uint32_t{morsels[3]} << 8);
  // The mask covers the bits below the decoded bytes, which a canonical encoder leaves zero. For
  // "TR==" the tail gives one byte and the mask is 0x00FFFFFF. 'R' (17) leaves a set bit under
  // that mask, so the last symbol is refused.
  const std::uint32_t unused = ~std::uint32_t{0} >> (tail_bytes * 8);
  if (morsel_count > 0 && (n & unused) != 0)
    return std::unexpected("Invalid last symbol " + std::to_string(last_symbol) + ", offset " +
                           std::to_string(body + morsel_count - 1) + ".");
  for (std::size_t k = 0; k < tail_bytes; ++k) out.push_back(static_cast<std::uint8_t>(n >> (24 - 8 * k)));
  return out;
}

}  // namespace trv::base64
