/*
 * Gathers interchangeable pieces into kinds for the pattern stages. create_cut_groups merges cuts
 * sharing text and length, counts them, keeps the smallest priority and sequence, then orders the
 * groups longest first. create_stock_templates merges stock runs whose label, lengths, trims and
 * cost all match, keeping the runs in stock order with a saturating piece total.
 * StockTemplate::member then walks those runs to turn a 0-based position in a template into a
 * definition and 1-based index.
 */
#include "cut_groups.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <map>
#include <tuple>
#include <unordered_map>

namespace optimizer_wasm {

// Subtracts each run's count until k falls inside one. For runs of 3 and 2 pieces, k=4 becomes 1
// in the second run, giving index 2. A k past the last run gives a default StockIndex.
StockIndex StockTemplate::member(std::uint64_t k) const {
  for (const auto& run : members) {
    if (k < run.count) return {run.definition, k + 1};
    k -= run.count;
  }
  return {};
}

namespace {

struct GroupKey {
  std::uint32_t text;
  Length length;
  friend bool operator==(const GroupKey&, const GroupKey&) = default;
};

struct GroupKeyHash {
  std::size_t operator()(const GroupKey& k) const {
    return std::hash<Length>()(k.length) * 31 + std::hash<std::uint32_t>()(k.text);
  }
};

}  // namespace

std::vector<CutGroupInternal> create_cut_groups(const std::vector<ExpandedCutInternal>& cuts) {
  std::vector<CutGroupInternal> groups;
  std::unordered_map<GroupKey, std::size_t, GroupKeyHash> positions;
  for (const auto& cut : cuts) {
    // The group's position is recorded only on first sight, so every later cut with the same text
    // and length adds to that group.
    auto [it, inserted] = positions.try_emplace(GroupKey{cut.text, cut.length}, groups.size());
    if (inserted) {
      groups.push_back({cut.text, cut.length, cut.priority, cut.sequence, 1});
      continue;
    }
    CutGroupInternal& group = groups[it->second];
    group.count += 1;
    group.priority = std::min(group.priority, cut.priority);
    group.sequence = std::min(group.sequence, cut.sequence);
  }
  // stable_sort keeps first-appearance order among groups tied on length, priority and sequence.
  std::stable_sort(groups.begin(), groups.end(), [](const CutGroupInternal& a, const CutGroupInternal& b) {
    if (a.length != b.length) return a.length > b.length;
    if (a.priority != b.priority) return a.priority < b.priority;
    return a.sequence < b.sequence;
  });
  return groups;
}

std::vector<StockTemplate> create_stock_templates(const std::vector<StockRun>& stock,
                                                  const std::vector<StockDefinition>& definitions) {
  // Costs compare bit for bit, so a cost of -0.0 is not one of 0.0.
  using Identity = std::tuple<std::string_view, Length, bool, std::uint64_t, Length, Length>;
  std::map<Identity, std::size_t> positions;
  std::vector<StockTemplate> templates;
  for (const auto& run : stock) {
    const StockDefinition& def = definitions[run.definition];
    // An absent cost stores bits 0, but the has_value flag keeps it apart from a cost of +0.0.
    const std::uint64_t cost_bits = def.cost ? std::bit_cast<std::uint64_t>(*def.cost) : 0;
    const Identity identity{def.label, run.stock_length, def.cost.has_value(), cost_bits, run.usable_length,
                            run.trim_loss};
    auto [it, inserted] = positions.try_emplace(identity, templates.size());
    if (inserted) {
      StockTemplate t;
      t.cost = def.cost;
      t.definition = run.definition;
      t.stock_length = run.stock_length;
      t.usable_length = run.usable_length;
      t.trim_loss = run.trim_loss;
      templates.push_back(std::move(t));
    }
    StockTemplate& t = templates[it->second];
    t.members.push_back(run);
    // Clamps at UINT64_MAX instead of wrapping when the run counts together overflow.
    t.piece_count = run.count > UINT64_MAX - t.piece_count ? UINT64_MAX : t.piece_count + run.count;
  }
  return templates;
}

}  // namespace optimizer_wasm
