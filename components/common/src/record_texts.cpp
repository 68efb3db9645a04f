// The fixed texts of record reading.
#include <cmath>
#include <cstdio>

#include "trv/common/number_format.hpp"
#include "trv/common/record.hpp"
#include "utf8.hpp"

namespace trv::json {

std::string debug_quoted(std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) {
    std::size_t n = utf8::sequence_length(text, i);
    if (n == 0) {  // not UTF-8: show the byte's value
      out += "\\x";
      out.push_back(hex[static_cast<unsigned char>(text[i]) >> 4]);
      out.push_back(hex[static_cast<unsigned char>(text[i]) & 0xF]);
      ++i;
      continue;
    }
    char32_t c = utf8::decode(text, i, n);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case 0: out += "\\0"; break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          char buffer[16];
          std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
          out += buffer;
        } else {
          out.append(text, i, n);
        }
    }
    i += n;
  }
  out += '"';
  return out;
}

std::string found_text(const Value& value) {
  switch (value.type()) {
    case Type::Null: return "null";
    case Type::Bool: return *value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Type::Int: return "integer `" + std::to_string(*value.as_i64()) + "`";
    case Type::UInt: return "integer `" + std::to_string(*value.as_u64()) + "`";
    case Type::Double: {
      double d = *value.as_f64();
      // PlainDecimal never uses an exponent, so only a whole value lacks a point. For example, 3.0
      // prints "3" and gains ".0", and -0.0 becomes "-0.0". NaN and the infinities stay as
      // written.
      std::string text = format_double(d, DoubleForm::PlainDecimal);
      if (std::isfinite(d) && text.find('.') == std::string::npos) text += ".0";
      return "floating point `" + text + "`";
    }
    case Type::String: return "string " + debug_quoted(*value.as_string());
    case Type::Array: return "sequence";
    case Type::Object: return "map";
  }
  // This is reached only for a type outside the listed enumerators.
  return "null";
}

std::string unknown_variant_text(std::string_view found, std::span<const std::string_view> variants) {
  std::string out = "unknown variant `" + std::string(found) + "`, ";
  // The wording depends on the count: none gives "there are no variants", one gives "expected
  // `a`", two give "expected `a` or `b`", and three or more give "expected one of `a`, `b`, `c`".
  if (variants.empty()) return out + "there are no variants";
  out += "expected ";
  if (variants.size() == 1) return out + "`" + std::string(variants[0]) + "`";
  if (variants.size() == 2) return out + "`" + std::string(variants[0]) + "` or `" + std::string(variants[1]) + "`";
  out += "one of ";
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (i > 0) out += ", ";
    out += "`" + std::string(variants[i]) + "`";
  }
  return out;
}

namespace detail {
std::string invalid_length_text(std::size_t found, std::string_view expecting, std::size_t count) {
  // A count of 1 takes the singular: found 2, "tuple" and 1 give "invalid length 2, expected tuple
  // with 1 element".
  return "invalid length " + std::to_string(found) + ", expected " + std::string(expecting) + " with " +
         std::to_string(count) + (count == 1 ? " element" : " elements");
}
}  // namespace detail

}  // namespace trv::json
