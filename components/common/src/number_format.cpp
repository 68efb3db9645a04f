#include "trv/common/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdint>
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
  if (magnitude < kExactWholeLimit && magnitude == std::floor(magnitude)) {
    auto result = std::to_chars(out.digits, out.digits + sizeof out.digits, static_cast<std::uint64_t>(magnitude));
    int count = static_cast<int>(result.ptr - out.digits);
    out.point = count;
    while (out.digits[count - 1] == '0') --count;
    out.count = count;
    return out;
  }
  char buffer[64];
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

void append_unsigned(std::string& out, unsigned value) {
  char buffer[16];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

void append_exponent_form(std::string& out, const Digits& d, bool plus_sign) {
  out.push_back(d.digits[0]);
  if (d.count > 1) {
    out.push_back('.');
    out.append(d.text().substr(1));
  }
  const int exponent = d.point - 1;
  out.push_back('e');
  if (exponent < 0)
    out.push_back('-');
  else if (plus_sign)
    out.push_back('+');
  append_unsigned(out, static_cast<unsigned>(exponent < 0 ? -exponent : exponent));
}

// Digits laid out without exponent; `whole_suffix` is appended to whole values.
void append_positional_form(std::string& out, const Digits& d, std::string_view whole_suffix) {
  const std::string_view digits = d.text();
  if (d.point >= d.count) {
    out.append(digits);
    out.append(static_cast<std::size_t>(d.point - d.count), '0');
    out.append(whole_suffix);
  } else if (d.point > 0) {
    out.append(digits.substr(0, static_cast<std::size_t>(d.point)));
    out.push_back('.');
    out.append(digits.substr(static_cast<std::size_t>(d.point)));
  } else {
    out.append("0.");
    out.append(static_cast<std::size_t>(-d.point), '0');
    out.append(digits);
  }
}

}  // namespace

void append_double(std::string& out, double value, DoubleForm form) {
  if (!std::isfinite(value)) {
    if (form == DoubleForm::Json)
      out.append("null");
    else if (std::isnan(value))
      out.append("NaN");
    else
      out.append(value > 0 ? "inf" : "-inf");
    return;
  }
  if (value == 0) {
    const bool negative = std::signbit(value);
    switch (form) {
      case DoubleForm::Json: out.append(negative ? "-0.0" : "0.0"); break;
      case DoubleForm::Plain: out.append("0"); break;
      case DoubleForm::PlainDecimal: out.append(negative ? "-0" : "0"); break;
    }
    return;
  }
  const Digits d = shortest_digits(std::fabs(value));
  if (value < 0) out.push_back('-');
  switch (form) {
    case DoubleForm::Json:
      if (d.point <= 16 && d.point > -5)
        append_positional_form(out, d, ".0");
      else
        append_exponent_form(out, d, false);
      break;
    case DoubleForm::Plain:
      if (d.point <= 21 && d.point > -6)
        append_positional_form(out, d, "");
      else
        append_exponent_form(out, d, true);
      break;
    case DoubleForm::PlainDecimal: append_positional_form(out, d, ""); break;
  }
}

std::string format_double(double value, DoubleForm form) {
  std::string out;
  append_double(out, value, form);
  return out;
}

}  // namespace trv
