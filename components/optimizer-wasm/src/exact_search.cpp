/*
 * Looks for a placement that scores better than a given start. It takes the cuts in list order and
 * tries each one on every distinct stock piece that can take it, then tries leaving it unplaced.
 * ExactSearch expands the stock runs into single pieces grouped by kind. It describes the open
 * pieces as a sorted list of (kind, used) signatures plus an order-free hash, and together with
 * the depth these form a memo key, so a state already reached with as much progress is skipped.
 * place and unplace must mirror each other around every recursive call. The best leaf's assignment
 * is turned back into plans only when it beat the start.
 */
#include "exact_search.hpp"

#include <algorithm>
#include <map>
#include <utility>

#include "compact_memo.hpp"
#include "scoring.hpp"
#include "stage_clock.hpp"

namespace optimizer_wasm {
namespace {

using Position = std::uint32_t;
// Marks a cut that has no stock piece, in both assignment_ and best_assignment_.
constexpr std::int32_t kUnplaced = -1;

// Best progress seen for a state: more placed length, or as much with more cuts,
// is worth exploring again.
// Kept as two words so a memo entry needs no 16-byte alignment.
struct Progress {
  std::uint64_t count = 0;
  std::uint64_t length_low = 0;
  std::int64_t length_high = 0;

  Progress() = default;
  Progress(std::uint64_t c, Wide length)
      : count(c),
        length_low(static_cast<std::uint64_t>(length)),
        length_high(static_cast<std::int64_t>(length >> 64)) {}
  // Rebuilds the 128-bit length by shifting the high word back up and ORing in the low word, so
  // Progress(c, L).length() equals L.
  Wide length() const { return (static_cast<Wide>(length_high) << 64) | length_low; }
};

// One stock piece during the search. used_length counts the cuts plus a kerf after every cut but
// the first, while cut_length counts the cuts only: cuts of 300 and 200 with kerf 3 give used 503
// and cut length 500.
struct Piece {
  Length stock_length = 0;
  Length usable_length = 0;
  Length used_length = 0;
  Length cut_length = 0;
  std::uint64_t cut_count = 0;
  std::uint32_t kind = 0;  // pieces of one kind share stock and usable length
  bool open = false;
  // The definition and the 1-based number within its run, carried into the plans.
  StockIndex index;
};

// A stock piece's state as far as the rest of the search is concerned: pieces
// with equal signatures are interchangeable.
struct Signature {
  std::uint32_t kind;
  Length used;
  friend auto operator<=>(const Signature&, const Signature&) = default;
};

// One place the current cut could go. free is what would remain of the usable length after the cut
// and, on an open piece, its kerf.
struct Candidate {
  Length free;
  Length stock_length;
  Position position;
  Signature signature;
  bool open;
};

class ExactSearch {
 public:
  ExactSearch(const PreparedJob& job, const PlacementResult& start, std::uint64_t started_ms,
              std::uint64_t time_limit_ms)
      : job_(job),
        cuts_(job.cuts),
        n_(job.cuts.size()),
        started_ms_(started_ms),
        time_limit_ms_(time_limit_ms) {
    // remaining_[i] is the total length of cuts i..n-1, and remaining_[n] is 0; search adds it to
    // what is already placed to get its bound.
    remaining_.assign(n_ + 1, 0);
    for (std::size_t i = n_; i-- > 0;) remaining_[i] = remaining_[i + 1] + cuts_[i].length;

    // Runs with equal stock and usable length share one kind id, numbered by first appearance, so
    // that pieces from different runs can stand in for each other.
    std::map<std::pair<Length, Length>, std::uint32_t> kinds;
    for (const auto& run : job.stock) {
      auto [it, inserted] =
          kinds.try_emplace({run.stock_length, run.usable_length}, static_cast<std::uint32_t>(kinds.size()));
      for (std::uint64_t number = 1; number <= run.count; ++number) {
        Piece p;
        p.stock_length = run.stock_length;
        p.usable_length = run.usable_length;
        p.kind = it->second;
        p.index = {run.definition, number};
        pieces_.push_back(p);
      }
    }
    fresh_.resize(kinds.size());
    // Filled from the highest position down, so each kind's stack holds its lowest position at the
    // back; that is the piece list_candidates offers and place pops.
    for (Position p = static_cast<Position>(pieces_.size()); p-- > 0;) fresh_[pieces_[p].kind].push_back(p);

    assignment_.assign(n_, kUnplaced);
    // Starting from the start's score means a leaf is kept only when it beats the start placement.
    best_score_ = score_placement(start.plans, job.definitions, job.options.reusable_threshold);
    candidates_.resize(n_ + 1);
  }

