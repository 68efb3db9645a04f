/*
 * Hashes memo keys: whole eight-byte words go through mix64 one at a time, then the leftover bytes
 * as one packed word.
 */
#include "compact_memo.hpp"

namespace optimizer_wasm {

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes) {
  std::uint64_t h = 0x9e3779b97f4a7c15ULL ^ bytes.size();
  std::size_t i = 0;
  for (; i + 8 <= bytes.size(); i += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes.data() + i, 8);
    h = mix64(h ^ word);
  }
  std::uint64_t tail = 0;
  // Up to seven leftover bytes pack low byte first; the length in the seed keeps "a" and "a\0"
  // apart.
  for (std::size_t shift = 0; i < bytes.size(); ++i, shift += 8) tail |= std::uint64_t{bytes[i]} << shift;
  return mix64(h ^ tail ^ 0x2545f4914f6cdd1dULL);
}

}  // namespace optimizer_wasm
