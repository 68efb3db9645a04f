#include <algorithm>
#include <cstdint>
#include <numeric>

#include "trv/common/json.hpp"
#include "trv/common/number_format.hpp"

namespace trv::json {

void write_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.push_back('"');
  std::size_t run_start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text, run_start, i - run_start);
    run_start = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out.push_back(hex[c >> 4]);
        out.push_back(hex[c & 0xF]);
    }
  }
  out.append(text, run_start, text.size() - run_start);
  out.push_back('"');
}

void write_double(std::string& out, double value) { out += format_double(value, DoubleForm::Json); }

namespace {

void write_scalar(std::string& out, const Value& value) {
  switch (value.type()) {
    case Type::Null: out += "null"; break;
    case Type::Bool: out += *value.as_bool() ? "true" : "false"; break;
    case Type::Int: out += std::to_string(*value.as_i64()); break;
    case Type::UInt: out += std::to_string(*value.as_u64()); break;
    case Type::Double: write_double(out, *value.as_f64()); break;
    case Type::String: write_string(out, *value.as_string()); break;
    case Type::Array:
    case Type::Object: break;
  }
}

// One open container of the writer's explicit stack (no recursion, so any depth
// a Value can be built to is written).
struct Frame {
  const Value* container;
  std::size_t next = 0;
  std::vector<std::size_t> order;  // member order of an object
};

Frame open_frame(const Value& container, KeyOrder key_order) {
  Frame frame{&container, 0, {}};
  if (const Object* object = container.as_object()) {
    frame.order.resize(object->size());
    std::iota(frame.order.begin(), frame.order.end(), std::size_t{0});
    if (key_order == KeyOrder::Sorted)
      std::stable_sort(frame.order.begin(), frame.order.end(),
                       [object](std::size_t a, std::size_t b) { return object->at(a).first < object->at(b).first; });
  }
  return frame;
}

}  // namespace

void write_to(std::string& out, const Value& root, KeyOrder order) {
  if (!root.is_array() && !root.is_object()) {
    write_scalar(out, root);
    return;
  }
  std::vector<Frame> stack;
  auto enter = [&](const Value& container) {
    out.push_back(container.is_array() ? '[' : '{');
    stack.push_back(open_frame(container, order));
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    const Value* child = nullptr;
    if (const Array* array = top.container->as_array()) {
      if (top.next == array->size()) {
        out.push_back(']');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      child = &(*array)[top.next++];
    } else {
      const Object& object = *top.container->as_object();
      if (top.next == object.size()) {
        out.push_back('}');
        stack.pop_back();
        continue;
      }
      if (top.next > 0) out.push_back(',');
      const auto& member = object.at(top.order[top.next++]);
      write_string(out, member.first);
      out.push_back(':');
      child = &member.second;
    }
    if (child->is_array() || child->is_object())
      enter(*child);  // invalidates `top`
    else
      write_scalar(out, *child);
  }
}

std::string write(const Value& value, KeyOrder order) {
  std::string out;
  write_to(out, value, order);
  return out;
}

// ---- Writer ----

void Writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_in_container_.empty()) {
    if (!first_in_container_.back()) out_.push_back(',');
    first_in_container_.back() = false;
  }
}

Writer& Writer::begin_object() {
  before_value();
  out_.push_back('{');
  first_in_container_.push_back(true);
  return *this;
}

Writer& Writer::end_object() {
  out_.push_back('}');
  if (!first_in_container_.empty()) first_in_container_.pop_back();
  return *this;
}

Writer& Writer::begin_array() {
  before_value();
  out_.push_back('[');
  first_in_container_.push_back(true);
  return *this;
}

Writer& Writer::end_array() {
  out_.push_back(']');
  if (!first_in_container_.empty()) first_in_container_.pop_back();
  return *this;
}

Writer& Writer::key(std::string_view k) {
  if (!first_in_container_.empty()) {
    if (!first_in_container_.back()) out_.push_back(',');
    first_in_container_.back() = false;
  }
  write_string(out_, k);
  out_.push_back(':');
  after_key_ = true;
  return *this;
}

Writer& Writer::null() {
  before_value();
  out_ += "null";
  return *this;
}

Writer& Writer::boolean(bool b) {
  before_value();
  out_ += b ? "true" : "false";
  return *this;
}

Writer& Writer::integer(std::int64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  out_ += std::to_string(v);
  return *this;
}

Writer& Writer::number(double v) {
  before_value();
  write_double(out_, v);
  return *this;
}

Writer& Writer::string(std::string_view s) {
  before_value();
  write_string(out_, s);
  return *this;
}

Writer& Writer::value(const Value& v, KeyOrder order) {
  before_value();
  write_to(out_, v, order);
  return *this;
}

Writer& Writer::raw(std::string_view json_text) {
  before_value();
  out_ += json_text;
  return *this;
}

}  // namespace trv::json
