#include "close_fit.hpp"

#include <algorithm>
#include <queue>

#include "compact_memo.hpp"
#include "stage_clock.hpp"

namespace optimizer_wasm {
namespace {

constexpr std::uint64_t kClockEvery = 4096;

Wide ceil_div(Wide a, Wide b) { return a >= 0 ? (a + b - 1) / b : -((-a) / b); }

// True when weight `missing` cannot be gathered within stock length `room` from
// pieces whose best weight per length is `weight` / `length`: missing / room >
// weight / length, compared without dividing. Products that could leave 128 bits
// are not compared (the answer is then false, which only prunes less).
bool out_of_reach_per_length(Wide missing, Wide room, Wide weight, Wide length) {
  constexpr Wide kLimit = Wide{1} << 62;
  if (missing <= 0) return false;
  if (room < 0) return true;
  if (missing >= kLimit || room >= kLimit || weight >= kLimit || length >= kLimit) return false;
  return missing * length > room * weight;
}

// With at most one kerf between neighbouring cut pieces, k stock pieces holding
// n cut pieces (k <= n) need n - k kerfs. A combination can hold every piece when
// the sum over its pieces of (usable length + kerf) reaches the total cut length
// plus n kerfs: that sum is what `weight` adds up.
Wide weight(const StockTemplate& t, Length kerf) { return static_cast<Wide>(t.usable_length) + kerf; }

// ---- Lower-length proof -------------------------------------------------------------

class LowerLengthProof {
 public:
  explicit LowerLengthProof(const LowerLengthQuestion& q)
      : q_(q), need_(q.total_cut_length + static_cast<Wide>(q.kerf) * q.cut_pieces) {}

  bool run() { return visit(0, 0, 0, 0); }

 private:
  // Most pieces of template t a combination at (stock, pieces) may still add.
  Wide room(std::size_t t, Wide stock, std::uint64_t pieces) const {
    const StockTemplate& tmpl = q_.templates[t];
    const Wide by_length = (q_.bound - 1 - stock) / tmpl.stock_length;
    const Wide by_pieces = static_cast<Wide>(q_.cut_pieces) - pieces;
    return std::max<Wide>(0, std::min({static_cast<Wide>(tmpl.piece_count), by_length, by_pieces}));
  }

  bool visit(std::size_t t, Wide stock, std::uint64_t pieces, Wide weight_sum) {
    if (++nodes_ % kClockEvery == 0 && budget_spent(q_.started_ms, q_.time_limit_ms)) out_of_time_ = true;
    if (out_of_time_) return true;  // unsettled: nothing is proven
    if (stock >= q_.bound || pieces > q_.cut_pieces) return false;
    if (t == q_.templates.size()) return pieces >= 1 && weight_sum >= need_;

    // What the remaining templates can still add: in total, and per piece, which
    // also fixes how many more pieces at least, and so how much more stock, it takes.
    Wide reachable = weight_sum, heaviest = 0, shortest = 0;
    std::size_t best_ratio = q_.templates.size();
    for (std::size_t s = t; s < q_.templates.size(); ++s) {
      const Wide r = room(s, stock, pieces);
      if (r == 0) continue;
      const Wide w = weight(q_.templates[s], q_.kerf);
      reachable += r * w;
      heaviest = std::max(heaviest, w);
      const Wide length = q_.templates[s].stock_length;
      shortest = shortest == 0 ? length : std::min(shortest, length);
      using Unsigned = unsigned __int128;  // weights reach 2^64, lengths 2^63
      if (best_ratio == q_.templates.size() ||
          static_cast<Unsigned>(w) * static_cast<Unsigned>(q_.templates[best_ratio].stock_length) >
              static_cast<Unsigned>(weight(q_.templates[best_ratio], q_.kerf)) * static_cast<Unsigned>(length))
        best_ratio = s;
    }
    if (reachable < need_) return false;
    if (weight_sum < need_) {
      const Wide more = ceil_div(need_ - weight_sum, heaviest);
      if (pieces + more > q_.cut_pieces || stock + more * shortest >= q_.bound) return false;
      const StockTemplate& ratio = q_.templates[best_ratio];
      if (out_of_reach_per_length(need_ - weight_sum, q_.bound - 1 - stock, weight(ratio, q_.kerf),
                                  ratio.stock_length))
        return false;
    }

    const StockTemplate& tmpl = q_.templates[t];
    for (Wide c = room(t, stock, pieces); c >= 0; --c)
      if (visit(t + 1, stock + c * tmpl.stock_length, pieces + static_cast<std::uint64_t>(c),
                weight_sum + c * weight(tmpl, q_.kerf)))
        return true;
    return false;
  }

