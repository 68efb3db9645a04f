#include <algorithm>
#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

#include "trv/common/json.hpp"
#include "trv/common/number_format.hpp"

namespace trv::json {

namespace {

// Bytes a JSON string cannot hold as they are: the quote, the backslash and the
// control characters.
constexpr std::array<bool, 256> escaped_byte_table() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) table[static_cast<std::size_t>(c)] = c < 0x20 || c == '"' || c == '\\';
  return table;
}
constexpr std::array<bool, 256> kEscapedByte = escaped_byte_table();

// Text on its way to the end of a string: pieces are gathered in a block on the
// stack and appended a block at a time, so a piece costs a bounds test and a copy
// rather than a library call. finish() appends what is left.
class Text {
 public:
  explicit Text(std::string& out) : out_(out) {}
  Text(const Text&) = delete;
  Text& operator=(const Text&) = delete;

  void put(char c) {
    if (used_ == kBlock) flush();
    block_[used_++] = c;
  }
  void put(std::string_view piece) {
    if (kBlock - used_ < piece.size()) {
      flush();
      if (piece.size() > kBlock) {
        out_.append(piece);
        return;
      }
    }
    std::memcpy(block_ + used_, piece.data(), piece.size());
    used_ += piece.size();
  }
  // Room for `count` bytes (at most a block) to write into; `commit` takes what
  // was written there.
  char* room(std::size_t count) {
    if (kBlock - used_ < count) flush();
    return block_ + used_;
  }
  void commit(const char* end) { used_ = static_cast<std::size_t>(end - block_); }
  void finish() { flush(); }

 private:
  void flush() {
    out_.append(block_, used_);
    used_ = 0;
  }

  static constexpr std::size_t kBlock = 4096;
  std::string& out_;
  char block_[kBlock];
  std::size_t used_ = 0;
};

void put_string(Text& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  out.put('"');
  const char* run = text.data();
  const char* const end = text.data() + text.size();
  for (const char* p = run; p != end; ++p) {
    const unsigned char c = static_cast<unsigned char>(*p);
    if (!kEscapedByte[c]) continue;
    out.put(std::string_view(run, p));
    run = p + 1;
    switch (c) {
      case '"': out.put("\\\""); break;
      case '\\': out.put("\\\\"); break;
      case '\b': out.put("\\b"); break;
      case '\f': out.put("\\f"); break;
      case '\n': out.put("\\n"); break;
      case '\r': out.put("\\r"); break;
      case '\t': out.put("\\t"); break;
      default: {
        const char code[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
        out.put(std::string_view(code, sizeof code));
      }
    }
  }
  out.put(std::string_view(run, end));
  out.put('"');
}

void put_double(Text& out, double value) {
  out.commit(write_double_text(out.room(kDoubleTextRoom), value, DoubleForm::Json));
}

template <class Integer>
void put_integer(Text& out, Integer value) {
  constexpr std::size_t kRoom = 24;  // a sign and 20 digits
  char* at = out.room(kRoom);
  out.commit(std::to_chars(at, at + kRoom, value).ptr);
}

void put_scalar(Text& out, const Value& value) {
  switch (value.type()) {
    case Type::Null: out.put("null"); break;
    case Type::Bool: out.put(*value.as_bool() ? "true" : "false"); break;
    case Type::Int: put_integer(out, *value.as_i64()); break;
    case Type::UInt: put_integer(out, *value.as_u64()); break;
    case Type::Double: put_double(out, *value.as_f64()); break;
    case Type::String: put_string(out, *value.as_string()); break;
    case Type::Array:
    case Type::Object: break;
  }
}

}  // namespace

void write_string(std::string& out, std::string_view text) {
  Text end(out);
  put_string(end, text);
  end.finish();
}

void write_double(std::string& out, double value) { append_double(out, value, DoubleForm::Json); }

namespace {

using MemberOrder = std::vector<const Object::Member*>;

// Keys in byte order; members with equal keys (only objects built with push_back
// have them) keep their order, as their addresses follow it.
void sort_members(MemberOrder::iterator first, MemberOrder::iterator last) {
  auto before = [](const Object::Member* a, const Object::Member* b) {
    const std::string_view x = a->first, y = b->first;
    // Keys mostly differ in their first byte: decide there without a library call.
    if (!x.empty() && !y.empty() && x[0] != y[0])
      return static_cast<unsigned char>(x[0]) < static_cast<unsigned char>(y[0]);
    const int order = x.compare(y);
    return order < 0 || (order == 0 && a < b);
  };
  if (!std::is_sorted(first, last, before)) std::sort(first, last, before);
}

// One open container of the writer's explicit stack (no recursion, so any depth
// a Value can be built to is written).
struct Frame {
  const Array* array;    // null for an object
  const Object* object;  // null for an array
  std::size_t size;
  std::size_t next = 0;
  std::size_t order_start = 0;  // sorted objects: their members on the shared order stack
};

}  // namespace

void write_to(std::string& text, const Value& root, KeyOrder order) {
  Text out(text);
  if (!root.is_array() && !root.is_object()) {
    put_scalar(out, root);
    out.finish();
    return;
  }
  const bool sorted = order == KeyOrder::Sorted;
  std::vector<Frame> stack;
  MemberOrder member_order;  // the sorted member order of every open object, innermost last
  auto enter = [&](const Value& container) {
    if (const Array* array = container.as_array()) {
      out.put('[');
      stack.push_back(Frame{array, nullptr, array->size()});
      return;
    }
    const Object* object = container.as_object();
    out.put('{');
    Frame frame{nullptr, object, object->size()};
    if (sorted) {
      frame.order_start = member_order.size();
      for (const auto& member : *object) member_order.push_back(&member);
      sort_members(member_order.begin() + static_cast<std::ptrdiff_t>(frame.order_start), member_order.end());
    }
    stack.push_back(frame);
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.size) {
      if (top.array) {
        out.put(']');
      } else {
        out.put('}');
        if (sorted) member_order.resize(top.order_start);
      }
      stack.pop_back();
      continue;
    }
    if (top.next > 0) out.put(',');
    const Value* child = nullptr;
    if (top.array) {
      child = &(*top.array)[top.next++];
    } else {
      const Object::Member& member =
          sorted ? *member_order[top.order_start + top.next++] : top.object->begin()[static_cast<std::ptrdiff_t>(top.next++)];
      put_string(out, member.first);
      out.put(':');
      child = &member.second;
    }
    if (child->is_array() || child->is_object())
      enter(*child);  // invalidates `top`
    else
      put_scalar(out, *child);
  }
  out.finish();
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
  Text end(out_);
  put_integer(end, v);
  end.finish();
  return *this;
}

Writer& Writer::unsigned_integer(std::uint64_t v) {
  before_value();
  Text end(out_);
  put_integer(end, v);
  end.finish();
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
