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
//     // Optional: what the messages call the record instead of "struct <name>"
//     // (e.g. "struct variant Request::SaveEntity").
//     // static constexpr std::string_view expecting = "struct variant Request::SaveEntity";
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
//   std::map<std::string, T>  object ("a map"); a repeated key: the later value wins
//   another record         object or array form ("struct Name")
//   your own type          specialize Decoder<T> (and Encoder<T> for to_value)
//
// Object form: keys are read in order; unknown keys are skipped (at any depth,
// without recursion and without building them) and may repeat; a declared key given
// twice is refused; after the closing brace the first absent required key, in
// declaration order, is reported. A field declared with field_or_default keeps its
// initial value when absent (also as a missing trailing element of the array form).
//
// Array form: the values in declaration order. Too few: "invalid length <n>,
// expected struct X with <k> elements". Too many: "trailing characters" at the first
// surplus element when reading text with positions; when reading a value in memory
// (from_value, or from_text with positions = false) "invalid length <total>,
// expected <k> elements in sequence".
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::json {

// Specialize per record type (see above). The primary template marks "no record".
template <class T>
struct RecordInfo {
  using not_specialized = void;
};

template <class Owner, class Member>
struct Field {
  std::string_view key;
  Member Owner::*member;
  bool use_default_when_absent;  // absent keeps the member's initial value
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

// Specialize for types that read themselves (tagged unions, enums by name, ...):
//   template <> struct Decoder<MyType> {
//     static std::expected<MyType, Error> read(Reader& reader);
//   };
// A decoder either takes the whole value (reader.read_value()) and decides, handing
// parts to from_value<Part>(...), or drives the token API of Reader below. It must
// consume exactly one value. Errors it makes itself come from reader.error_here()
// (positioned after what was consumed); an error without position that it returns
// (e.g. from from_value) is given the position where the enclosing object or array
// ends, as the reader does for record-level failures.
template <class T>
struct Decoder {
  using not_specialized = void;
};

// Specialize to let to_value write your own type:
//   template <> struct Encoder<MyType> { static Value write(const MyType&); };
template <class T>
struct Encoder {
  using not_specialized = void;
};

struct ReadOptions {
  int max_depth = kDefaultMaxDepth;
  // When false, errors carry no position (line 0): the text is parsed whole first
  // (a repeated key then keeps its later value) and read like from_value, as the
  // command layer reads request texts.
  bool positions = true;
  // With positions = false: the text is parsed with repeated keys kept, so a declared
  // key given twice is refused ("duplicate field `x`") as when reading text, while
  // values read whole (json::Value members) still keep the later of repeated keys.
  // Also applies to a Reader over a value parsed with RepeatedKeys::Kept.
  bool refuse_repeated_fields = false;
};

// The reader that record reading and decoders drive. It reads either JSON text or a
// Value in memory (then no error has a position).
//
// Token API (text positions as in Error): peek() tells the kind of the next value
// without consuming it. An object is read as begin_object(), then next_key() until it
// answers nullopt, reading or skipping exactly one value after each key, then
// end_object(). An array is begin_array(), then next_element() until false, one value
// after each true, then end_array(). Scalars are read with read_scalar() or the typed
// readers, which refuse other kinds with "invalid type" naming what was expected.
class Reader {
 public:
  enum class Kind { Null, Bool, Number, String, Array, Object };

  explicit Reader(std::string_view text, ReadOptions options = {});
  explicit Reader(const Value& root, ReadOptions options = {});
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;

  // Reads any supported type (see the list at the top of this file).
  template <class T>
  std::expected<T, Error> read();

  // Kind of the next value; syntax errors at the end of the text or at a byte that
  // begins no value.
  std::expected<Kind, Error> peek();

  // The next value whole. Depth-capped; a repeated key keeps the later value.
  std::expected<Value, Error> read_value();
  // Skips the next value without building it (no depth cap, no recursion).
  std::expected<void, Error> skip_value();

  // Null, boolean, number or string as a Value; an array or object is refused as
  // "invalid type: sequence/map, expected <expected>".
  std::expected<Value, Error> read_scalar(std::string_view expected);
  std::expected<std::string, Error> read_string(std::string_view expected = "a string");
  std::expected<bool, Error> read_bool(std::string_view expected = "a boolean");
  // Any number as a double.
  std::expected<double, Error> read_f64(std::string_view expected = "f64");
  // A JSON integer within the range of Int ("invalid value" outside it).
  template <class Int>
  std::expected<Int, Error> read_integer(std::string_view expected);

  // A text that must be one of `variants` (a unit-only enum); answers its index.
  // Unknown: "unknown variant `x`, expected one of `a`, `b`, `c`".
  std::expected<std::size_t, Error> read_variant(std::span<const std::string_view> variants);

  std::expected<void, Error> begin_object(std::string_view expected = "a map");
  std::expected<std::optional<std::string>, Error> next_key();
  std::expected<void, Error> end_object();
  std::expected<void, Error> begin_array(std::string_view expected = "a sequence");
  std::expected<bool, Error> next_element();
  std::expected<void, Error> end_array();

  // After the top-level value: only white space may follow ("trailing characters").
  std::expected<void, Error> finish();

  // "invalid type: <found>, expected <expected>" for the next value: a scalar is
  // consumed and the error placed after it; an array or object is left in place and
  // the error placed before it.
  Error invalid_type(std::string_view expected);
  // "invalid type: <found of value>, expected <expected>" / "invalid value: ..." for a
  // value already consumed, placed after it.
  Error invalid_type_of(const Value& value, std::string_view expected) const;
  Error invalid_value_of(const Value& value, std::string_view expected) const;
  // A decoder's own message, placed after what has been consumed.
  Error error_here(std::string message) const;
  // Ends the innermost open object or array after a failure inside it, the way the
  // reader does for record-level failures, and gives an error without position the
  // position there. Answers the error.
  Error fail_in_container(Error error);

  bool reads_text() const { return root_ == nullptr; }
  const ReadOptions& options() const { return options_; }

 private:
  struct Frame {
    bool object;
    bool first = true;
    const Value* container = nullptr;  // value mode
    std::size_t index = 0;             // value mode: next element / member
    bool key_taken = false;            // value mode: next_key answered, value pending
  };

  // text mode
  struct Position {
    std::size_t line;
    std::size_t column;
  };
  Position position_of(std::size_t index) const;
  Error error_at(std::string message, std::size_t index) const;
  Error syntax_peek(const char* message) const;
  Error syntax_at(const char* message) const;
  void skip_ws();
  int peek_byte() const;
  std::expected<void, Error> take_colon();
  std::expected<Kind, Error> peek_text();
  std::expected<void, Error> parse_ident(std::string_view rest);
  bool skip_plain_string_bytes();
  std::expected<std::string, Error> parse_string();
  std::expected<void, Error> parse_string_into(std::string& out);
  std::expected<void, Error> ignore_string();
  std::expected<void, Error> parse_escape(std::string& out);
  std::expected<std::uint16_t, Error> decode_hex_escape();
  std::expected<void, Error> parse_number(Value& out);
  std::expected<void, Error> ignore_number();
  std::expected<Value, Error> parse_scalar_text();
  std::expected<Value, Error> read_value_text();
  std::expected<void, Error> read_value_into(Value& out);
  std::expected<void, Error> read_scalar_into(Value& out);
  std::expected<void, Error> read_array_into(Value& out);
  std::expected<void, Error> read_object_into(Value& out);
  std::expected<void, Error> skip_value_text();
  std::expected<void, Error> enter(bool object);
  std::expected<void, Error> begin_container(bool object, std::string_view expected);
  std::expected<std::optional<int>, Error> next_entry_text(char close, const char* eof_container,
                                                           const char* expected_comma_or_end);
  std::expected<void, Error> close_container_text(char close, const char* eof_container);
  void close_after_failure();

  // value mode
  const Value* current() const;
  void advance();

  std::string_view text_;
  std::size_t pos_ = 0;
  bool pending_colon_ = false;
  const Value* root_ = nullptr;
  bool root_done_ = false;
  ReadOptions options_;
  std::vector<Frame> frames_;
  bool keep_repeated_keys_ = false;  // set by parse(..., RepeatedKeys::Kept)
  // Entries of the arrays and objects being read, innermost last.
  std::vector<Value> open_elements_;
  std::vector<Object::Member> open_members_;

  friend std::expected<Value, Error> parse(std::string_view text, int max_depth, RepeatedKeys repeated);
};

// Reads one value of type T from the whole text (white space around it allowed,
// nothing else after it: "trailing characters").
template <class T>
std::expected<T, Error> from_text(std::string_view text, ReadOptions options = {});

// Reads T from a value already in memory; errors carry no position.
template <class T>
std::expected<T, Error> from_value(const Value& value);

// Writes a value of any supported type: a declared record as a JSON object with its
// keys in declaration order (optional members absent -> null), vectors as arrays,
// maps as objects. Sort with write(v, KeyOrder::Sorted) for replies.
template <class T>
Value to_value(const T& record);

// Appends write(to_value(record)) (keys in byte order) without building the value: a
// declared record writes its fields in the sorted order of their keys, straight from
// its members, so a long list of records costs one pass.
template <class T>
void write_sorted(std::string& out, const T& record);

// What "invalid type"/"invalid value" messages call a value: null, boolean `true`,
// integer `5`, floating point `2.0`, string "abc", sequence, map.
std::string found_text(const Value& value);
// "unknown variant `x`, expected one of `a`, `b`, `c`" (one: "expected `a`", two:
// "expected `a` or `b`", none: "there are no variants").
std::string unknown_variant_text(std::string_view found, std::span<const std::string_view> variants);
// The text in double quotes with the escapes of a debug form: \" \\ \n \r \t \0,
// other control characters as \u{1b}; everything else as it is.
std::string debug_quoted(std::string_view text);

}  // namespace trv::json

#include "trv/common/detail/record_impl.hpp"
