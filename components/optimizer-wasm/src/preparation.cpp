/*
 * Turns the raw optimize input into a PreparedJob: options resolved with defaults and warnings,
 * cut rows expanded into single pieces sorted longest first, and stock rows turned into runs with
 * their usable length after trim. prepare_job fixes the order of steps. Options come first because
 * their kerf is read by the stock step. Cuts come next because stock caps and size warnings read
 * the sorted cut list. A job refused for too many cut pieces skips the remaining steps. Invalid
 * rows are dropped with a warning naming the row.
 */
#include "preparation.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "optimizer_wasm/optimizer.hpp"
#include "trv/common/unicode.hpp"

namespace optimizer_wasm {
namespace {

// Used when no time limit is given or it is 0.
constexpr std::uint64_t kDefaultTimeLimitMs = 3000;
constexpr Length kDefaultReusableThreshold = 500000;

// A row with a blank label is named by its 1-based position, so the third row without a label
// becomes "Cut 3".
std::string row_name(const std::string& label, const char* fallback, std::size_t row_number) {
  if (!trv::unicode::is_blank(label)) return label;
  return std::string(fallback) + " " + std::to_string(row_number);
}

// NaN, infinities, zero and negative lengths all fail.
bool valid_length(double length) { return std::isfinite(length) && length > 0; }

// Any unrecognised text, or none, gives Auto. solver_mode_text maps each mode back to its
// canonical text.
SolverMode solver_mode_of(const std::optional<std::string>& text) {
  if (text == "optimal") return SolverMode::Optimal;
  if (text == "fast") return SolverMode::Fast;
  return SolverMode::Auto;
}

const char* solver_mode_text(SolverMode mode) {
  switch (mode) {
    case SolverMode::Optimal: return "optimal";
    case SolverMode::Fast: return "fast";
    case SolverMode::Auto: break;
  }
  return "auto";
}

// A negative kerf becomes 0 with a warning. A threshold that is absent, not positive or not finite
// falls back to the default. Negative trims only get a warning here, because expand_stock_rows
// clamps them itself.
void resolve_option_block(const OptimizeOptions& options, PreparedJob& job) {
  job.solver_mode = solver_mode_of(options.solver_mode);
  job.solver_mode_text = solver_mode_text(job.solver_mode);
  job.time_limit_ms =
      options.time_limit_ms && *options.time_limit_ms != 0 ? *options.time_limit_ms : kDefaultTimeLimitMs;

  job.kerf = to_fixed(std::max(options.kerf, 0.0));
  if (options.kerf < 0) job.warnings.add("Kerf was negative and has been treated as zero.");

  const auto& threshold = options.reusable_offcut_threshold;
  const Length reusable_threshold = threshold && *threshold > 0 && std::isfinite(*threshold)
                                        ? to_fixed(*threshold)
                                        : kDefaultReusableThreshold;

  if (options.trim_start < 0 || options.trim_end < 0)
    job.warnings.add("Negative trim values have been treated as zero.");

  job.options = resolve_options(options.goal,
                                resolve_scrap_strategy(options.scrap_strategy, options.reuse_offcuts.value_or(false)),
                                reusable_threshold);
}

// The pieces the valid rows ask for, saturating; counted before anything is built
// for the rows, so a refused job costs no more than reading it.
std::uint64_t expanded_piece_count(const std::vector<CutItem>& rows) {
  std::uint64_t count = 0;
  for (const CutItem& row : rows) {
    if (!valid_length(row.length) || row.quantity <= 0) continue;
    const auto quantity = static_cast<std::uint64_t>(row.quantity);
    // Saturates at UINT64_MAX instead of wrapping, so huge quantities still exceed kMaxCutPieces.
    // The validity tests match expand_cut_rows, so the count equals the pieces it builds.
    count = quantity > UINT64_MAX - count ? UINT64_MAX : count + quantity;
  }
  return count;
}

void expand_cut_rows(const std::vector<CutItem>& rows, PreparedJob& job) {
  const std::uint64_t piece_count = expanded_piece_count(rows);
  if (piece_count > kMaxCutPieces) {
    job.refusal = too_many_cut_pieces_warning();
    return;
  }

  // Texts are keyed by id and row name. Blank labels become "Cut N" names that differ per row, so
  // two blank rows never share an entry, even with equal ids.
  std::map<std::pair<std::string, std::string>, std::uint32_t> text_numbers;
  std::vector<std::pair<const CutItem*, std::uint32_t>> valid_rows;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CutItem& row = rows[i];
    std::string name = row_name(row.label, "Cut", i + 1);
    if (!valid_length(row.length)) {
      job.warnings.add(name + " has an invalid length.");
      continue;
    }
    if (row.quantity <= 0) {
      job.warnings.add(name + " has an invalid quantity.");
      continue;
    }
    // The offered number is the current size of cut_texts, so it is taken up only when the key is
    // new.
    auto [entry, inserted] = text_numbers.try_emplace({row.id, name}, static_cast<std::uint32_t>(job.cut_texts.size()));
    if (inserted) job.cut_texts.push_back({row.id, std::move(name)});
    valid_rows.emplace_back(&row, entry->second);
  }