  void run() { search(0, 0, 0); }

  bool improved() const { return improved_; }
  bool timed_out() const { return timed_out_; }
  std::uint64_t explored() const { return explored_; }

  PlacementResult best_placement() const {
    PlacementResult placement;
    std::vector<std::int32_t> slot(pieces_.size(), -1);
    std::vector<StockPieceInternal> used;
    // Pieces listed in stock order, each with its cuts in the order they were decided.
    std::vector<Position> order;
    for (std::size_t i = 0; i < n_; ++i)
      if (best_assignment_[i] != kUnplaced) order.push_back(static_cast<Position>(best_assignment_[i]));
    // Positions follow the run-by-run expansion, so sorting the used positions gives the pieces in
    // stock order.
    std::sort(order.begin(), order.end());
    order.erase(std::unique(order.begin(), order.end()), order.end());
    for (Position p : order) {
      slot[p] = static_cast<std::int32_t>(placement.plans.size());
      StockPieceInternal piece;
      piece.stock_length = pieces_[p].stock_length;
      piece.usable_length = pieces_[p].usable_length;
      piece.trim_loss = pieces_[p].stock_length - pieces_[p].usable_length;
      piece.index = pieces_[p].index;
      placement.plans.push_back(std::move(piece));
    }
    for (std::size_t i = 0; i < n_; ++i) {
      if (best_assignment_[i] == kUnplaced) {
        placement.unplaced.push_back(cuts_[i]);
        continue;
      }
      // Kerf is decided by piece.is_open() before this cut is pushed, matching place(), where a
      // piece's first cut carries no kerf.
      StockPieceInternal& piece = placement.plans[slot[best_assignment_[i]]];
      const Length k = piece.is_open() ? job_.kerf : 0;
      piece.cuts.push_back(cuts_[i]);
      piece.used_length += cuts_[i].length + k;
      piece.kerf_loss += k;
    }
    return placement;
  }

 private:
  void search(std::size_t i, std::uint64_t placed_count, Wide placed_length) {
    // The memo's slot is a likely cache miss: start loading it before the checks.
    const std::uint64_t hash = state_hash(i);
    memo_.prefetch(hash);
    // The flag makes every caller's loop return; the best leaf found so far is kept.
    if (budget_spent(started_ms_, time_limit_ms_)) {
      timed_out_ = true;
      return;
    }
    explored_ += 1;

    // Placing every remaining cut gives at most reachable. A branch that cannot reach the best
    // placed length, or can only tie it with fewer cuts, is dropped. Example: 900 placed, 600
    // remaining and best 1600 gives 1500 < 1600, so the branch is pruned.
    const Wide reachable = placed_length + remaining_[i];
    if (reachable < best_score_.placed_length) return;
    if (reachable == best_score_.placed_length && placed_count + (n_ - i) < best_score_.placed_cuts) return;

    // Checked after the bound, so a pruned state never writes its progress into the memo.
    if (!remember(i, hash, placed_count, placed_length)) return;

    if (i == n_) {
      consider_leaf();
      return;
    }

    const Length length = cuts_[i].length;
    std::vector<Candidate>& candidates = candidates_[i];
    list_candidates(length, candidates);

    // Candidates come tightest fit first, so tighter fits are explored before looser ones.
    for (std::size_t c = 0; c < candidates.size(); ++c) {
      if (tried_before(candidates, c)) continue;
      const Candidate& candidate = candidates[c];
      const Position position = candidate.position;
      place(position, length);
      assignment_[i] = static_cast<std::int32_t>(position);
      search(i + 1, placed_count + 1, placed_length + length);
      assignment_[i] = kUnplaced;
      unplace(position, length, candidate.open);
      if (timed_out_) return;
    }

    // The last branch leaves cut i unplaced, which keeps jobs where some cut fits nowhere
    // searchable.
    search(i + 1, placed_count, placed_length);
  }

