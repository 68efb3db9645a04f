/*
 * Builds small sets of part instance ids (neighborhoods) for a local search to move together.
 * local_search_neighborhoods gathers every unlocked placement and orders it by area. From that it
 * emits, in turn, single parts, the pairs closest in area that lie on different sheets, and runs
 * of two and three placements along each sheet's bottom-to-top, left-to-right order.
 * right_edge_neighborhoods emits one set per sheet made of the placements furthest to the right.
 * Both pass every set through push_local_neighborhood, which normalises the ids and drops sets
 * already emitted, using one seen-key set per call.
 */
#include "nesting_2d_wasm/solver/neighborhoods.hpp"

#include <algorithm>
#include <cmath>

#include "nesting_2d_wasm/solver/order.hpp"

namespace nesting_2d_wasm::solver {
namespace {

// Holds pointers into the solution's strings, so an entry is only valid while the solution is left
// unchanged.
struct MovablePlacement {
  const std::string* part_instance_id;
  const std::string* sheet_instance_id;
  double area;
  double min_x;
  double min_y;
  std::size_t sheet_key;  // the first sheet carrying the same id text
};

// One pair of movable placements (indices into the movable order) with its keys.
struct PairRecord {
  double difference;
  double sum;
  std::uint32_t i;
  std::uint32_t j;
};

// Joins the ids with '|', so {"a","b"} becomes "a|b"; callers pass sorted, unique ids, so one set
// always yields one key.
std::string key_of(const std::vector<std::string>& ids) {
  std::string key;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i) key += '|';
    key += ids[i];
  }
  return key;
}

}  // namespace

// Takes the ids by value, sorts them and removes duplicates, so {"b","a","b"} and {"a","b"} give
// the same set; an empty set is dropped, and only the first push of a set is kept, so push order
// fixes list order.
void push_local_neighborhood(std::vector<Neighborhood>& list, std::unordered_set<std::string>& seen_keys,
                             std::vector<std::string> ids) {
  std::stable_sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  if (ids.empty()) return;
  if (seen_keys.insert(key_of(ids)).second) list.push_back(std::move(ids));
}

