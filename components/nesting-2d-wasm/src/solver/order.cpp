#include "nesting_2d_wasm/solver/order.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace nesting_2d_wasm::solver {
namespace {

// The net area of the first orientation, which every orientation shares: kept on
// the definition so it is known even when the orientations were not worked out.
double first_area(const PartDefinition& d) { return order_key(d.net_area); }

// -1 when a goes first, 1 when b goes first, 0 when the key does not decide.
int larger_first(double a, double b) {
  a = order_key(a);
  b = order_key(b);
  return a > b ? -1 : (a < b ? 1 : 0);
}

int smaller_first(double a, double b) {
  a = order_key(a);
  b = order_key(b);
  return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

bool instance_before(const PartInstance& a, const PartInstance& b,
                     const std::vector<PartDefinition>& definitions, unsigned mode) {
  const PartDefinition& da = definitions[a.definition_index];
  const PartDefinition& db = definitions[b.definition_index];
  if (da.part.priority != db.part.priority) return da.part.priority > db.part.priority;
  int decided = 0;
  switch (mode & 3u) {
    case 0: decided = larger_first(first_area(da), first_area(db)); break;
    case 1: decided = larger_first(da.max_extent, db.max_extent); break;
    case 2:
      if (da.orientations.size() != db.orientations.size()) {
        decided = da.orientations.size() < db.orientations.size() ? -1 : 1;
      }
      break;
    default:
      if (a.definition_index != b.definition_index) {
        decided = a.definition_index < b.definition_index ? -1 : 1;
      }
      break;
  }
  if (decided != 0) return decided < 0;
  decided = larger_first(first_area(da), first_area(db));
  if (decided != 0) return decided < 0;
  if (da.part.id != db.part.id) return da.part.id < db.part.id;
  return a.copy_index < b.copy_index;
}

// Every key of the instance order but the copy number belongs to the definition, so
// the definitions are ranked once (equal keys, equal rank) and the instances sorted
// by rank and copy: the same order as comparing instance with instance, without
// comparing ids and areas n log n times over a list of a million instances.
void sort_instances(std::vector<PartInstance>& instances,
                    const std::vector<PartDefinition>& definitions, unsigned mode) {
  if (instances.size() < 2) return;
  auto definition_before = [&](std::size_t a, std::size_t b) {
    return instance_before({a, 0}, {b, 0}, definitions, mode);
  };
  std::vector<std::size_t> ranked(definitions.size());
  std::iota(ranked.begin(), ranked.end(), std::size_t{0});
  std::stable_sort(ranked.begin(), ranked.end(), definition_before);
  std::vector<std::size_t> rank(definitions.size());
  for (std::size_t i = 1; i < ranked.size(); ++i) {
    rank[ranked[i]] = rank[ranked[i - 1]] + (definition_before(ranked[i - 1], ranked[i]) ? 1 : 0);
  }
  std::stable_sort(instances.begin(), instances.end(), [&](const PartInstance& a, const PartInstance& b) {
    const std::size_t ra = rank[a.definition_index];
    const std::size_t rb = rank[b.definition_index];
    return ra != rb ? ra < rb : a.copy_index < b.copy_index;
  });
}

bool sheet_before(std::size_t a, std::size_t b, const SolveContext& context) {
  const SheetInput& sa = *context.sheets[a].definition;
  const SheetInput& sb = *context.sheets[b].definition;
  if (context.input.options.prefer_remnants && sa.is_remnant != sb.is_remnant) return sa.is_remnant;
  if (context.objective == NestingObjective::LowestCost) {
    constexpr double kUnpriced = std::numeric_limits<double>::infinity();
    const int decided = smaller_first(sa.cost.value_or(kUnpriced), sb.cost.value_or(kUnpriced));
    if (decided != 0) return decided < 0;
  }
  const int decided = smaller_first(context.sheets[a].area, context.sheets[b].area);
  if (decided != 0) return decided < 0;
  return sa.id < sb.id;
}

std::vector<std::size_t> sheet_definition_order(const SolveContext& context,
                                                std::string_view material_group,
                                                const std::vector<std::uint64_t>& used_counts) {
  std::vector<std::size_t> listed;
  for (std::size_t i = 0; i < context.sheets.size(); ++i) {
    const SheetInput& sheet = *context.sheets[i].definition;
    if (sheet.material_group != material_group) continue;
    if (sheet.quantity && !(*sheet.quantity > used_counts[i])) continue;
    listed.push_back(i);
  }
  std::stable_sort(listed.begin(), listed.end(),
                   [&](std::size_t a, std::size_t b) { return sheet_before(a, b, context); });
  return listed;
}

std::vector<PartInstance> ordered_instance_key(const std::vector<PartInstance>& instances,
                                               const std::vector<PartDefinition>& definitions,
                                               unsigned mode) {
  std::vector<PartInstance> key = instances;
  sort_instances(key, definitions, mode);
  return key;
}

std::optional<PartInstance> placement_instance(const Placement& placement,
                                               const std::vector<PartDefinition>& definitions) {
  const auto found = std::find_if(definitions.begin(), definitions.end(), [&](const PartDefinition& d) {
    return d.part.id == placement.part_definition_id;
  });
  if (found == definitions.end()) return std::nullopt;
  const std::string& id = placement.part_instance_id;
  const std::string& prefix = found->part.id;
  if (id.size() <= prefix.size() + 1 || id.compare(0, prefix.size(), prefix) != 0 ||
      id[prefix.size()] != '-') {
    return std::nullopt;
  }
  std::size_t pos = prefix.size() + 1;
  if (id[pos] == '+') ++pos;
  if (pos == id.size()) return std::nullopt;
  std::uint64_t value = 0;
  for (; pos < id.size(); ++pos) {
    const char ch = id[pos];
    if (ch < '0' || ch > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(ch - '0');
    if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  if (value == 0) return std::nullopt;
  return PartInstance{static_cast<std::size_t>(found - definitions.begin()), value - 1};
}

LockFate lock_fate(const model::LockedPlacementInput& lock, const SolveContext& context) {
  const auto& sheets = context.input.sheets;
  if (std::none_of(sheets.begin(), sheets.end(),
                   [&](const SheetInput& s) { return s.id == lock.sheet_definition_id; })) {
    return LockFate::UnknownSheet;
  }
  const auto& parts = context.input.parts;
  if (std::none_of(parts.begin(), parts.end(), [&](const PartInput& p) {
        return p.id == lock.placement.part_definition_id;
      })) {
    return LockFate::UnknownPart;
  }
  // A lock left over from an earlier layout (malformed id, or a copy number above
  // the part's quantity) would account for an instance that does not exist.
  const auto instance = placement_instance(lock.placement, context.definitions);
  if (!instance ||
      instance->copy_index >= context.definitions[instance->definition_index].part.quantity) {
    return LockFate::Stale;
  }
  return LockFate::Laid;
}

}  // namespace nesting_2d_wasm::solver
