/*
 * Checks the build constants: a fixed version text, a non-empty runtime name, and a source commit
 * of exactly 40 lowercase hexadecimal characters.
 */
#include "trv/common/build_info.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(BuildInfo, CarriesTheVersionRuntimeAndA40DigitRevision) {
  EXPECT_EQ(trv::build_info::kVersion, "0.1.0");
  EXPECT_FALSE(trv::build_info::kRuntime.empty());
  EXPECT_EQ(trv::build_info::kSourceCommit.size(), 40u);
  EXPECT_TRUE(std::all_of(trv::build_info::kSourceCommit.begin(), trv::build_info::kSourceCommit.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }))
      << trv::build_info::kSourceCommit;
}

}  // namespace
