/*
 * Lists cutting patterns for one stock template at a time, then searches for a set of them that
 * covers the cut groups exactly. PatternLister walks the groups depth first, choosing a count for
 * each group from the most that still fits down to zero, and appends each pattern within the waste
 * limit to a shared PatternList. generate_patterns_for_template then sorts the block it just
 * appended. RepeatedPatternSearch indexes that list by group and runs a depth-first search on an
 * explicit stack, applying and undoing patterns on shared remaining counts and per-template usage.
 * It prunes by a stock-length bound and a memo of states, and keeps the best-scoring complete
 * selection.
 */
#include "patterns.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "compact_memo.hpp"
#include "stage_clock.hpp"

namespace optimizer_wasm {

// The four lists stay parallel, so entry p of each belongs to pattern p. The span is expected to
// hold exactly groups_ values, which puts pattern p's counts at p * groups_.
void PatternList::push_back(std::uint32_t template_index, Length used_length, std::uint64_t piece_count,
                            std::span<const std::uint64_t> counts) {
  template_.push_back(template_index);
  used_length_.push_back(used_length);
  piece_count_.push_back(piece_count);
  counts_.insert(counts_.end(), counts.begin(), counts.end());
}

// Entries of order are absolute positions, not offsets from first. Writing results straight back
// while gathering would overwrite patterns that are still to be read, so they are gathered into
// temporaries first.
void PatternList::reorder_tail(std::size_t first, const std::vector<std::size_t>& order) {
  // Gathered once into lists of the final size: long lists are not grown step
  // by step a second time.
  const std::size_t n = order.size();
  std::vector<std::uint32_t> templates(n);
  std::vector<Length> used_lengths(n);
  std::vector<std::uint64_t> piece_counts(n);
  std::vector<std::uint64_t> counts(n * groups_);
  for (std::size_t k = 0; k < n; ++k) {
    const std::size_t p = order[k];
    templates[k] = template_[p];
    used_lengths[k] = used_length_[p];
    piece_counts[k] = piece_count_[p];
    std::copy_n(counts_.begin() + static_cast<std::ptrdiff_t>(p * groups_), groups_,
                counts.begin() + static_cast<std::ptrdiff_t>(k * groups_));
  }
  std::copy(templates.begin(), templates.end(), template_.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(used_lengths.begin(), used_lengths.end(), used_length_.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(piece_counts.begin(), piece_counts.end(), piece_count_.begin() + static_cast<std::ptrdiff_t>(first));
  std::copy(counts.begin(), counts.end(), counts_.begin() + static_cast<std::ptrdiff_t>(first * groups_));
}

namespace {

// Depth-first enumeration of every count vector, one count per group, that fits the capacity.
// counts_ is the vector being built: it is set on the way down and reset to 0 on return.
class PatternLister {
 public:
  PatternLister(Length capacity, std::uint32_t template_index, const std::vector<CutGroupInternal>& groups,
                Length kerf, Length waste_limit, PatternList& out, ListingLimit& limit)
      : capacity_(capacity),
        template_index_(template_index),
        groups_(groups),
        kerf_(kerf),
        waste_limit_(waste_limit),
        out_(out),
        limit_(limit),
        counts_(groups.size(), 0),
        reach_(groups.size() + 1, 0),
        shortest_(groups.size() + 1, std::numeric_limits<Wide>::max()) {
    // Most length the groups from g on could still consume; a branch that cannot
    // get within the waste limit even so yields nothing.
    for (std::size_t g = groups.size(); g-- > 0;) {
      // reach_ charges a kerf for every piece, one more than a pattern needs, so it never
      // understates what could still be consumed. For example, a group of 2 pieces of 300 with
      // kerf 5 adds 610.
      reach_[g] = reach_[g + 1] + static_cast<Wide>(groups[g].count) * (static_cast<Wide>(groups[g].length) + kerf);
      shortest_[g] = std::min<Wide>(shortest_[g + 1], groups[g].length);
    }
  }

  void run() { visit(0, 0, 0); }

 private:
  void visit(std::size_t g, Wide length, std::uint64_t pieces) {
    if (limit_.stopped()) return;
    // The clock is read only on every 1024th visit rather than on each recursion.
    if ((++visits_ & 1023) == 0 && budget_spent(limit_.started_ms, limit_.time_limit_ms)) {
      limit_.out_of_time = true;
      return;
    }
    // A kerf is counted only between neighbouring pieces, so 3 pieces with a total length of 900
    // and kerf 5 consume 910.
    const Wide consumed = pieces > 0 ? length + static_cast<Wide>(kerf_) * (pieces - 1) : 0;
    if (consumed > capacity_) return;
    const Wide rest = capacity_ - consumed;
    // Even taking every remaining piece would leave more than the allowed waste, so no pattern
    // below this state can qualify.
    if (rest - reach_[g] > waste_limit_) return;
    // Nothing more fits, so the pattern ends as it is: a waste above the limit
    // need not be carried through the remaining groups one count of 0 at a time.
    if (rest > waste_limit_ && shortest_[g] > rest - (pieces > 0 ? static_cast<Wide>(kerf_) : 0)) return;

    // A pattern must hold at least one piece. Passing the cap sets over_cap, which ends every
    // active visit through limit_.stopped().
    if (g == groups_.size()) {
      if (pieces >= 1 && rest <= waste_limit_) {
        out_.push_back(template_index_, static_cast<Length>(consumed), pieces, counts_);
        if (out_.size() > limit_.cap) limit_.over_cap = true;
      }
      return;
    }

    const CutGroupInternal& group = groups_[g];
    const Wide step = static_cast<Wide>(group.length) + kerf_;
    // most is how many pieces of this group still fit. The first piece of a pattern needs no kerf
    // before it: with rest 1000, length 300, kerf 5 and no pieces yet, (1000 - 300) / 305 + 1 = 3,
    // and 3 * 300 + 2 * 5 = 910 fits. Each later piece needs its length plus a kerf.
    Wide most;
    if (step == 0)
      most = group.count;  // pieces of no length and no kerf: all of them fit
    else if (pieces == 0)
      most = rest >= group.length ? (rest - group.length) / step + 1 : 0;
    else
      most = rest / step;
    most = std::clamp<Wide>(most, 0, group.count);

    // Counts are tried from most down to 0, so patterns using more of the earlier groups are
    // listed first.
    for (Wide c = most; c >= 0; --c) {
      counts_[g] = static_cast<std::uint64_t>(c);
      visit(g + 1, length + c * group.length, pieces + static_cast<std::uint64_t>(c));
      if (limit_.stopped()) break;
    }
    counts_[g] = 0;
  }

  const Wide capacity_;
  const std::uint32_t template_index_;
  const std::vector<CutGroupInternal>& groups_;
  const Length kerf_;
  const Wide waste_limit_;
  PatternList& out_;
  ListingLimit& limit_;
  std::vector<std::uint64_t> counts_;
  std::vector<Wide> reach_;
  std::vector<Wide> shortest_;  // shortest length among the groups from g on
  std::uint64_t visits_ = 0;
};

}  // namespace

// When listing stopped, the partly listed block is left unsorted, since the stage cannot use it.
// Otherwise the new block from first to the end is stable sorted, so patterns equal in used length
// and piece count keep their listing order.
void generate_patterns_for_template(Length capacity, std::uint32_t template_index,
                                    const std::vector<CutGroupInternal>& groups, Length kerf, Length waste_limit,
                                    PatternList& out, ListingLimit& limit) {
  const std::size_t first = out.size();
  PatternLister(capacity, template_index, groups, kerf, waste_limit, out, limit).run();
  if (limit.stopped()) return;
  std::vector<std::size_t> order(out.size() - first);
  std::iota(order.begin(), order.end(), first);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    if (out.used_length(a) != out.used_length(b)) return out.used_length(a) > out.used_length(b);
    return out.piece_count(a) < out.piece_count(b);
  });
  out.reorder_tail(first, order);
}

// ---- Repeated-pattern search ------------------------------------------------------

namespace {

// Depth-first search over pattern selections on an explicit stack of Frames. remaining_,
// remaining_length_, groups_left_, usage_ and selection_ describe the current path and change only
// in apply and undo, which must be called in matching pairs.
class RepeatedPatternSearch {
 public:
  explicit RepeatedPatternSearch(const PatternSearchSetup& setup)
      : s_(setup),
        patterns_(setup.patterns),
        group_count_(setup.groups.size()),
        remaining_(group_count_),
        usage_(setup.templates.size(), 0),
        by_group_(group_count_),
        best_score_(setup.best_score),
        best_stock_length_(setup.best_stock_length),
        best_piece_count_(setup.best_piece_count) {
    for (std::size_t g = 0; g < group_count_; ++g) {
      remaining_[g] = setup.groups[g].count;
      remaining_length_ += static_cast<Wide>(remaining_[g]) * setup.groups[g].length;
      if (remaining_[g] > 0) groups_left_ += 1;
    }
    // The candidate order depends only on the patterns, so it is fixed once per
    // group; each state walks it and skips what does not fit its counts.
    for (std::uint32_t p = 0; p < patterns_.size(); ++p) {
      const auto counts = patterns_.counts(p);
      for (std::size_t g = 0; g < group_count_; ++g)
        if (counts[g] > 0) by_group_[g].push_back(p);
    }
    // Within a group, candidates with the least waste come first, then shorter stock, then more
    // pieces. The first leaves reached are therefore built from low-waste patterns.
    for (auto& list : by_group_)
      std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
        const Length wa = waste(a), wb = waste(b);
        if (wa != wb) return wa < wb;
        const Length la = stock_length(a), lb = stock_length(b);
        if (la != lb) return la < lb;
        return patterns_.piece_count(a) > patterns_.piece_count(b);
      });
  }

