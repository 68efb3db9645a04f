/*
 * Turns JSON into C++ records and back, driven by a compile-time field table
 * `RecordInfo<T>::fields` whose entries carry a key, a member pointer and a
 * `use_default_when_absent` flag. Reading starts at `Reader::read<T>`, which hands off to
 * `read_any`. That picks, in a fixed order, a custom `Decoder`, the record path (object or
 * positional array), `Value`, scalars, optionals, vectors or string maps, and recurses through
 * `Reader::read` for nested members. Writing has two routes over the same type dispatch.
 * `to_value` builds a `Value`, while `write_sorted_value` appends compact text directly, with
 * record keys emitted in byte order.
 */
#pragma once
// Template machinery behind record.hpp; include record.hpp, not this file.
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace trv::json {

namespace detail {

// Each of these concepts holds when the named template has no nested `not_specialized` type, which
// is how a declared record, decoder or encoder is told apart from the unspecialised template.
template <class T>
concept DeclaredRecord = !requires { typename RecordInfo<T>::not_specialized; };
template <class T>
concept OwnDecoder = !requires { typename Decoder<T>::not_specialized; };
template <class T>
concept OwnEncoder = !requires { typename Encoder<T>::not_specialized; };

// These traits let `read_any`, `write_sorted_value` and `to_value` branch on optional, vector and
// string-keyed map types with any comparator or allocator.
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T, class A>
struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T>
struct IsStringMap : std::false_type {};
template <class T, class C, class A>
struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

// Gives the type label used in reader errors, chosen by signedness and byte size; for example
// `std::uint16_t` gives "u16" and a 64-bit `long` gives "i64".
template <class Int>
constexpr std::string_view integer_name() {
  if constexpr (std::is_signed_v<Int>) {
    if constexpr (sizeof(Int) == 1) return "i8";
    else if constexpr (sizeof(Int) == 2) return "i16";
    else if constexpr (sizeof(Int) == 4) return "i32";
    else return "i64";
  } else {
    if constexpr (sizeof(Int) == 1) return "u8";
    else if constexpr (sizeof(Int) == 2) return "u16";
    else if constexpr (sizeof(Int) == 4) return "u32";
    else return "u64";
  }
}

// A record may override its error description with `expecting`; otherwise it reads as "struct
// <name>".
template <class T>
std::string record_expecting() {
  using Info = RecordInfo<T>;
  if constexpr (requires { Info::expecting; })
    return std::string(Info::expecting);
  else
    return "struct " + std::string(Info::name);
}

// The number of entries in the field tuple, which fixes the size of the `seen` flags and the index
// sequences used below.
template <class T>
constexpr std::size_t field_count() {
  return std::tuple_size_v<std::remove_cvref_t<decltype(RecordInfo<T>::fields)>>;
}

// In the array form, an element may be left off only at positions at or past this length, or where
// the field has a default; without `min_array_length` every field must be present.
template <class T>
constexpr std::size_t min_array_length() {
  using Info = RecordInfo<T>;
  if constexpr (requires { Info::min_array_length; })
    return Info::min_array_length;
  else
    return field_count<T>();
}

std::string invalid_length_text(std::size_t found, std::string_view expecting, std::size_t count);

// The plain member type behind field I's member pointer, used to choose how that field is read.
template <class T, std::size_t I>
using FieldMember =
    std::remove_cvref_t<decltype(std::declval<T&>().*(std::get<I>(RecordInfo<T>::fields).member))>;

// The `||` fold stops at the first matching key, so the lowest declared index wins; for keys
// {"a","b"} the key "b" gives 1, and an unknown key gives -1.
template <class T, std::size_t... I>
int field_index([[maybe_unused]] std::string_view key, std::index_sequence<I...>) {
  int found = -1;
  (void)((std::get<I>(RecordInfo<T>::fields).key == key ? (found = static_cast<int>(I), true) : false) || ...);
  return found;
}

template <class T, std::size_t I>
std::expected<void, Error> read_field(Reader& reader, T& out) {
  constexpr auto& f = std::get<I>(RecordInfo<T>::fields);
  auto value = reader.template read<FieldMember<T, I>>();
  if (!value) return std::unexpected(std::move(value.error()));
  out.*(f.member) = std::move(*value);
  return {};
}

template <class T, std::size_t... I>
std::expected<void, Error> read_field_at([[maybe_unused]] Reader& reader, [[maybe_unused]] T& out, [[maybe_unused]] std::size_t index, std::index_sequence<I...>) {
  std::expected<void, Error> result;
  (void)((index == I ? (result = read_field<T, I>(reader, out), true) : false) || ...);
  return result;
}

// An absent field: true when it may be absent (then it is reset to nullopt or keeps
// its default).
template <class T, std::size_t I>
bool absent_field(T& out) {
  // The default flag is tested first, so a defaulted optional keeps the value it has from `T{}`
  // rather than being reset to nullopt.
  constexpr auto& f = std::get<I>(RecordInfo<T>::fields);
  if (f.use_default_when_absent) return true;
  if constexpr (IsOptional<FieldMember<T, I>>::value) {
    out.*(f.member) = std::nullopt;
    return true;
  }
  // A required, non-optional field: the caller reports it as missing.
  return false;
}

// Returns false for an index outside the fields, since `ok` starts false.
template <class T, std::size_t... I>
bool absent_field_at([[maybe_unused]] T& out, [[maybe_unused]] std::size_t index, std::index_sequence<I...>) {
  bool ok = false;
  (void)((index == I ? (ok = absent_field<T, I>(out), true) : false) || ...);
  return ok;
}

template <class T, std::size_t I>
bool field_has_default() {
  return std::get<I>(RecordInfo<T>::fields).use_default_when_absent;
}

template <class T, std::size_t... I>
bool field_has_default_at([[maybe_unused]] std::size_t index, std::index_sequence<I...>) {
  bool result = false;
  (void)((index == I ? (result = field_has_default<T, I>(), true) : false) || ...);
  return result;
}

template <class T, std::size_t... I>
std::string_view field_key_at([[maybe_unused]] std::size_t index, std::index_sequence<I...>) {
  std::string_view key;
  (void)((index == I ? (key = std::get<I>(RecordInfo<T>::fields).key, true) : false) || ...);
  return key;
}

// Reads an object form. It skips unknown keys, refuses a declared key given twice, then checks
// every declared key that was not seen before closing the object.
template <class T>
std::expected<T, Error> read_record_object(Reader& reader, const std::string& expecting) {
  constexpr std::size_t n = field_count<T>();
  using Indices = std::make_index_sequence<n>;
  if (auto begun = reader.begin_object(expecting); !begun) return std::unexpected(std::move(begun.error()));
  T out{};
  // One flag per declared field; these drive the duplicate check in the loop and the missing-field
  // pass after it.
  std::array<bool, n> seen{};
  for (;;) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    int index = field_index<T>(**key, Indices{});
    // An unknown key's value is skipped so the reader stays positioned at the next key.
    if (index < 0) {
      if (auto skipped = reader.skip_value(); !skipped) return std::unexpected(std::move(skipped.error()));
      continue;
    }
    // A repeat reaches this point only when the reader yields both copies of a key, as with values
    // parsed under `RepeatedKeys::Kept`.
    if (seen[static_cast<std::size_t>(index)])
      return std::unexpected(reader.fail_in_container(Error{"duplicate field `" + **key + "`"}));
    seen[static_cast<std::size_t>(index)] = true;
    if (auto read = read_field_at(reader, out, static_cast<std::size_t>(index), Indices{}); !read)
      return std::unexpected(reader.fail_in_container(std::move(read.error())));
  }
  // This runs before `end_object`, so `fail_in_container` still reports the error from inside this
  // object. Only the first missing field is reported.
  for (std::size_t i = 0; i < n; ++i) {
    if (seen[i] || absent_field_at(out, i, Indices{})) continue;
    return std::unexpected(
        reader.fail_in_container(Error{"missing field `" + std::string(field_key_at<T>(i, Indices{})) + "`"}));
  }
  if (auto ended = reader.end_object(); !ended) return std::unexpected(std::move(ended.error()));
  return out;
}

// Reads the positional form: element i fills field i. For three fields with `min_array_length` 2,
// the array [1,2] leaves the third field to `absent_field_at`, while [1] fails with
// `invalid_length_text(1, expecting, 3)`.
template <class T>
std::expected<T, Error> read_record_array(Reader& reader, const std::string& expecting) {
  constexpr std::size_t n = field_count<T>();
  using Indices = std::make_index_sequence<n>;
  if (auto begun = reader.begin_array(expecting); !begun) return std::unexpected(std::move(begun.error()));
  T out{};
  for (std::size_t i = 0; i < n; ++i) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      if (i >= min_array_length<T>() || field_has_default_at<T>(i, Indices{})) {
        // The result is ignored here. A non-optional field without a default that is allowed off
        // the end keeps its value from `T{}`.
        absent_field_at(out, i, Indices{});
        continue;
      }
      return std::unexpected(reader.fail_in_container(Error{invalid_length_text(i, expecting, n)}));
    }
    if (auto read = read_field_at(reader, out, i, Indices{}); !read)
      return std::unexpected(reader.fail_in_container(std::move(read.error())));
  }
  if (auto ended = reader.end_array(); !ended) return std::unexpected(std::move(ended.error()));
  return out;
}

