// States per second of the exact search against the first straightforward
// version, on the same jobs and the same budget.
//
// usage: linear_exact_rate_bench [--budget MS]
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver.hpp"
#include "exact_search.hpp"
#include "exact_search_reference.hpp"
#include "preparation.hpp"
#include "stage_clock.hpp"

using namespace optimizer_wasm;

namespace {

// Names the printed row and holds the full optimizer input that make_job builds, so each job feeds
// both searches the same input.
struct Job {
  std::string name;
  OptimizeInput input;
};

// Builds a reproducible input: the seed drives mt19937, so the same seed always gives the same cut
// lengths. Each stock pair supplies a row's length and quantity, with a fifth value of 10 + 3 ×
// index. Each of `kinds` cut rows gets a length of 400 + random() % 2600, so from 400 to 2999, and
// `pieces_per_kind` pieces. For example, 7 kinds × 4 pieces gives the 28 cuts in the second job's
// name.
OptimizeInput make_job(std::uint32_t seed, int kinds, int pieces_per_kind, std::vector<std::pair<double, int>> stock,
                       const char* goal, const char* mode, double kerf) {
  std::mt19937 random(seed);
  OptimizeInput input;
  input.material = "bench";
  input.unit = "mm";
  for (std::size_t i = 0; i < stock.size(); ++i)
    input.stock.push_back({"S" + std::to_string(i), "Bar", stock[i].first, stock[i].second,
                           static_cast<double>(10 + i * 3)});
  for (int k = 0; k < kinds; ++k)
    input.cuts.push_back({"C" + std::to_string(k), "Part", 400.0 + (random() % 2600), pieces_per_kind, std::nullopt});
  input.options.kerf = kerf;
  input.options.goal = goal;
  input.options.allow_mixed_stock_lengths = true;
  input.options.solver_mode = mode;
  return input;
}

// One timed run: the states the search reports exploring, the wall seconds around the call, and
// whether the search stopped on its budget.
struct Rate {
  std::uint64_t states = 0;
  double seconds = 0;
  bool timed_out = false;
};

// Times the whole search call with steady_clock and hands it now_ms() as its start and `budget` as
// its limit. The states-per-second figure therefore divides the search's own count by time
// measured outside it.
template <class Search>
Rate measure(const PreparedJob& job, const PlacementResult& start, std::uint64_t budget, Search search) {
  const auto t0 = std::chrono::steady_clock::now();
  ExactSearchOutcome outcome = search(job, start, now_ms(), budget);
  Rate r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.states = outcome.explored;
  r.timed_out = outcome.timed_out;
  return r;
}

}  // namespace

// Reads "--budget MS" pairs only and ignores any other flag; the budget is in milliseconds and
// defaults to 2000.
int main(int argc, char** argv) {
  std::uint64_t budget = 2000;
  for (int i = 1; i + 1 < argc; i += 2)
    if (std::string(argv[i]) == "--budget") budget = std::stoull(argv[i + 1]);

  const std::vector<Job> jobs = {
      {"auto: 25 cuts, 3x6 bars", make_job(1, 25, 1, {{5000, 6}, {6100, 6}, {7300, 6}}, "", "auto", 3)},
      {"auto: 28 cuts of 7 kinds, 18 bars", make_job(2, 7, 4, {{6000, 18}}, "", "auto", 3)},
      {"auto: 24 cuts, cost goal", make_job(3, 12, 2, {{6000, 9}, {6500, 9}}, "minimize_cost", "auto", 0)},
      {"optimal: 80 cuts, 2x40 bars", make_job(4, 20, 4, {{6000, 40}, {7000, 40}}, "fewest_stock", "optimal", 3)},
      {"optimal: 300 cuts, 3x150 bars", make_job(5, 30, 10, {{6000, 150}, {6500, 150}, {12000, 150}}, "", "optimal",
                                                 5)},
  };

  std::printf("exact search, budget %llu ms per run\n", static_cast<unsigned long long>(budget));
  std::printf("%-34s %14s %12s %14s %12s %8s\n", "job", "first states", "first st/s", "current states",
              "current st/s", "ratio");
  // Starts far above any real ratio, so the first job's ratio always replaces it.
  double worst_ratio = 1e300;
  for (const Job& j : jobs) {
    PreparedJob job = prepare_job(j.input);
    // The greedy stage runs once per job, and both searches start from this same placement, so
    // only the search itself differs.
    const PlacementResult start = run_greedy_stage(job);
    const Rate first = measure(job, start, budget, reference::exact_search);
    const Rate current = measure(job, start, budget, exact_search);
    const double first_rate = first.states / first.seconds, current_rate = current.states / current.seconds;
    // Above 1 means the current search explores states faster: 50,000 st/s against 10,000 st/s
    // prints 5.0x.
    const double ratio = current_rate / first_rate;
    worst_ratio = std::min(worst_ratio, ratio);
    std::printf("%-34s %14llu %12.0f %14llu %12.0f %7.1fx%s\n", j.name.c_str(),
                static_cast<unsigned long long>(first.states), first_rate,
                static_cast<unsigned long long>(current.states), current_rate, ratio,
                current.timed_out ? "" : " (finished)");
  }
  std::printf("smallest speed-up: %.1fx\n", worst_ratio);
  return 0;
}
