#pragma once
// Strict reading (and plain writing) of declared records, so that each record type
// is declared once and every document reports the same fixed texts:
//   "missing field `x`", "duplicate field `x`", "invalid type: <found>, expected <wanted>",
//   "invalid value: <found>, expected <wanted>",
//   "invalid length <n>, expected struct X with <k> elements",
// followed by " at line L column C" when reading text (Error::text()).
//
// Declaring a record:
//
//   struct Allocation { std::string piece_id; std::string lot_id; };
//   template <> struct trv::json::RecordInfo<Allocation> {
//     static constexpr std::string_view name = "Allocation";
//     static constexpr auto fields = std::make_tuple(
//         trv::json::field("pieceId", &Allocation::piece_id),
//         trv::json::field("lotId", &Allocation::lot_id));
//     // Optional: the array form may stop early, missing trailing elements take
//     // their defaults. Without it the array form needs every element.
//     // static constexpr std::size_t min_array_length = 2;
//   };
//
// Member types and how they read:
//   std::string            "a string"
//   bool                   "a boolean"
//   std::int64_t, int32... integer without fraction/exponent in range ("i64", "i32", ...)
//   std::uint64_t, ...     non-negative integer in range ("u64", "u32", ...)
//   double                 any number ("f64")
//   json::Value            any value (depth-capped)
//   std::optional<T>       absent or null -> nullopt, else T
//   std::vector<T>         array ("a sequence")
//   another record         object or array form ("struct Name")
//   your own type          specialize Decoder<T> (below)
//
// Unknown keys are skipped (at any depth, without recursion and without building
// them) and may repeat; a declared key given twice is refused.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::json {

template <class T>
struct RecordInfo;  // specialize per record type

template <class Owner, class Member>
struct Field {
  std::string_view key;
  Member Owner::*member;
  bool use_default_when_absent;  // serde-style default: absent keeps the member's initial value
};

template <class Owner, class Member>
constexpr Field<Owner, Member> field(std::string_view key, Member Owner::*member) {
  return {key, member, false};
}
template <class Owner, class Member>
constexpr Field<Owner, Member> field_or_default(std::string_view key, Member Owner::*member) {
  return {key, member, true};
}

class Reader;

// Specialize for types that read themselves (tagged unions, enums by name, ...).
//   template <> struct Decoder<MyType> {
//     static std::expected<MyType, Error> read(Reader& reader);
//   };
template <class T>
struct Decoder;

struct ReadOptions {
  int max_depth = kDefaultMaxDepth;
  // When false, errors carry no position (line 0), as when a document is read from
  // an already-parsed value rather than from text.
  bool positions = true;
};

// Reads one value of type T from the whole text (white space around it allowed,
// nothing else after it: "trailing characters").
template <class T>
std::expected<T, Error> from_text(std::string_view text, ReadOptions options = {});

// Reads T from a value already in memory; errors carry no position.
template <class T>
std::expected<T, Error> from_value(const Value& value);

// Writes a declared record as a JSON object with its keys in declaration order
// (optional members absent -> null). Sort with write(v, KeyOrder::Sorted) for replies.
template <class T>
Value to_value(const T& record);

}  // namespace trv::json

#include "trv/common/detail/record_impl.hpp"
