#pragma once
// Cutting patterns: how many pieces of each cut group one stock piece of a
// template receives. Listing stops once a stage's cap is passed or its time is
// up, since the stage could not use a longer list.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "cut_groups.hpp"
#include "model.hpp"
#include "scoring.hpp"

namespace optimizer_wasm {

// Patterns share one flat table of counts: pattern p's counts are
// counts[p * groups, (p + 1) * groups).
class PatternList {
 public:
  explicit PatternList(std::size_t groups = 0) : groups_(groups) {}

  std::size_t size() const { return template_.size(); }
  std::size_t groups() const { return groups_; }
  std::span<const std::uint64_t> counts(std::size_t p) const { return {counts_.data() + p * groups_, groups_}; }
  std::uint32_t template_index(std::size_t p) const { return template_[p]; }
  Length used_length(std::size_t p) const { return used_length_[p]; }
  std::uint64_t piece_count(std::size_t p) const { return piece_count_[p]; }

  void push_back(std::uint32_t template_index, Length used_length, std::uint64_t piece_count,
                 std::span<const std::uint64_t> counts);
  // Reorders [first, size()) by a permutation of those positions.
  void reorder_tail(std::size_t first, const std::vector<std::size_t>& order);

 private:
  std::size_t groups_;
  std::vector<std::uint32_t> template_;
  std::vector<Length> used_length_;
  std::vector<std::uint64_t> piece_count_;
  std::vector<std::uint64_t> counts_;
};

// Where listing stops early: past `cap` patterns in total, or when the stage's
// time is up. Either way the stage cannot use the list.
struct ListingLimit {
  std::size_t cap;
  std::uint64_t started_ms;
  std::uint64_t time_limit_ms;
  bool over_cap = false;
  bool out_of_time = false;

  bool stopped() const { return over_cap || out_of_time; }
};

// Appends the template's patterns to `out`: most used length first, then fewest
// pieces. Only patterns leaving at most `waste_limit` unused are kept.
void generate_patterns_for_template(Length capacity, std::uint32_t template_index,
                                    const std::vector<CutGroupInternal>& groups, Length kerf, Length waste_limit,
                                    PatternList& out, ListingLimit& limit);

// The repeated-pattern search: a selection of patterns, one per stock piece,
// that covers every cut piece exactly and scores better than the start.
struct PatternSearchSetup {
  const std::vector<CutGroupInternal>& groups;
  const std::vector<StockTemplate>& templates;
  const PatternList& patterns;
  const ResolvedOptions& options;
  Length kerf;
  std::uint64_t started_ms;
  std::uint64_t time_limit_ms;
  // The score to beat, with its used stock length and piece count; absent when
  // the best placement so far leaves pieces unplaced.
  std::optional<PlacementScore> best_score;
  Wide best_stock_length;
  std::uint64_t best_piece_count;
};

struct PatternSearchOutcome {
  std::optional<std::vector<std::uint32_t>> best;  // pattern positions, one per stock piece used
  std::uint64_t explored = 0;
  bool complete = true;
};

PatternSearchOutcome repeated_pattern_search(const PatternSearchSetup& setup);

}  // namespace optimizer_wasm
