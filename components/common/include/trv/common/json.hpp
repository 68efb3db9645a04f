#pragma once
// JSON values, the strict text reader and the two compact writers.
//
// Numbers keep their lexical kind: 5 is an integer, 5.0 and 1e3 are doubles, and
// each is written back the way it was read. Objects keep their members in the order
// they were added; the sorted writer orders keys by bytes at every depth, the
// ordered writer keeps insertion order (for documents whose key order is declared).
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "trv/common/error.hpp"

namespace trv::json {

class Value;

class Object {
 public:
  using Member = std::pair<std::string, Value>;

  Object();
  // Takes the members as they are (a repeated key stays, as with push_back).
  explicit Object(std::vector<Member> members);
  Object(const Object&);
  Object(Object&&) noexcept;
  Object& operator=(const Object&);
  Object& operator=(Object&&) noexcept;
  ~Object();

  const Value* find(std::string_view key) const;
  Value* find(std::string_view key);
  bool contains(std::string_view key) const { return find(key) != nullptr; }
  // Replaces the value of an existing key in place, or appends a new member.
  Value& set(std::string key, Value value);
  // Appends without looking for an existing key (for building objects whose keys
  // are known to differ; a duplicate made this way is refused by record reading).
  void push_back(std::string key, Value value);
  bool erase(std::string_view key);
  // Whether some key stands twice (kept so by RepeatedKeys::Kept or push_back).
  bool repeats_a_key() const;

  std::size_t size() const;
  bool empty() const;
  const Member& at(std::size_t index) const;
  Member& at(std::size_t index);
  std::vector<Member>::const_iterator begin() const;
  std::vector<Member>::const_iterator end() const;
  std::vector<Member>::iterator begin();
  std::vector<Member>::iterator end();

  friend bool operator==(const Object&, const Object&);

 private:
  // Held directly (a vector may name a type not yet complete), so empty objects
  // cost no allocation and moves only hand over the buffer.
  std::vector<Member> members_;
};

using Array = std::vector<Value>;

enum class Type { Null, Bool, Int, UInt, Double, String, Array, Object };

class Value {
 public:
  Value() = default;  // null
  Value(std::nullptr_t) {}
  Value(bool b) : data_(b) {}
  Value(int v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long v) : data_(static_cast<std::int64_t>(v)) {}
  Value(long long v) : data_(static_cast<std::int64_t>(v)) {}
  // Non-negative integers above INT64_MAX are held as UInt; smaller ones as Int.
  Value(unsigned v) : data_(static_cast<std::int64_t>(v)) {}
  Value(unsigned long v);
  Value(unsigned long long v);
  Value(double d) : data_(d) {}
  Value(const char* s) : data_(std::string(s)) {}
  Value(std::string s) : data_(std::move(s)) {}
  Value(std::string_view s) : data_(std::string(s)) {}
  Value(Array a) : data_(std::move(a)) {}
  Value(Object o) : data_(std::move(o)) {}

  Value(const Value&);
  Value(Value&&) noexcept;
  Value& operator=(const Value&);
  Value& operator=(Value&&) noexcept;
  // Tears nested containers down with an explicit stack, so a value nested far
  // deeper than the reader allows (only possible when built in code) cannot
  // exhaust the call stack.
  ~Value() {
    if (has_children()) tear_down_children();
  }

  // Optional helpers: nullopt becomes null.
  template <class T>
  static Value from_optional(const std::optional<T>& v) {
    return v ? Value(*v) : Value();
  }

  Type type() const { return static_cast<Type>(data_.index()); }
  bool is_null() const { return type() == Type::Null; }
  bool is_bool() const { return type() == Type::Bool; }
  bool is_integer() const { return type() == Type::Int || type() == Type::UInt; }
  bool is_double() const { return type() == Type::Double; }
  bool is_number() const { return is_integer() || is_double(); }
  bool is_string() const { return type() == Type::String; }
  bool is_array() const { return type() == Type::Array; }
  bool is_object() const { return type() == Type::Object; }

  // Checked accessors: nullopt / nullptr when the value is of another kind.
  std::optional<bool> as_bool() const;
  std::optional<std::int64_t> as_i64() const;   // Int, or UInt that fits
  std::optional<std::uint64_t> as_u64() const;  // non-negative Int, or UInt
  std::optional<double> as_f64() const;         // any number
  const std::string* as_string() const { return std::get_if<std::string>(&data_); }
  std::string* as_string() { return std::get_if<std::string>(&data_); }
  const Array* as_array() const { return std::get_if<Array>(&data_); }
  Array* as_array() { return std::get_if<Array>(&data_); }
  const Object* as_object() const { return std::get_if<Object>(&data_); }
  Object* as_object() { return std::get_if<Object>(&data_); }

  // Member lookup on an object; nullptr for a missing key or a non-object.
  const Value* get(std::string_view key) const;
  Value* get(std::string_view key);

  friend bool operator==(const Value&, const Value&);

 private:
  bool has_children() const;
  void tear_down_children() noexcept;