// A record is accepted either as an object or as an array; any other kind of value fails with a
// type error naming `expecting`.
template <class T>
std::expected<T, Error> read_record(Reader& reader) {
  const std::string expecting = record_expecting<T>();
  auto kind = reader.peek();
  if (!kind) return std::unexpected(std::move(kind.error()));
  if (*kind == Reader::Kind::Object) return read_record_object<T>(reader, expecting);
  if (*kind == Reader::Kind::Array) return read_record_array<T>(reader, expecting);
  return std::unexpected(reader.invalid_type(expecting));
}

template <class T>
std::expected<T, Error> read_sequence(Reader& reader) {
  using Element = typename T::value_type;
  // Elements are appended in text order, and an element's error is wrapped with the position of
  // this array.
  if (auto begun = reader.begin_array("a sequence"); !begun) return std::unexpected(std::move(begun.error()));
  T out;
  for (;;) {
    auto more = reader.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) break;
    auto element = reader.template read<Element>();
    if (!element) return std::unexpected(reader.fail_in_container(std::move(element.error())));
    out.push_back(std::move(*element));
  }
  if (auto ended = reader.end_array(); !ended) return std::unexpected(std::move(ended.error()));
  return out;
}

template <class T>
std::expected<T, Error> read_string_map(Reader& reader) {
  using Mapped = typename T::mapped_type;
  if (auto begun = reader.begin_object("a map"); !begun) return std::unexpected(std::move(begun.error()));
  T out;
  for (;;) {
    auto key = reader.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    auto value = reader.template read<Mapped>();
    if (!value) return std::unexpected(reader.fail_in_container(std::move(value.error())));
    // `insert_or_assign` makes a later copy of a repeated key replace the earlier one.
    out.insert_or_assign(std::move(**key), std::move(*value));
  }
  if (auto ended = reader.end_object(); !ended) return std::unexpected(std::move(ended.error()));
  return out;
}

