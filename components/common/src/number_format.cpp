/*
 * Formats a double as text in three layouts chosen by DoubleForm. write_double_text settles
 * non-finite values and zeros itself. Otherwise shortest_digits reduces the magnitude to
 * round-trip digits plus a decimal-point position. The sign is then written, and the digits are
 * laid out by put_positional_form or put_exponent_form according to the point's range.
 * append_double and format_double wrap it to produce strings.
 */
#include "trv/common/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace trv {

namespace {

// Shortest round-trip digits of |value| (no leading zeros) and the position of the
// decimal point: |value| = 0.<digits> x 10^point.
struct Digits {
  char digits[24];
  int count = 0;
  int point = 0;

  std::string_view text() const { return {digits, static_cast<std::size_t>(count)}; }
};

// Below 2^53 every whole number is a double of its own, so its shortest digits are
// its decimal digits without trailing zeros.
constexpr double kExactWholeLimit = 9007199254740992.0;

Digits shortest_digits(double magnitude) {
  Digits out;
  // Whole-number path: 1200 prints as "1200", so point is 4, and the trailing zeros drop to leave
  // digits "12" (0.12 x 10^4). Zero never reaches here, because write_double_text answers it
  // first.
  if (magnitude < kExactWholeLimit && magnitude == std::floor(magnitude)) {
    auto result = std::to_chars(out.digits, out.digits + sizeof out.digits, static_cast<std::uint64_t>(magnitude));
    int count = static_cast<int>(result.ptr - out.digits);
    out.point = count;
    while (out.digits[count - 1] == '0') --count;
    out.count = count;
    return out;
  }
  char buffer[64];
  // With no precision given, scientific to_chars yields the shortest round-trip digits. For
  // example, 0.00125 becomes "1.25e-03", which gives digits "125" and point -3 + 1 = -2.
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  // "d[.ddd]e<sign><exponent digits>"
  const char* p = buffer;
  int count = 0;
  out.digits[count++] = *p++;
  if (*p == '.')
    for (++p; *p != 'e'; ++p) out.digits[count++] = *p;
  out.count = count;
  ++p;  // 'e'
  const bool negative = *p++ == '-';  // the exponent always carries its sign
  int exponent = 0;
  std::from_chars(p, result.ptr, exponent);
  out.point = (negative ? -exponent : exponent) + 1;
  return out;
}

char* put(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

char* put_zeros(char* out, int count) {
  std::memset(out, '0', static_cast<std::size_t>(count));
  return out + count;
}

char* put_exponent_form(char* out, const Digits& d, bool plus_sign) {
  *out++ = d.digits[0];
  if (d.count > 1) {
    *out++ = '.';
    out = put(out, d.text().substr(1));
  }
  // The point is one past the scientific exponent: digits "125" with point -2 print "1.25e-3", and
  // with point 5 and plus_sign they print "1.25e+4".
  const int exponent = d.point - 1;
  *out++ = 'e';
  if (exponent < 0)
    *out++ = '-';
  else if (plus_sign)
    *out++ = '+';
  return std::to_chars(out, out + 8, exponent < 0 ? -exponent : exponent).ptr;
}

// Digits laid out without exponent; `whole_suffix` is appended to whole values.
char* put_positional_form(char* out, const Digits& d, std::string_view whole_suffix) {
  const std::string_view digits = d.text();
  // There are three layouts: digits "12" with point 4 print "1200" followed by whole_suffix;
  // digits "125" with point 1 print "1.25"; digits "125" with point -2 print "0.00125".
  if (d.point >= d.count) {
    out = put(out, digits);
    out = put_zeros(out, d.point - d.count);
    return put(out, whole_suffix);
  }
  if (d.point > 0) {
    out = put(out, digits.substr(0, static_cast<std::size_t>(d.point)));
    *out++ = '.';
    return put(out, digits.substr(static_cast<std::size_t>(d.point)));
  }
  out = put(out, "0.");
  out = put_zeros(out, -d.point);
  return put(out, digits);
}

}  // namespace

char* write_double_text(char* out, double value, DoubleForm form) {
  if (!std::isfinite(value)) {
    if (form == DoubleForm::Json) return put(out, "null");
    if (std::isnan(value)) return put(out, "NaN");
    return put(out, value > 0 ? "inf" : "-inf");
  }
  if (value == 0) {
    const bool negative = std::signbit(value);
    switch (form) {
      case DoubleForm::Json: return put(out, negative ? "-0.0" : "0.0");
      case DoubleForm::Plain: return put(out, "0");
      case DoubleForm::PlainDecimal: return put(out, negative ? "-0" : "0");
    }
  }
  const Digits d = shortest_digits(std::fabs(value));
  if (value < 0) *out++ = '-';
  switch (form) {
    case DoubleForm::Json:
      // Json keeps the positional form for points -4 to 16: 1e15 (point 16) prints
      // "1000000000000000.0", 1e16 (point 17) prints "1e16", 0.00001 (point -4) stays positional,
      // and 0.000001 prints "1e-6".
      if (d.point <= 16 && d.point > -5) return put_positional_form(out, d, ".0");
      return put_exponent_form(out, d, false);
    case DoubleForm::Plain:
      // Plain keeps points -5 to 21 and puts a plus sign in exponents: 1e20 prints in full, 1e21
      // prints as "1e+21", and 1e-7 prints as "1e-7".
      if (d.point <= 21 && d.point > -6) return put_positional_form(out, d, "");
      return put_exponent_form(out, d, true);
    case DoubleForm::PlainDecimal: return put_positional_form(out, d, "");
  }
  return out;
}

void append_double(std::string& out, double value, DoubleForm form) {
  char buffer[kDoubleTextRoom];
  out.append(buffer, write_double_text(buffer, value, form));
}

std::string format_double(double value, DoubleForm form) {
  std::string out;
  append_double(out, value, form);
  return out;
}

}  // namespace trv