  PatternSearchOutcome run() {
    // The root frame is pushed unless time is already up or nothing remains to cover; in those
    // cases the loop does not run.
    enter(0, 0);
    while (!stack_.empty()) {
      Frame& frame = stack_.back();
      // A frame whose child is finished comes back to the top with applied set. The child is
      // finished either because its frame was popped or because enter pushed none. Undoing
      // restores the counts before the next candidate is tried. After a timeout the search stops
      // here and keeps the best selection found so far.
      if (frame.applied >= 0) {
        undo(static_cast<std::uint32_t>(frame.applied));
        frame.applied = -1;
        if (!complete_) break;
      }
      const auto& list = by_group_[frame.group];
      std::size_t pos = frame.next;
      while (pos < list.size() && !fits(list[pos])) ++pos;
      if (pos == list.size()) {
        stack_.pop_back();
        continue;
      }
      const std::uint32_t p = list[pos];
      // next and applied are written before apply and enter, because enter may push onto stack_,
      // move its storage and leave frame dangling.
      frame.next = pos + 1;
      frame.applied = p;
      const Wide stock = frame.stock_length + stock_length(p);
      const std::uint64_t pieces = frame.piece_count + 1;
      apply(p);
      enter(stock, pieces);
    }
    PatternSearchOutcome outcome;
    outcome.best = std::move(best_);
    outcome.explored = explored_;
    outcome.complete = complete_;
    return outcome;
  }

