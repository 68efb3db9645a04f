/*
 * Checks how prepared cut pieces merge into groups and stock pieces into templates. It compares
 * readable group descriptions and template fields against inputs whose grouping is worked out by
 * hand.
 */
#include "cut_groups.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "test_support.hpp"

namespace optimizer_wasm {
namespace {

using namespace testing;

// Lengths are held at 1000 steps per input unit, so g.length / 1000 turns 900000 back into 900. A
// missing priority prints as "-".
std::vector<std::string> describe(const PreparedJob& job, const std::vector<CutGroupInternal>& groups) {
  std::vector<std::string> out;
  for (const auto& g : groups)
    out.push_back(job.cut_texts[g.text].source_id + "/" + job.cut_texts[g.text].label + " " +
                  std::to_string(g.length / 1000) + " x" + std::to_string(g.count) + " p" +
                  (g.priority == kNoPriority ? "-" : std::to_string(g.priority)) + " s" + std::to_string(g.sequence));
  return out;
}

TEST(CutGroups, GroupInterchangeablePiecesAndOrderThem) {
  auto input = make_input({stock_row("S", 6000, 1)},
                          {cut_row("A", 900, 3, "a"), cut_row("A", 900, 1, "other label"), cut_row("B", 1200, 1, "b"),
                           cut_row("C", 1200, 1, "c", 4), cut_row("A", 900, 2, "a", 5), cut_row("A", 900, 1, "a", 2),
                           cut_row("D", 900, 1, "a")});
  PreparedJob job = prepare_job(input);
  // The rows expand to pieces 0–9 in order: A×3 is 0–2, the other-label row is 3, B is 4, C is 5,
  // the prioritised A rows are 6–8 and D is 9. A group's s is its first piece. The four A/a rows
  // merge into six pieces carrying priority 2, while a different label or id keeps pieces apart.
  // Groups run longest first; within 1200, C with a priority precedes B despite its later
  // sequence.
  EXPECT_THAT(describe(job, create_cut_groups(job.cuts)),
              ::testing::ElementsAre("C/c 1200 x1 p4 s5", "B/b 1200 x1 p- s4", "A/a 900 x6 p2 s0",
                                     "A/other label 900 x1 p- s3", "D/a 900 x1 p- s9"));
  EXPECT_TRUE(create_cut_groups({}).empty());
}

TEST(CutGroups, RowIdsContainingTheSeparatorStayApart) {
  // Joining id and label with the separator would turn both "a|b" with "c" and "a" with "b|c" into
  // "a|b|c". The two rows must still form two groups.
  auto input = make_input({stock_row("S", 6000, 1)}, {cut_row("a|b", 100, 1, "c"), cut_row("a", 100, 1, "b|c")});
  PreparedJob job = prepare_job(input);
  EXPECT_EQ(create_cut_groups(job.cuts).size(), 2u);
}

TEST(StockTemplates, GroupPiecesByLabelLengthsAndCostBits) {
  auto input = make_input({stock_row("A", 6000, 2, 10.0), stock_row("B", 6000, 1, std::nullopt),
                           stock_row("C", 6000, 3, 10.0), stock_row("D", 6000, 1, -0.0),
                           stock_row("E", 6000, 1, 0.0), stock_row("F", 3000, 4, 10.0)},
                          {cut_row("X", 100, 1)});
  PreparedJob job = prepare_job(input);
  const auto templates = create_stock_templates(job.stock, job.definitions);
  // Six rows give five templates. A and C share length 6000 and cost 10.0, so they merge. B
  // without cost, D at -0.0 and E at 0.0 each stand alone.
  ASSERT_EQ(templates.size(), 5u);
  // Stock order is by length, so the 3000 row comes first.
  EXPECT_EQ(templates[0].stock_length, 3000000);
  EXPECT_EQ(templates[0].piece_count, 4u);
  // Member numbers run across a template's rows in order. Template 1 holds A's two pieces and then
  // C's three, so member(1) is {0, 2} and member(2) is {2, 1}.
  EXPECT_EQ(templates[0].member(3), (StockIndex{5, 4}));
  EXPECT_EQ(templates[1].piece_count, 5u);  // rows A and C
  EXPECT_EQ(templates[1].member(1), (StockIndex{0, 2}));
  EXPECT_EQ(templates[1].member(2), (StockIndex{2, 1}));
  EXPECT_EQ(templates[2].piece_count, 1u);  // B without cost
  EXPECT_TRUE(std::signbit(*templates[3].cost));  // -0.0 and 0.0 differ bit for bit
  EXPECT_FALSE(std::signbit(*templates[4].cost));
}

}  // namespace
}  // namespace optimizer_wasm
