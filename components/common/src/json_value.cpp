#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::json {

// ---- Object ----

const Value* Object::find(std::string_view key) const {
  for (const auto& member : members_)
    if (member.first == key) return &member.second;
  return nullptr;
}

Value* Object::find(std::string_view key) {
  for (auto& member : members_)
    if (member.first == key) return &member.second;
  return nullptr;
}

Value& Object::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  push_back(std::move(key), std::move(value));
  return members_.back().second;
}

void Object::push_back(std::string key, Value value) { members_.emplace_back(std::move(key), std::move(value)); }

bool Object::erase(std::string_view key) {
  auto it = std::find_if(members_.begin(), members_.end(), [&](const Member& m) { return m.first == key; });
  if (it == members_.end()) return false;
  members_.erase(it);
  return true;
}

const Object::Member& Object::at(std::size_t index) const { return members_.at(index); }
Object::Member& Object::at(std::size_t index) { return members_.at(index); }

// Whether some key stands twice. Small objects compare every pair (no allocation);
// large ones sort their keys, so hostile input with many keys stays n log n.
bool Object::repeats_a_key() const {
  const std::size_t n = members_.size();
  if (n < 2) return false;
  const auto members = members_.begin();
  constexpr std::size_t kPairwiseLimit = 16;
  if (n <= kPairwiseLimit) {
    // Length, first and last byte tell most keys apart without comparing them whole.
    std::array<std::uint32_t, kPairwiseLimit> outline;
    for (std::size_t i = 0; i < n; ++i) {
      const std::string& key = members[static_cast<std::ptrdiff_t>(i)].first;
      outline[i] = key.empty() ? 0
                               : static_cast<std::uint32_t>(key.size()) << 16 |
                                     static_cast<std::uint32_t>(static_cast<unsigned char>(key.front())) << 8 |
                                     static_cast<unsigned char>(key.back());
    }
    for (std::size_t i = 1; i < n; ++i)
      for (std::size_t j = 0; j < i; ++j)
        if (outline[i] == outline[j] && members[static_cast<std::ptrdiff_t>(i)].first == members[static_cast<std::ptrdiff_t>(j)].first)
          return true;
    return false;
  }
  std::vector<std::string_view> keys;
  keys.reserve(n);
  for (const auto& member : members_) keys.emplace_back(member.first);
  std::sort(keys.begin(), keys.end());
  return std::adjacent_find(keys.begin(), keys.end()) != keys.end();
}

// Objects compare as maps: the same keys with equal values, in any order. An object
// that keeps a repeated key is no map: its members are compared in order, so the
// comparison stays symmetric and every object equals itself.
bool operator==(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
  if (a.repeats_a_key() || b.repeats_a_key()) {
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (a.at(i).first != b.at(i).first || !(a.at(i).second == b.at(i).second)) return false;
    }
    return true;
  }
  for (const auto& [key, value] : a) {
    const Value* other = b.find(key);
    if (!other || !(*other == value)) return false;
  }
  return true;
}

// ---- Value ----

Value::Value(unsigned long v) {
  if (v <= static_cast<unsigned long>(std::numeric_limits<std::int64_t>::max()))
    data_ = static_cast<std::int64_t>(v);
  else
    data_ = static_cast<std::uint64_t>(v);
}

Value::Value(unsigned long long v) {
  if (v <= static_cast<unsigned long long>(std::numeric_limits<std::int64_t>::max()))
    data_ = static_cast<std::int64_t>(v);
  else
    data_ = static_cast<std::uint64_t>(v);
}

namespace {

// The children of a container as one sequence.
struct Children {
  Value* elements = nullptr;          // an array's
  Object::Member* members = nullptr;  // an object's
  std::size_t size = 0;

  explicit Children(Value& container) {
    if (Array* a = container.as_array()) {
      elements = a->data();
      size = a->size();
    } else if (Object* o = container.as_object()) {
      members = std::to_address(o->begin());
      size = o->size();
    }
  }
  Value& operator[](std::size_t i) const { return elements ? elements[i] : members[i].second; }
};

void drop_children(Value& container) {
  if (Array* a = container.as_array())
    *a = Array();
  else if (Object* o = container.as_object())
    *o = Object();
}

}  // namespace

// A container whose children hold nothing is torn down by the members' own
// destructors. One with containers inside is emptied bottom-up along an explicit
// path, so a value nested far deeper than the reader allows (only possible when
// built in code) cannot exhaust the call stack. It runs in a destructor, so it must
// not throw: when there is no memory left for the path, what remains is torn down
// by the members' own destructors, one call per level (a value the reader built has
// at most 128).
void Value::tear_down_children() noexcept {
  try {
    const Children top(*this);
    std::size_t first_nested = 0;
    while (first_nested < top.size && !top[first_nested].has_children()) ++first_nested;
    if (first_nested == top.size) return;
    struct Step {
      Value* container;
      Children children;
      std::size_t next;  // the child to look at next
    };
    std::vector<Step> path{{this, top, first_nested}};
    while (!path.empty()) {
      Step& step = path.back();
      if (step.next == step.children.size) {  // every child below is empty now
        drop_children(*step.container);
        path.pop_back();
        continue;
      }
      Value& child = step.children[step.next++];
      if (child.has_children()) path.push_back({&child, Children(child), 0});  // invalidates `step`
    }
  } catch (const std::bad_alloc&) {
  }
}

std::optional<bool> Value::as_bool() const {
  if (const bool* b = std::get_if<bool>(&data_)) return *b;
  return std::nullopt;
}

std::optional<std::int64_t> Value::as_i64() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return *i;
  if (const auto* u = std::get_if<std::uint64_t>(&data_))
    if (*u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return static_cast<std::int64_t>(*u);
  return std::nullopt;
}

std::optional<std::uint64_t> Value::as_u64() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_))
    if (*i >= 0) return static_cast<std::uint64_t>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return *u;
  return std::nullopt;
}

std::optional<double> Value::as_f64() const {
  if (const auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
  if (const auto* u = std::get_if<std::uint64_t>(&data_)) return static_cast<double>(*u);
  if (const auto* d = std::get_if<double>(&data_)) return *d;
  return std::nullopt;
}

const Value* Value::get(std::string_view key) const {
  const Object* o = as_object();
  return o ? o->find(key) : nullptr;
}
Value* Value::get(std::string_view key) {
  Object* o = as_object();
  return o ? o->find(key) : nullptr;
}

const Value& member(const Value& owner, std::string_view key) {
  static const Value null_value;
  const Value* found = owner.get(key);
  return found ? *found : null_value;
}

bool operator==(const Value& a, const Value& b) { return a.data_ == b.data_; }

std::string Error::text() const {
  if (line == 0) return message;
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

}  // namespace trv::json
