#include "search_stages.hpp"

#include <algorithm>

#include "close_fit.hpp"
#include "cut_groups.hpp"
#include "exact_search.hpp"
#include "patterns.hpp"
#include "stage_clock.hpp"

namespace optimizer_wasm {
namespace {

constexpr std::size_t kProofMaxTemplates = 6;
constexpr std::size_t kCloseFitMaxGroups = 18;
constexpr std::size_t kCloseFitMaxTemplates = 4;
constexpr std::size_t kCloseFitTargets = 32;
constexpr std::size_t kCloseFitMaxPatterns = 320'000;
constexpr std::size_t kRepeatedMaxGroups = 12;
constexpr std::size_t kRepeatedMaxPatterns = 60'000;

PlacementScore score_of(const PreparedJob& job, const PlacementResult& placement) {
  return score_placement(placement.plans, job.definitions, job.options.reusable_threshold);
}

Wide total_cut_length(const PreparedJob& job) {
  Wide total = 0;
  for (const auto& cut : job.cuts) total += cut.length;
  return total;
}

// A selection of patterns, one per stock piece, as a placement: the pieces of each
// template are taken in stock order, and each piece's cuts longest first.
PlacementResult to_placement(const PreparedJob& job, const std::vector<CutGroupInternal>& groups,
                             const std::vector<StockTemplate>& templates, const PatternList& patterns,
                             const std::vector<std::uint32_t>& selection) {
  PlacementResult placement;
  std::vector<std::uint64_t> taken(templates.size(), 0);
  for (std::uint32_t p : selection) {
    const std::uint32_t t = patterns.template_index(p);
    const StockTemplate& tmpl = templates[t];
    StockPieceInternal piece;
    const auto counts = patterns.counts(p);
    for (std::size_t g = 0; g < groups.size(); ++g)
      for (std::uint64_t c = 0; c < counts[g]; ++c) piece.cuts.push_back(groups[g].piece());
    std::stable_sort(piece.cuts.begin(), piece.cuts.end(), [](const auto& a, const auto& b) {
      if (a.length != b.length) return a.length > b.length;
      return a.sequence < b.sequence;
    });
    piece.stock_length = tmpl.stock_length;
    piece.usable_length = tmpl.usable_length;
    piece.trim_loss = tmpl.trim_loss;
    piece.used_length = patterns.used_length(p);
    piece.kerf_loss = static_cast<Length>(patterns.piece_count(p) - 1) * job.kerf;
    piece.index = tmpl.member(taken[t]++);
    placement.plans.push_back(std::move(piece));
  }
  return placement;
}

Length as_waste_limit(Wide slack) { return saturate(slack); }

// True when every unplaced piece would fit on an empty stock piece: the placement
// is incomplete only because the stock ran out, and a better packing of the same
// stock may still hold everything.
bool short_of_stock_only(const PreparedJob& job, const PlacementResult& placement) {
  Length longest_usable = 0;
  for (const auto& run : job.stock) longest_usable = std::max(longest_usable, run.usable_length);
  return std::all_of(placement.unplaced.begin(), placement.unplaced.end(),
                     [&](const ExpandedCutInternal& cut) { return cut.length <= longest_usable; });
}

// What a target must stay below. A complete placement is to be beaten; an
// incomplete one is beaten by any combination of the available stock that holds
// everything, so the bound lies just beyond all of it (a realised combination
// never uses more pieces of a template than there are cut pieces).
struct TargetBound {
  Wide stock_length;
  std::uint64_t pieces;
};

TargetBound target_bound(const PreparedJob& job, const PlacementResult& best,
                         const std::vector<StockTemplate>& templates) {
  if (best.complete()) {
    const PlacementScore score = score_of(job, best);
    return {score.used_stock_length(), score.used_pieces};
  }
  TargetBound whole{1, 1};
  for (const StockTemplate& t : templates) {
    const std::uint64_t usable = std::min<std::uint64_t>(t.piece_count, job.cuts.size());
    whole.stock_length += static_cast<Wide>(usable) * t.stock_length;
    whole.pieces += usable;
  }
  return whole;
}

}  // namespace

bool lower_stock_length_impossible(const PreparedJob& job, const PlacementResult& best) {
  const PlacementScore score = score_of(job, best);
  if (score.placed_cuts != job.cuts.size()) return false;
  const std::vector<StockTemplate> templates = create_stock_templates(job.stock, job.definitions);
  if (templates.empty() || templates.size() > kProofMaxTemplates) return false;
  const LowerLengthQuestion question{templates,         job.cuts.size(), total_cut_length(job), job.kerf,
                                     score.used_stock_length(), now_ms(), job.time_limit_ms};
  return !has_physically_possible_lower_stock_length(question);
}

StageReport close_fit_stage(const PreparedJob& job, const PlacementResult& best, std::uint64_t budget_ms) {
  StageReport report;
  const std::uint64_t start = now_ms();
  const std::vector<CutGroupInternal> groups = create_cut_groups(job.cuts);
  if (groups.empty() || groups.size() > kCloseFitMaxGroups) return report;
  if (!best.complete() && !short_of_stock_only(job, best)) return report;

  const std::vector<StockTemplate> templates = create_stock_templates(job.stock, job.definitions);
  if (templates.size() > kCloseFitMaxTemplates) {
    report.elapsed_ms = elapsed_since(start);
    return report;
  }

  const TargetBound bound = target_bound(job, best, templates);
  const TargetList targets =
      collect_tight_stock_targets({templates, job.cuts.size(), total_cut_length(job), job.kerf, job.options,
                                   bound.stock_length, bound.pieces, kCloseFitTargets, start, budget_ms});
  // Collection out of time: the first target would have found the time spent.
  const std::size_t target_count = targets.out_of_time ? 0 : targets.targets.size();
  // A complete placement is only to be bettered, and a target that cannot be
  // realised in the time ends the stage. A placement short of stock is to be
  // completed at all: the fewest-stock targets come first and are the hardest to
  // realise exactly, so the search of each target but the last gets half of the
  // time still left, and one that runs out of its share leaves the rest to the
  // later, looser ones.
  const bool completing = !best.complete();
  bool exhaustive = true;
  for (std::size_t i = 0; i < target_count; ++i) {
    const TightStockTarget& target = targets.targets[i];
    if (budget_spent(start, budget_ms)) {
      exhaustive = false;
      break;
    }
    PatternList patterns(groups.size());
    ListingLimit limit{kCloseFitMaxPatterns, start, budget_ms};
    for (std::uint32_t t = 0; t < templates.size() && !limit.stopped(); ++t)
      if (target.counts[t] > 0)
        generate_patterns_for_template(templates[t].usable_length, t, groups, job.kerf,
                                       as_waste_limit(target.slack), patterns, limit);
    if (limit.out_of_time) {
      exhaustive = false;  // the search would have stopped at its first state
      break;
    }
    if (limit.over_cap) {
      exhaustive = false;
      continue;
    }
    if (patterns.size() == 0) continue;

    auto waste = [&](std::uint32_t p) {
      return templates[patterns.template_index(p)].usable_length - patterns.used_length(p);
    };
    std::vector<std::vector<std::uint32_t>> by_group(groups.size());
    for (std::uint32_t p = 0; p < patterns.size(); ++p) {
      const auto counts = patterns.counts(p);
      for (std::size_t g = 0; g < groups.size(); ++g)
        if (counts[g] > 0) by_group[g].push_back(p);
    }
    for (auto& list : by_group)
      std::stable_sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (waste(a) != waste(b)) return waste(a) < waste(b);
        if (patterns.piece_count(a) != patterns.piece_count(b)) return patterns.piece_count(a) > patterns.piece_count(b);
        return templates[patterns.template_index(a)].stock_length < templates[patterns.template_index(b)].stock_length;
      });