  const LowerLengthQuestion& q_;
  const Wide need_;
  std::uint64_t nodes_ = 0;
  bool out_of_time_ = false;
};

// ---- Targets ----------------------------------------------------------------------------

class TargetCollector {
 public:
  explicit TargetCollector(const TargetQuestion& q)
      : q_(q),
        fewest_(q.options.goal_kind == Goal::FewestStock),
        need_(q.total_cut_length + static_cast<Wide>(q.kerf) * q.cut_pieces),
        counts_(q.templates.size(), 0),
        reach_(q.templates.size() + 1, 0) {
    for (std::size_t t = q.templates.size(); t-- > 0;)
      reach_[t] = reach_[t + 1] + static_cast<Wide>(cap(t)) * weight(q.templates[t], q.kerf);
  }

  TargetList run() {
    if (q_.keep > 0 && !q_.templates.empty()) visit(0, 0, 0, 0);
    TargetList list;
    list.out_of_time = out_of_time_;
    std::vector<Kept> kept;
    while (!heap_.empty()) {
      kept.push_back(heap_.top());
      heap_.pop();
    }
    std::reverse(kept.begin(), kept.end());
    for (auto& k : kept) list.targets.push_back(std::move(k.target));
    return list;
  }

 private:
  // Stage order: under "fewest_stock" pieces first, otherwise stock length first;
  // ties keep enumeration order.
  struct Key {
    Wide first;
    Wide second;
    std::uint64_t sequence;
    friend auto operator<=>(const Key&, const Key&) = default;
  };
  struct Kept {
    Key key;
    TightStockTarget target;
    friend bool operator<(const Kept& a, const Kept& b) { return a.key < b.key; }
  };

  std::uint64_t cap(std::size_t t) const { return std::min(q_.templates[t].piece_count, q_.cut_pieces); }

  Key key_of(Wide stock, std::uint64_t pieces, std::uint64_t sequence) const {
    return fewest_ ? Key{static_cast<Wide>(pieces), stock, sequence} : Key{stock, static_cast<Wide>(pieces), sequence};
  }

  // True when no combination extending (stock, pieces) can be kept. Adding
  // pieces only raises stock length and piece count.
  bool beyond_reach(Wide stock, std::uint64_t pieces) const {
    if (pieces > q_.cut_pieces) return true;
    if (fewest_) {
      if (pieces > q_.bound_piece_count) return true;
      if (pieces == q_.bound_piece_count && stock >= q_.bound_stock_length) return true;
    } else if (stock >= q_.bound_stock_length) {
      return true;
    }
    // A new target ranks after every kept one with the same key.
    return heap_.size() == q_.keep && key_of(stock, pieces, 0) >= Key{heap_.top().key.first, heap_.top().key.second, 0};
  }

