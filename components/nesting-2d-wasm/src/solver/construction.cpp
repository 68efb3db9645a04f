/*
 * Builds one greedy layout per pass. Locked placements are laid first. The remaining part
 * instances are sorted by a variant chosen from k, and each is tried on the open sheets of its
 * material group, then on a fresh sheet of each definition in the order sheet_definition_order
 * gives. A part that fits nowhere is recorded unplaced with a reason. PassState carries the open
 * sheets, their instance ids, per-definition use counts and the unplaced list through the pass,
 * and one RejectionMemo is consulted for every search. At the deadline the rest of the order is
 * marked time-limited, and copies of the pass go to the callback at intervals while there is still
 * time to write them.
 */
#include "nesting_2d_wasm/solver/construction.hpp"

#include <algorithm>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/order.hpp"
#include "nesting_2d_wasm/solver/placement.hpp"

namespace nesting_2d_wasm::solver {
namespace {

using model::UnplacedReason;

// Memo keys of the empty sheets a pass tries when it opens a new one; open sheets
// use their position in the open list.
constexpr std::size_t kNewSheetKeyBase = std::size_t{1} << 31;

// used[i] counts the sheets opened from input.sheets[i]. open_ids holds every open sheet's
// instance id so that new ids never collide with existing ones.
struct PassState {
  std::vector<WorkingSheet> open;
  std::unordered_set<std::string> open_ids;
  std::vector<std::uint64_t> used;
  std::vector<UnplacedPart> unplaced;
  std::uint64_t evaluated = 0;
  bool timed_out = false;
};

// Lays locks as given, with no geometry test here, and only those lock_fate reports as Laid. A
// lock joins the open sheet with the same instance id. Otherwise it opens a sheet of the
// definition it names and counts it in used.
void lay_locked_placements(const SolveContext& context, PassState& state,
                           std::unordered_set<std::string>& locked_ids) {
  const NestingInput& input = context.input;
  // With no locks, sheets or parts there is nothing to lay.
  if (input.locked_placements.empty() || input.sheets.empty() || input.parts.empty()) return;
  for (const model::LockedPlacementInput& lock : input.locked_placements) {
    if (lock_fate(lock, context) != LockFate::Laid) continue;
    const Placement& placement = lock.placement;
    // A second lock for the same part instance is skipped; the first one wins.
    if (!locked_ids.insert(placement.part_instance_id).second) continue;
    auto open = std::find_if(state.open.begin(), state.open.end(), [&](const WorkingSheet& s) {
      return s.sheet_instance_id == placement.sheet_instance_id;
    });
    if (open != state.open.end()) {
      open->placements.push_back(placement);
      continue;
    }
    const auto definition = std::find_if(input.sheets.begin(), input.sheets.end(), [&](const SheetInput& s) {
      return s.id == lock.sheet_definition_id;
    });
    const std::size_t index = static_cast<std::size_t>(definition - input.sheets.begin());
    state.used[index] += 1;
    state.open.push_back({placement.sheet_instance_id, {placement}, index});
    state.open_ids.insert(placement.sheet_instance_id);
  }
}

// Copies rather than moves, because the pass goes on after an interim snapshot.
CandidateSolution snapshot_of(const PassState& state, bool timed_out) {
  CandidateSolution copy;
  copy.sheets = state.open;
  copy.unplaced = state.unplaced;
  copy.evaluated_candidates = state.evaluated;
  copy.timed_out = timed_out;
  return copy;
}

}  // namespace

// The instance id comes from instance_id with the definition id and copy index, the same id that
// locks are matched against.
UnplacedPart make_unplaced(const PartDefinition& definition, std::uint64_t copy_index,
                           UnplacedReason reason, std::string_view message) {
  return {definition.part.id, instance_id(definition.part.id, copy_index), definition.part.name, reason,
          std::string(message)};
}

// Marks every instance in run unplaced with TimeLimit, reserving room first.
void push_time_limited_parts(std::span<const PartInstance> run,
                             const std::vector<PartDefinition>& definitions,
                             std::vector<UnplacedPart>& unplaced) {
  unplaced.reserve(unplaced.size() + run.size());
  for (const PartInstance& instance : run) {
    unplaced.push_back(make_unplaced(definitions[instance.definition_index], instance.copy_index,
                                     UnplacedReason::TimeLimit, kTimeLimitMessage));
  }
}

// Tries "<id>-1", "<id>-2" and so on, and returns the first one not in use. Example: for
// definition "S" with "S-1" and "S-2" taken, the result is "S-3".
std::string new_sheet_instance_id(const std::string& definition_id,
                                  const std::unordered_set<std::string>& ids_in_use) {
  for (std::uint64_t n = 1;; ++n) {
    std::string id = definition_id + "-" + std::to_string(n);
    if (!ids_in_use.contains(id)) return id;
  }
}

// Decides whether a part definition fits an empty sheet of its material group. It tries each
// orientation at each candidate position with the margin and no other parts, and tests the
// grid-rounded ring and box against the sheet. The answer is cached per definition and used only
// to tell StockExhausted from TooLarge.
bool SolveContext::fits_some_compatible_sheet(std::size_t d) {
  // A negative entry means not yet computed; 1 means it fits and 0 means it does not.
  if (fit_cache_[d] >= 0) return fit_cache_[d] == 1;
  const PartDefinition& definition = definitions[d];
  bool fit = false;
  std::vector<Point> ring;
  for (std::size_t s = 0; s < sheets.size() && !fit; ++s) {
    const PreparedSheet& sheet = sheets[s];
    if (sheet.definition->material_group != definition.part.material_group) continue;
    for (const PreparedGeometry& o : definition.orientations) {
      for (const Point& c : candidate_positions(o, {}, sheet.definition->geometry.outer, margin, 0.0, false)) {
        ring.resize(o.outer.size());
        for (std::size_t i = 0; i < o.outer.size(); ++i) {
          ring[i] = {geometry::round_to_grid(o.outer[i].x + c.x), geometry::round_to_grid(o.outer[i].y + c.y)};
        }
        const Bounds box{geometry::round_to_grid(o.min_x + c.x), geometry::round_to_grid(o.min_y + c.y),
                         geometry::round_to_grid(o.max_x + c.x), geometry::round_to_grid(o.max_y + c.y)};
        if (sheet.geometry.contains(ring, box, margin)) {
          fit = true;
          break;
        }
      }
      if (fit) break;
    }
  }
  fit_cache_[d] = fit ? 1 : 0;
  return fit;
}

// k picks the sort variant as k % 4, passes k - 3 (0 for k below 3) to the placement request, and
// sets its flag from k >= 4. Example: k = 5 gives sort variant 1, value 2 and flag true.
CandidateSolution run_single(SolveContext& context, double deadline_ms, unsigned k,
                             double& next_snapshot_ms, bool snapshots_enabled,
                             const SolutionCallback& callback) {
  const NestingInput& input = context.input;
  const auto& definitions = context.definitions;
  const PlacementRequest request = placement_request(context, deadline_ms, k >= 3 ? k - 3 : 0, k >= 4);

  PassState state;
  state.used.assign(input.sheets.size(), 0);
  std::unordered_set<std::string> locked_ids;
  lay_locked_placements(context, state, locked_ids);

  std::vector<PartInstance> order;
  order.reserve(context.instances.size());
  for (const PartInstance& instance : context.instances) {
    // Instances already laid by a lock are left out of the order so they are not placed twice.
    if (!locked_ids.empty() &&
        locked_ids.contains(instance_id(definitions[instance.definition_index].part.id, instance.copy_index))) {
      continue;
    }
    order.push_back(instance);
  }
  sort_instances(order, definitions, k % 4);

  // A copy of the pass is only begun while it can be written out before the deadline.
  const double snapshot_ms = snapshots_enabled ? result_writing_ms(input) : 0.0;
  // The memo lives for one pass only.
  RejectionMemo memo;
  std::size_t position = 0;
  // Marks every instance from `from` onward as time-limited and flags the pass as timed out.
  auto stop_at = [&](std::size_t from) {
    push_time_limited_parts(std::span(order).subspan(from), definitions, state.unplaced);
    state.timed_out = true;
  };
  // A search out of time ends the pass: the current part is left over unless it was placed.
  auto stop_when_timed_out = [&](const PlacementSearch& search, bool placed) {
    // position has already moved past the current part. Example: at position 7, a placed part
    // stops from 7; an unplaced part stops from 6, so it is listed too.
    if (search.timed_out) stop_at(placed ? position : position - 1);
    return search.timed_out;
  };

  while (position < order.size()) {
    const double now = now_ms();
    // A copy made at the deadline would only be dropped, after costing as much as
    // the rest of the pass's bookkeeping.
    if (snapshots_enabled && position > 0 && now >= next_snapshot_ms && now + snapshot_ms < deadline_ms) {
      // The parts not yet tried are listed as time-limited, so every part is accounted for in the
      // copy. The check on position skips a copy before any part has been tried.
      CandidateSolution interim = snapshot_of(state, false);
      push_time_limited_parts(std::span(order).subspan(position), definitions, interim.unplaced);
      callback(std::move(interim));
      next_snapshot_ms = now + kInterimSnapshotIntervalMs;
    }
    // The deadline is checked before taking the next part, so no search starts after it.
    if (now >= deadline_ms) {
      stop_at(position);
      break;
    }
    const PartInstance instance = order[position];
    ++position;
    const PartDefinition& definition = definitions[instance.definition_index];
    if (!definition.prepared) {
      // Preparation itself ran into the deadline; nothing can be placed any more.
      stop_at(position - 1);
      break;
    }
    // A definition with no usable orientation is unplaced as TooLarge with the invalid-geometry
    // message.
    if (definition.orientations.empty()) {
      state.unplaced.push_back(make_unplaced(definition, instance.copy_index, UnplacedReason::TooLarge,
                                             kInvalidGeometryMessage));
      continue;
    }

    bool placed = false;
    bool stopped = false;
    // Open sheets are tried in opening order, and the first sheet that accepts the part keeps it.
    for (std::size_t s = 0; s < state.open.size(); ++s) {
      WorkingSheet& sheet = state.open[s];
      const PreparedSheet& sheet_definition = context.sheets[sheet.definition_index];
      if (sheet_definition.definition->material_group != definition.part.material_group) continue;
      PlacementSearch search = memo.find_best_placement(s, instance.definition_index, definition,
                                                        instance.copy_index, sheet, sheet_definition,
                                                        request, state.evaluated);
      if (search.best) {
        sheet.placements.push_back(std::move(search.best->placement));
        placed = true;
      }
      stopped = stop_when_timed_out(search, placed);
      if (placed || stopped) break;
    }
    if (stopped) break;
    if (placed) continue;

    // A new sheet is tried only after no open sheet took the part; the use counts are passed so
    // the order can account for stock already used.
    for (std::size_t s : sheet_definition_order(context, definition.part.material_group, state.used)) {
      const PreparedSheet& sheet_definition = context.sheets[s];
      // The fresh sheet's id is recorded in open_ids only if the sheet is kept.
      WorkingSheet fresh{new_sheet_instance_id(sheet_definition.definition->id, state.open_ids), {}, s};
      // New-sheet keys start at 1 << 31, so they do not collide with the open-sheet positions used
      // as keys above.
      PlacementSearch search = memo.find_best_placement(kNewSheetKeyBase + s, instance.definition_index,
                                                        definition, instance.copy_index, fresh,
                                                        sheet_definition, request, state.evaluated);
      if (search.best) {
        fresh.placements.push_back(std::move(search.best->placement));
        state.open_ids.insert(fresh.sheet_instance_id);
        state.open.push_back(std::move(fresh));
        state.used[s] += 1;
        placed = true;
      }
      stopped = stop_when_timed_out(search, placed);
      if (placed || stopped) break;
    }
    if (stopped) break;
    if (placed) continue;

    // The reason is chosen as follows. With no sheet of the part's material it is
    // NoCompatibleSheet. If the part fits an empty compatible sheet it is StockExhausted.
    // Otherwise it is TooLarge.
    const bool any_compatible =
        std::any_of(input.sheets.begin(), input.sheets.end(),
                    [&](const SheetInput& s) { return s.material_group == definition.part.material_group; });
    if (!any_compatible) {
      state.unplaced.push_back(make_unplaced(definition, instance.copy_index, UnplacedReason::NoCompatibleSheet,
                                             kNoCompatibleSheetMessage));
    } else if (context.fits_some_compatible_sheet(instance.definition_index)) {
      state.unplaced.push_back(make_unplaced(definition, instance.copy_index, UnplacedReason::StockExhausted,
                                             kStockExhaustedMessage));
    } else {
      state.unplaced.push_back(make_unplaced(definition, instance.copy_index, UnplacedReason::TooLarge,
                                             kDoesNotFitMessage));
    }
  }

  // A pass that ran into its deadline hands out no copy of itself: at the run's
  // deadline the result follows at once, and a pass held to an earlier deadline
  // left parts over and cannot beat the complete layout it was measured against.
  if (snapshots_enabled && now_ms() + snapshot_ms < deadline_ms) callback(snapshot_of(state, state.timed_out));
  // The state is moved out because the pass is over.
  CandidateSolution result;
  result.sheets = std::move(state.open);
  result.unplaced = std::move(state.unplaced);
  result.evaluated_candidates = state.evaluated;
  result.timed_out = state.timed_out;
  return result;
}

}  // namespace nesting_2d_wasm::solver
