// The strict JSON reader: one token-level reader over text or over a Value in
// memory, which parse(), record reading and decoders share.
//
// Text positions: an error found while looking at a byte counts that byte as
// consumed (the "peek" position); errors about a value that was read (types, ranges,
// missing or duplicate keys) are placed after what was consumed.
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <limits>
#include <unordered_map>

#include "trv/common/record.hpp"
#include "utf8.hpp"

namespace trv::json {

namespace {

constexpr const char* kEofValue = "EOF while parsing a value";
constexpr const char* kEofList = "EOF while parsing a list";
constexpr const char* kEofObject = "EOF while parsing an object";
constexpr const char* kEofString = "EOF while parsing a string";
constexpr const char* kExpectedColon = "expected `:`";
constexpr const char* kExpectedListCommaOrEnd = "expected `,` or `]`";
constexpr const char* kExpectedObjectCommaOrEnd = "expected `,` or `}`";
constexpr const char* kExpectedIdent = "expected ident";
constexpr const char* kExpectedValue = "expected value";
constexpr const char* kInvalidEscape = "invalid escape";
constexpr const char* kInvalidNumber = "invalid number";
constexpr const char* kNumberOutOfRange = "number out of range";
constexpr const char* kInvalidCodePoint = "invalid unicode code point";
constexpr const char* kControlCharacter = "control character (\\u0000-\\u001F) found while parsing a string";
constexpr const char* kKeyMustBeString = "key must be a string";
constexpr const char* kLoneSurrogate = "lone leading surrogate in hex escape";
constexpr const char* kTrailingComma = "trailing comma";
constexpr const char* kTrailingCharacters = "trailing characters";
constexpr const char* kUnexpectedEndOfHex = "unexpected end of hex escape";
constexpr const char* kRecursionLimit = "recursion limit exceeded";

// Only the four JSON white-space bytes count; any other Unicode white space is an unexpected byte.
bool is_ws(int c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

// What a byte inside a string means to the scanner: it stands for itself (ASCII or
// part of a longer UTF-8 sequence), or it ends the run of such bytes (the closing
// quote, a backslash, a control character).
enum StringByte : unsigned char { kAscii = 0, kNonAscii = 1, kEndsRun = 2 };

// Bytes below 0x20, the quote and the backslash stop a run. Bytes from 0x80 up signal that UTF-8
// validation is needed once the string ends.
constexpr std::array<unsigned char, 256> string_byte_table() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c)
    table[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\' ? kEndsRun : c >= 0x80 ? kNonAscii : kAscii;
  return table;
}
constexpr std::array<unsigned char, 256> kStringByte = string_byte_table();

// Answers -1 for anything but a hex digit, which decode_hex_escape turns into an invalid-escape
// error.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Integer, unsigned and double storage all read as Number, so a decoder cannot tell them apart
// through peek().
Reader::Kind kind_of(const Value& value) {
  switch (value.type()) {
    case Type::Null: return Reader::Kind::Null;
    case Type::Bool: return Reader::Kind::Bool;
    case Type::Int:
    case Type::UInt:
    case Type::Double: return Reader::Kind::Number;
    case Type::String: return Reader::Kind::String;
    case Type::Array: return Reader::Kind::Array;
    case Type::Object: return Reader::Kind::Object;
  }
  return Reader::Kind::Null;
}

// An integer literal whose magnitude fits 64 bits: unsigned or signed 64-bit when it
// fits, "-0" as the double -0.0, below the signed range as a double.
Value integer_value(bool negative, std::uint64_t magnitude) {
  // Magnitudes below 2^63 negate as long long without overflow, so "-5" is -5. Exactly 2^63
  // ("-9223372036854775808") is the minimum, whose magnitude has no positive long long. Larger
  // magnitudes become doubles.
  if (!negative) return Value(static_cast<unsigned long long>(magnitude));
  if (magnitude == 0) return Value(-0.0);
  constexpr std::uint64_t min_magnitude = std::uint64_t{1} << 63;
  if (magnitude < min_magnitude) return Value(-static_cast<long long>(magnitude));
  if (magnitude == min_magnitude) return Value(std::numeric_limits<long long>::min());
  return Value(-static_cast<double>(magnitude));
}

std::string elements_in_sequence(std::size_t count) {
  return count == 1 ? "1 element in sequence" : std::to_string(count) + " elements in sequence";
}

// A key given twice in a parsed object: the later value replaces the earlier one,
// which keeps its place. Large objects use a hash index so hostile input with many
// keys stays linear.
void merge_repeated_keys(Object& object) {
  // Nothing to do when the object reports no repeated key.
  if (!object.repeats_a_key()) return;
  const std::size_t n = object.size();
  // slot_of[i] is the slot of member i's key, and first_of[s] is the member where the key of slot
  // s first appears.
  std::vector<std::size_t> slot_of(n);
  std::vector<std::size_t> first_of;  // slot -> first member index
  std::unordered_map<std::string_view, std::size_t> index;
  // Up to 16 members, a linear scan over the distinct keys is cheap; beyond that, the map is used.
  // Its views point into the object's own keys, which stay in place until the merged object is
  // built.
  const bool use_index = n > 16;
  for (std::size_t i = 0; i < n; ++i) {
    std::string_view key = object.at(i).first;
    std::size_t slot = first_of.size();
    if (use_index) {
      auto [it, inserted] = index.emplace(key, slot);
      if (!inserted) slot = it->second;
    } else {
      for (std::size_t s = 0; s < first_of.size(); ++s)
        if (object.at(first_of[s]).first == key) {
          slot = s;
          break;
        }
    }
    if (slot == first_of.size()) first_of.push_back(i);
    slot_of[i] = slot;
  }
  if (first_of.size() == n) return;
  std::vector<std::size_t> last_of(first_of.size());
  // Later members overwrite earlier ones, so each slot ends up with its last occurrence.
  for (std::size_t i = 0; i < n; ++i) last_of[slot_of[i]] = i;
  Object merged;
  // For {"a":1,"b":2,"a":3}, first_of is [0,1] and last_of is [2,1], so the result is
  // {"a":3,"b":2}.
  for (std::size_t s = 0; s < first_of.size(); ++s)
    merged.push_back(std::move(object.at(first_of[s]).first), std::move(object.at(last_of[s]).second));
  object = std::move(merged);
}

}  // namespace

// Text mode reads the bytes of text. Value mode walks a Value held by pointer, which must outlive
// the reader.
Reader::Reader(std::string_view text, ReadOptions options) : text_(text), options_(options) {}
Reader::Reader(const Value& root, ReadOptions options) : root_(&root), options_(options) {}

// ---------------------------------------------------------------------------
// Text positions and errors

Reader::Position Reader::position_of(std::size_t index) const {
  std::string_view before = text_.substr(0, index);
  std::size_t last_newline = before.rfind('\n');
  std::size_t line_start = last_newline == std::string_view::npos ? 0 : last_newline + 1;
  std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.begin() + static_cast<std::ptrdiff_t>(line_start), '\n'));
  return {line, index - line_start};
}