    std::uint64_t search_start = start, search_budget = budget_ms;
    if (completing && i + 1 < target_count) {
      search_start = now_ms();
      const std::uint64_t spent = search_start > start ? search_start - start : 0;
      search_budget = spent < budget_ms ? std::max<std::uint64_t>((budget_ms - spent) / 2, 1) : 0;
    }
    const TightSearchOutcome found =
        tight_pattern_search({templates, groups, patterns, by_group, target, search_start, search_budget});
    report.explored += found.explored;
    if (found.best) {
      report.placement = to_placement(job, groups, templates, patterns, *found.best);
      report.exhaustive = exhaustive && found.complete;
      report.elapsed_ms = elapsed_since(start);
      return report;
    }
    if (completing && !found.complete) {
      exhaustive = false;
      continue;
    }
    if (!exhaustive || !found.complete) {
      exhaustive = false;
      break;
    }
  }
  report.elapsed_ms = elapsed_since(start);
  return report;
}

bool repeated_pattern_stage_may_search(const PreparedJob& job) {
  const std::size_t groups = create_cut_groups(job.cuts).size();
  return groups >= 1 && groups <= kRepeatedMaxGroups;
}

StageReport repeated_pattern_stage(const PreparedJob& job, const PlacementResult& best, std::uint64_t budget_ms) {
  StageReport report;
  const std::uint64_t start = now_ms();
  const std::vector<CutGroupInternal> groups = create_cut_groups(job.cuts);
  if (groups.empty() || groups.size() > kRepeatedMaxGroups) return report;

  const std::vector<StockTemplate> templates = create_stock_templates(job.stock, job.definitions);
  PatternList patterns(groups.size());
  ListingLimit limit{kRepeatedMaxPatterns, start, budget_ms};
  for (std::uint32_t t = 0; t < templates.size() && !limit.stopped(); ++t)
    generate_patterns_for_template(templates[t].usable_length, t, groups, job.kerf, kLengthMax, patterns, limit);
  if (limit.stopped() || patterns.size() == 0) {
    // Too many patterns: the stage skips its search. Out of time: the search
    // would have stopped at its first state. Either way nothing changes.
    report.elapsed_ms = elapsed_since(start);
    return report;
  }

  PatternSearchSetup setup{groups, templates, patterns, job.options, job.kerf, start, budget_ms, std::nullopt,
                           static_cast<Wide>(kLengthMax), UINT64_MAX};
  if (best.complete()) {
    const PlacementScore score = score_of(job, best);
    setup.best_score = score;
    setup.best_stock_length = score.used_stock_length();
    setup.best_piece_count = score.used_pieces;
  }
  const PatternSearchOutcome outcome = repeated_pattern_search(setup);
  report.elapsed_ms = elapsed_since(start);
  report.explored = outcome.explored;
  if (outcome.best) {
    report.placement = to_placement(job, groups, templates, patterns, *outcome.best);
    report.exhaustive = outcome.complete;
  }
  return report;
}

StageReport exact_stage(const PreparedJob& job, const PlacementResult& best, std::uint64_t budget_ms) {
  StageReport report;
  const std::uint64_t start = now_ms();
  ExactSearchOutcome outcome = exact_search(job, best, start, budget_ms);
  report.elapsed_ms = elapsed_since(start);
  report.explored = outcome.explored;
  report.exhaustive = !outcome.timed_out;
  report.placement = std::move(outcome.best);
  return report;
}

}  // namespace optimizer_wasm
