// Sheet substitution: replace two or more sheets of one material group by one newly
// opened sheet of any definition of that group that still has quantity left.
#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_set>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/construction.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/repack.hpp"
#include "nesting_2d_wasm/solver/sheet_phases.hpp"

namespace nesting_2d_wasm::solver {
namespace {

// A group with at most this many unlocked sheets is also tried whole, as one source set.
constexpr std::size_t kWholeGroupLimit = 12;
// Pairs are drawn only from the least-filled sheets of a group; 8 sheets give at most 28 pairs.
constexpr std::size_t kPairPoolSize = 8;
constexpr unsigned kMaxSweeps = 2;

struct SubstitutionTrial {
  unsigned order_mode;
  unsigned profile;
};

// Each pairing of order modes 0 to 3 with profiles 1 to 4 appears exactly once, 16 rows in all,
// with the diagonal pairs first.
constexpr SubstitutionTrial kSubstitutionTable[] = {
    {0, 1}, {1, 2}, {2, 3}, {3, 4}, {1, 1}, {2, 1}, {3, 1}, {0, 2},
    {2, 2}, {3, 2}, {0, 3}, {1, 3}, {3, 3}, {0, 4}, {1, 4}, {2, 4},
};

bool has_locked(const WorkingSheet& sheet) {
  return std::any_of(sheet.placements.begin(), sheet.placements.end(), [](const Placement& p) { return p.locked; });
}

const std::string& group_of(const WorkingSheet& sheet, const SolveContext& context) {
  return context.sheets[sheet.definition_index].definition->material_group;
}

// A sheet whose area is not above EPS gets an infinite ratio instead of being divided by that
// area.
double fill_ratio(const WorkingSheet& sheet, const SolveContext& context) {
  const double area = context.sheets[sheet.definition_index].area;
  if (!(area > EPS)) return std::numeric_limits<double>::infinity();
  double placed = 0.0;
  for (const Placement& p : sheet.placements) placed += p.area;
  return placed / area;
}

// Builds candidate source sets for each material group that has at least two unlocked sheets: the
// whole group when it is small enough, then pairs from the least-filled sheets. With five sheets
// that is one whole set plus 10 pairs. Building stops for all groups once `kMaxSourceSets` sets
// are listed.
std::vector<std::vector<std::string>> source_sets(const CandidateSolution& incumbent, const SolveContext& context) {
  std::vector<std::string> groups;
  for (const WorkingSheet& sheet : incumbent.sheets) {
    if (!has_locked(sheet)) groups.push_back(group_of(sheet, context));
  }
  std::sort(groups.begin(), groups.end());
  groups.erase(std::unique(groups.begin(), groups.end()), groups.end());

  std::vector<std::vector<std::string>> list;
  std::unordered_set<std::string> seen;
  for (const std::string& group : groups) {
    std::vector<std::pair<std::string, double>> entries;
    for (const WorkingSheet& sheet : incumbent.sheets) {
      if (group_of(sheet, context) == group && !has_locked(sheet)) {
        entries.emplace_back(sheet.sheet_instance_id, fill_ratio(sheet, context));
      }
    }
    if (entries.size() < 2) continue;
    // Least filled first, with the sheet id as tie-break so the order is the same on every run.
    std::stable_sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      const double af = order_key(a.second), bf = order_key(b.second);
      if (af != bf) return af < bf;
      return a.first < b.first;
    });
    auto push = [&](std::vector<std::string> ids) {
      push_sheet_substitution_source_set(list, seen, std::move(ids));
      return list.size() >= kMaxSourceSets;
    };
    // With exactly two sheets, the whole group and its only pair are the same set; the duplicate
    // key is skipped on insert.
    if (entries.size() <= kWholeGroupLimit) {
      std::vector<std::string> ids;
      for (const auto& e : entries) ids.push_back(e.first);
      if (push(std::move(ids))) return list;
    }
    const std::size_t k = std::min(entries.size(), kPairPoolSize);
    for (std::size_t i = 0; i + 1 < k; ++i) {
      for (std::size_t j = i + 1; j < k; ++j) {
        if (push({entries[i].first, entries[j].first})) return list;
      }
    }
  }
  return list;
}

// Passes the ids already used in the layout, so the new sheet's id does not repeat any of them.
std::string smallest_free_id(const std::string& definition_id, const CandidateSolution& layout) {
  std::unordered_set<std::string> ids;
  for (const WorkingSheet& sheet : layout.sheets) ids.insert(sheet.sheet_instance_id);
  return new_sheet_instance_id(definition_id, ids);
}