template <class T>
std::expected<T, Error> read_any(Reader& reader) {
  // The order of these branches is the precedence. A custom `Decoder` overrides a declared record
  // and every built-in case, so a decoder for `std::string` would take over all string fields.
  if constexpr (OwnDecoder<T>) {
    return Decoder<T>::read(reader);
  } else if constexpr (DeclaredRecord<T>) {
    return read_record<T>(reader);
  } else if constexpr (std::is_same_v<T, Value>) {
    return reader.read_value();
  } else if constexpr (std::is_same_v<T, std::string>) {
    return reader.read_string();
  } else if constexpr (std::is_same_v<T, bool>) {
    return reader.read_bool();
  } else if constexpr (std::is_integral_v<T>) {
    return reader.template read_integer<T>(integer_name<T>());
  } else if constexpr (std::is_floating_point_v<T>) {
    // A float is read as f64 and narrowed, so only the label distinguishes f32.
    auto value = reader.read_f64(sizeof(T) == 4 ? "f32" : "f64");
    if (!value) return std::unexpected(std::move(value.error()));
    return static_cast<T>(*value);
  } else if constexpr (IsOptional<T>::value) {
    auto kind = reader.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    // The null is consumed as a "unit" scalar so the reader moves past it.
    if (*kind == Reader::Kind::Null) {
      auto null = reader.read_scalar("unit");
      if (!null) return std::unexpected(std::move(null.error()));
      return T(std::nullopt);
    }
    auto inner = reader.template read<typename T::value_type>();
    if (!inner) return std::unexpected(std::move(inner.error()));
    return T(std::move(*inner));
  } else if constexpr (IsVector<T>::value) {
    return read_sequence<T>(reader);
  } else if constexpr (IsStringMap<T>::value) {
    return read_string_map<T>(reader);
  } else {
    // The condition depends on T, so the assertion fires only when an unsupported type is actually
    // instantiated.
    static_assert(sizeof(T) == 0, "no way to read this type: declare RecordInfo<T> or Decoder<T>");
  }
}

