// Whether a stored JSON text is already what the sorted writer makes of it, so that a
// large reply can copy it instead of parsing and writing it again. The check is a
// single pass without building anything; it only says yes where the writer's output
// is certain to be the same bytes, and leaves everything unusual to the full path.
#include <array>
#include <charconv>
#include <cstdint>
#include <string_view>
#include <vector>

#include "trv/common/json.hpp"
#include "trv/common/number_format.hpp"
#include "utf8.hpp"

namespace trv::json {

namespace {

// Far below the reader's depth limit, so every text passed here also parses.
constexpr std::size_t kMaxDepth = 64;
// Integers of at most this many digits fit a signed 64-bit value, which the writer
// prints with the same digits.
constexpr std::size_t kSafeIntegerDigits = 18;

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The escapes the writer makes for the characters it does not write as they are.
constexpr std::array<char, 0x20> short_escapes() {
  std::array<char, 0x20> table{};
  table['\b'] = 'b';
  table['\f'] = 'f';
  table['\n'] = 'n';
  table['\r'] = 'r';
  table['\t'] = 't';
  return table;
}
constexpr std::array<char, 0x20> kShortEscape = short_escapes();

int lower_hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

class WrittenForm {
 public:
  explicit WrittenForm(std::string_view text) : text_(text) {}

  bool check() {
    if (!value()) return false;
    return at_ == text_.size();
  }

 private:
  // Objects and arrays are walked with an explicit stack; each open object keeps
  // its last key to see that the keys ascend.
  struct Open {
    bool object;
    std::string_view last_key;
    bool has_key;
  };

  bool value() {
    std::vector<Open> open;
    for (;;) {
      if (at_ == text_.size()) return false;
      const char c = text_[at_];
      bool opened = false;
      if (c == '{' || c == '[') {
        if (open.size() == kMaxDepth) return false;
        ++at_;
        const bool object = c == '{';
        open.push_back(Open{object, {}, false});
        if (at_ < text_.size() && text_[at_] == (object ? '}' : ']')) {
          ++at_;
          open.pop_back();
        } else {
          opened = true;
        }
      } else if (!scalar()) {
        return false;
      }
      if (opened) {
        if (open.back().object && !key(open.back())) return false;
        continue;
      }
      // After a value: close what ends here, then go on with the next member.
      for (;;) {
        if (open.empty()) return true;
        if (at_ == text_.size()) return false;
        Open& inner = open.back();
        const char next = text_[at_++];
        if (next == ',') {
          if (inner.object && !key(inner)) return false;
          break;
        }
        if (next != (inner.object ? '}' : ']')) return false;
        open.pop_back();
      }
    }
  }

  // A member's key and its colon. Keys are plain (no escape), so their bytes are the
  // bytes compared when the writer sorts, and must ascend strictly: a key given twice
  // would not survive reading.
  bool key(Open& object) {
    const std::size_t start = at_;
    if (at_ == text_.size() || text_[at_] != '"' || !string(false)) return false;
    const std::string_view name = text_.substr(start + 1, at_ - start - 2);
    if (object.has_key && !(object.last_key < name)) return false;
    object.last_key = name;
    object.has_key = true;
    if (at_ == text_.size() || text_[at_] != ':') return false;
    ++at_;
    return true;
  }

  bool scalar() {
    const char c = text_[at_];
    if (c == '"') return string(true);
    if (c == '-' || is_digit(c)) return number();
    for (std::string_view word : {std::string_view("null"), std::string_view("true"), std::string_view("false")}) {
      if (text_.substr(at_, word.size()) == word) {
        at_ += word.size();
        return true;
      }
    }
    return false;
  }

  bool string(bool escapes_allowed) {
    ++at_;  // the opening quote
    const std::size_t start = at_;
    bool non_ascii = false;
    while (at_ < text_.size()) {
      const unsigned char c = static_cast<unsigned char>(text_[at_]);
      if (c == '"') {
        ++at_;
        return !non_ascii || utf8::valid(text_.substr(start, at_ - 1 - start));
      }
      if (c < 0x20) return false;
      if (c >= 0x80) non_ascii = true;
      if (c == '\\') {
        if (!escapes_allowed || !escape()) return false;
        continue;
      }
      ++at_;
    }
    return false;
  }

  // Only the writer's escapes: \" \\, the five short ones and \u00xx (lower-case hex)
  // for the other control characters.
  bool escape() {
    if (text_.size() - at_ < 2) return false;
    const char kind = text_[at_ + 1];
    if (kind == '"' || kind == '\\') {
      at_ += 2;
      return true;
    }
    if (kind == 'u') {
      if (text_.size() - at_ < 6 || text_[at_ + 2] != '0' || text_[at_ + 3] != '0') return false;
      const int high = lower_hex_value(text_[at_ + 4]);
      const int low = lower_hex_value(text_[at_ + 5]);
      if (high < 0 || low < 0) return false;
      const int code = high * 16 + low;
      if (code >= 0x20 || kShortEscape[static_cast<std::size_t>(code)] != 0) return false;
      at_ += 6;
      return true;
    }
    for (std::size_t code = 0; code < kShortEscape.size(); ++code) {
      if (kShortEscape[code] != 0 && kShortEscape[code] == kind) {
        at_ += 2;
        return true;
      }
    }
    return false;
  }

  // An integer as the writer prints its value, or a double in the writer's shortest form.
  bool number() {
    const std::size_t start = at_;
    if (text_[at_] == '-') ++at_;
    const std::size_t digits_start = at_;
    while (at_ < text_.size() && is_digit(text_[at_])) ++at_;
    const std::size_t digits = at_ - digits_start;
    if (digits == 0 || (digits > 1 && text_[digits_start] == '0')) return false;
    bool integer = true;
    while (at_ < text_.size() && (is_digit(text_[at_]) || text_[at_] == '.' || text_[at_] == 'e' ||
                                  text_[at_] == 'E' || text_[at_] == '+' || text_[at_] == '-')) {
      integer = false;
      ++at_;
    }
    const std::string_view token = text_.substr(start, at_ - start);
    if (integer) return digits <= kSafeIntegerDigits && token != "-0";
    double parsed = 0;
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), parsed);
    if (error != std::errc() || end != token.data() + token.size()) return false;
    char written[kDoubleTextRoom];
    const char* written_end = write_double_text(written, parsed, DoubleForm::Json);
    return token == std::string_view(written, static_cast<std::size_t>(written_end - written));
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

bool is_written_sorted(std::string_view text) { return WrittenForm(text).check(); }

void write_stored(std::string& out, std::string_view stored) {
  if (is_written_sorted(stored)) {
    out.append(stored);
    return;
  }
  write_to(out, json_value(stored), KeyOrder::Sorted);
}

}  // namespace trv::json
