#include "trv/common/number_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace trv {

namespace {

// Shortest round-trip digits of |value| (no leading zeros) and the position of the
// decimal point: |value| = 0.<digits> x 10^point.
struct Digits {
  std::string digits;
  int point = 0;
};

Digits shortest_digits(double magnitude) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  Digits out;
  std::size_t e = text.find('e');
  for (std::size_t i = 0; i < e; ++i)
    if (text[i] != '.') out.digits.push_back(text[i]);
  int exponent = std::atoi(std::string(text.substr(e + 1)).c_str());
  out.point = exponent + 1;
  return out;
}

std::string zeros(int count) { return std::string(static_cast<std::size_t>(count > 0 ? count : 0), '0'); }

std::string exponent_form(const Digits& d, bool plus_sign) {
  std::string out(1, d.digits[0]);
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  int exponent = d.point - 1;
  out += 'e';
  if (exponent < 0)
    out += '-';
  else if (plus_sign)
    out += '+';
  out += std::to_string(std::abs(exponent));
  return out;
}

// Digits laid out without exponent; `whole_suffix` is appended to whole values.
std::string positional_form(const Digits& d, const char* whole_suffix) {
  const int n = static_cast<int>(d.digits.size());
  if (d.point >= n) return d.digits + zeros(d.point - n) + whole_suffix;
  if (d.point > 0) return d.digits.substr(0, static_cast<std::size_t>(d.point)) + "." + d.digits.substr(static_cast<std::size_t>(d.point));
  return "0." + zeros(-d.point) + d.digits;
}

std::string json_form(const Digits& d) {
  if (d.point <= 16 && d.point > -5) return positional_form(d, ".0");
  return exponent_form(d, false);
}

std::string plain_form(const Digits& d) {
  if (d.point <= 21 && d.point > -6) return positional_form(d, "");
  return exponent_form(d, true);
}

}  // namespace

std::string format_double(double value, DoubleForm form) {
  if (!std::isfinite(value)) {
    if (form == DoubleForm::Json) return "null";
    if (std::isnan(value)) return "NaN";
    return value > 0 ? "inf" : "-inf";
  }
  if (value == 0) {
    bool negative = std::signbit(value);
    switch (form) {
      case DoubleForm::Json: return negative ? "-0.0" : "0.0";
      case DoubleForm::Plain: return "0";
      case DoubleForm::PlainDecimal: return negative ? "-0" : "0";
    }
  }
  Digits d = shortest_digits(std::fabs(value));
  std::string body;
  switch (form) {
    case DoubleForm::Json: body = json_form(d); break;
    case DoubleForm::Plain: body = plain_form(d); break;
    case DoubleForm::PlainDecimal: body = positional_form(d, ""); break;
  }
  return value < 0 ? "-" + body : body;
}

}  // namespace trv
