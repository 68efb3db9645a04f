#include "page_reload_policy.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trv::shell {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
constexpr AfterPageEnd R = AfterPageEnd::reload;
constexpr AfterPageEnd G = AfterPageEnd::give_up;

TEST(PageReloadPolicy, ReloadsUntilTheThirdEndWithinAMinuteThenGivesUpForGood) {
  ASSERT_EQ(kPageEndsBeforeGivingUp, 3);
  ASSERT_EQ(kPageEndsWindow, seconds(60));
  struct Case {
    std::string name;
    // When each end happens, from the window's start.
    std::vector<milliseconds> ends;
    std::vector<AfterPageEnd> expected;
  };
  const Case cases[] = {
      {"first end reloads", {milliseconds(0)}, {R}},
      {"second end at once reloads", {milliseconds(0), milliseconds(10)}, {R, R}},
      {"third end at once gives up", {milliseconds(0), milliseconds(10), milliseconds(20)}, {R, R, G}},
      {"third end just inside the minute gives up", {seconds(0), seconds(30), milliseconds(59'999)}, {R, R, G}},
      {"an end a full minute old no longer counts", {seconds(0), seconds(30), seconds(60)}, {R, R, R}},
      {"ends spread out keep reloading",
       {seconds(0), seconds(40), seconds(80), seconds(120), seconds(160), seconds(200)},
       {R, R, R, R, R, R}},
      {"only the old end drops out of the count",
       {seconds(0), seconds(1), milliseconds(60'500), milliseconds(60'900)},
       {R, R, R, G}},
      {"giving up is final, even an hour later",
       {seconds(0), seconds(1), seconds(2), seconds(3'600), seconds(7'200)},
       {R, R, G, G, G}},
  };
  for (const Case& c : cases) {
    const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
    auto now = start;
    PageReloadPolicy policy([&now] { return now; });
    std::vector<AfterPageEnd> answered;
    for (milliseconds end : c.ends) {
      now = start + end;
      answered.push_back(policy.page_ended());
    }
    EXPECT_EQ(answered, c.expected) << c.name;
  }
}

}  // namespace
}  // namespace trv::shell
