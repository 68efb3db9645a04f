// Material identity of linear rows: reading, grouping key and display label.
#include <optional>

#include "json_access.hpp"
#include "trv/common/unicode.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::material_groups {
namespace {

struct Texts {
  const std::string* material;
  const std::string* grade;
  const std::string* profile;
};

// Accepts an object with material, grade and profile members, or an array of exactly three items.
// All three must be strings. Null, other arrays and other types give nullopt.
std::optional<Texts> read_form(const json::Value& value) {
  Texts texts{};
  if (value.is_object()) {
    texts = {detail::member(value, "material").as_string(), detail::member(value, "grade").as_string(),
             detail::member(value, "profile").as_string()};
  } else if (const json::Array* items = value.as_array(); items && items->size() == 3) {
    texts = {(*items)[0].as_string(), (*items)[1].as_string(), (*items)[2].as_string()};
  } else {
    return std::nullopt;
  }
  if (!texts.material || !texts.grade || !texts.profile) return std::nullopt;
  return texts;
}

// Trims and lowercases before writing, so " Steel " and "steel" produce the same key part.
// json::write_string writes each part between the bracket and commas that key() adds.
void append_key_part(std::string& key, std::string_view text) {
  json::write_string(key, unicode::to_lower(unicode::trim(text)));
}

}  // namespace

Result<MaterialSpec> MaterialSpec::read(const json::Value& value) {
  std::optional<Texts> texts = read_form(value);
  if (!texts) return fail("Material, grade and profile must be text.");
  // Stored values are trimmed but keep their case, so label() shows the text as written while
  // key() ignores case.
  MaterialSpec spec{std::string(unicode::trim(*texts->material)),
                    std::string(unicode::trim(*texts->grade)),
                    std::string(unicode::trim(*texts->profile))};
  // Only the material is required. Grade and profile may be empty, and label() then names them as
  // unspecified.
  if (spec.material.empty()) return fail("Choose a material or a task material default.");
  return spec;
}

// A null pointer is read as JSON null, which read_form rejects with the text error.
Result<MaterialSpec> MaterialSpec::read(const json::Value* value) {
  return read(value ? *value : detail::null_value());
}

std::string MaterialSpec::key() const {
  std::string key = "[";
  append_key_part(key, material);
  key += ',';
  append_key_part(key, grade);
  key += ',';
  append_key_part(key, profile);
  key += ']';
  return key;
}

// For example, material "Steel", an empty grade and profile "HEB" give "Steel / Unspecified grade
// / HEB".
std::string MaterialSpec::label() const {
  return material + " / " + (grade.empty() ? std::string("Unspecified grade") : grade) + " / " +
         (profile.empty() ? std::string("Unspecified profile") : profile);
}

json::Value MaterialSpec::to_json() const {
  json::Object object;
  object.set("material", json::Value(material));
  object.set("grade", json::Value(grade));
  object.set("profile", json::Value(profile));
  return json::Value(std::move(object));
}

}  // namespace trv::material_groups
