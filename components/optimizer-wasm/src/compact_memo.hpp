#pragma once
// The searches remember the states they have seen. Keys are short byte strings
// (varint-packed counts) kept in one arena, and the table stops taking new keys
// once a memory budget is spent, so a long search cannot run the process out of
// memory: past the budget, states are merely looked up, never added.
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <vector>

namespace optimizer_wasm {

// Default budget of one search's memory of states.
inline constexpr std::size_t kMemoBudgetBytes = std::size_t{640} << 20;

// Builds a key: unsigned values as LEB128 varints.
class KeyBuilder {
 public:
  void clear() { bytes_.clear(); }
  void add(std::uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<std::uint8_t>(v | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<std::uint8_t>(v));
  }
  // Signed values zig-zag encoded, so small negatives stay short.
  void add_signed(std::int64_t v) {
    add((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  std::uint64_t hash() const;

 private:
  std::vector<std::uint8_t> bytes_;
};

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes);

inline std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

template <class Value>
class CompactMemo {
 public:
  explicit CompactMemo(std::size_t budget_bytes = kMemoBudgetBytes) : budget_(budget_bytes) { rehash(1024); }

  // The value stored under the key, or nullptr.
  Value* find(std::span<const std::uint8_t> key, std::uint64_t hash) {
    std::size_t slot = hash & mask_;
    while (true) {
      Slot& s = slots_[slot];
      if (s.key == nullptr) return nullptr;
      if (s.hash == hash && s.length == key.size() && std::memcmp(s.key, key.data(), key.size()) == 0)
        return &s.value;
      slot = (slot + 1) & mask_;
    }
  }

  // Adds a key known to be absent. Answers false, storing nothing, once the
  // budget is spent.
  bool insert(std::span<const std::uint8_t> key, std::uint64_t hash, const Value& value) {
    if ((size_ + 1) * 10 > slots_.size() * 7) {
      if (!can_grow()) return false;
      rehash(slots_.size() * 2);
    }
    const std::uint8_t* stored = store_key(key);
    if (stored == nullptr) return false;
    std::size_t slot = hash & mask_;
    while (slots_[slot].key != nullptr) slot = (slot + 1) & mask_;
    slots_[slot] = Slot{hash, stored, static_cast<std::uint32_t>(key.size()), value};
    size_ += 1;
    return true;
  }

  std::size_t size() const { return size_; }
  std::size_t bytes_used() const { return slots_.size() * sizeof(Slot) + arena_bytes_; }

 private:
  struct Slot {
    std::uint64_t hash = 0;
    const std::uint8_t* key = nullptr;
    std::uint32_t length = 0;
    Value value{};
  };
  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;

  bool can_grow() const { return slots_.size() * 3 * sizeof(Slot) + arena_bytes_ <= budget_; }

  const std::uint8_t* store_key(std::span<const std::uint8_t> key) {
    if (key.empty()) return reinterpret_cast<const std::uint8_t*>(&kEmptyKey);
    if (blocks_.empty() || block_used_ + key.size() > block_size_) {
      const std::size_t size = std::max(kBlockBytes, key.size());
      if (slots_.size() * sizeof(Slot) + arena_bytes_ + size > budget_) return nullptr;
      blocks_.push_back(std::make_unique<std::uint8_t[]>(size));
      block_size_ = size;
      block_used_ = 0;
      arena_bytes_ += size;
    }
    std::uint8_t* out = blocks_.back().get() + block_used_;
    std::memcpy(out, key.data(), key.size());
    block_used_ += key.size();
    return out;
  }

  void rehash(std::size_t capacity) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(capacity, Slot{});
    mask_ = capacity - 1;
    for (const Slot& s : old) {
      if (s.key == nullptr) continue;
      std::size_t slot = s.hash & mask_;
      while (slots_[slot].key != nullptr) slot = (slot + 1) & mask_;
      slots_[slot] = s;
    }
  }

  static constexpr std::uint8_t kEmptyKey = 0;
  std::size_t budget_;
  std::vector<Slot> slots_;
  std::size_t mask_ = 0;
  std::size_t size_ = 0;
  std::vector<std::unique_ptr<std::uint8_t[]>> blocks_;
  std::size_t block_size_ = 0;
  std::size_t block_used_ = 0;
  std::size_t arena_bytes_ = 0;
};

}  // namespace optimizer_wasm