  void visit(std::size_t t, Wide stock, std::uint64_t pieces, Wide weight_sum) {
    if (out_of_time_) return;
    if (++nodes_ % kClockEvery == 0 && budget_spent(q_.started_ms, q_.time_limit_ms)) {
      out_of_time_ = true;
      return;
    }
    if (t == q_.templates.size()) {
      if (pieces >= 1 && weight_sum >= need_) keep(stock, pieces, weight_sum - need_);
      return;
    }
    if (weight_sum + reach_[t] < need_) return;
    if (weight_sum < need_) {
      // Every completion adds at least this many pieces, each at least this long.
      Wide heaviest = 0, shortest = 0;
      for (std::size_t s = t; s < q_.templates.size(); ++s) {
        if (cap(s) == 0) continue;
        heaviest = std::max(heaviest, weight(q_.templates[s], q_.kerf));
        const Wide length = q_.templates[s].stock_length;
        shortest = shortest == 0 ? length : std::min(shortest, length);
      }
      const Wide more = ceil_div(need_ - weight_sum, heaviest);
      if (more > static_cast<Wide>(q_.cut_pieces) ||
          beyond_reach(stock + more * shortest, pieces + static_cast<std::uint64_t>(more)))
        return;
    }

    const StockTemplate& tmpl = q_.templates[t];
    const Wide w = weight(tmpl, q_.kerf);
    const Wide lowest = std::max<Wide>(0, ceil_div(need_ - weight_sum - reach_[t + 1], w));
    for (Wide c = lowest; c <= static_cast<Wide>(cap(t)); ++c) {
      const Wide child_stock = stock + c * tmpl.stock_length;
      const std::uint64_t child_pieces = pieces + static_cast<std::uint64_t>(c);
      if (beyond_reach(child_stock, child_pieces)) break;
      counts_[t] = static_cast<std::uint64_t>(c);
      visit(t + 1, child_stock, child_pieces, weight_sum + c * w);
      if (out_of_time_) break;
    }
    counts_[t] = 0;
  }

  void keep(Wide stock, std::uint64_t pieces, Wide slack) {
    const Key key = key_of(stock, pieces, sequence_++);
    if (heap_.size() == q_.keep) {
      if (!(key < heap_.top().key)) return;
      heap_.pop();
    }
    heap_.push({key, {counts_, stock, pieces, slack}});
  }

  const TargetQuestion& q_;
  const bool fewest_;
  const Wide need_;
  std::vector<std::uint64_t> counts_;
  std::vector<Wide> reach_;  // most weight templates t.. can add
  std::priority_queue<Kept> heap_;  // the worst kept target on top
  std::uint64_t sequence_ = 0;
  std::uint64_t nodes_ = 0;
  bool out_of_time_ = false;
};

// ---- Close-fit search ------------------------------------------------------------------

class TightSearch {
 public:
  explicit TightSearch(const TightSearchSetup& s)
      : s_(s), remaining_(s.groups.size()), usage_(s.templates.size(), 0) {
    for (std::size_t g = 0; g < s.groups.size(); ++g) {
      remaining_[g] = s.groups[g].count;
      if (remaining_[g] > 0) groups_left_ += 1;
    }
  }

  TightSearchOutcome run() {
    bool stop = enter(0);
    while (!stop && !stack_.empty()) {
      Frame& frame = stack_.back();
      if (frame.applied >= 0) {
        undo(static_cast<std::uint32_t>(frame.applied));
        frame.applied = -1;
        candidates_.resize(frame.end);  // the child's candidates
      }
      if (frame.next == frame.end) {
        candidates_.resize(frame.begin);
        stack_.pop_back();
        continue;
      }
      const std::uint32_t p = candidates_[frame.next];
      frame.next += 1;
      frame.applied = p;
      const Wide waste = frame.waste + pattern_waste(p);
      apply(p);
      stop = enter(waste);
    }
    TightSearchOutcome outcome;
    outcome.best = std::move(best_);
    outcome.explored = explored_;
    outcome.complete = complete_;
    return outcome;
  }

 private:
  // A state still to branch: its fitting candidates are candidates_[begin, end),
  // of which those before `next` have been tried or need no trying.
  struct Frame {
    std::size_t group;
    std::size_t begin;
    std::size_t next;
    std::size_t end;
    std::int64_t applied;
    Wide waste;
  };

  Length pattern_waste(std::uint32_t p) const {
    return s_.templates[s_.patterns.template_index(p)].usable_length - s_.patterns.used_length(p);
  }

  bool fits(std::uint32_t p, Wide waste) const {
    const std::uint32_t t = s_.patterns.template_index(p);
    if (usage_[t] >= s_.target.counts[t]) return false;
    if (waste + pattern_waste(p) > s_.target.slack) return false;
    const auto counts = s_.patterns.counts(p);
    for (std::size_t g = 0; g < counts.size(); ++g)
      if (counts[g] > remaining_[g]) return false;
    return true;
  }

