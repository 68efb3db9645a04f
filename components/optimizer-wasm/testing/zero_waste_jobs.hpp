#pragma once
// Linear jobs whose optimum is known by construction: every bar of a plan is cut
// into pieces that fill it exactly (no kerf, no trims), so the plan that rebuilds
// those bars uses the fewest bars possible and no plan can use fewer. A few
// cutting patterns are drawn per job and repeated over the bars, which keeps the
// number of distinct lengths small, as in a workshop's repeat orders.
#include <algorithm>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace optimizer_wasm::testing {

struct ZeroWasteJob {
  std::string name;
  long long bar_length = 0;  // whole units
  long long optimum = 0;     // bars of the plan the job was cut from
  std::vector<std::pair<long long, long long>> cuts;  // length, quantity; longest first
};

// `bars` bars of `bar_length`, each cut by one of `patterns` random patterns of
// `fewest` to `most` pieces, every piece at least `shortest` long and a multiple
// of 10.
inline ZeroWasteJob zero_waste_job(std::uint32_t seed, long long bars, int patterns, int fewest = 2, int most = 4,
                                   long long bar_length = 6000, long long shortest = 300) {
  std::mt19937 random(seed);
  std::vector<std::vector<long long>> drawn;
  const long long slots = (bar_length - 2 * shortest) / 10;
  for (int p = 0; p < patterns; ++p) {
    const int pieces = fewest + static_cast<int>(random() % static_cast<unsigned>(most - fewest + 1));
    std::vector<long long> cuts_at;
    while (static_cast<int>(cuts_at.size()) < pieces - 1) {
      const long long at = shortest + 10 * static_cast<long long>(random() % (slots + 1));
      const bool apart = std::all_of(cuts_at.begin(), cuts_at.end(),
                                     [&](long long other) { return std::abs(other - at) >= shortest; });
      if (apart) cuts_at.push_back(at);
    }
    std::sort(cuts_at.begin(), cuts_at.end());
    std::vector<long long> lengths;
    long long from = 0;
    for (long long at : cuts_at) {
      lengths.push_back(at - from);
      from = at;
    }
    lengths.push_back(bar_length - from);
    drawn.push_back(std::move(lengths));
  }

  std::map<long long, long long, std::greater<>> quantity;
  for (long long bar = 0; bar < bars; ++bar) {
    // The first bars use every pattern once, so each one counts.
    const std::size_t p = bar < patterns ? static_cast<std::size_t>(bar) : random() % drawn.size();
    for (long long length : drawn[p]) quantity[length] += 1;
  }

  ZeroWasteJob job;
  job.name = "zero-waste-" + std::to_string(bars) + "b-" + std::to_string(patterns) + "p" + std::to_string(fewest) +
             "to" + std::to_string(most) + "-s" + std::to_string(seed);
  job.bar_length = bar_length;
  job.optimum = bars;
  job.cuts.assign(quantity.begin(), quantity.end());
  return job;
}

}  // namespace optimizer_wasm::testing
