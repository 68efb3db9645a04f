#include "greedy.hpp"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>

namespace optimizer_wasm {
namespace {

using Position = std::uint32_t;

// ---- Search indexes over stock pieces ---------------------------------------

// Capacity ascending, then stock length, then index: the first entry not less than
// (L, -inf, 0) is the best fit for a cut of length L.
struct CapacityEntry {
  Length capacity;
  Length stock_length;
  StockIndex index;
  Position position;

  friend bool operator<(const CapacityEntry& a, const CapacityEntry& b) {
    if (a.capacity != b.capacity) return a.capacity < b.capacity;
    if (a.stock_length != b.stock_length) return a.stock_length < b.stock_length;
    return a.index < b.index;
  }
};

struct LengthEntry {
  Length capacity;
  StockIndex index;
  Position position;

  friend bool operator<(const LengthEntry& a, const LengthEntry& b) {
    if (a.capacity != b.capacity) return a.capacity < b.capacity;
    return a.index < b.index;
  }
};

using ByCapacity = std::set<CapacityEntry>;
using ByLength = std::map<Length, std::set<LengthEntry>>;

std::optional<Position> choose_best_fit(const ByCapacity& set, Length needed) {
  auto it = set.lower_bound(CapacityEntry{needed, kLengthMin, StockIndex{0, 0}, 0});
  if (it == set.end()) return std::nullopt;
  return it->position;
}

// Longest stock length first; within it the smallest sufficient capacity.
std::optional<Position> choose_largest_stock_plan(const ByLength& by_length, Length needed) {
  for (auto it = by_length.rbegin(); it != by_length.rend(); ++it) {
    auto entry = it->second.lower_bound(LengthEntry{needed, StockIndex{0, 0}, 0});
    if (entry != it->second.end()) return entry->position;
  }
  return std::nullopt;
}

void remove_length_index_entry(ByLength& by_length, Length stock_length, const LengthEntry& entry) {
  auto it = by_length.find(stock_length);
  if (it == by_length.end()) return;
  it->second.erase(entry);
  if (it->second.empty()) by_length.erase(it);
}

enum class IndexKind { None, Capacity, Length };

// The two collections of one pass: every piece in play, and the open ones.
class GreedyPlanIndex {
 public:
  // With `open_only` the index keeps just the open pieces (the cost goal scans
  // the few fresh ones itself).
  GreedyPlanIndex(IndexKind kind, bool open_only) : kind_(kind), open_only_(open_only) {}

  IndexKind kind() const { return kind_; }

  void insert(Length stock_length, const StockIndex& index, Position position, Length capacity, bool open) {
    if (kind_ == IndexKind::Capacity) {
      const CapacityEntry entry{capacity, stock_length, index, position};
      if (!open_only_) all_capacity_.insert(entry);
      if (open) open_capacity_.insert(entry);
    } else if (kind_ == IndexKind::Length) {
      const LengthEntry entry{capacity, index, position};
      if (!open_only_) all_length_[stock_length].insert(entry);
      if (open) open_length_[stock_length].insert(entry);
    }
  }

  void remove(Length stock_length, const StockIndex& index, Position position, Length capacity, bool open) {
    if (kind_ == IndexKind::Capacity) {
      const CapacityEntry entry{capacity, stock_length, index, position};
      if (!open_only_) all_capacity_.erase(entry);
      if (open) open_capacity_.erase(entry);
    } else if (kind_ == IndexKind::Length) {
      const LengthEntry entry{capacity, index, position};
      if (!open_only_) remove_length_index_entry(all_length_, stock_length, entry);
      if (open) remove_length_index_entry(open_length_, stock_length, entry);
    }
  }

  std::optional<Position> choose_open(Length needed) const {
    if (kind_ == IndexKind::Capacity) return choose_best_fit(open_capacity_, needed);
    return choose_largest_stock_plan(open_length_, needed);
  }

  std::optional<Position> choose(Length needed, bool open_first) const {
    if (kind_ == IndexKind::Capacity) {
      if (open_first)
        if (auto found = choose_best_fit(open_capacity_, needed)) return found;
      return choose_best_fit(all_capacity_, needed);
    }
    if (open_first)
      if (auto found = choose_largest_stock_plan(open_length_, needed)) return found;
    return choose_largest_stock_plan(all_length_, needed);
  }

