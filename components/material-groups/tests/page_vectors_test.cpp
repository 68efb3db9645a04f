// The page groups rows and sizes mitred blanks on its own before a run; these vectors,
// read by the page's tests as well, hold both sides to one result.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "documents.hpp"
#include "trv/common/unicode.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::material_groups {
namespace {

using testing::parse_json;

json::Value vectors() {
  std::ifstream file(std::string(TRV_GOLDEN_DIR) + "/material_and_miter.json", std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return parse_json(text.str());
}

const std::string& text(const json::Value& object, std::string_view key) {
  const std::string* value = object.get(key)->as_string();
  EXPECT_NE(value, nullptr) << key;
  return *value;
}

double number(const json::Value& object, std::string_view key) { return *object.get(key)->as_f64(); }

TEST(PageVectors, MaterialKeysAndCaptions) {
  json::Value all = vectors();
  const json::Array* cases = all.get("materialSpecs")->as_array();
  ASSERT_NE(cases, nullptr);
  ASSERT_GT(cases->size(), 10u);
  for (const json::Value& c : *cases) {
    // A row's texts arrive trimmed (as MaterialSpec::read leaves them); a blank material
    // still has a key and a caption on the page, so the spec is built here directly.
    MaterialSpec spec{std::string(unicode::trim(text(c, "material"))), std::string(unicode::trim(text(c, "grade"))),
                      std::string(unicode::trim(text(c, "profile")))};
    EXPECT_EQ(spec.key(), text(c, "key")) << text(c, "material");
    EXPECT_EQ(spec.label(), text(c, "caption")) << text(c, "material");
  }
}

TEST(PageVectors, MiterAllowancesAndConsumedLength) {
  json::Value all = vectors();
  const json::Array* cases = all.get("miterAllowances")->as_array();
  ASSERT_NE(cases, nullptr);
  ASSERT_GT(cases->size(), 10u);
  for (const json::Value& c : *cases) {
    miter::MiterSpec spec{number(c, "leftAngleDeg"), number(c, "rightAngleDeg"), 10.0, "overall"};
    double kerf = number(c, "kerf");
    miter::Allowances allowance = spec.allowances(kerf);
    std::string label = json::write(c);
    EXPECT_EQ(allowance.left_kerf, number(c, "left")) << label;
    EXPECT_EQ(allowance.right_kerf, number(c, "right")) << label;
    EXPECT_EQ(allowance.separation_kerf, number(c, "separation")) << label;
    miter::PlanGeometry bar(kerf, 0);
    EXPECT_EQ(bar.place(round3(number(c, "length")), spec).consumed_length, number(c, "consumedLength")) << label;
  }
}

}  // namespace
}  // namespace trv::material_groups