  std::variant<std::monostate, bool, std::int64_t, std::uint64_t, double, std::string, Array, Object>
      data_;
};

// Defined here, where Value is complete, so that moves and the size look-ups inline.
inline Object::Object() = default;
inline Object::Object(std::vector<Member> members) : members_(std::move(members)) {}
inline Object::Object(const Object&) = default;
inline Object::Object(Object&&) noexcept = default;
inline Object& Object::operator=(const Object&) = default;
inline Object& Object::operator=(Object&&) noexcept = default;
inline Object::~Object() = default;
inline std::size_t Object::size() const { return members_.size(); }
inline bool Object::empty() const { return members_.empty(); }
inline std::vector<Object::Member>::const_iterator Object::begin() const { return members_.cbegin(); }
inline std::vector<Object::Member>::const_iterator Object::end() const { return members_.cend(); }
inline std::vector<Object::Member>::iterator Object::begin() { return members_.begin(); }
inline std::vector<Object::Member>::iterator Object::end() { return members_.end(); }

inline Value::Value(const Value&) = default;
inline Value::Value(Value&&) noexcept = default;
inline Value& Value::operator=(const Value&) = default;
inline Value& Value::operator=(Value&&) noexcept = default;

inline bool Value::has_children() const {
  if (const Array* a = as_array()) return !a->empty();
  if (const Object* o = as_object()) return !o->empty();
  return false;
}

// The member `key` of an object; a null value for a missing key or a non-object, so
// absent members of a document read as null.
const Value& member(const Value& owner, std::string_view key);

// Position of a reading failure: 1-based line, column = bytes consumed on that line
// where reading stopped. Line 0 means "no position" (errors raised on a value that
// was already read, not on text).
struct Error {
  std::string message;
  std::size_t line = 0;
  std::size_t column = 0;

  // "<message> at line L column C", or the message alone when line is 0.
  std::string text() const;

  friend bool operator==(const Error&, const Error&) = default;
};

// A reading failure as the core reports it: an AppError holding Error::text().
inline AppError to_app_error(const Error& error) { return AppError(error.text()); }

inline constexpr int kDefaultMaxDepth = 128;

// What parse() does with a key given twice in one object.
enum class RepeatedKeys {
  // The later value replaces the earlier one, which keeps its place.
  LaterWins,
  // Both members stay, in text order, so record reading over the value can refuse a
  // declared key given twice (see ReadOptions::refuse_repeated_fields).
  Kept,
};

// Reads exactly one JSON value with white space around it. Depth-capped: at most
// max_depth - 1 nested arrays/objects, deeper gives "recursion limit exceeded".
std::expected<Value, Error> parse(std::string_view text, int max_depth = kDefaultMaxDepth,
                                  RepeatedKeys repeated = RepeatedKeys::LaterWins);

// Applies RepeatedKeys::LaterWins to a value at every depth (no recursion).
void merge_repeated_keys(Value& value);

// The stored-column helper: text that does not parse becomes null.
Value json_value(std::string_view text);

enum class KeyOrder { Sorted, Inserted };

// Compact text. Doubles in the shortest form that reads back, ".0" on whole values,
// null when not finite; integers as digits; non-ASCII written raw; only '"', '\\'
// and control characters escaped (\n, \t, \r, \b, \f, else \u00XX).
std::string write(const Value& value, KeyOrder order = KeyOrder::Sorted);

// Whether `text` is exactly what write(json_value(text)) gives: one value, compact,
// keys in ascending byte order, numbers and escapes as the writer prints them. Answers
// false wherever it cannot tell in one quick pass (false says nothing against the text).
bool is_written_sorted(std::string_view text);
// Appends write(json_value(stored)): the stored text itself when it already is that,
// so the documents of a large reply are copied rather than parsed and written again.
void write_stored(std::string& out, std::string_view stored);

// Appends a JSON string literal (quotes and escapes) to out.
void write_string(std::string& out, std::string_view text);
// Appends a double in the JSON form (see number_format.hpp).
void write_double(std::string& out, double value);
// Appends the written value (same rules as write()).
void write_to(std::string& out, const Value& value, KeyOrder order = KeyOrder::Sorted);

// Streaming writer for documents written field by field in a declared order
// (the optimizer result, the nesting result, progress messages). It writes
// compact text and takes care of commas.
class Writer {
 public:
  Writer& begin_object();
  Writer& end_object();
  Writer& begin_array();
  Writer& end_array();
  Writer& key(std::string_view k);
  Writer& null();
  Writer& boolean(bool b);
  Writer& integer(std::int64_t v);
  Writer& unsigned_integer(std::uint64_t v);
  Writer& number(double v);  // JSON double form, null when not finite
  Writer& string(std::string_view s);
  Writer& value(const Value& v, KeyOrder order = KeyOrder::Sorted);
  // Splices already-written JSON text as one value.
  Writer& raw(std::string_view json_text);

  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }
  // Room for a text of about this many bytes: a large document is then written into
  // one block instead of being copied into ever larger ones.
  void reserve(std::size_t bytes) { out_.reserve(bytes); }

 private:
  void before_value();
  std::string out_;
  std::vector<bool> first_in_container_;
  bool after_key_ = false;
};

}  // namespace trv::json
