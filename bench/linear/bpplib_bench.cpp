// Runs the Falkenauer and Hard28 bin-packing instances through the linear
// optimizer's front door and prints bars used against the known optimum, wall
// time against the time limit, the untimed greedy stage, and peak memory.
//
// usage: linear_bpplib_bench [--data DIR] [--limit MS] [--mode auto|optimal|fast]
//                            [--goal GOAL] [--jobs N] [--filter TEXT]
// Each instance runs in a child process of its own, so peak memory is its own.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "bpplib_instances.hpp"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  linear_bench::CommonSettings settings;
  std::optional<long long> limit_ms;
  const bool read = linear_bench::read_flags(argc, argv, settings, [&](const std::string& flag, const std::string& value) {
    if (flag != "--limit") return false;
    limit_ms = std::stoll(value);
    return true;
  });
  if (!read) return 2;
  const fs::path data(settings.data);
  if (linear_bench::read_optima(data / "optima.txt").empty()) {
    std::fprintf(stderr, "no optima.txt under %s (use --data DIR)\n", settings.data.c_str());
    return 1;
  }

  const std::vector<linear_bench::BinPackingInstance> instances = linear_bench::read_bpplib(data, settings.filter);

  const long long limit = limit_ms.value_or(3000) == 0 ? 3000 : limit_ms.value_or(3000);
  std::printf("%-22s %6s %5s %5s %4s %-13s %9s %9s %8s %9s %12s %8s\n", "instance", "pieces", "opt", "bars", "gap",
              "status", "wall ms", "search ms", "over ms", "greedy ms", "states", "peak MB");

  std::vector<std::string> inputs;
  for (const auto& instance : instances)
    inputs.push_back(linear_bench::bar_input_document(instance.capacity, std::nullopt, instance.lengths, settings.goal,
                                                      settings.mode, limit_ms));
  const std::vector<linear_bench::Figures> figures = linear_bench::run_all(inputs, settings.jobs);

  int at_optimum = 0;
  long long total_gap = 0;
  double worst_overrun = 0, worst_wall = 0, worst_peak = 0, worst_greedy = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const linear_bench::BinPackingInstance& in = instances[i];
    const linear_bench::Figures& f = figures[i];
    const long long pieces = in.pieces();
    const long long gap = f.bars - in.optimum;
    const double overrun = linear_bench::search_overrun_ms(f, limit);
    std::printf("%-22s %6lld %5d %5lld %4lld %-13s %9.1f %9lld %8.1f %9.1f %12lld %8.1f\n", in.name.c_str(), pieces,
                in.optimum, f.bars, gap, f.status, f.wall_ms, f.search_ms, overrun, f.greedy_ms, f.explored,
                f.peak_mb);
    at_optimum += gap == 0;
    total_gap += gap;
    worst_overrun = std::max(worst_overrun, overrun);
    worst_wall = std::max(worst_wall, f.wall_ms);
    worst_peak = std::max(worst_peak, f.peak_mb);
    worst_greedy = std::max(worst_greedy, f.greedy_ms);
  }
  std::printf("\n%zu instances, time limit %lld ms, mode %s, goal %s\n", instances.size(), limit,
              settings.mode.c_str(), settings.goal.c_str());
  std::printf("at the optimum: %d; bars above the optima in total: %lld\n", at_optimum, total_gap);
  std::printf("longest wall time %.1f ms; largest search overrun past the limit %.1f ms; slowest greedy stage %.1f ms\n",
              worst_wall, worst_overrun, worst_greedy);
  std::printf("largest peak memory %.1f MB\n", worst_peak);
  return 0;
}
