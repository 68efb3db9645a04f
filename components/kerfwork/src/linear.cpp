#include "kerfwork/linear.hpp"

#include "linear_groups.hpp"
#include "optimizer_wasm/optimizer.hpp"
#include "trv/material_groups/lib.hpp"

namespace kerfwork::linear {

namespace {

namespace groups = trv::material_groups;
using trv::json::Value;

// Only the integer 1 switches a version on; 1.0 or "1" do not.
bool is_version_one(const Value& input, std::string_view key) {
  const Value* version = input.get(key);
  return version && version->type() == trv::json::Type::Int && version->as_i64() == 1;
}

trv::Result<std::string> optimize_mitred(const Value& input, const Engine& engine) {
  auto blanks = groups::miter::prepare(input);
  if (!blanks) return std::unexpected(std::move(blanks.error()));
  // The square-blank input has no miter planning, so this runs the grouped or the
  // plain branch, with its own checks of input and result.
  auto blank_result = optimize(trv::json::write(*blanks), engine);
  if (!blank_result) return blank_result;
  auto result = detail::parse_document(*blank_result);
  if (!result) return std::unexpected(std::move(result.error()));
  if (auto restored = groups::miter::restore(input, *result); !restored) return std::unexpected(restored.error());
  if (auto checked = groups::validate_result(input, *result); !checked) return std::unexpected(checked.error());
  return trv::json::write(*result);
}

}  // namespace

trv::Result<std::string> optimize(std::string_view input_text) {
  return optimize(input_text, [](std::string_view text) { return optimizer_wasm::optimize_cut_plan(text); });
}

trv::Result<std::string> optimize(std::string_view input_text, const Engine& engine) {
  auto input = detail::parse_document(input_text);
  if (!input) return std::unexpected(std::move(input.error()));
  if (auto checked = groups::validate_input(*input); !checked) return std::unexpected(checked.error());
  if (is_version_one(*input, "miterPlanningVersion")) return optimize_mitred(*input, engine);
  if (is_version_one(*input, "groupingVersion")) return detail::optimize_grouped(*input, engine);
  return engine(input_text);
}

}  // namespace kerfwork::linear
