#include <algorithm>
#include <cstdint>
#include <limits>

#include "trv/common/json.hpp"

namespace trv::json {

namespace {
const std::vector<Object::Member>& no_members() {
  static const std::vector<Object::Member> empty;
  return empty;
}
}  // namespace

// ---- Object ----

Object::Object() : members_(std::make_unique<std::vector<Member>>()) {}
Object::Object(const Object& other)
    : members_(std::make_unique<std::vector<Member>>(other.members_ ? *other.members_ : no_members())) {}
Object::Object(Object&& other) noexcept = default;
Object& Object::operator=(const Object& other) {
  if (this != &other) members_ = std::make_unique<std::vector<Member>>(other.members_ ? *other.members_ : no_members());
  return *this;
}
Object& Object::operator=(Object&& other) noexcept = default;
Object::~Object() = default;

const Value* Object::find(std::string_view key) const {
  if (!members_) return nullptr;
  for (const auto& member : *members_)
    if (member.first == key) return &member.second;
  return nullptr;
}

Value* Object::find(std::string_view key) {
  if (!members_) return nullptr;
  for (auto& member : *members_)
    if (member.first == key) return &member.second;
  return nullptr;
}

Value& Object::set(std::string key, Value value) {
  if (Value* existing = find(key)) {
    *existing = std::move(value);
    return *existing;
  }
  push_back(std::move(key), std::move(value));
  return members_->back().second;
}

void Object::push_back(std::string key, Value value) {
  if (!members_) members_ = std::make_unique<std::vector<Member>>();
  members_->emplace_back(std::move(key), std::move(value));
}

bool Object::erase(std::string_view key) {
  if (!members_) return false;
  auto it = std::find_if(members_->begin(), members_->end(), [&](const Member& m) { return m.first == key; });
  if (it == members_->end()) return false;
  members_->erase(it);
  return true;
}

std::size_t Object::size() const { return members_ ? members_->size() : 0; }
bool Object::empty() const { return size() == 0; }
const Object::Member& Object::at(std::size_t index) const { return members_->at(index); }
Object::Member& Object::at(std::size_t index) { return members_->at(index); }
std::vector<Object::Member>::const_iterator Object::begin() const {
  return members_ ? members_->cbegin() : no_members().cbegin();
}
std::vector<Object::Member>::const_iterator Object::end() const {
  return members_ ? members_->cend() : no_members().cend();
}
std::vector<Object::Member>::iterator Object::begin() {
  if (!members_) members_ = std::make_unique<std::vector<Member>>();
  return members_->begin();
}
std::vector<Object::Member>::iterator Object::end() {
  if (!members_) members_ = std::make_unique<std::vector<Member>>();
  return members_->end();
}

// Objects compare as maps: the same keys with equal values, in any order.
bool operator==(const Object& a, const Object& b) {
  if (a.size() != b.size()) return false;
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

Value::Value(const Value&) = default;
Value::Value(Value&&) noexcept = default;
Value& Value::operator=(const Value&) = default;
Value& Value::operator=(Value&&) noexcept = default;

namespace {
bool has_children(const Value& v) {
  if (const Array* a = v.as_array()) return !a->empty();
  if (const Object* o = v.as_object()) return !o->empty();
  return false;
}
}  // namespace

Value::~Value() {
  if (!has_children(*this)) return;
  // Move every grand-child that has children of its own onto a heap stack, so
  // each destructor below only ever sees shallow containers.
  std::vector<Value> pending;
  auto detach_children = [&pending](Value& v) {
    if (Array* a = v.as_array()) {
      for (Value& child : *a)
        if (has_children(child)) pending.push_back(std::move(child));
      a->clear();
    } else if (Object* o = v.as_object()) {
      for (auto& member : *o)
        if (has_children(member.second)) pending.push_back(std::move(member.second));
      *o = Object();
    }
  };
  detach_children(*this);
  while (!pending.empty()) {
    Value node = std::move(pending.back());
    pending.pop_back();
    detach_children(node);
  }
}

Type Value::type() const { return static_cast<Type>(data_.index()); }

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

const std::string* Value::as_string() const { return std::get_if<std::string>(&data_); }
std::string* Value::as_string() { return std::get_if<std::string>(&data_); }
const Array* Value::as_array() const { return std::get_if<Array>(&data_); }
Array* Value::as_array() { return std::get_if<Array>(&data_); }
const Object* Value::as_object() const { return std::get_if<Object>(&data_); }
Object* Value::as_object() { return std::get_if<Object>(&data_); }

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