  // Records the state; false when it was reached before with at least as much progress.
  std::uint64_t state_hash(std::size_t i) const { return mix64(signature_hash_ ^ mix64(i + 0x632be59bd9b4e019ULL)); }

  bool remember(std::size_t i, std::uint64_t hash, std::uint64_t placed_count, Wide placed_length) {
    key_.clear();
    key_.add(i);
    // open_signatures_ is sorted, so states with the same multiset of open pieces give the same
    // key whichever positions those pieces hold.
    for (const Signature& s : open_signatures_) {
      key_.add(s.kind);
      key_.add_signed(s.used);
    }
    if (Progress* seen = memo_.find(key_.bytes(), hash)) {
      const Wide seen_length = seen->length();
      // Not worth revisiting when it has less length, or equal length and no more cuts; otherwise
      // the entry is raised to the new progress.
      if (placed_length < seen_length || (placed_length == seen_length && placed_count <= seen->count))
        return false;
      *seen = Progress(placed_count, placed_length);
      return true;
    }
    memo_.insert(key_.bytes(), hash, Progress(placed_count, placed_length));
    return true;
  }

  void list_candidates(Length length, std::vector<Candidate>& out) const {
    out.clear();
    const Length kerf = job_.kerf;
    for (Position p : open_positions_) {
      const Piece& piece = pieces_[p];
      // free = usable - used - length - kerf, kept from overflowing for huge kerfs.
      const Length room = piece.usable_length - piece.used_length;
      // Example: usable 1000, used 400, cut 300, kerf 3 gives room 600 and free 297.
      if (room < length || room - length < kerf) continue;
      out.push_back({room - length - kerf, piece.stock_length, p, {piece.kind, piece.used_length}, true});
    }
    // Only the lowest unused piece of each kind is offered, because its siblings are
    // interchangeable; a fresh piece's first cut carries no kerf.
    for (const auto& stack : fresh_) {
      if (stack.empty()) continue;
      const Piece& piece = pieces_[stack.back()];
      if (piece.usable_length < length) continue;
      out.push_back({piece.usable_length - length, piece.stock_length, stack.back(), {piece.kind, 0}, false});
    }
    // Sorting by free, then stock length, groups candidates with equal signatures next to each
    // other, which tried_before depends on.
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
      if (a.free != b.free) return a.free < b.free;
      if (a.stock_length != b.stock_length) return a.stock_length < b.stock_length;
      return a.position < b.position;
    });
  }

  // Equal signatures mean equal free length and stock length, so an earlier
  // candidate with the same signature lies in the run of equal keys just before.
  static bool tried_before(const std::vector<Candidate>& candidates, std::size_t c) {
    const Candidate& me = candidates[c];
    for (std::size_t k = c; k-- > 0;) {
      const Candidate& other = candidates[k];
      if (other.free != me.free || other.stock_length != me.stock_length) break;
      if (other.open == me.open && other.signature == me.signature) return true;
    }
    return false;
  }

  // Precondition: a fresh p is the top of its kind's stack, as list_candidates offered it. An open
  // piece's signature changes, so the old one is dropped before used_length grows.
  void place(Position p, Length length) {
    Piece& piece = pieces_[p];
    if (piece.open) {
      drop_signature({piece.kind, piece.used_length});
      piece.used_length += length + job_.kerf;
    } else {
      fresh_[piece.kind].pop_back();
      piece.open = true;
      open_positions_.insert(std::upper_bound(open_positions_.begin(), open_positions_.end(), p), p);
      piece.used_length += length;
    }
    piece.cut_length += length;
    piece.cut_count += 1;
    add_signature({piece.kind, piece.used_length});
  }