 private:
  IndexKind kind_;
  bool open_only_;
  ByCapacity all_capacity_, open_capacity_;
  ByLength all_length_, open_length_;
};

// ---- Scanning without an index ------------------------------------------------

struct Candidate {
  Position position;
  Length leftover;
  Length stock_length;
  StockIndex index;
  bool open;
  std::optional<double> cost;  // of a fresh piece; unused for open pieces
};

// Negative when a opens more cheaply than b, positive when dearer, 0 when equal.
// An open piece costs nothing more; a fresh piece of unknown cost loses to any known one.
int compare_opening_cost(const Candidate& a, const Candidate& b) {
  auto opening = [](const Candidate& c) -> std::optional<double> {
    if (c.open) return 0.0;
    return c.cost;
  };
  const auto ca = opening(a), cb = opening(b);
  if (ca && cb) return *ca < *cb ? -1 : (*cb < *ca ? 1 : 0);
  if (ca) return -1;
  if (cb) return 1;
  return 0;
}

int leftover_class(Length leftover, Length threshold) {
  if (leftover == 0) return 0;
  if (leftover >= threshold) return 1;
  return 2;
}

// Strict order of the mode; the index is the last key, so no two candidates tie.
bool precedes_in_mode(const Candidate& a, const Candidate& b, int mode, Length threshold) {
  switch (mode) {
    case 2:
      if (a.stock_length != b.stock_length) return a.stock_length > b.stock_length;
      if (a.leftover != b.leftover) return a.leftover < b.leftover;
      return a.index < b.index;
    case 3:
      if (a.leftover != b.leftover) return a.leftover > b.leftover;
      return a.index < b.index;
    case 4: {
      const int ca = leftover_class(a.leftover, threshold), cb = leftover_class(b.leftover, threshold);
      if (ca != cb) return ca < cb;
      if (a.leftover != b.leftover) return ca == 1 ? a.leftover > b.leftover : a.leftover < b.leftover;
      if (a.stock_length != b.stock_length) return a.stock_length < b.stock_length;
      return a.index < b.index;
    }
    default:
      if (a.leftover != b.leftover) return a.leftover < b.leftover;
      if (a.stock_length != b.stock_length) return a.stock_length < b.stock_length;
      return a.index < b.index;
  }
}

// ---- The pass -------------------------------------------------------------------

class GreedyPass {
 public:
  GreedyPass(const std::vector<StockRun>& stock, const std::vector<StockDefinition>& definitions, Length kerf,
             const ResolvedOptions& options, int mode)
      : stock_(stock),
        definitions_(definitions),
        kerf_(kerf),
        options_(options),
        mode_(mode),
        by_cost_(options.goal_kind == Goal::MinimizeCost),
        index_(mode == 3 || mode == 4 ? IndexKind::None
               : mode == 2            ? IndexKind::Length
                                      : IndexKind::Capacity,
               by_cost_),
        open_first_(options.goal_kind == Goal::FewestStock || mode == 1) {
    pieces_.reserve(stock.size());
    for (std::size_t r = 0; r < stock.size(); ++r) bring_into_play(r, 1);
    if (index_.kind() == IndexKind::None) recompute_largest_capacity();
  }

  void place_all(const std::vector<ExpandedCutInternal>& cuts) {
    for (const auto& cut : cuts) {
      std::optional<Position> chosen;
      if (index_.kind() == IndexKind::None) {
        if (cut.length <= largest_capacity_) chosen = scan(cut.length);
      } else if (by_cost_) {
        chosen = choose_by_cost(cut.length);
      } else {
        chosen = index_.choose(cut.length, open_first_);
      }
      if (!chosen) {
        result_.unplaced.push_back(cut);
        continue;
      }
      place(*chosen, cut);
    }
  }

  // Pieces in stock order, as if every piece had been in play from the start:
  // scores add costs up in list order, and a different order could round differently.
  PlacementResult take() && {
    std::sort(pieces_.begin(), pieces_.end(), [](const StockPieceInternal& a, const StockPieceInternal& b) {
      if (a.stock_length != b.stock_length) return a.stock_length < b.stock_length;
      return a.index < b.index;
    });
    result_.plans = std::move(pieces_);
    return std::move(result_);
  }

 private:
  Length capacity_of(const StockPieceInternal& p) const {
    return p.usable_length - p.used_length - (p.is_open() ? kerf_ : 0);
  }

  void bring_into_play(std::size_t run, std::uint64_t number) {
    const Position position = static_cast<Position>(pieces_.size());
    pieces_.push_back(stock_[run].piece(number));
    run_of_.push_back(static_cast<std::uint32_t>(run));
    const Length capacity = pieces_.back().usable_length;
    capacity_.push_back(capacity);
    fresh_.push_back(position);
    index_.insert(pieces_.back().stock_length, pieces_.back().index, position, capacity, false);
    if (index_.kind() == IndexKind::None && capacity >= largest_capacity_) {
      if (capacity > largest_capacity_) {
        largest_capacity_ = capacity;
        holders_of_largest_ = 0;
      }
      holders_of_largest_ += 1;
    }
  }