// Members are appended in declaration order with `push_back`, so no check for repeated keys is
// made here.
template <class T, std::size_t... I>
Value record_to_value([[maybe_unused]] const T& record, std::index_sequence<I...>) {
  Object object;
  (object.push_back(std::string(std::get<I>(RecordInfo<T>::fields).key),
                    to_value(record.*(std::get<I>(RecordInfo<T>::fields).member))),
   ...);
  return Value(std::move(object));
}

}  // namespace detail

namespace detail {

// The field indices of a record in ascending byte order of their keys (equal keys keep
// their declaration order, as the sorted writer keeps the order of equal keys).
template <class T>
constexpr auto sorted_field_order() {
  // Keys are copied into an array, then the indices are ordered by insertion sort at compile time.
  // Swapping only on a strict `<` keeps equal keys in declaration order; keys {"b","a","c"} give
  // the order {1,0,2}.
  constexpr std::size_t n = field_count<T>();
  std::array<std::string_view, n> keys{};
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    ((keys[I] = std::get<I>(RecordInfo<T>::fields).key), ...);
  }(std::make_index_sequence<n>{});
  std::array<std::size_t, n> order{};
  for (std::size_t i = 0; i < n; ++i) order[i] = i;
  for (std::size_t i = 1; i < n; ++i) {
    for (std::size_t k = i; k > 0 && keys[order[k]] < keys[order[k - 1]]; --k) std::swap(order[k], order[k - 1]);
  }
  return order;
}

template <class T>
void write_sorted_value(std::string& out, const T& value) {
  // Records, vectors and scalars are written straight to `out` with no `Value` built; a custom
  // encoder and the fallback branch go through a `Value` and the sorted writer.
  if constexpr (OwnEncoder<T>) {
    write_to(out, Encoder<T>::write(value), KeyOrder::Sorted);
  } else if constexpr (DeclaredRecord<T>) {
    constexpr auto order = sorted_field_order<T>();
    out.push_back('{');
    [&]<std::size_t... K>(std::index_sequence<K...>) {
      (
          [&] {
            // `order` is constexpr, so `order[K]` can index the field tuple at compile time.
            constexpr auto& field = std::get<order[K]>(RecordInfo<T>::fields);
            // A comma goes before every field except the first in sorted order.
            if constexpr (K > 0) out.push_back(',');
            write_string(out, field.key);
            out.push_back(':');
            write_sorted_value(out, value.*(field.member));
          }(),
          ...);
    }(std::make_index_sequence<order.size()>{});
    out.push_back('}');
  } else if constexpr (std::is_same_v<T, Value>) {
    write_to(out, value, KeyOrder::Sorted);
  } else if constexpr (std::is_same_v<T, bool>) {
    out.append(value ? "true" : "false");
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    write_string(out, std::string_view(value));
  } else if constexpr (std::is_integral_v<T>) {
    // 24 bytes hold any 64-bit integer: at most 20 digits plus a sign.
    char digits[24];
    out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  } else if constexpr (std::is_floating_point_v<T>) {
    write_double(out, static_cast<double>(value));
  } else if constexpr (IsOptional<T>::value) {
    if (value) {
      write_sorted_value(out, *value);
    } else {
      out.append("null");
    }
  } else if constexpr (IsVector<T>::value) {
    out.push_back('[');
    bool first = true;
    for (const auto& element : value) {
      if (!first) out.push_back(',');
      first = false;
      write_sorted_value(out, element);
    }
    out.push_back(']');
  } else {
    // Remaining types, such as string-keyed maps, are converted to a `Value`, whose keys the
    // sorted writer then orders.
    write_to(out, to_value(value), KeyOrder::Sorted);
  }
}

}  // namespace detail