  // The exact inverse of place. was_open must be the candidate's flag, and calls must unwind in
  // reverse order so that pushing p back restores the stack top.
  void unplace(Position p, Length length, bool was_open) {
    Piece& piece = pieces_[p];
    drop_signature({piece.kind, piece.used_length});
    piece.cut_length -= length;
    piece.cut_count -= 1;
    if (was_open) {
      piece.used_length -= length + job_.kerf;
      add_signature({piece.kind, piece.used_length});
    } else {
      piece.used_length -= length;
      piece.open = false;
      open_positions_.erase(std::lower_bound(open_positions_.begin(), open_positions_.end(), p));
      fresh_[piece.kind].push_back(p);
    }
  }

  // signature_hash_ combines these by addition, so the hash depends only on the multiset of
  // signatures, not on the order they were added.
  static std::uint64_t signature_mix(const Signature& s) {
    return mix64(static_cast<std::uint64_t>(s.used) * 0x9e3779b97f4a7c15ULL + s.kind);
  }

  void add_signature(const Signature& s) {
    open_signatures_.insert(std::upper_bound(open_signatures_.begin(), open_signatures_.end(), s), s);
    signature_hash_ += signature_mix(s);
  }

  void drop_signature(const Signature& s) {
    open_signatures_.erase(std::lower_bound(open_signatures_.begin(), open_signatures_.end(), s));
    signature_hash_ -= signature_mix(s);
  }

  // Only open pieces enter the score, since fresh pieces hold no cuts. A leaf replaces the best
  // only when is_better_score prefers it.
  void consider_leaf() {
    PlacementScore score;
    for (Position p : open_positions_) {
      const Piece& piece = pieces_[p];
      score.add_piece(piece.cut_count, piece.cut_length, piece.stock_length, piece.usable_length - piece.used_length,
                      job_.definitions[piece.index.definition].cost, job_.options.reusable_threshold);
    }
    if (!is_better_score(score, best_score_, job_.options)) return;
    best_score_ = score;
    best_assignment_ = assignment_;
    improved_ = true;
  }

  const PreparedJob& job_;
  const std::vector<ExpandedCutInternal>& cuts_;
  const std::size_t n_;
  const std::uint64_t started_ms_;
  const std::uint64_t time_limit_ms_;

  std::vector<Wide> remaining_;
  std::vector<Piece> pieces_;
  std::vector<std::vector<Position>> fresh_;  // per kind, lowest position last
  std::vector<Position> open_positions_;      // ascending
  std::vector<Signature> open_signatures_;    // ascending; fresh pieces follow from the kinds
  std::uint64_t signature_hash_ = 0;
  // The current path: for each cut, its piece position or kUnplaced. It is copied to
  // best_assignment_ at each improving leaf.
  std::vector<std::int32_t> assignment_;
  std::vector<std::vector<Candidate>> candidates_;  // one buffer per depth

  PlacementScore best_score_;
  std::vector<std::int32_t> best_assignment_;
  bool improved_ = false;
  // Maps the depth plus the open signatures to the best Progress seen for that state.
  CompactMemo<Progress> memo_;
  KeyBuilder key_;
  std::uint64_t explored_ = 0;
  bool timed_out_ = false;
};

}  // namespace

// The outcome carries the start unchanged when no leaf beat its score.
ExactSearchOutcome exact_search(const PreparedJob& job, const PlacementResult& start, std::uint64_t started_ms,
                                std::uint64_t time_limit_ms) {
  ExactSearch search(job, start, started_ms, time_limit_ms);
  search.run();
  ExactSearchOutcome outcome;
  outcome.best = search.improved() ? search.best_placement() : start;
  outcome.explored = search.explored();
  outcome.timed_out = search.timed_out();
  return outcome;
}

}  // namespace optimizer_wasm
