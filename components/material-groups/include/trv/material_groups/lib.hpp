#pragma once
// Material identity of linear rows and the checks that guard a grouped linear run.
#include <string>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"
#include "trv/material_groups/miter.hpp"
#include "trv/material_groups/rounding.hpp"

namespace trv::material_groups {

struct MaterialSpec {
  std::string material;
  std::string grade;
  std::string profile;

  // Reads a `materialSpec` value (object or three-string array); null or nullptr
  // stands for a row without one. The three texts come back trimmed, case kept.
  static Result<MaterialSpec> read(const json::Value& value);
  static Result<MaterialSpec> read(const json::Value* value);

  // Equal exactly for material specs of one material group: the compact JSON array
  // of the three texts, trimmed and lower-cased.
  std::string key() const;

  // "Material / Grade / Profile" with "Unspecified grade" / "Unspecified profile".
  std::string label() const;

  // The written form {"material","grade","profile"}.
  json::Value to_json() const;

  friend bool operator==(const MaterialSpec&, const MaterialSpec&) = default;
};

// Checks a linear solver input before a run: the miter checks, then the material
// spec of every row of a grouped input.
Result<void> validate_input(const json::Value& input);

// Checks a linear result against the input it was made from: the miter checks,
// then materials, lengths, part accounting and stock capacity of a grouped input.
Result<void> validate_result(const json::Value& input, const json::Value& result);

}  // namespace trv::material_groups