// One sweep over all source sets; the best valid trial that beats the incumbent, if any.
std::optional<CandidateSolution> sweep(const CandidateSolution& incumbent, const SolveContext& context,
                                       double deadline_ms, bool& deadline_reached) {
  std::optional<CandidateSolution> best;
  for (const std::vector<std::string>& set : source_sets(incumbent, context)) {
    if (now_ms() >= deadline_ms) {
      deadline_reached = true;
      return best;
    }
    std::vector<std::size_t> sources;
    for (std::size_t s = 0; s < incumbent.sheets.size(); ++s) {
      // `binary_search` works because every set has been sorted when it was added.
      if (std::binary_search(set.begin(), set.end(), incumbent.sheets[s].sheet_instance_id)) sources.push_back(s);
    }
    // A set with an id that is no longer in the layout is skipped.
    if (sources.size() != set.size()) continue;
    const std::string& group = group_of(incumbent.sheets[sources.front()], context);
    if (std::any_of(sources.begin(), sources.end(), [&](std::size_t s) {
          return has_locked(incumbent.sheets[s]) || group_of(incumbent.sheets[s], context) != group;
        })) {
      continue;
    }
    // The pointers point into `incumbent`, which is not changed while they are used.
    std::vector<const Placement*> moved;
    double needed = 0.0;
    for (std::size_t s : sources) {
      for (const Placement& p : incumbent.sheets[s].placements) {
        moved.push_back(&p);
        needed += p.area;
      }
    }
    const auto instances = instances_of(moved, context.definitions);
    if (!instances || instances->empty()) continue;

    CandidateSolution base = incumbent;
    // Sources are in ascending index order, so erasing from the back keeps the remaining indices
    // valid.
    for (auto it = sources.rbegin(); it != sources.rend(); ++it) {
      base.sheets.erase(base.sheets.begin() + static_cast<std::ptrdiff_t>(*it));
    }
    // Counts how many sheets of each definition the remaining layout uses;
    // `sheet_definition_order` receives these counts.
    std::vector<std::uint64_t> used(context.sheets.size(), 0);
    for (const WorkingSheet& sheet : base.sheets) used[sheet.definition_index] += 1;

    for (std::size_t d : sheet_definition_order(context, group, used)) {
      if (now_ms() >= deadline_ms) {
        deadline_reached = true;
        return best;
      }
      // A quick area check before any repack: the new sheet's area plus the free area on the
      // group's remaining sheets. A new sheet of 100, plus a group sheet of 50 holding 30, gives a
      // capacity of 120, so parts needing 130 are skipped.
      double capacity = context.sheets[d].area;
      for (const WorkingSheet& sheet : base.sheets) {
        if (group_of(sheet, context) != group) continue;
        double placed = 0.0;
        for (const Placement& p : sheet.placements) placed += p.area;
        capacity += context.sheets[sheet.definition_index].area - placed;
      }
      capacity += EPS;
      if (needed > capacity) continue;
      CandidateSolution trial = base;
      // The new sheet starts empty. The repack may also place parts on the group's other remaining
      // sheets, so the new sheet can stay empty and is then dropped.
      trial.sheets.push_back({smallest_free_id(context.sheets[d].definition->id, base), {}, d});
      for (const SubstitutionTrial& row : kSubstitutionTable) {
        context.count_trial(&SolveStatistics::substitution);
        RepackOutcome outcome =
            repack_into_existing_sheets(trial, context, *instances, row.order_mode, row.profile, true, deadline_ms);
        if (outcome.deadline_reached) {
          deadline_reached = true;
          return best;
        }
        if (!outcome.layout) continue;
        drop_empty_sheets(*outcome.layout);
        if (!solution_invariant_errors(*outcome.layout, context).empty()) continue;
        // The result must beat the incumbent and the sweep's best so far; on ties the earlier
        // trial is kept.
        if (is_better(*outcome.layout, incumbent, context) && (!best || is_better(*outcome.layout, *best, context))) {
          best = std::move(outcome.layout);
        }
      }
    }
  }
  return best;
}

}  // namespace

// Sorts and deduplicates the ids and ignores sets with fewer than two. The key joins the ids with
// '|', so {"b", "a", "a"} becomes {"a", "b"} with key "a|b", and a set seen before is not added
// again.
void push_sheet_substitution_source_set(std::vector<std::vector<std::string>>& list,
                                        std::unordered_set<std::string>& seen_keys, std::vector<std::string> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.size() < 2) return;
  std::string key;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) key += '|';
    key += ids[i];
  }
  if (seen_keys.insert(std::move(key)).second) list.push_back(std::move(ids));
}

// Runs up to kMaxSweeps sweeps, each starting from the latest accepted layout. A sweep's best is
// kept even when the deadline ends it, and a sweep with no improvement stops the phase.
PhaseOutcome substitute_sheets(CandidateSolution incumbent, const SolveContext& context, double deadline_ms) {
  for (unsigned round = 0; round < kMaxSweeps; ++round) {
    bool deadline_reached = false;
    std::optional<CandidateSolution> best = sweep(incumbent, context, deadline_ms, deadline_reached);
    if (best) {
      incumbent = std::move(*best);
      context.count_accepted(&SolveStatistics::substitution);
    }
    if (deadline_reached) return {std::move(incumbent), true};
    if (!best) break;
  }
  return {std::move(incumbent), false};
}

}  // namespace nesting_2d_wasm::solver