Error Reader::error_at(std::string message, std::size_t index) const {
  // Value mode, or positions turned off, gives line and column 0, which fail_in_container takes to
  // mean "no position yet".
  if (!reads_text() || !options_.positions) return Error{std::move(message), 0, 0};
  Position p = position_of(index);
  return Error{std::move(message), p.line, p.column};
}

Error Reader::syntax_peek(const char* message) const {
  // Counts the byte being looked at as consumed, but never goes past the end, so an error at the
  // end of the text points at its end.
  return error_at(message, std::min(text_.size(), pos_ + 1));
}

Error Reader::syntax_at(const char* message) const { return error_at(message, pos_); }

Error Reader::error_here(std::string message) const { return error_at(std::move(message), pos_); }

inline void Reader::skip_ws() {
  const char* p = text_.data() + pos_;
  const char* const end = text_.data() + text_.size();
  while (p != end && is_ws(*p)) ++p;
  pos_ = static_cast<std::size_t>(p - text_.data());
}

// Answers -1 at the end of the text; bytes are read as unsigned, so no byte can be confused with
// it.
inline int Reader::peek_byte() const { return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_]) : -1; }

std::expected<void, Error> Reader::take_colon() {
  // next_key leaves the colon unread, and whatever reads or skips the member's value consumes it
  // first. A missing colon at the end of the text reports EOF in the object.
  if (!pending_colon_) return {};
  pending_colon_ = false;
  skip_ws();
  int c = peek_byte();
  if (c == ':') {
    ++pos_;
    return {};
  }
  return std::unexpected(syntax_peek(c < 0 ? kEofObject : kExpectedColon));
}

// ---------------------------------------------------------------------------
// Text scanning

std::expected<void, Error> Reader::parse_ident(std::string_view rest) {
  // The caller has already consumed the first letter. "nul" at the end reports EOF while parsing a
  // value; "nulx" reports expected ident, with the 'x' counted.
  for (char expected : rest) {
    if (pos_ == text_.size()) return std::unexpected(syntax_at(kEofValue));
    if (text_[pos_] != expected) return std::unexpected(syntax_peek(kExpectedIdent));
    ++pos_;
  }
  return {};
}

std::expected<std::uint16_t, Error> Reader::decode_hex_escape() {
  // With fewer than four bytes left, the reader moves to the end and reports EOF in the string.
  if (text_.size() - pos_ < 4) {
    pos_ = text_.size();
    return std::unexpected(syntax_at(kEofString));
  }
  int value = 0;
  bool valid = true;
  // All four bytes are consumed before a bad digit is reported, so the error lies after the
  // escape; the masked value is then discarded.
  for (int k = 0; k < 4; ++k) {
    int digit = hex_value(text_[pos_ + static_cast<std::size_t>(k)]);
    if (digit < 0) valid = false;
    value = (value << 4) | (digit & 0xF);
  }
  pos_ += 4;
  if (!valid) return std::unexpected(syntax_at(kInvalidEscape));
  return static_cast<std::uint16_t>(value);
}

std::expected<void, Error> Reader::parse_escape(std::string& out) {
  if (pos_ == text_.size()) return std::unexpected(syntax_at(kEofString));
  char c = text_[pos_];
  switch (c) {
    case '"': out.push_back('"'); break;
    case '\\': out.push_back('\\'); break;
    case '/': out.push_back('/'); break;
    case 'b': out.push_back('\b'); break;
    case 'f': out.push_back('\f'); break;
    case 'n': out.push_back('\n'); break;
    case 'r': out.push_back('\r'); break;
    case 't': out.push_back('\t'); break;
    case 'u': {
      ++pos_;
      auto first = decode_hex_escape();
      if (!first) return std::unexpected(first.error());
      char32_t code = *first;
      if (code >= 0xDC00 && code <= 0xDFFF) return std::unexpected(syntax_at(kLoneSurrogate));
      if (code >= 0xD800 && code <= 0xDBFF) {
        for (char expected : {'\\', 'u'}) {
          if (pos_ == text_.size()) return std::unexpected(syntax_at(kEofString));
          if (text_[pos_] != expected) return std::unexpected(syntax_peek(kUnexpectedEndOfHex));
          ++pos_;
        }
        auto second = decode_hex_escape();
        if (!second) return std::unexpected(second.error());
        if (*second < 0xDC00 || *second > 0xDFFF) return std::unexpected(syntax_at(kLoneSurrogate));
        code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
      }
      utf8::append(out, code);
      return {};
    }
    default: return std::unexpected(syntax_peek(kInvalidEscape));
  }
  ++pos_;
  return {};
}

