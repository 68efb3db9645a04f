/*
 * Finds the best placement by depth-first branch and bound over the job's cuts in their prepared
 * order. Each cut is put in turn on every distinct stock piece with room for it, and then left
 * unplaced. exact_search seeds a Context with the start placement and its score, builds suffix
 * sums of the cut lengths and a fresh materialised stock, and runs search from the first cut.
 * search prunes on an optimistic length bound and on a memo of states already reached at least as
 * well. It keeps any leaf that is_better_score prefers, and checks the budget on every call.
 */
#include "exact_search_reference.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "scoring.hpp"
#include "stage_clock.hpp"

namespace optimizer_wasm::reference {
namespace {

// Pieces with equal stock, usable and used lengths give the same text when both hold cuts or both
// hold none, e.g. "6000:6000:2500:1". Which cuts a piece holds is left out, so such pieces count
// as one state.
std::string signature(const StockPieceInternal& p) {
  return std::to_string(p.stock_length) + ":" + std::to_string(p.usable_length) + ":" +
         std::to_string(p.used_length) + ":" + (p.cuts.empty() ? "0" : "1");
}

// remaining_lengths[i] is the total length of cuts i onward. memo maps a state key to the best
// (placed cuts, placed length) reached there, judged by length first. best and best_score change
// together.
struct Context {
  const PreparedJob& job;
  std::vector<Wide> remaining_lengths;
  PlacementResult best;
  std::map<std::string, std::pair<std::uint64_t, Wide>> memo;
  std::uint64_t started_ms;
  std::uint64_t time_limit_ms;
  PlacementScore best_score;
  std::uint64_t explored = 0;
  bool timed_out = false;

  void search(std::size_t i, std::uint64_t count, Wide length, std::vector<StockPieceInternal>& stock,
              std::vector<ExpandedCutInternal>& unplaced) {
    if (budget_spent(started_ms, time_limit_ms)) {
      timed_out = true;
      return;
    }
    explored += 1;
    const auto& cuts = job.cuts;
    const std::size_t n = cuts.size();
    // No completion can place more than what is placed plus every remaining cut. With 3000 placed
    // and 2000 left the bound is 5000, so a best of 5500 prunes the branch. On an exact tie in
    // length, the branch goes on only if placing all remaining cuts could still reach best's
    // count.
    const Wide bound = length + remaining_lengths[i];
    if (bound < best_score.placed_length) return;
    if (bound == best_score.placed_length && count + (n - i) < best_score.placed_cuts) return;

    // The key is the cut index plus the sorted signatures, so states that differ only in the order
    // of alike pieces share one entry. A state is dropped when its key was reached before with
    // more length, or with equal length and at least as many cuts. Otherwise it becomes the memo's
    // entry.
    std::vector<std::string> signatures;
    for (const auto& p : stock) signatures.push_back(signature(p));
    std::sort(signatures.begin(), signatures.end());
    std::string key = std::to_string(i) + "|";
    for (std::size_t s = 0; s < signatures.size(); ++s) key += (s ? "," : "") + signatures[s];
    auto found = memo.find(key);
    if (found != memo.end() &&
        (length < found->second.second || (length == found->second.second && count <= found->second.first)))
      return;
    memo[key] = {count, length};

    // Every cut has been decided. The whole stock, used or not, is scored, and it replaces best
    // only when is_better_score prefers it.
    if (i == n) {
      PlacementScore score = score_placement(stock, job.definitions, job.options.reusable_threshold);
      if (is_better_score(score, best_score, job.options)) {
        best = {stock, unplaced};
        best_score = score;
      }
      return;
    }

    const ExpandedCutInternal& cut = cuts[i];
    struct Candidate {
      Wide free;
      Length stock_length;
      StockIndex index;
      std::size_t position;
    };
    std::vector<Candidate> candidates;
    for (std::size_t p = 0; p < stock.size(); ++p) {
      const auto& piece = stock[p];
      // A piece that already holds a cut loses one kerf for the next cut; the first cut takes
      // none. Usable 6000 holding one 2500 cut, with kerf 3 and a next cut of 2500, leaves 6000 −
      // 2500 − 2500 − 3 = 997.
      const Wide free = static_cast<Wide>(piece.usable_length) - piece.used_length - cut.length -
                        (piece.cuts.empty() ? 0 : job.kerf);
      if (free >= 0) candidates.push_back({free, piece.stock_length, piece.index, p});
    }
    // Orders by tightest fit, then shorter stock, then stock index, so the first descent is a
    // best-fit placement.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
      if (a.free != b.free) return a.free < b.free;
      if (a.stock_length != b.stock_length) return a.stock_length < b.stock_length;
      return a.index < b.index;
    });
    // Placing the cut on a piece whose signature was already tried for this cut would give the
    // same key, so only the first such piece is branched on.
    std::set<std::string> tried;
    for (const auto& candidate : candidates) {
      auto& piece = stock[candidate.position];
      if (!tried.insert(signature(piece)).second) continue;
      // The placement is applied to the shared stock in place and undone exactly after the
      // recursion. Any mismatch would leave later branches with wrong used lengths and kerf
      // losses.
      const Length k = piece.cuts.empty() ? 0 : job.kerf;
      piece.cuts.push_back(cut);
      piece.used_length += cut.length + k;
      piece.kerf_loss += k;
      search(i + 1, count + 1, length + cut.length, stock, unplaced);
      piece.cuts.pop_back();
      piece.used_length -= cut.length + k;
      piece.kerf_loss -= k;
      // After a timeout no further pieces are tried and the unplaced branch is skipped, so the
      // search unwinds at once.
      if (timed_out) return;
    }
    // Leaving the cut unplaced is tried last, after every placement.
    unplaced.push_back(cut);
    search(i + 1, count, length, stock, unplaced);
    unplaced.pop_back();
  }
};

}  // namespace

ExactSearchOutcome exact_search(const PreparedJob& job, const PlacementResult& start, std::uint64_t started_ms,
                                std::uint64_t time_limit_ms) {
  // The fields are given in Context's declaration order. Seeding best_score from start means a
  // leaf replaces start only when it beats start. The search itself begins from fresh stock, not
  // from start's plans.
  Context context{job, {}, start, {}, started_ms, time_limit_ms,
                  score_placement(start.plans, job.definitions, job.options.reusable_threshold)};
  const std::size_t n = job.cuts.size();
  // Suffix sums end in a trailing zero: cut lengths 5, 4, 3 give 12, 7, 3, 0.
  context.remaining_lengths.assign(n + 1, 0);
  for (std::size_t i = n; i-- > 0;)
    context.remaining_lengths[i] = context.remaining_lengths[i + 1] + job.cuts[i].length;
  std::vector<StockPieceInternal> stock = materialize_stock(job.stock);
  std::vector<ExpandedCutInternal> unplaced;
  context.search(0, 0, 0, stock, unplaced);
  // When timed_out is true, the search space was not fully covered.
  return {std::move(context.best), context.explored, context.timed_out};
}

}  // namespace optimizer_wasm::reference