  void apply(std::uint32_t p) {
    usage_[s_.patterns.template_index(p)] += 1;
    used_pieces_ += 1;
    selection_.push_back(p);
    const auto counts = s_.patterns.counts(p);
    for (std::size_t g = 0; g < counts.size(); ++g) {
      if (counts[g] == 0) continue;
      remaining_[g] -= counts[g];
      if (remaining_[g] == 0) groups_left_ -= 1;
    }
  }

  void undo(std::uint32_t p) {
    usage_[s_.patterns.template_index(p)] -= 1;
    used_pieces_ -= 1;
    selection_.pop_back();
    const auto counts = s_.patterns.counts(p);
    for (std::size_t g = 0; g < counts.size(); ++g) {
      if (counts[g] == 0) continue;
      if (remaining_[g] == 0) groups_left_ += 1;
      remaining_[g] += counts[g];
    }
  }

  // One search state; true ends the whole search (found, or out of time).
  bool enter(Wide waste) {
    if (budget_spent(s_.started_ms, s_.time_limit_ms)) {
      complete_ = false;
      return true;
    }
    explored_ += 1;
    if (groups_left_ == 0) {
      if (usage_ != s_.target.counts) return false;
      best_ = selection_;
      return true;
    }
    if (used_pieces_ >= s_.target.piece_count) return false;

    key_.clear();
    for (std::uint64_t r : remaining_) key_.add(r);
    for (std::uint64_t u : usage_) key_.add(u);
    key_.add(static_cast<std::uint64_t>(waste));
    const std::uint64_t hash = key_.hash();
    if (seen_.find(key_.bytes(), hash)) return false;
    seen_.insert(key_.bytes(), hash, 1);

    std::size_t j = 0;
    while (remaining_[j] == 0) ++j;
    push_frame(j, waste);
    return false;
  }

  // The candidates of a new state that branches on group j. Remaining counts
  // only fall and usage and waste only rise along a path, so a pattern that did
  // not fit the parent fits no descendant: a child branching on the parent's
  // group picks from the parent's fitting candidates. Those before the parent's
  // own choice lead to states an earlier branch entered already (the same
  // patterns taken in the other order) without finding a selection; entering
  // one again would only refuse it, so each counts as one explored state and is
  // not tried. They stay in the list for the grandchildren's count.
  void push_frame(std::size_t j, Wide waste) {
    const std::size_t begin = candidates_.size();
    std::size_t already_entered = 0;
    if (!stack_.empty() && stack_.back().group == j) {
      const std::size_t parent_begin = stack_.back().begin;
      const std::size_t parent_end = stack_.back().end;
      const std::size_t chosen = stack_.back().next - 1;
      for (std::size_t i = parent_begin; i < parent_end; ++i) {
        const std::uint32_t p = candidates_[i];
        if (!fits(p, waste)) continue;
        candidates_.push_back(p);
        if (i < chosen) already_entered += 1;
      }
    } else {
      for (std::uint32_t p : s_.patterns_by_group[j])
        if (fits(p, waste)) candidates_.push_back(p);
    }
    explored_ += already_entered;
    stack_.push_back({j, begin, begin + already_entered, candidates_.size(), -1, waste});
  }

  const TightSearchSetup& s_;
  std::vector<std::uint64_t> remaining_;
  std::size_t groups_left_ = 0;
  std::vector<std::uint64_t> usage_;
  std::uint64_t used_pieces_ = 0;
  std::vector<std::uint32_t> selection_;
  std::vector<Frame> stack_;
  std::vector<std::uint32_t> candidates_;  // the frames' fitting candidates, stacked
  std::optional<std::vector<std::uint32_t>> best_;
  CompactMemo<std::uint8_t> seen_;
  KeyBuilder key_;
  std::uint64_t explored_ = 0;
  bool complete_ = true;
};

}  // namespace

bool has_physically_possible_lower_stock_length(const LowerLengthQuestion& question) {
  return LowerLengthProof(question).run();
}

TargetList collect_tight_stock_targets(const TargetQuestion& question) { return TargetCollector(question).run(); }

TightSearchOutcome tight_pattern_search(const TightSearchSetup& setup) { return TightSearch(setup).run(); }

}  // namespace optimizer_wasm