  // The exact final size is known and already bounded by kMaxCutPieces.
  job.cuts.reserve(piece_count);
  std::uint64_t sequence = 0;
  for (const auto& [row, text] : valid_rows) {
    // An absent priority becomes kNoPriority, which sorts after every stated priority. Sequence
    // numbers run across all rows in input order.
    const ExpandedCutInternal piece{to_fixed(row->length), row->priority.value_or(kNoPriority), 0, text};
    for (std::int64_t k = 0; k < row->quantity; ++k) {
      job.cuts.push_back(piece);
      job.cuts.back().sequence = sequence++;
    }
  }
  // Longest first, then lower priority value, then input order. Sequence is unique, so the order
  // is total and repeatable. unlimited_cap and add_size_warnings rely on the longest-first order.
  std::sort(job.cuts.begin(), job.cuts.end(), [](const ExpandedCutInternal& a, const ExpandedCutInternal& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.sequence < b.sequence;
  });
}

// NaN gives 0, and values beyond the int64 range saturate to kLengthMax or kLengthMin.
std::int64_t ceil_to_i64(double value) {
  const double up = std::ceil(value);
  if (std::isnan(up)) return 0;
  if (up >= 9223372036854775808.0) return kLengthMax;
  if (up < -9223372036854775808.0) return kLengthMin;
  return static_cast<std::int64_t>(up);
}

// Pieces generated for a row without a stated quantity: enough bars for the whole
// demand plus two, or for the pieces that fit one bar, but never more than there
// are cut pieces.
std::uint64_t unlimited_cap(const PreparedJob& job, double demand, Length usable) {
  // For example, a demand of 13000 on a usable length of 6000 gives ceil(2.17) = 3 bars.
  const std::int64_t bars_by_length = ceil_to_i64(demand / static_cast<double>(usable));

  // Cut pieces are sorted by length descending: those that fit form one block.
  const auto& cuts = job.cuts;
  // fitting_begin is the first piece no longer than usable. fitting_end is the first piece of
  // length 0, so pieces of length 0 are not counted.
  auto fitting_begin = std::partition_point(cuts.begin(), cuts.end(),
                                            [&](const ExpandedCutInternal& c) { return c.length > usable; });
  auto fitting_end = std::partition_point(fitting_begin, cuts.end(),
                                          [](const ExpandedCutInternal& c) { return c.length > 0; });
  // Stays 1 when no piece fits at all.
  Wide bars_by_count = 1;
  if (fitting_begin != fitting_end) {
    const Wide fitting = fitting_end - fitting_begin;
    const Wide longest = fitting_begin->length;
    // n pieces fit when n * longest + (n - 1) * kerf <= usable, that is when n <= (usable + kerf)
    // / (longest + kerf). With usable 6000, kerf 5 and longest 1995 this gives 6005 / 2000 = 3, so
    // 10 fitting pieces need 4 bars.
    Wide per_bar = (static_cast<Wide>(usable) + job.kerf) / (longest + job.kerf);
    if (per_bar < 1) per_bar = 1;
    bars_by_count = (fitting + per_bar - 1) / per_bar;
  }
  // Continuing the examples, max(3 + 2, 4) = 5. The result is then limited to the number of cut
  // pieces, and is at least 1.
  Wide wanted = std::max(static_cast<Wide>(bars_by_length) + 2, bars_by_count);
  if (wanted <= 0) wanted = 1;
  const Wide ceiling = std::max<Wide>(static_cast<Wide>(cuts.size()), 1);
  return static_cast<std::uint64_t>(std::min(wanted, ceiling));
}

void expand_stock_rows(const std::vector<StockItem>& rows, const OptimizeOptions& options, PreparedJob& job) {
  std::vector<StockDefinition> definitions;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const StockItem& row = rows[i];
    std::string name = row_name(row.label, "Stock", i + 1);
    if (!valid_length(row.length)) {
      job.warnings.add(name + " has an invalid length.");
      continue;
    }
    // An absent quantity means unlimited; only a stated quantity of 0 or less is rejected.
    if (row.quantity && *row.quantity <= 0) {
      job.warnings.add(name + " has an invalid quantity.");
      continue;
    }
    std::optional<double> cost;
    if (row.cost && std::isfinite(*row.cost) && *row.cost >= 0) cost = row.cost;
    definitions.push_back({row.quantity, cost, row.id, std::move(name), to_fixed(row.length)});
  }
  // With mixed lengths off, only the first valid row is kept.
  if (!options.allow_mixed_stock_lengths && definitions.size() > 1) definitions.resize(1);

