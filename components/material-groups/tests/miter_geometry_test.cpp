/*
 * Checks the three-decimal rounding helpers, the per-end kerf allowances of an angled cut, and
 * PlanGeometry, which lays out square blanks one after another from the start trim and keeps
 * running totals of offcut start and kerf loss.
 */
#include <gtest/gtest.h>

#include "trv/material_groups/miter.hpp"
#include "trv/material_groups/rounding.hpp"

namespace trv::material_groups {
namespace {

// 0.0015 becomes 0.002 and -0.0015 becomes -0.002; 5999.9996 and 6000.0004 both round to 6000.
TEST(Rounding, Round3RoundsHalvesAwayFromZero) {
  struct Case {
    double input;
    double expected;
  };
  const Case cases[] = {
      {0.0015, 0.002},      {-0.0015, -0.002},        {1234.5674, 1234.567},
      {5999.9996, 6000.0},  {6000.0004, 6000.0},       {86.66666666666667, 86.667},
      {0.0, 0.0},           {-1234.5675, -1234.568},
  };
  for (const Case& c : cases) EXPECT_EQ(round3(c.input), c.expected) << c.input;
}

// No tolerance is applied: 3.0000000001 goes up to 3.001, and -1.0005 goes up to -1.0.
TEST(Rounding, Ceil3RoundsUpWithoutEpsilon) {
  struct Case {
    double input;
    double expected;
  };
  const Case cases[] = {
      {4.242640687119285, 4.243}, {3.0, 3.0},      {3.0000000001, 3.001},
      {0.0000001, 0.001},         {-1.0005, -1.0}, {0.0, 0.0},
  };
  for (const Case& c : cases) EXPECT_EQ(ceil3(c.input), c.expected) << c.input;
}

// The expected values match ceil3(kerf / cos(angle)) for an angled end and 0 for a square one,
// with a separation of ceil3(kerf): 3 / cos 45° = 4.2426 gives 4.243, 2.5 / cos 30° gives 2.887,
// and 0.0005 / cos 60° = 0.001. Even 0.0001° costs 3.001, while -0.0 counts as square.
TEST(MiterAllowances, EndAndSeparationAllowances) {
  struct Case {
    double angle;
    double kerf;
    double end;
    double separation;
  };
  const Case cases[] = {
      {45, 3, 4.243, 3},  {-45, 3, 4.243, 3}, {0, 3, 0, 3},   {0.0001, 3, 3.001, 3},
      {30, 2.5, 2.887, 2.5}, {45, 0, 0, 0},   {-0.0, 3, 0, 3}, {60, 0.0005, 0.001, 0.001},
  };
  for (const Case& c : cases) {
    miter::Allowances left = miter::MiterSpec::allowances(c.angle, 0, c.kerf);
    miter::Allowances right = miter::MiterSpec::allowances(0, c.angle, c.kerf);
    EXPECT_EQ(left.left_kerf, c.end) << c.angle << " / " << c.kerf;
    EXPECT_EQ(left.right_kerf, 0) << c.angle;
    EXPECT_EQ(right.right_kerf, c.end) << c.angle << " / " << c.kerf;
    EXPECT_EQ(left.separation_kerf, c.separation) << c.kerf;
  }
}

TEST(PlanGeometry, PlacesBlanksOneAfterAnother) {
  miter::PlanGeometry geometry(3, 10);
  miter::MiterSpec left_mitre{45, 0, 50, "overall"};
  miter::MiterSpec square{0, 0, 0, "overall"};

  miter::PartGeometry first = geometry.place(500, left_mitre);
  EXPECT_EQ(first.blank_start, 10);
  EXPECT_EQ(first.left_kerf, 4.243);
  EXPECT_EQ(first.right_kerf, 0);
  EXPECT_EQ(first.separation_kerf, 3);
  EXPECT_EQ(first.start_position, 14.243);
  EXPECT_EQ(first.end_position, 514.243);
  EXPECT_EQ(first.blank_length, 504.243);
  EXPECT_EQ(first.consumed_length, 507.243);
  EXPECT_EQ(geometry.offcut_start(), 517.243);
  EXPECT_EQ(geometry.kerf_loss(), 7.243);

  miter::PartGeometry second = geometry.place(300, square);
  EXPECT_EQ(second.blank_start, 517.243);
  EXPECT_EQ(second.start_position, 517.243);
  EXPECT_EQ(second.end_position, 817.243);
  EXPECT_EQ(second.blank_length, 300);
  EXPECT_EQ(second.consumed_length, 303);
  EXPECT_EQ(geometry.offcut_start(), 820.243);
  EXPECT_EQ(geometry.kerf_loss(), 10.243);
  EXPECT_EQ(geometry.sum_length(), 800);
  EXPECT_NEAR(geometry.sum_allowance(), 10.243, 1e-9);
}

TEST(PlanGeometry, NegativeTrimsCountAsZeroLikeTheOptimizer) {
  miter::PlanGeometry geometry(3, -5);
  EXPECT_EQ(geometry.offcut_start(), 0);
  EXPECT_EQ(geometry.place(100, miter::MiterSpec{}).blank_start, 0);
  EXPECT_EQ(miter::expected_trim_loss(-5, 10), 10);
  EXPECT_EQ(miter::expected_trim_loss(10, -0.5), 10);
  EXPECT_EQ(miter::expected_trim_loss(10.0004, 10.0004), 20);
}

}  // namespace
}  // namespace trv::material_groups
