/*
 * Checks how move neighborhoods, sets of instance ids to re-place together, are drawn from a
 * layout. push_local_neighborhood normalizes each set and drops repeats.
 * local_search_neighborhoods lists single parts ordered by area, then cross-sheet pairs, then
 * consecutive windows on each sheet. right_edge_neighborhoods takes the eight rightmost placements
 * of a sheet. Locked placements never appear, and several kinds stop at fixed counts.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "nesting_2d_wasm/solver/neighborhoods.hpp"

namespace {

using namespace nesting_2d_wasm::solver;

// Every square shares part P; only the instance id, position and size differ.
Placement part_at(const std::string& id, const std::string& sheet, double x, double y, double size) {
  Placement p = fx::placed("P", 1, sheet, x, y, x + size, y + size);
  p.part_instance_id = id;
  return p;
}

std::string joined(const Neighborhood& n) {
  std::string out;
  for (const auto& id : n) out += (out.empty() ? "" : "|") + id;
  return out;
}

TEST(PushLocalNeighborhood, SortsDedupesAndSkipsRepeats) {
  std::vector<Neighborhood> list;
  std::unordered_set<std::string> seen;
  // Ids are sorted and deduplicated before the seen check, so the second call repeats the first
  // set and is dropped. An empty set is never added.
  push_local_neighborhood(list, seen, {"b-1", "a-2", "b-1"});
  push_local_neighborhood(list, seen, {"b-1", "a-2"});
  push_local_neighborhood(list, seen, {"a-2"});
  push_local_neighborhood(list, seen, {});
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(joined(list[0]), "a-2|b-1");
  EXPECT_EQ(joined(list[1]), "a-2");
}

TEST(LocalSearchNeighborhoods, ThirtyOnOneSheet) {
  CandidateSolution s;
  s.sheets.push_back(fx::working_sheet("S-1", 0, {}));
  for (int i = 0; i < 30; ++i) {
    s.sheets[0].placements.push_back(part_at("P-" + std::to_string(i + 1), "S-1", 10.0 * i, 0, 5));
    // Areas cycle from 100 to 109, so each area value is shared by three placements.
    s.sheets[0].placements.back().area = 100.0 + (i % 10);
  }
  const auto hoods = local_search_neighborhoods(s);
  // Singles stop at 24 of the 30 placements and are followed by 12 windows of two.
  ASSERT_EQ(hoods.size(), 24u + 12u);
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(hoods[i].size(), 1u);
  EXPECT_EQ(joined(hoods[0]), "P-1");  // area 100: P-1, P-11, P-21 in id order
  EXPECT_EQ(joined(hoods[1]), "P-11");
  EXPECT_EQ(joined(hoods[2]), "P-21");
  for (std::size_t i = 24; i < hoods.size(); ++i) EXPECT_EQ(hoods[i].size(), 2u) << "only windows of 2";
  EXPECT_EQ(joined(hoods[24]), "P-1|P-2");
  // Windows follow placement order, so the twelfth is P-12 with P-13.
  EXPECT_EQ(joined(hoods[35]), "P-12|P-13");
}

TEST(LocalSearchNeighborhoods, FiveAndSevenWithPairsAndLocks) {
  CandidateSolution s;
  s.sheets.push_back(fx::working_sheet("A-1", 0, {}));
  s.sheets.push_back(fx::working_sheet("B-1", 0, {}));
  for (int i = 0; i < 5; ++i) s.sheets[0].placements.push_back(part_at("a-" + std::to_string(i + 1), "A-1", 10.0 * i, 0, 5));
  for (int i = 0; i < 7; ++i) s.sheets[1].placements.push_back(part_at("b-" + std::to_string(i + 1), "B-1", 10.0 * i, 0, 5));
  Placement locked = part_at("a-9", "A-1", 15, 0, 5);
  locked.locked = true;
  // The locked a-9 sits between a-2 and a-3 on sheet A.
  s.sheets[0].placements.insert(s.sheets[0].placements.begin() + 2, locked);
  s.sheets[0].placements[0].area = 7;  // a-1 differs; every other area is 25
  const auto hoods = local_search_neighborhoods(s);
  std::size_t singles = 0, pairs = 0, windows = 0;
  for (std::size_t i = 0; i < hoods.size(); ++i) {
    for (const auto& id : hoods[i]) EXPECT_NE(id, "a-9") << "locked placements never move";
    // All 12 unlocked placements appear as singles, fewer than the 24 at which singles stop.
    if (i < 12) ++singles;
  }
  EXPECT_EQ(singles, 12u);
  EXPECT_EQ(joined(hoods[0]), "a-1") << "the smallest area first";
  // Pairs across sheets with equal areas come first (difference 0).
  EXPECT_EQ(joined(hoods[12]), "a-2|b-1");
  pairs = 24;
  windows = hoods.size() - 12 - pairs;
  EXPECT_EQ(windows, 12u);
  // Sheet A: 4 windows of 2, 3 of 3; sheet B: 5 windows of 2, then the limit.
  EXPECT_EQ(joined(hoods[12 + 24]), "a-1|a-2");
  // Windows skip the locked a-9, so the five unlocked parts on A still give four windows of two
  // before the windows of three.
  EXPECT_EQ(hoods[12 + 24 + 4].size(), 3u);
  EXPECT_EQ(joined(hoods.back()), "b-5|b-6");
}

TEST(LocalSearchNeighborhoods, SmallSheets) {
  CandidateSolution one;
  one.sheets.push_back(fx::working_sheet("S-1", 0, {part_at("x-1", "S-1", 0, 0, 5)}));
  // A single placement yields only its own single neighborhood.
  EXPECT_EQ(local_search_neighborhoods(one).size(), 1u);
  CandidateSolution two;
  two.sheets.push_back(fx::working_sheet("S-1", 0, {part_at("x-1", "S-1", 0, 0, 5), part_at("x-2", "S-1", 9, 0, 5)}));
  const auto hoods = local_search_neighborhoods(two);
  ASSERT_EQ(hoods.size(), 3u);
  // Two placements give two singles and one window, and one sheet offers no cross-sheet pair.
  EXPECT_EQ(joined(hoods[2]), "x-1|x-2");
  EXPECT_TRUE(local_search_neighborhoods(CandidateSolution{}).empty());
}

TEST(RightEdgeNeighborhoods, EightFurthestRight) {
  CandidateSolution s;
  s.sheets.push_back(fx::working_sheet("A-1", 0, {}));
  for (int i = 0; i < 7; ++i) s.sheets[0].placements.push_back(part_at("a-" + std::to_string(i + 1), "A-1", 10.0 * i, 0, 5));
  Placement lockedA = part_at("a-99", "A-1", 900, 0, 5);
  lockedA.locked = true;
  s.sheets[0].placements.push_back(lockedA);
  // The locked a-99 does not count toward the eight needed.
  EXPECT_TRUE(right_edge_neighborhoods(s).empty()) << "seven unlocked placements are not enough";

  s.sheets.push_back(fx::working_sheet("B-1", 0, {}));
  auto& b = s.sheets[1].placements;
  b.push_back(part_at("P-9", "B-1", 600, 5, 5));
  b.push_back(part_at("P-10", "B-1", 600, 5, 5));
  b.push_back(part_at("P-1", "B-1", 500, 20, 5));
  b.push_back(part_at("P-2", "B-1", 500, 10, 5));
  b.push_back(part_at("P-3", "B-1", 480, 0, 5));
  // i from 4 to 8 adds P-14 to P-18 at left edges 96 down to 92.
  for (int i = 4; i <= 8; ++i) b.push_back(part_at("P-" + std::to_string(i + 10), "B-1", 100.0 - i, 0, 5));
  const auto hoods = right_edge_neighborhoods(s);
  ASSERT_EQ(hoods.size(), 1u);
  EXPECT_EQ(hoods[0].size(), 8u);
  // The eight: P-10, P-9 (same box, id order), (500,10), (500,20), (480,0), then the
  // three with the largest left edges; P-18 (left edge 92) is the ninth and stays.
  EXPECT_EQ(joined(hoods[0]), "P-1|P-10|P-14|P-15|P-16|P-2|P-3|P-9");

  // At the cut, equal boxes go by id bytes: P-10 is taken before P-9.
  CandidateSolution cut;
  cut.sheets.push_back(fx::working_sheet("C-1", 0, {}));
  for (int i = 1; i <= 7; ++i) cut.sheets[0].placements.push_back(part_at("Q-" + std::to_string(i), "C-1", 100.0 * i, 0, 5));
  cut.sheets[0].placements.push_back(part_at("P-9", "C-1", 50, 0, 5));
  cut.sheets[0].placements.push_back(part_at("P-10", "C-1", 50, 0, 5));
  const auto cut_hoods = right_edge_neighborhoods(cut);
  ASSERT_EQ(cut_hoods.size(), 1u);
  EXPECT_EQ(joined(cut_hoods[0]), "P-10|Q-1|Q-2|Q-3|Q-4|Q-5|Q-6|Q-7");
}

}  // namespace