  // Each trim is clamped at 0 before the two are added.
  const Wide trim = static_cast<Wide>(to_fixed(std::max(options.trim_start, 0.0))) +
                    static_cast<Wide>(to_fixed(std::max(options.trim_end, 0.0)));
  // The demand treats all cut pieces as one continuous run with a kerf between every pair.
  Wide demand = 0;
  for (const auto& cut : job.cuts) demand += cut.length;
  if (!job.cuts.empty()) demand += static_cast<Wide>(job.cuts.size() - 1) * job.kerf;
  const double demand_units = static_cast<double>(demand);

  for (std::size_t d = 0; d < definitions.size(); ++d) {
    const StockDefinition& def = definitions[d];
    const Wide usable = static_cast<Wide>(def.length) - trim;
    // The definition stays in the list even when skipped, so the d stored in each run still
    // indexes the kept definitions.
    if (usable <= 0) {
      job.warnings.add(def.label + " has no usable length after trim loss.");
      continue;
    }
    std::uint64_t count;
    if (def.quantity) {
      count = static_cast<std::uint64_t>(*def.quantity);
    } else {
      count = unlimited_cap(job, demand_units, static_cast<Length>(usable));
      job.warnings.add(def.label + " quantity is unlimited for this run and was capped at " + std::to_string(count) +
                       ".");
    }
    job.stock.push_back({static_cast<std::uint32_t>(d), count, def.length, static_cast<Length>(usable),
                         static_cast<Length>(trim)});
    // Saturates instead of wrapping, since stated quantities can add up beyond 64 bits.
    job.stock_piece_count =
        count > UINT64_MAX - job.stock_piece_count ? UINT64_MAX : job.stock_piece_count + count;
  }
  job.definitions = std::move(definitions);
  // Shortest stock first; runs of equal length keep input order. Each run's definition number
  // still points at its row after sorting.
  std::stable_sort(job.stock.begin(), job.stock.end(),
                   [](const StockRun& a, const StockRun& b) { return a.stock_length < b.stock_length; });
}

// With no stock, the function returns before the length check, which needs a largest usable
// length.
void add_size_warnings(PreparedJob& job) {
  if (job.cuts.empty()) job.warnings.add("No valid cuts were provided.");
  if (job.stock.empty()) {
    job.warnings.add("No valid stock pieces were available.");
    return;
  }
  Length largest_usable = 0;
  for (const auto& run : job.stock) largest_usable = std::max(largest_usable, run.usable_length);
  // Primary order puts the too-long pieces first.
  for (const auto& cut : job.cuts) {
    // One warning is added for each too-long piece, so a row with quantity 3 is reached three
    // times.
    if (cut.length <= largest_usable) break;
    job.warnings.add(job.cut_texts[cut.text].label + " is longer than the largest usable stock length.");
  }
}

}  // namespace

// A recognised strategy text wins; otherwise reuse_offcuts chooses between the two defaults.
std::string resolve_scrap_strategy(const std::optional<std::string>& requested, bool reuse_offcuts) {
  if (requested && (*requested == "material_only" || *requested == "concentrate_offcuts" ||
                    *requested == "minimize_tiny_scrap" || *requested == "prefer_exact_bars"))
    return *requested;
  return reuse_offcuts ? "concentrate_offcuts" : "material_only";
}

std::string too_many_cut_pieces_warning() {
  return "Linear cutting input is too large: more than " + std::to_string(kMaxCutPieces) +
         " cut pieces were requested.";
}

PreparedJob prepare_job(const OptimizeInput& input) {
  PreparedJob job;
  resolve_option_block(input.options, job);
  expand_cut_rows(input.cuts, job);
  // A refused job carries no stock and no size warnings.
  if (job.refusal) return job;
  expand_stock_rows(input.stock, input.options, job);
  add_size_warnings(job);
  return job;
}

// Builds every piece of every run, numbered 1 to count, in run order.
std::vector<StockPieceInternal> materialize_stock(const std::vector<StockRun>& runs) {
  std::vector<StockPieceInternal> pieces;
  for (const auto& run : runs)
    for (std::uint64_t number = 1; number <= run.count; ++number) pieces.push_back(run.piece(number));
  return pieces;
}

// For example, definition id "A" and piece number 3 give "A-3".
std::string stock_instance_id(const PreparedJob& job, const StockIndex& index) {
  return job.definitions[index.definition].id + "-" + std::to_string(index.number);
}

}  // namespace optimizer_wasm