 private:
  struct Frame {
    std::size_t group;
    std::size_t next;
    std::int64_t applied;  // pattern applied for the child being explored, or -1
    Wide stock_length;
    std::uint64_t piece_count;
  };

  // The unused usable length left on one piece cut to pattern p.
  Length waste(std::uint32_t p) const {
    return s_.templates[patterns_.template_index(p)].usable_length - patterns_.used_length(p);
  }
  Length stock_length(std::uint32_t p) const { return s_.templates[patterns_.template_index(p)].stock_length; }

  // A pattern fits when its template still has pieces left and it asks for no more of any group
  // than remains.
  bool fits(std::uint32_t p) const {
    const std::uint32_t t = patterns_.template_index(p);
    if (usage_[t] >= s_.templates[t].piece_count) return false;
    const auto counts = patterns_.counts(p);
    for (std::size_t g = 0; g < group_count_; ++g)
      if (counts[g] > remaining_[g]) return false;
    return true;
  }

  void apply(std::uint32_t p) {
    usage_[patterns_.template_index(p)] += 1;
    selection_.push_back(p);
    const auto counts = patterns_.counts(p);
    for (std::size_t g = 0; g < group_count_; ++g) {
      if (counts[g] == 0) continue;
      remaining_[g] -= counts[g];
      remaining_length_ -= static_cast<Wide>(counts[g]) * s_.groups[g].length;
      if (remaining_[g] == 0) groups_left_ -= 1;
    }
  }