  Candidate candidate(Position i, Length length) const {
    const StockPieceInternal& p = pieces_[i];
    return {i, capacity_[i] - length, p.stock_length, p.index, p.is_open(), definitions_[p.index.definition].cost};
  }

  // The rule's order: opening cost first under the cost goal, then the mode's order.
  bool better(const Candidate& a, const Candidate& b) const {
    if (by_cost_) {
      const int cost_order = compare_opening_cost(a, b);
      if (cost_order != 0) return cost_order < 0;
    }
    return precedes_in_mode(a, b, mode_, options_.reusable_threshold);
  }

  // The best piece by the rule is the least one under a total order, so it can be
  // found by looking at every piece, or at the best of parts of them.
  std::optional<Position> scan(Length length) const {
    std::optional<Candidate> best, best_open;
    for (Position i = 0; i < pieces_.size(); ++i) {
      if (capacity_[i] < length) continue;
      const Candidate c = candidate(i, length);
      if (!best || better(c, *best)) best = c;
      if (c.open && (!best_open || better(c, *best_open))) best_open = c;
    }
    if (open_first_ && best_open) return best_open->position;
    if (best) return best->position;
    return std::nullopt;
  }

  // Cost goal with an index: open pieces cost nothing more, so the best of them is
  // the index's choice; the fresh pieces, one per run, are compared by hand.
  std::optional<Position> choose_by_cost(Length length) const {
    std::optional<Candidate> best;
    if (auto open = index_.choose_open(length)) {
      if (open_first_) return open;
      best = candidate(*open, length);
    }
    for (Position i : fresh_) {
      if (capacity_[i] < length) continue;
      const Candidate c = candidate(i, length);
      if (!best || better(c, *best)) best = c;
    }
    if (best) return best->position;
    return std::nullopt;
  }

  void place(Position position, const ExpandedCutInternal& cut) {
    StockPieceInternal& p = pieces_[position];
    const bool was_open = p.is_open();
    const Length old_capacity = capacity_[position];
    const StockIndex index = p.index;
    const Length stock_length = p.stock_length;

    index_.remove(stock_length, index, position, old_capacity, was_open);
    const Length k = was_open ? kerf_ : 0;
    p.cuts.push_back(cut);
    p.used_length += cut.length + k;
    p.kerf_loss += k;
    const Length new_capacity = capacity_of(p);
    capacity_[position] = new_capacity;
    index_.insert(stock_length, index, position, new_capacity, true);

    // The next fresh piece of the run takes the place of the one just opened.
    if (!was_open) {
      fresh_.erase(std::find(fresh_.begin(), fresh_.end(), position));
      const std::uint32_t run = run_of_[position];
      if (index.number < stock_[run].count) bring_into_play(run, index.number + 1);
    }
    if (index_.kind() == IndexKind::None && old_capacity == largest_capacity_) {
      if (holders_of_largest_ > 1)
        holders_of_largest_ -= 1;
      else
        recompute_largest_capacity();
    }
  }

  void recompute_largest_capacity() {
    largest_capacity_ = 0;
    holders_of_largest_ = 0;
    for (const Length c : capacity_) {
      if (c > largest_capacity_) {
        largest_capacity_ = c;
        holders_of_largest_ = 1;
      } else if (c == largest_capacity_) {
        holders_of_largest_ += 1;
      }
    }
  }

  const std::vector<StockRun>& stock_;
  const std::vector<StockDefinition>& definitions_;
  Length kerf_;
  const ResolvedOptions& options_;
  int mode_;
  bool by_cost_;
  GreedyPlanIndex index_;
  bool open_first_;

  std::vector<StockPieceInternal> pieces_;
  std::vector<std::uint32_t> run_of_;
  std::vector<Length> capacity_;
  std::vector<Position> fresh_;  // pieces in play without cuts: one per run at most
  // Largest capacity in play (never below 0) and how many pieces have it; lets a
  // scanning pass give up a cut that fits nowhere without looking.
  Length largest_capacity_ = 0;
  std::uint64_t holders_of_largest_ = 0;
  PlacementResult result_;
};

}  // namespace

PlacementResult run_greedy(const std::vector<ExpandedCutInternal>& cuts, const std::vector<StockRun>& stock,
                           const std::vector<StockDefinition>& definitions, Length kerf,
                           const ResolvedOptions& options, int mode) {
  GreedyPass pass(stock, definitions, kerf, options, mode);
  pass.place_all(cuts);
  return std::move(pass).take();
}

}  // namespace optimizer_wasm
