#pragma once
// The working material every stage shares: cut pieces, stock pieces, options and
// placements. Pieces refer to their row's texts by number instead of copying them,
// so the search stages can copy pieces freely.
#include <compare>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fixed_point.hpp"

namespace optimizer_wasm {

inline constexpr std::int64_t kNoPriority = std::numeric_limits<std::int64_t>::max();

// Source id and label of a cut row. Rows with equal id and label share one entry,
// so two pieces are of one kind exactly when their text numbers and lengths match.
struct CutText {
  std::string source_id;
  std::string label;
};

// One wanted cut piece.
struct ExpandedCutInternal {
  Length length = 0;
  std::int64_t priority = kNoPriority;
  std::uint64_t sequence = 0;  // position in expansion order
  std::uint32_t text = 0;      // entry in PreparedJob::cut_texts
};

// One valid stock row before expansion.
struct StockDefinition {
  std::optional<std::int64_t> quantity;  // absent: unlimited
  std::optional<double> cost;            // finite and not negative, else absent
  std::string id;
  std::string label;
  Length length = 0;
};

// Position of a stock piece in the generated stock list: definitions in input
// order, then the pieces of each definition. Kept as a pair rather than a running
// counter because stated quantities may add up beyond 64 bits.
struct StockIndex {
  std::uint32_t definition = 0;  // entry in PreparedJob::definitions
  std::uint64_t number = 1;      // 1-based piece number within the definition

  friend auto operator<=>(const StockIndex&, const StockIndex&) = default;
};

// One physical piece of stock with the cuts placed on it so far.
struct StockPieceInternal {
  std::vector<ExpandedCutInternal> cuts;  // in cutting order
  Length stock_length = 0;
  Length usable_length = 0;
  Length used_length = 0;  // cut lengths plus the kerfs between them
  Length kerf_loss = 0;
  Length trim_loss = 0;
  StockIndex index;

  bool is_open() const { return !cuts.empty(); }
};

// All pieces of one definition: the generated stock list is the concatenation of
// these runs in stock order. Only pieces that receive cuts are ever materialised,
// so a row stating a quantity of a billion costs no more than one of ten.
struct StockRun {
  std::uint32_t definition = 0;
  std::uint64_t count = 0;
  Length stock_length = 0;
  Length usable_length = 0;
  Length trim_loss = 0;

  StockPieceInternal piece(std::uint64_t number) const {
    StockPieceInternal p;
    p.stock_length = stock_length;
    p.usable_length = usable_length;
    p.trim_loss = trim_loss;
    p.index = {definition, number};
    return p;
  }
};

enum class Goal { LeastMaterial, FewestStock, MinimizeCost };
enum class ScrapStrategy { MaterialOnly, ConcentrateOffcuts, MinimizeTinyScrap, PreferExactBars };

// The option block every stage reads. The texts are matched once, here, so the
// comparisons inside the searches work on the kinds.
struct ResolvedOptions {
  std::string goal;            // the option text, unchanged
  std::string scrap_strategy;  // one of the four strategy texts
  Length reusable_threshold = 500000;
  Goal goal_kind = Goal::LeastMaterial;
  ScrapStrategy strategy = ScrapStrategy::MaterialOnly;
};

ResolvedOptions resolve_options(std::string goal, std::string scrap_strategy, Length reusable_threshold);

// One way of cutting the job: the pieces holding cuts (pieces without cuts may be
// listed too; nothing reads them) and the cut pieces no stage could place.
struct PlacementResult {
  std::vector<StockPieceInternal> plans;
  std::vector<ExpandedCutInternal> unplaced;

  bool complete() const { return unplaced.empty(); }
};

}  // namespace optimizer_wasm