  void undo(std::uint32_t p) {
    usage_[patterns_.template_index(p)] -= 1;
    selection_.pop_back();
    const auto counts = patterns_.counts(p);
    for (std::size_t g = 0; g < group_count_; ++g) {
      if (counts[g] == 0) continue;
      // groups_left_ goes up before the count is restored, because a group that had reached 0 is
      // needed again.
      if (remaining_[g] == 0) groups_left_ += 1;
      remaining_[g] += counts[g];
      remaining_length_ += static_cast<Wide>(counts[g]) * s_.groups[g].length;
    }
  }

  // One search state: pushes a frame when its candidates are to be tried.
  void enter(Wide stock, std::uint64_t pieces) {
    if (budget_spent(s_.started_ms, s_.time_limit_ms)) {
      complete_ = false;
      return;
    }
    explored_ += 1;

    if (groups_left_ == 0) {
      consider_leaf(stock, pieces);
      return;
    }
    // Branching covers only patterns that hold the lowest-index group still needed. Every exact
    // cover must include one of them, so no cover is missed. groups_left_ > 0 guarantees this scan
    // stops.
    std::size_t j = 0;
    while (remaining_[j] == 0) ++j;
    // Any completion needs at least the remaining cut length in further stock, so stock +
    // remaining_length_ is a lower bound. Paths exactly at the bound are still explored, and the
    // score decides between them.
    if (stock + remaining_length_ > best_stock_length_) return;
    // At least one more piece is still needed, so under FewestStock a path already at the best
    // piece count cannot do better.
    if (s_.options.goal_kind == Goal::FewestStock && pieces >= best_piece_count_) return;

    // The state key is the remaining counts, followed by (template number + 1, usage) for each
    // template in use. A later path reaching the same key with no less stock so far is cut off;
    // one with less stock replaces the stored value.
    key_.clear();
    for (std::uint64_t r : remaining_) key_.add(r);
    for (std::size_t t = 0; t < usage_.size(); ++t)
      if (usage_[t] > 0) {
        key_.add(t + 1);
        key_.add(usage_[t]);
      }
    const std::uint64_t hash = key_.hash();
    if (Wide* seen = memo_.find(key_.bytes(), hash)) {
      if (*seen <= stock) return;
      *seen = stock;
    } else {
      memo_.insert(key_.bytes(), hash, stock);
    }

    stack_.push_back({j, 0, -1, stock, pieces});
  }

  // Cut length per pattern is its used length minus the k - 1 kerfs between its pieces: 3 pieces
  // using 910 with kerf 5 cut 900. With no score to beat, the first complete cover is taken. Each
  // accepted leaf replaces best_stock_length_ and best_piece_count_, which changes both prunes in
  // enter.
  void consider_leaf(Wide stock, std::uint64_t pieces) {
    PlacementScore score;
    for (std::uint32_t p : selection_) {
      const StockTemplate& t = s_.templates[patterns_.template_index(p)];
      const std::uint64_t k = patterns_.piece_count(p);
      const Wide cut_length = static_cast<Wide>(patterns_.used_length(p)) - static_cast<Wide>(s_.kerf) * (k - 1);
      score.add_piece(k, cut_length, t.stock_length, t.usable_length - patterns_.used_length(p), t.cost,
                      s_.options.reusable_threshold);
    }
    if (best_score_ && !is_better_score(score, *best_score_, s_.options)) return;
    best_stock_length_ = stock;
    best_piece_count_ = pieces;
    best_score_ = score;
    best_ = selection_;
  }

  const PatternSearchSetup& s_;
  const PatternList& patterns_;
  const std::size_t group_count_;
  std::vector<std::uint64_t> remaining_;
  Wide remaining_length_ = 0;
  std::size_t groups_left_ = 0;
  std::vector<std::uint64_t> usage_;
  std::vector<std::uint32_t> selection_;
  std::vector<std::vector<std::uint32_t>> by_group_;
  std::vector<Frame> stack_;

  std::optional<PlacementScore> best_score_;
  Wide best_stock_length_;
  std::uint64_t best_piece_count_;
  // Stays absent until a complete cover beats the starting score.
  std::optional<std::vector<std::uint32_t>> best_;
  // The least stock length seen so far for each state key.
  CompactMemo<Wide> memo_;
  KeyBuilder key_;
  std::uint64_t explored_ = 0;
  bool complete_ = true;
};

}  // namespace

PatternSearchOutcome repeated_pattern_search(const PatternSearchSetup& setup) {
  return RepeatedPatternSearch(setup).run();
}

}  // namespace optimizer_wasm
