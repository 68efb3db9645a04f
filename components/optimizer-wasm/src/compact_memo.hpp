#pragma once
// The searches remember the states they have seen. Keys are short byte strings
// (varint-packed counts); each entry lives as one record in an arena (value,
// length, key bytes) and the table holds only hash and record address, so the
// table stays small and dense. The memo stops taking new keys once its memory
// budget is spent: past the budget, states are merely looked up, never added,
// so a long search cannot run the process out of memory.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <vector>

namespace optimizer_wasm {

// Default budget of one search's memory of states.
inline constexpr std::size_t kMemoBudgetBytes = std::size_t{512} << 20;

inline std::uint64_t mix64(std::uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9ULL;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebULL;
  x ^= x >> 31;
  return x;
}

std::uint64_t hash_bytes(std::span<const std::uint8_t> bytes);

// Builds a key: unsigned values as LEB128 varints.
class KeyBuilder {
 public:
  KeyBuilder() : bytes_(64) {}

  void clear() { size_ = 0; }
  void add(std::uint64_t v) {
    if (bytes_.size() - size_ < 10) bytes_.resize(bytes_.size() * 2);
    std::uint8_t* out = bytes_.data() + size_;
    while (v >= 0x80) {
      *out++ = static_cast<std::uint8_t>(v | 0x80);
      v >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(v);
    size_ = static_cast<std::size_t>(out - bytes_.data());
  }
  // Signed values zig-zag encoded, so small negatives stay short.
  void add_signed(std::int64_t v) {
    add((static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63));
  }
  std::span<const std::uint8_t> bytes() const { return {bytes_.data(), size_}; }
  std::uint64_t hash() const { return hash_bytes(bytes()); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t size_ = 0;
};

template <class Value>
class CompactMemo {
  static_assert(std::is_trivially_copyable_v<Value>);

 public:
  explicit CompactMemo(std::size_t budget_bytes = kMemoBudgetBytes) : budget_(budget_bytes) {
    table_ = Table::make(1024);
  }

  // Starts loading the slot a later lookup with this hash reads first.
  void prefetch(std::uint64_t hash) const { __builtin_prefetch(&table_.slots[hash & table_.mask]); }

  // The value stored under the key, or nullptr.
  Value* find(std::span<const std::uint8_t> key, std::uint64_t hash) {
    if (Value* v = table_.find(key, hash)) return v;
    return draining_.slots ? draining_.find(key, hash) : nullptr;
  }

  // Adds a key known to be absent. Answers false, storing nothing, once the
  // budget is spent.
  bool insert(std::span<const std::uint8_t> key, std::uint64_t hash, const Value& value) {
    if (draining_.slots) drain_some();
    if ((table_.size + 1) * 10 > table_.capacity() * 7) {
      if (draining_.slots || !can_grow()) return false;
      // Entries move to the larger table a few at a time with later inserts, so
      // growing never stalls one search state on a copy of the whole table.
      draining_ = std::move(table_);
      drain_position_ = 0;
      table_ = Table::make(draining_.capacity() * 2);
    }
    std::uint8_t* record = store(key, value);
    if (record == nullptr) return false;
    table_.place(hash, record);
    return true;
  }

  std::size_t bytes_used() const { return (table_.capacity() + draining_.capacity()) * sizeof(Slot) + arena_bytes_; }

 private:
  struct Slot {
    std::uint64_t hash;
    std::uint8_t* record;  // nullptr: empty
  };
  struct Record {
    Value value;
    std::uint32_t length;
    // the key bytes follow
  };
  struct Free {
    void operator()(Slot* p) const { std::free(p); }
  };
  struct Table {
    std::unique_ptr<Slot[], Free> slots;
    std::size_t mask = 0;
    std::size_t size = 0;

    // Zeroed memory is an empty table; large blocks come zeroed from the system
    // page by page as they are first touched.
    static Table make(std::size_t capacity) {
      Table t;
      t.slots.reset(static_cast<Slot*>(std::calloc(capacity, sizeof(Slot))));
      if (!t.slots) throw std::bad_alloc();
      t.mask = capacity - 1;
      return t;
    }
    std::size_t capacity() const { return slots ? mask + 1 : 0; }

    Value* find(std::span<const std::uint8_t> key, std::uint64_t hash) const {
      for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const Slot& s = slots[i];
        if (s.record == nullptr) return nullptr;
        if (s.hash != hash) continue;
        Record* record = reinterpret_cast<Record*>(s.record);
        if (record->length == key.size() && std::memcmp(s.record + sizeof(Record), key.data(), key.size()) == 0)
          return &record->value;
      }
    }
    void place(std::uint64_t hash, std::uint8_t* record) {
      std::size_t i = hash & mask;
      while (slots[i].record != nullptr) i = (i + 1) & mask;
      slots[i] = Slot{hash, record};
      size += 1;
    }
  };

  static constexpr std::size_t kBlockBytes = std::size_t{1} << 20;
  static constexpr std::size_t kAlign = alignof(Record);
  static constexpr std::size_t kDrainPerInsert = 8;

  // Growing holds the old and the new table at once.
  bool can_grow() const { return table_.capacity() * 3 * sizeof(Slot) + arena_bytes_ <= budget_; }

  // Copies a few entries of the old table over; records are shared, so a value
  // reached through either table is the same value.
  void drain_some() {
    const std::size_t end = std::min(drain_position_ + kDrainPerInsert, draining_.capacity());
    for (; drain_position_ < end; ++drain_position_) {
      const Slot& s = draining_.slots[drain_position_];
      if (s.record != nullptr) table_.place(s.hash, s.record);
    }
    if (drain_position_ == draining_.capacity()) draining_ = Table{};
  }

  std::uint8_t* store(std::span<const std::uint8_t> key, const Value& value) {
    const std::size_t bytes = (sizeof(Record) + key.size() + kAlign - 1) / kAlign * kAlign;
    if (blocks_.empty() || block_used_ + bytes > block_size_) {
      const std::size_t size = std::max(kBlockBytes, bytes);
      if (bytes_used() + size > budget_) return nullptr;
      blocks_.push_back(std::unique_ptr<Block[]>(new Block[size / sizeof(Block) + 1]));
      block_size_ = size;
      block_used_ = 0;
      arena_bytes_ += size;
    }
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(blocks_.back().get()) + block_used_;
    Record* record = new (out) Record{value, static_cast<std::uint32_t>(key.size())};
    std::memcpy(out + sizeof(Record), key.data(), key.size());
    block_used_ += bytes;
    return reinterpret_cast<std::uint8_t*>(record);
  }

  struct alignas(kAlign) Block {
    std::uint8_t bytes[kAlign];
  };

  std::size_t budget_;
  Table table_;
  Table draining_;
  std::size_t drain_position_ = 0;
  std::vector<std::unique_ptr<Block[]>> blocks_;
  std::size_t block_size_ = 0;
  std::size_t block_used_ = 0;
  std::size_t arena_bytes_ = 0;
};

}  // namespace optimizer_wasm