std::vector<Neighborhood> local_search_neighborhoods(const CandidateSolution& solution) {
  std::vector<MovablePlacement> movable;
  for (std::size_t s = 0; s < solution.sheets.size(); ++s) {
    const WorkingSheet& sheet = solution.sheets[s];
    // Sheets that share an instance id text get the index of the first of them, so the pair loop
    // treats them as one sheet.
    std::size_t key = s;
    for (std::size_t t = 0; t < s; ++t) {
      if (solution.sheets[t].sheet_instance_id == sheet.sheet_instance_id) {
        key = t;
        break;
      }
    }
    for (const Placement& p : sheet.placements) {
      if (p.locked) continue;
      movable.push_back({&p.part_instance_id, &sheet.sheet_instance_id, p.area, p.bounds.min_x, p.bounds.min_y, key});
    }
  }
  // Ascending order_key of area, then sheet id, then part id; the single parts below are therefore
  // the smallest ones.
  std::stable_sort(movable.begin(), movable.end(), [](const MovablePlacement& a, const MovablePlacement& b) {
    const double aa = order_key(a.area), ba = order_key(b.area);
    if (aa != ba) return aa < ba;
    if (*a.sheet_instance_id != *b.sheet_instance_id) return *a.sheet_instance_id < *b.sheet_instance_id;
    return *a.part_instance_id < *b.part_instance_id;
  });

  std::vector<Neighborhood> list;
  std::unordered_set<std::string> seen;
  for (std::size_t i = 0; i < movable.size() && i < SINGLE_PART_LIMIT; ++i) {
    push_local_neighborhood(list, seen, {*movable[i].part_instance_id});
  }

  // Only the PAIR_LIMIT best pairs are wanted: keep them in a bounded, ordered list
  // while walking every pair, so a large layout never holds all pairs at once. The
  // generation order (i, j) is the last key, as a stable sort of all pairs keeps it.
  auto pair_before = [&](const PairRecord& a, const PairRecord& b) {
    const double ad = order_key(a.difference), bd = order_key(b.difference);
    if (ad != bd) return ad < bd;
    const double as = order_key(a.sum), bs = order_key(b.sum);
    if (as != bs) return as < bs;
    const std::string& a1 = *movable[a.i].part_instance_id;
    const std::string& b1 = *movable[b.i].part_instance_id;
    if (a1 != b1) return a1 < b1;
    const std::string& a2 = *movable[a.j].part_instance_id;
    const std::string& b2 = *movable[b.j].part_instance_id;
    if (a2 != b2) return a2 < b2;
    return a.i != b.i ? a.i < b.i : a.j < b.j;
  };
  std::vector<PairRecord> best_pairs;
  // One slot above the limit, because an insert happens before the worst record is popped.
  best_pairs.reserve(PAIR_LIMIT + 1);
  for (std::size_t i = 0; i < movable.size(); ++i) {
    for (std::size_t j = i + 1; j < movable.size(); ++j) {
      // Pairs are only formed across different sheet keys.
      if (movable[i].sheet_key == movable[j].sheet_key) continue;
      const PairRecord record{std::fabs(movable[i].area - movable[j].area), movable[i].area + movable[j].area,
                              static_cast<std::uint32_t>(i), static_cast<std::uint32_t>(j)};
      // A full list whose last record is not beaten cannot take this record, so the insert is
      // skipped.
      if (best_pairs.size() == PAIR_LIMIT && !pair_before(record, best_pairs.back())) continue;
      // upper_bound keeps the list sorted under pair_before, and the pop below drops the worst
      // record.
      best_pairs.insert(std::upper_bound(best_pairs.begin(), best_pairs.end(), record, pair_before), record);
      if (best_pairs.size() > PAIR_LIMIT) best_pairs.pop_back();
    }
  }
  for (const PairRecord& pair : best_pairs) {
    push_local_neighborhood(list, seen, {*movable[pair.i].part_instance_id, *movable[pair.j].part_instance_id});
  }

  // Counted across all sheets, including windows dropped as already seen; at WINDOW_LIMIT the
  // function returns at once, even partway through a sheet.
  std::size_t windows = 0;
  for (const WorkingSheet& sheet : solution.sheets) {
    std::vector<const MovablePlacement*> row;
    for (const MovablePlacement& m : movable) {
      // Matched by id text, so sheets sharing an id each gather the placements of all of them.
      if (*m.sheet_instance_id == sheet.sheet_instance_id) row.push_back(&m);
    }
    std::stable_sort(row.begin(), row.end(), [](const MovablePlacement* a, const MovablePlacement* b) {
      const double ay = order_key(a->min_y), by = order_key(b->min_y);
      if (ay != by) return ay < by;
      const double ax = order_key(a->min_x), bx = order_key(b->min_x);
      if (ax != bx) return ax < bx;
      return *a->part_instance_id < *b->part_instance_id;
    });
    // All windows of two come before those of three; a row of 4 gives 3 pairs, then 2 triples.
    for (std::size_t size : {std::size_t{2}, std::size_t{3}}) {
      if (row.size() < size) continue;
      for (std::size_t start = 0; start + size <= row.size(); ++start) {
        std::vector<std::string> ids;
        for (std::size_t k = 0; k < size; ++k) ids.push_back(*row[start + k]->part_instance_id);
        push_local_neighborhood(list, seen, std::move(ids));
        if (++windows == WINDOW_LIMIT) return list;
      }
    }
  }
  return list;
}

// Sheets with fewer than RIGHT_EDGE_SET_SIZE unlocked placements are skipped; the rest sort by
// descending min_x, then ascending min_y, then id, and the first RIGHT_EDGE_SET_SIZE form the set.
std::vector<Neighborhood> right_edge_neighborhoods(const CandidateSolution& solution) {
  std::vector<Neighborhood> list;
  std::unordered_set<std::string> seen;
  for (const WorkingSheet& sheet : solution.sheets) {
    std::vector<const Placement*> unlocked;
    for (const Placement& p : sheet.placements) {
      if (!p.locked) unlocked.push_back(&p);
    }
    if (unlocked.size() < RIGHT_EDGE_SET_SIZE) continue;
    std::stable_sort(unlocked.begin(), unlocked.end(), [](const Placement* a, const Placement* b) {
      const double ax = order_key(a->bounds.min_x), bx = order_key(b->bounds.min_x);
      if (ax != bx) return ax > bx;
      const double ay = order_key(a->bounds.min_y), by = order_key(b->bounds.min_y);
      if (ay != by) return ay < by;
      return a->part_instance_id < b->part_instance_id;
    });
    std::vector<std::string> ids;
    for (std::size_t k = 0; k < RIGHT_EDGE_SET_SIZE; ++k) ids.push_back(unlocked[k]->part_instance_id);
    push_local_neighborhood(list, seen, std::move(ids));
  }
  return list;
}

}  // namespace nesting_2d_wasm::solver