// Past the bytes of a string that stand for themselves: up to a quote, a backslash,
// a control character or the end of the text. Answers whether any of them was not
// ASCII: only then can the string be malformed UTF-8 (escapes always decode to
// well-formed sequences).
inline bool Reader::skip_plain_string_bytes() {
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text_.data()) + pos_;
  const unsigned char* const end = reinterpret_cast<const unsigned char*>(text_.data()) + text_.size();
  // A kEndsRun byte stops the loop, so seen only ever ORs kAscii and kNonAscii.
  unsigned char seen = kAscii;
  for (; p != end; ++p) {
    const unsigned char kind = kStringByte[*p];
    if (kind == kEndsRun) break;
    seen |= kind;
  }
  pos_ = static_cast<std::size_t>(p - reinterpret_cast<const unsigned char*>(text_.data()));
  return seen != kAscii;
}

std::expected<std::string, Error> Reader::parse_string() {
  std::string out;
  if (auto read = parse_string_into(out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

std::expected<void, Error> Reader::parse_string_into(std::string& out) {
  ++pos_;  // opening quote
  std::size_t run_start = pos_;
  bool non_ascii = skip_plain_string_bytes();
  // A string with no escapes takes one copy of its run and skips the loop below.
  if (pos_ < text_.size() && text_[pos_] == '"') {  // no escapes: one copy of the run
    out.assign(text_.data() + run_start, pos_ - run_start);
    ++pos_;
    // Only strings with a byte from 0x80 up are validated; the error lies after the closing quote.
    if (non_ascii && !utf8::valid(out)) return std::unexpected(syntax_at(kInvalidCodePoint));
    return {};
  }
  out.clear();
  for (;;) {
    if (pos_ == text_.size()) return std::unexpected(syntax_at(kEofString));
    char c = text_[pos_];
    // The run before the stopping byte is copied first, whatever that byte turns out to be.
    out.append(text_, run_start, pos_ - run_start);
    if (c == '"') {
      ++pos_;
      if (non_ascii && !utf8::valid(out)) return std::unexpected(syntax_at(kInvalidCodePoint));
      return {};
    }
    // Only a control character can be left here, since runs stop only at a quote, a backslash or a
    // byte below 0x20.
    if (c != '\\') return std::unexpected(syntax_peek(kControlCharacter));
    ++pos_;
    if (auto escaped = parse_escape(out); !escaped) return std::unexpected(escaped.error());
    run_start = pos_;
    // non_ascii accumulates over every run of the string.
    non_ascii |= skip_plain_string_bytes();
  }
}

// Skipped strings are checked for syntax only: escapes and control characters.
std::expected<void, Error> Reader::ignore_string() {
  ++pos_;
  for (;;) {
    skip_plain_string_bytes();
    if (pos_ == text_.size()) return std::unexpected(syntax_at(kEofString));
    char c = text_[pos_];
    if (c == '"') {
      ++pos_;
      return {};
    }
    if (c != '\\') return std::unexpected(syntax_peek(kControlCharacter));
    ++pos_;
    if (pos_ == text_.size()) return std::unexpected(syntax_at(kEofString));
    switch (text_[pos_]) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++pos_; break;
      case 'u': {
        ++pos_;
        if (auto hex = decode_hex_escape(); !hex) return std::unexpected(hex.error());
        break;
      }
      default: return std::unexpected(syntax_peek(kInvalidEscape));
    }
  }
}

// Number grammar -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?. Without fraction and
// exponent it is an integer (unsigned or signed 64-bit when it fits; "-0" is the
// double -0.0); otherwise a correctly rounded double.
std::expected<void, Error> Reader::parse_number(Value& out) {
  const char* const begin = text_.data();
  const char* const end = begin + text_.size();
  const char* p = begin + pos_;
  const char* const start = p;
  auto stop_at = [&](const char* where) { pos_ = static_cast<std::size_t>(where - begin); };
  auto digit_at = [end](const char* where) { return where != end && is_digit(*where); };
  const bool negative = *p == '-';
  if (negative) ++p;
  // A lone "-" at the end is EOF while parsing a value; "-x" is an invalid number.
  if (p == end) {
    stop_at(p);
    return std::unexpected(syntax_at(kEofValue));
  }
  if (!is_digit(*p)) {
    stop_at(p);
    return std::unexpected(syntax_peek(kInvalidNumber));
  }
  const char* const int_start = p;
  // A leading zero may not be followed by a digit: "01" fails, with the '1' counted.
  if (*p == '0') {
    ++p;
    if (digit_at(p)) {
      stop_at(p);
      return std::unexpected(syntax_peek(kInvalidNumber));
    }
  } else {
    while (digit_at(p)) ++p;
  }
  const char* const int_end = p;
  const char* fraction_start = p;
  const char* fraction_end = p;
  bool is_integer = true;
  if (p != end && *p == '.') {
    is_integer = false;
    ++p;
    // "1." at the end is EOF, while "1.x" is an invalid number.
    if (!digit_at(p)) {
      stop_at(p);
      return std::unexpected(syntax_peek(p == end ? kEofValue : kInvalidNumber));
    }
    fraction_start = p;
    while (digit_at(p)) ++p;
    fraction_end = p;
  }
  // Index of the first mantissa digit other than 0 (none: the value is zero); only
  // the rare out-of-range cases ask.
  auto first_nonzero = [&]() -> std::optional<std::size_t> {
    for (const char* d = int_start; d != int_end; ++d)
      if (*d != '0') return static_cast<std::size_t>(d - int_start);
    for (const char* d = fraction_start; d != fraction_end; ++d)
      if (*d != '0') return static_cast<std::size_t>((int_end - int_start) + (d - fraction_start));
    return std::nullopt;
  };
  long long exponent = 0;
  if (p != end && (*p == 'e' || *p == 'E')) {
    is_integer = false;
    ++p;
    bool positive_exponent = true;
    if (p != end && (*p == '+' || *p == '-')) positive_exponent = *p++ == '+';
    if (p == end) {
      stop_at(p);
      return std::unexpected(syntax_at(kEofValue));
    }
    if (!is_digit(*p)) {
      stop_at(p);
      return std::unexpected(syntax_peek(kInvalidNumber));
    }
    std::int32_t e = 0;
    while (digit_at(p)) {
      int digit = *p++ - '0';
      // The check comes before the step, so e never overflows int32.
      if (e > (std::numeric_limits<std::int32_t>::max() - digit) / 10) {
        // An exponent beyond 32 bits: infinite unless the value is zero or tiny.
        if (first_nonzero() && positive_exponent) {
          stop_at(p);
          return std::unexpected(syntax_at(kNumberOutOfRange));
        }
        while (digit_at(p)) ++p;
        // A zero mantissa or a negative exponent gives a signed zero once the remaining digits are
        // consumed. "1e-99999999999" and "0e99999999999" are 0.0, while "1e99999999999" is out of
        // range.
        stop_at(p);
        out = Value(negative ? -0.0 : 0.0);
        return {};
      }
      e = e * 10 + digit;
    }
    exponent = positive_exponent ? e : -static_cast<long long>(e);
  }
  stop_at(p);
  if (is_integer) {
    std::uint64_t magnitude = 0;
    bool overflow = false;
    // 19 digits reach at most 9999999999999999999, which is below 2^64 (about 1.8e19). Leading
    // zeros cannot pad the count, since only a single "0" may lead.
    constexpr std::ptrdiff_t kAlwaysFits = 19;  // digits that cannot overflow 64 bits
    if (int_end - int_start <= kAlwaysFits) {
      for (const char* d = int_start; d != int_end; ++d) magnitude = magnitude * 10 + static_cast<unsigned>(*d - '0');
    } else {
      for (const char* d = int_start; d != int_end; ++d) {
        unsigned digit = static_cast<unsigned>(*d - '0');
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
          overflow = true;
          break;
        }
        magnitude = magnitude * 10 + digit;
      }
    }
    // An integer too large for 64 bits falls through to the double conversion, so
    // "18446744073709551616" (2^64) becomes a double.
    if (!overflow) {
      out = integer_value(negative, magnitude);
      return {};
    }
  }
  double value = 0;
  // from_chars runs over the whole literal, including the minus sign; the syntax was already
  // checked above, so the parsed end is not used.
  auto [parsed_end, ec] = std::from_chars(start, p, value);
  (void)parsed_end;
  if (ec == std::errc::result_out_of_range) {
    // Decimal magnitude: where the first significant digit stands relative to the point.
    auto significant = first_nonzero();
    // Out of range covers both overflow and underflow, so the decimal magnitude decides. For
    // "1e400": 1 integer digit, minus index 0, plus 400 gives 401 > 0, an error. For "1e-400": 1 -
    // 0 - 400 < 0, a signed zero. No nonzero digit also gives zero.
    if (significant &&
        static_cast<long long>(int_end - int_start) - static_cast<long long>(*significant) + exponent > 0)
      return std::unexpected(syntax_at(kNumberOutOfRange));
    out = Value(negative ? -0.0 : 0.0);
    return {};
  }
  out = Value(value);
  return {};
}

// Syntax check of a skipped number, without conversion.
std::expected<void, Error> Reader::ignore_number() {
  // Follows the same grammar as parse_number without converting, so an exponent of any length
  // passes.
  if (peek_byte() == '-') ++pos_;
  int c = peek_byte();
  if (c == '0') {
    ++pos_;
    if (is_digit(peek_byte())) return std::unexpected(syntax_peek(kInvalidNumber));
  } else if (is_digit(c)) {
    while (is_digit(peek_byte())) ++pos_;
  } else {
    return std::unexpected(syntax_peek(kInvalidNumber));
  }
  if (peek_byte() == '.') {
    ++pos_;
    if (!is_digit(peek_byte())) return std::unexpected(syntax_peek(kInvalidNumber));
    while (is_digit(peek_byte())) ++pos_;
  }
  if (peek_byte() == 'e' || peek_byte() == 'E') {
    ++pos_;
    if (peek_byte() == '+' || peek_byte() == '-') ++pos_;
    if (!is_digit(peek_byte())) return std::unexpected(syntax_peek(kInvalidNumber));
    while (is_digit(peek_byte())) ++pos_;
  }
  return {};
}

// A scalar at the current (white-space-skipped) position.
std::expected<Value, Error> Reader::parse_scalar_text() {
  Value out;
  if (auto read = read_scalar_into(out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

std::expected<void, Error> Reader::read_scalar_into(Value& out) {
  int c = peek_byte();
  switch (c) {
    case -1: return std::unexpected(syntax_peek(kEofValue));
    case 'n':
      ++pos_;
      if (auto ok = parse_ident("ull"); !ok) return std::unexpected(ok.error());
      out = Value();
      return {};
    case 't':
      ++pos_;
      if (auto ok = parse_ident("rue"); !ok) return std::unexpected(ok.error());
      out = Value(true);
      return {};
    case 'f':
      ++pos_;
      if (auto ok = parse_ident("alse"); !ok) return std::unexpected(ok.error());
      out = Value(false);
      return {};
    case '"':
      // The string is parsed straight into the storage of an empty string Value, which avoids a
      // copy.
      out = Value(std::string());
      return parse_string_into(*out.as_string());
    default:
      if (c == '-' || is_digit(c)) {
        return parse_number(out);
      }
      return std::unexpected(syntax_peek(kExpectedValue));
  }
}

std::expected<void, Error> Reader::enter(bool object) {
  if (reads_text()) {
    // Text mode limits nesting: with max_depth N, at most N - 1 containers may be open, so 2
    // allows one level and 1 or less allows none. The error counts the bracket as consumed.
    if (frames_.size() + 1 >= static_cast<std::size_t>(std::max(options_.max_depth, 1)))
      return std::unexpected(syntax_peek(kRecursionLimit));
    ++pos_;
    frames_.push_back(Frame{object});
  } else {
    // Value mode has no depth limit and records the current value as the frame's container.
    frames_.push_back(Frame{object, true, current()});
  }
  return {};
}

std::expected<Value, Error> Reader::read_value_text() {
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  Value out;
  skip_ws();
  if (auto read = read_value_into(out); !read) return std::unexpected(std::move(read.error()));
  return out;
}

// The value at the current (white-space-skipped) position into `out`. Scalars are
// read straight into their place; containers gather their entries on the reader's
// shared stacks and take them over once complete, so each array or object is
// allocated once at its final size. A container that fails drops its entries.
std::expected<void, Error> Reader::read_value_into(Value& out) {
  switch (peek_byte()) {
    case '[': return read_array_into(out);
    case '{': return read_object_into(out);
    default: return read_scalar_into(out);
  }
}

std::expected<void, Error> Reader::read_array_into(Value& out) {
  if (auto entered = enter(false); !entered) return entered;
  // Elements collect on the shared open_elements_ stack from index first. A failure erases only
  // this array's share and leaves the entries of outer containers in place.
  const std::size_t first = open_elements_.size();
  auto fail = [&](Error error) -> std::expected<void, Error> {
    open_elements_.erase(open_elements_.begin() + static_cast<std::ptrdiff_t>(first), open_elements_.end());
    return std::unexpected(std::move(error));
  };
  for (;;) {
    auto next = next_entry_text(']', kEofList, kExpectedListCommaOrEnd);
    if (!next) return fail(std::move(next.error()));
    // No entry means the closing bracket is next, still unread.
    if (!*next) break;
    const std::size_t index = open_elements_.size();
    open_elements_.emplace_back();
    if (**next == '[' || **next == '{') {  // the stacks grow while it is read: read aside
      // Reading a container pushes onto the same stack, which may reallocate and leave a reference
      // to back() dangling. So the container goes into a local and is moved in by index.
      Value nested;
      if (auto read = read_value_into(nested); !read) return fail(std::move(read.error()));
      open_elements_[index] = std::move(nested);
    } else if (auto read = read_scalar_into(open_elements_.back()); !read) {
      return fail(std::move(read.error()));
    }
  }
  if (auto ended = close_container_text(']', kEofList); !ended) return fail(std::move(ended.error()));
  const auto begin = open_elements_.begin() + static_cast<std::ptrdiff_t>(first);
  // The elements move into an Array sized once, then leave the stack.
  out = Value(Array(std::make_move_iterator(begin), std::make_move_iterator(open_elements_.end())));
  open_elements_.erase(begin, open_elements_.end());
  return {};
}

std::expected<void, Error> Reader::read_object_into(Value& out) {
  if (auto entered = enter(true); !entered) return entered;
  const std::size_t first = open_members_.size();
  auto fail = [&](Error error) -> std::expected<void, Error> {
    open_members_.erase(open_members_.begin() + static_cast<std::ptrdiff_t>(first), open_members_.end());
    return std::unexpected(std::move(error));
  };
  for (;;) {
    auto next = next_entry_text('}', kEofObject, kExpectedObjectCommaOrEnd);
    if (!next) return fail(std::move(next.error()));
    if (!*next) break;
    // Every member must begin with a quoted key.
    if (**next != '"') return fail(syntax_peek(kKeyMustBeString));
    const std::size_t index = open_members_.size();
    open_members_.emplace_back();
    if (auto key = parse_string_into(open_members_.back().first); !key) return fail(std::move(key.error()));
    // The key's colon is taken at once here, unlike in next_key, which leaves it for the value
    // read.
    pending_colon_ = true;
    if (auto colon = take_colon(); !colon) return fail(std::move(colon.error()));
    skip_ws();
    const int c = peek_byte();
    if (c == '[' || c == '{') {  // the stacks grow while it is read: read aside
      Value nested;
      if (auto read = read_value_into(nested); !read) return fail(std::move(read.error()));
      open_members_[index].second = std::move(nested);
    } else if (auto read = read_scalar_into(open_members_.back().second); !read) {
      return fail(std::move(read.error()));
    }
  }
  if (auto ended = close_container_text('}', kEofObject); !ended) return fail(std::move(ended.error()));
  const auto begin = open_members_.begin() + static_cast<std::ptrdiff_t>(first);
  Object object(std::vector<Object::Member>(std::make_move_iterator(begin), std::make_move_iterator(open_members_.end())));
  open_members_.erase(begin, open_members_.end());
  // Each object is merged as soon as it closes, so nested objects are done before their parent.
  // parse() with RepeatedKeys::Kept turns this off.
  if (!keep_repeated_keys_) merge_repeated_keys(object);
  out = Value(std::move(object));
  return {};
}

// Skips one value with a stack of open brackets on the heap: any depth, no
// recursion, nothing built.
std::expected<void, Error> Reader::skip_value_text() {
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  // open holds '[' or '{' for each container entered, so its size is the current depth.
  std::vector<char> open;
  for (;;) {
    // One value.
    skip_ws();
    int c = peek_byte();
    bool opened = false;
    switch (c) {
      case -1: return std::unexpected(syntax_peek(kEofValue));
      case 'n': ++pos_; if (auto ok = parse_ident("ull"); !ok) return std::unexpected(ok.error()); break;
      case 't': ++pos_; if (auto ok = parse_ident("rue"); !ok) return std::unexpected(ok.error()); break;
      case 'f': ++pos_; if (auto ok = parse_ident("alse"); !ok) return std::unexpected(ok.error()); break;
      case '"': if (auto ok = ignore_string(); !ok) return std::unexpected(ok.error()); break;
      case '[':
      case '{':
        ++pos_;
        open.push_back(static_cast<char>(c));
        opened = true;
        break;
      default:
        if (c == '-' || is_digit(c)) {
          if (auto ok = ignore_number(); !ok) return std::unexpected(ok.error());
          break;
        }
        return std::unexpected(syntax_peek(kExpectedValue));
    }
    // A scalar with nothing open ends the skip; so does closing the outermost container below.
    if (open.empty()) return {};
    // After the value (or just inside a new container): close what ends here, then
    // move on to the next element or member.
    bool accept_comma = !opened;
    for (;;) {
      skip_ws();
      int next = peek_byte();
      const char frame = open.back();
      if (next < 0) return std::unexpected(syntax_peek(frame == '[' ? kEofList : kEofObject));
      if (next == ',' && accept_comma) {
        ++pos_;
        break;
      }
      // A bracket closes only its own kind; after a close, a comma or another close may follow.
      if ((next == ']' && frame == '[') || (next == '}' && frame == '{')) {
        ++pos_;
        open.pop_back();
        if (open.empty()) return {};
        accept_comma = true;
        continue;
      }
      if (accept_comma)
        return std::unexpected(syntax_peek(frame == '[' ? kExpectedListCommaOrEnd : kExpectedObjectCommaOrEnd));
      break;
    }
    // Inside an object, each member, the first one included, needs a quoted key and a colon before
    // its value.
    if (open.back() == '{') {
      skip_ws();
      int next = peek_byte();
      if (next < 0) return std::unexpected(syntax_peek(kEofObject));
      if (next != '"') return std::unexpected(syntax_peek(kKeyMustBeString));
      if (auto ok = ignore_string(); !ok) return std::unexpected(ok.error());
      skip_ws();
      next = peek_byte();
      if (next < 0) return std::unexpected(syntax_peek(kEofObject));
      if (next != ':') return std::unexpected(syntax_peek(kExpectedColon));
      ++pos_;
    }
  }
}

// ---------------------------------------------------------------------------
// Value mode

const Value* Reader::current() const {
  // nullptr means nothing is left to read: the root has already been read, the key of an object
  // member has not been taken, or the position is past the end.
  if (frames_.empty()) return root_done_ ? nullptr : root_;
  const Frame& frame = frames_.back();
  if (frame.object) {
    const Object& object = *frame.container->as_object();
    return frame.key_taken && frame.index < object.size() ? &object.at(frame.index).second : nullptr;
  }
  const Array& array = *frame.container->as_array();
  return frame.index < array.size() ? &array[frame.index] : nullptr;
}

void Reader::advance() {
  // At the top level, reading the root ends the document. Inside a container, the index moves on
  // and the next key must be taken again.
  if (frames_.empty()) {
    root_done_ = true;
    return;
  }
  frames_.back().index++;
  frames_.back().key_taken = false;
}

// ---------------------------------------------------------------------------
// Public API

std::expected<Reader::Kind, Error> Reader::peek() {
  if (!reads_text()) {
    const Value* value = current();
    if (!value) return std::unexpected(Error{kEofValue});
    return kind_of(*value);
  }
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  skip_ws();
  // Decides by the first byte without consuming it, so "nope" peeks as Null and fails only when it
  // is read.
  switch (peek_byte()) {
    case -1: return std::unexpected(syntax_peek(kEofValue));
    case 'n': return Kind::Null;
    case 't':
    case 'f': return Kind::Bool;
    case '"': return Kind::String;
    case '[': return Kind::Array;
    case '{': return Kind::Object;
    default:
      if (peek_byte() == '-' || is_digit(peek_byte())) return Kind::Number;
      return std::unexpected(syntax_peek(kExpectedValue));
  }
}

std::expected<Value, Error> Reader::read_value() {
  if (reads_text()) return read_value_text();
  const Value* value = current();
  if (!value) return std::unexpected(Error{kEofValue});
  // Value mode copies the value and never changes the source tree. With refuse_repeated_fields
  // set, the copy's objects are merged at every depth.
  Value copy = *value;
  advance();
  if (options_.refuse_repeated_fields) merge_repeated_keys(copy);
  return copy;
}

std::expected<void, Error> Reader::skip_value() {
  if (reads_text()) return skip_value_text();
  if (!current()) return std::unexpected(Error{kEofValue});
  advance();
  return {};
}

std::expected<Value, Error> Reader::read_scalar(std::string_view expected) {
  if (!reads_text()) {
    const Value* value = current();
    if (!value) return std::unexpected(Error{kEofValue});
    // A container is a type error, and invalid_type also moves past it in value mode.
    if (value->is_array() || value->is_object()) return std::unexpected(invalid_type(expected));
    Value copy = *value;
    advance();
    return copy;
  }
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  skip_ws();
  int c = peek_byte();
  // In text mode the container is left unread after the type error.
  if (c == '[' || c == '{') return std::unexpected(invalid_type(expected));
  return parse_scalar_text();
}

std::expected<std::string, Error> Reader::read_string(std::string_view expected) {
  if (reads_text()) {
    if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
    skip_ws();
    if (peek_byte() == '"') {  // the usual case, read in place; anything else as a scalar
      // The expected is built holding an empty string, and the parse fills that string in place.
      std::expected<std::string, Error> text;
      if (auto read = parse_string_into(*text); !read) return std::unexpected(std::move(read.error()));
      return text;
    }
  }
  auto value = read_scalar(expected);
  if (!value) return std::unexpected(std::move(value.error()));
  std::string* text = value->as_string();
  // A non-string scalar has already been consumed, so the error is placed after it.
  if (!text) return std::unexpected(invalid_type_of(*value, expected));
  return std::move(*text);
}

std::expected<bool, Error> Reader::read_bool(std::string_view expected) {
  auto value = read_scalar(expected);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_bool()) return std::unexpected(invalid_type_of(*value, expected));
  return *value->as_bool();
}

std::expected<double, Error> Reader::read_f64(std::string_view expected) {
  auto value = read_scalar(expected);
  if (!value) return std::unexpected(std::move(value.error()));
  if (!value->is_number()) return std::unexpected(invalid_type_of(*value, expected));
  return *value->as_f64();
}

std::expected<std::size_t, Error> Reader::read_variant(std::span<const std::string_view> variants) {
  // Accepts a name string or a single-member object {"name": null}. With variants {"A","B"}, "B"
  // gives 1 and {"A":null} gives 0.
  auto find = [&](const std::string& name) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < variants.size(); ++i)
      if (variants[i] == name) return i;
    return std::nullopt;
  };
  if (!reads_text()) {
    const Value* value = current();
    if (!value) return std::unexpected(Error{kEofValue});
    // The value counts as consumed before it is checked, so a failure leaves the reader past it.
    advance();
    const std::string* name = value->as_string();
    const Value* unit = nullptr;
    if (const Object* object = value->as_object()) {
      if (object->size() != 1) return std::unexpected(Error{"invalid value: map, expected map with a single key"});
      name = &object->at(0).first;
      unit = &object->at(0).second;
    } else if (!name) {
      return std::unexpected(Error{"invalid type: " + found_text(*value) + ", expected string or map"});
    }
    auto index = find(*name);
    if (!index) return std::unexpected(Error{unknown_variant_text(*name, variants)});
    if (unit && !unit->is_null()) return std::unexpected(Error{"invalid type: " + found_text(*unit) + ", expected unit"});
    return *index;
  }
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  skip_ws();
  int c = peek_byte();
  if (c < 0) return std::unexpected(syntax_peek(kEofValue));
  if (c == '"') {
    auto name = parse_string();
    if (!name) return std::unexpected(name.error());
    auto index = find(*name);
    // The unknown-name error lies after the closing quote of the name.
    if (!index) return std::unexpected(error_here(unknown_variant_text(*name, variants)));
    return *index;
  }
  if (c != '{') return std::unexpected(syntax_peek(kExpectedValue));
  // The externally tagged form of a unit variant: {"name":null}.
  if (auto entered = enter(true); !entered) return std::unexpected(entered.error());
  skip_ws();
  c = peek_byte();
  if (c < 0) return std::unexpected(syntax_peek(kEofValue));
  if (c != '"') return std::unexpected(invalid_type("variant identifier"));
  auto name = parse_string();
  if (!name) return std::unexpected(name.error());
  auto index = find(*name);
  if (!index) return std::unexpected(error_here(unknown_variant_text(*name, variants)));
  pending_colon_ = true;
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  skip_ws();
  c = peek_byte();
  if (c < 0) return std::unexpected(syntax_peek(kEofValue));
  if (c != 'n') return std::unexpected(invalid_type("unit"));
  ++pos_;
  if (auto ok = parse_ident("ull"); !ok) return std::unexpected(ok.error());
  skip_ws();
  c = peek_byte();
  // The object must close right after null, so {"A":null,"B":null} fails at the comma.
  if (c != '}') return std::unexpected(syntax_at(c < 0 ? kEofObject : kExpectedValue));
  ++pos_;
  frames_.pop_back();
  return *index;
}

std::expected<void, Error> Reader::begin_container(bool object, std::string_view expected) {
  if (!reads_text()) {
    const Value* value = current();
    if (!value) return std::unexpected(Error{kEofValue});
    // A wrong kind is reported through invalid_type, which names what was found.
    if (!(object ? value->is_object() : value->is_array())) return std::unexpected(invalid_type(expected));
    return enter(object);
  }
  if (auto colon = take_colon(); !colon) return std::unexpected(colon.error());
  skip_ws();
  int c = peek_byte();
  if (c < 0) return std::unexpected(syntax_peek(kEofValue));
  if (c != (object ? '{' : '[')) return std::unexpected(invalid_type(expected));
  return enter(object);
}

std::expected<void, Error> Reader::begin_object(std::string_view expected) { return begin_container(true, expected); }

std::expected<void, Error> Reader::begin_array(std::string_view expected) { return begin_container(false, expected); }

// Text mode: past the comma before the next element or member (none stands before the
// first); answers the byte that begins it, or nothing where the container closes.
inline std::expected<std::optional<int>, Error> Reader::next_entry_text(char close, const char* eof_container,
                                                                 const char* expected_comma_or_end) {
  // frame.first marks that no entry has been read yet, so no comma is due. "[1 2" fails with
  // expected `,` or `]`, and "[1,]" reports a trailing comma.
  Frame& frame = frames_.back();
  skip_ws();
  int c = peek_byte();
  if (c == close) return std::optional<int>();
  if (c == ',' && !frame.first) {
    ++pos_;
    skip_ws();
    c = peek_byte();
  } else if (c < 0) {
    return std::unexpected(syntax_peek(eof_container));
  } else if (frame.first) {
    frame.first = false;
  } else {
    return std::unexpected(syntax_peek(expected_comma_or_end));
  }
  if (c == close) return std::unexpected(syntax_peek(kTrailingComma));
  if (c < 0) return std::unexpected(syntax_peek(kEofValue));
  return std::optional<int>(c);
}

// Text mode: the closing bracket of the innermost container.
std::expected<void, Error> Reader::close_container_text(char close, const char* eof_container) {
  // Decoders that stop early end up here with entries left. For "[1,2,3]" read as two elements,
  // the comma before 3 gives trailing characters; "[1,2,]" gives a trailing comma.
  skip_ws();
  int c = peek_byte();
  if (c == close) {
    ++pos_;
    frames_.pop_back();
    return {};
  }
  if (c == ',') {
    ++pos_;
    skip_ws();
    return std::unexpected(syntax_peek(peek_byte() == close ? kTrailingComma : kTrailingCharacters));
  }
  return std::unexpected(syntax_peek(c < 0 ? eof_container : kTrailingCharacters));
}

std::expected<std::optional<std::string>, Error> Reader::next_key() {
  if (!reads_text()) {
    Frame& frame = frames_.back();
    const Object& object = *frame.container->as_object();
    if (frame.key_taken) {  // the previous member's value was never read
      frame.index++;
      frame.key_taken = false;
    }
    // Past the last member the answer is nullopt, and the object stays open until end_object.
    if (frame.index >= object.size()) return std::optional<std::string>();
    frame.key_taken = true;
    return std::optional<std::string>(object.at(frame.index).first);
  }
  if (pending_colon_) {  // the previous member's value was never read
    // skip_value_text consumes the pending colon first.
    if (auto skipped = skip_value_text(); !skipped) return std::unexpected(skipped.error());
  }
  auto next = next_entry_text('}', kEofObject, kExpectedObjectCommaOrEnd);
  if (!next) return std::unexpected(next.error());
  if (!*next) return std::optional<std::string>();
  if (**next != '"') return std::unexpected(syntax_peek(kKeyMustBeString));
  std::expected<std::optional<std::string>, Error> key(std::in_place, std::in_place);  // read in place
  if (auto read = parse_string_into(**key); !read) return std::unexpected(std::move(read.error()));
  // The colon stays unread until the value is read or skipped.
  pending_colon_ = true;
  return key;
}

std::expected<void, Error> Reader::end_object() {
  if (!reads_text()) {
    // Value mode closes without checking for unread members, then steps past the object in its
    // parent.
    frames_.pop_back();
    advance();
    return {};
  }
  return close_container_text('}', kEofObject);
}

std::expected<bool, Error> Reader::next_element() {
  if (!reads_text()) {
    const Frame& frame = frames_.back();
    // Value mode only looks; reading the element is what advances the index.
    return frame.index < frame.container->as_array()->size();
  }
  auto next = next_entry_text(']', kEofList, kExpectedListCommaOrEnd);
  if (!next) return std::unexpected(next.error());
  return next->has_value();
}

std::expected<void, Error> Reader::end_array() {
  if (!reads_text()) {
    const Frame& frame = frames_.back();
    const std::size_t total = frame.container->as_array()->size();
    // Unread elements are a length error: an array of 3 read as 2 reports "invalid length 3,
    // expected 2 elements in sequence".
    if (frame.index < total)
      return std::unexpected(
          Error{"invalid length " + std::to_string(total) + ", expected " + elements_in_sequence(frame.index)});
    frames_.pop_back();
    advance();
    return {};
  }
  return close_container_text(']', kEofList);
}

std::expected<void, Error> Reader::finish() {
  if (!reads_text()) return {};
  skip_ws();
  // Only white space may follow the top-level value.
  if (pos_ < text_.size()) return std::unexpected(syntax_peek(kTrailingCharacters));
  return {};
}

Error Reader::invalid_type(std::string_view expected) {
  auto message = [&](std::string_view found) {
    return "invalid type: " + std::string(found) + ", expected " + std::string(expected);
  };
  if (!reads_text()) {
    const Value* value = current();
    if (!value) return Error{kEofValue};
    advance();
    return Error{message(found_text(*value))};
  }
  // Text mode names a container as sequence or map without consuming it. It reads a scalar in
  // order to name it, so that error lies after the scalar. A scalar that fails to parse returns
  // its own syntax error.
  if (auto colon = take_colon(); !colon) return colon.error();
  skip_ws();
  int c = peek_byte();
  if (c == '[') return error_here(message("sequence"));
  if (c == '{') return error_here(message("map"));
  auto value = parse_scalar_text();
  if (!value) return value.error();
  return error_here(message(found_text(*value)));
}

Error Reader::invalid_type_of(const Value& value, std::string_view expected) const {
  return error_here("invalid type: " + found_text(value) + ", expected " + std::string(expected));
}

Error Reader::invalid_value_of(const Value& value, std::string_view expected) const {
  return error_here("invalid value: " + found_text(value) + ", expected " + std::string(expected));
}

void Reader::close_after_failure() {
  // Drops the innermost frame. In text mode it also forgets an unread colon and steps over an
  // immediately following close bracket of that kind or a comma.
  if (frames_.empty()) return;
  const bool object = frames_.back().object;
  frames_.pop_back();
  if (!reads_text()) return;
  pending_colon_ = false;
  skip_ws();
  int c = peek_byte();
  if (c == (object ? '}' : ']')) {
    ++pos_;
  } else if (c == ',') {
    ++pos_;
    skip_ws();
  }
}

Error Reader::fail_in_container(Error error) {
  close_after_failure();
  // An error without a position gets the text position reached after recovery, when positions are
  // on.
  if (error.line == 0 && reads_text() && options_.positions) {
    Position p = position_of(pos_);
    error.line = p.line;
    error.column = p.column;
  }
  return error;
}

// ---------------------------------------------------------------------------

std::expected<Value, Error> parse(std::string_view text, int max_depth, RepeatedKeys repeated) {
  // Reads one value, then requires nothing but white space after it. keep_repeated_keys_ governs
  // only the objects built from text.
  ReadOptions options;
  options.max_depth = max_depth;
  Reader reader(text, options);
  reader.keep_repeated_keys_ = repeated == RepeatedKeys::Kept;
  auto value = reader.read_value();
  if (!value) return value;
  if (auto finished = reader.finish(); !finished) return std::unexpected(finished.error());
  return value;
}

void merge_repeated_keys(Value& value) {
  // Walks with an explicit stack, so depth is not limited by recursion. Each object is merged
  // before its members are pushed, so only the surviving members are visited.
  std::vector<Value*> pending{&value};
  while (!pending.empty()) {
    Value* current = pending.back();
    pending.pop_back();
    if (Object* object = current->as_object()) {
      merge_repeated_keys(*object);
      for (auto& member : *object) pending.push_back(&member.second);
    } else if (Array* array = current->as_array()) {
      for (Value& element : *array) pending.push_back(&element);
    }
  }
}

Value json_value(std::string_view text) {
  auto parsed = parse(text);
  // A parse failure yields a null Value, the same as the text "null".
  return parsed ? std::move(*parsed) : Value();
}

}  // namespace trv::json