template <class T>
std::expected<T, Error> Reader::read() {
  return detail::read_any<T>(*this);
}

// Requires the Int or UInt kind, so 5.0 is refused as the wrong type, and then range-checks
// through a 64-bit integer. For `std::uint8_t`, 300 fails as an invalid value, and -1 fails
// because `as_u64` gives nullopt.
template <class Int>
std::expected<Int, Error> Reader::read_integer(std::string_view expected) {
  auto value = read_scalar(expected);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_integer()) return std::unexpected(invalid_type_of(*value, expected));
  if constexpr (std::is_signed_v<Int>) {
    auto wide = value->as_i64();
    if (!wide || *wide < static_cast<std::int64_t>(std::numeric_limits<Int>::min()) ||
        *wide > static_cast<std::int64_t>(std::numeric_limits<Int>::max()))
      return std::unexpected(invalid_value_of(*value, expected));
    return static_cast<Int>(*wide);
  } else {
    auto wide = value->as_u64();
    if (!wide || *wide > static_cast<std::uint64_t>(std::numeric_limits<Int>::max()))
      return std::unexpected(invalid_value_of(*value, expected));
    return static_cast<Int>(*wide);
  }
}

// Without positions the text is parsed into a `Value` first and the record is read from that.
// `refuse_repeated_fields` keeps both copies of a repeated key so the duplicate check in
// `read_record_object` can fire; with positions the reader works on the text directly.
template <class T>
std::expected<T, Error> from_text(std::string_view text, ReadOptions options) {
  if (!options.positions) {
    auto parsed =
        parse(text, options.max_depth, options.refuse_repeated_fields ? RepeatedKeys::Kept : RepeatedKeys::LaterWins);
    if (!parsed) {
      Error error = std::move(parsed.error());
      // Errors in this mode carry no position, so the message stands alone.
      error.line = error.column = 0;
      return std::unexpected(std::move(error));
    }
    Reader reader(*parsed, options);
    return reader.template read<T>();
  }
  Reader reader(text, options);
  auto out = reader.template read<T>();
  if (!out) return out;
  // On the text path `finish` must follow the value, and its failure is returned in place of the
  // value that was read.
  if (auto finished = reader.finish(); !finished) return std::unexpected(std::move(finished.error()));
  return out;
}

template <class T>
std::expected<T, Error> from_value(const Value& value) {
  Reader reader(value);
  return reader.template read<T>();
}

template <class T>
void write_sorted(std::string& out, const T& record) {
  detail::write_sorted_value(out, record);
}

// Uses the same branch order as `write_sorted_value`, so a custom `Encoder` wins here too. Nullopt
// becomes null, and unsigned integers above INT64_MAX become UInt through the `Value` constructor.
template <class T>
Value to_value(const T& record) {
  if constexpr (detail::OwnEncoder<T>) {
    return Encoder<T>::write(record);
  } else if constexpr (detail::DeclaredRecord<T>) {
    return detail::record_to_value(record, std::make_index_sequence<detail::field_count<T>()>{});
  } else if constexpr (std::is_same_v<T, Value>) {
    return record;
  } else if constexpr (std::is_same_v<T, bool>) {
    return Value(record);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Value(std::string_view(record));
  } else if constexpr (std::is_integral_v<T>) {
    if constexpr (std::is_signed_v<T>)
      return Value(static_cast<long long>(record));
    else
      return Value(static_cast<unsigned long long>(record));
  } else if constexpr (std::is_floating_point_v<T>) {
    return Value(static_cast<double>(record));
  } else if constexpr (detail::IsOptional<T>::value) {
    return record ? to_value(*record) : Value();
  } else if constexpr (detail::IsVector<T>::value) {
    Array array;
    array.reserve(record.size());
    for (const auto& element : record) array.push_back(to_value(element));
    return Value(std::move(array));
  } else if constexpr (detail::IsStringMap<T>::value) {
    Object object;
    // Map entries are appended in the map's own iteration order.
    for (const auto& [key, element] : record) object.push_back(key, to_value(element));
    return Value(std::move(object));
  } else {
    static_assert(sizeof(T) == 0, "no way to write this type: declare RecordInfo<T> or Encoder<T>");
  }
}

}  // namespace trv::json
