// Plan quality against known optima at several time limits: the Falkenauer and
// Hard28 bin-packing instances, and generated zero-waste jobs of 100 to 300 bars,
// with unlimited stock, with exactly the optimum's bars in stock, and with one
// percent more bars than the optimum in stock.
// Prints the bars used and the pieces left unplaced at every limit, and per
// family how many runs reached the optimum and how many used more bars with more
// time than with less.
//
// usage: linear_quality_bench [--data DIR] [--limits MS,MS,...] [--mode auto|optimal]
//                             [--goal GOAL] [--jobs N] [--filter TEXT]
// Each run is a child process of its own; --jobs runs several at once, which
// lowers what each run achieves on a busy machine.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "bpplib_instances.hpp"
#include "zero_waste_jobs.hpp"

namespace {

struct Job {
  std::string family;
  std::string name;
  long long capacity = 0;
  std::optional<long long> bars_in_stock;  // absent: unlimited
  std::vector<std::pair<long long, long long>> lengths;
  long long optimum = 0;
  long long pieces = 0;
};

// Two generated families, each with unlimited stock, with exactly the optimum's
// bars in stock (a complete plan is an optimal one) and with one percent more
// (a complete plan need not be optimal): short patterns of many kinds (two to four
// pieces, four to six patterns), and long patterns of few kinds (three to six
// pieces, two or three patterns), which leave the repeated-pattern stage in play.
std::vector<Job> generated_jobs(const std::string& filter) {
  struct Family {
    const char* name;
    int fewest, most;
    std::vector<int> patterns;
  };
  struct Stock {
    const char* family;
    const char* suffix;
    std::optional<long long> percent_over_optimum;  // absent: unlimited
  };
  const Family families[] = {{"zero-waste 2-4 pieces", 2, 4, {4, 6}}, {"zero-waste 3-6 pieces", 3, 6, {2, 3}}};
  const Stock stocks[] = {{", unlimited", "", std::nullopt},
                          {", optimum in stock", "-limited", 0},
                          {", optimum + 1% in stock", "-spare", 1}};
  std::vector<Job> jobs;
  for (const Stock& stock : stocks)
    for (const Family& family : families)
      for (long long bars : {100, 200, 300})
        for (int patterns : family.patterns)
          for (std::uint32_t seed : {1u, 2u, 3u}) {
            const auto generated =
                optimizer_wasm::testing::zero_waste_job(seed, bars, patterns, family.fewest, family.most);
            Job job;
            job.family = std::string(family.name) + stock.family;
            job.name = generated.name + stock.suffix;
            if (job.name.find(filter) == std::string::npos) continue;
            job.capacity = generated.bar_length;
            if (stock.percent_over_optimum)
              job.bars_in_stock = generated.optimum * (100 + *stock.percent_over_optimum) / 100;
            job.lengths = generated.cuts;
            job.optimum = generated.optimum;
            for (const auto& length : job.lengths) job.pieces += length.second;
            jobs.push_back(std::move(job));
          }
  return jobs;
}

std::vector<long long> parse_limits(const std::string& text) {
  std::vector<long long> limits;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ','))
    if (!item.empty()) limits.push_back(std::stoll(item));
  return limits;
}

struct FamilyTally {
  int runs = 0;
  long long optima = 0;
  std::vector<long long> bars;
  std::vector<int> at_optimum;
  std::vector<long long> bars_above;
  std::vector<int> with_unplaced;
  int worse_with_more_time = 0;
};

}  // namespace

int main(int argc, char** argv) {
  linear_bench::CommonSettings settings;
  std::vector<long long> limits{1000, 3000};
  const bool read = linear_bench::read_flags(argc, argv, settings, [&](const std::string& flag, const std::string& value) {
    if (flag != "--limits") return false;
    limits = parse_limits(value);
    return true;
  });
  if (!read) return 2;
  if (limits.empty()) {
    std::fprintf(stderr, "--limits needs at least one time limit\n");
    return 2;
  }

  std::vector<Job> jobs;
  for (auto& instance : linear_bench::read_bpplib(settings.data, settings.filter))
    jobs.push_back({instance.family, instance.name, instance.capacity, std::nullopt, instance.lengths,
                    instance.optimum, instance.pieces()});
  if (jobs.empty())
    std::fprintf(stderr, "no bin-packing instance under %s matches (use --data DIR); generated jobs only\n",
                 settings.data.c_str());
  for (Job& job : generated_jobs(settings.filter)) jobs.push_back(std::move(job));

  std::vector<std::string> inputs;
  for (long long limit : limits)
    for (const Job& job : jobs)
      inputs.push_back(linear_bench::bar_input_document(job.capacity, job.bars_in_stock, job.lengths, settings.goal,
                                                        settings.mode, limit));
  const std::vector<linear_bench::Figures> figures = linear_bench::run_all(inputs, settings.jobs);
  auto figures_of = [&](std::size_t limit_index, std::size_t job_index) -> const linear_bench::Figures& {
    return figures[limit_index * jobs.size() + job_index];
  };

  std::printf("%-44s %-42s %6s %5s", "family", "instance", "pieces", "opt");
  for (long long limit : limits) {
    const std::string head = "bars@" + std::to_string(limit);
    std::printf(" %11s %8s %-13s", head.c_str(), "unplaced", "status");
  }
  std::printf("\n");

  std::vector<std::string> family_order;
  std::map<std::string, FamilyTally> tallies;
  const std::size_t limit_count = limits.size();
  for (std::size_t j = 0; j < jobs.size(); ++j) {
    const Job& job = jobs[j];
    if (!tallies.contains(job.family)) {
      family_order.push_back(job.family);
      tallies[job.family] = {0, 0, std::vector<long long>(limit_count), std::vector<int>(limit_count),
                             std::vector<long long>(limit_count), std::vector<int>(limit_count), 0};
    }
    FamilyTally& tally = tallies[job.family];
    tally.runs += 1;
    tally.optima += job.optimum;
    std::printf("%-44s %-42s %6lld %5lld", job.family.c_str(), job.name.c_str(), job.pieces, job.optimum);
    for (std::size_t l = 0; l < limit_count; ++l) {
      const linear_bench::Figures& f = figures_of(l, j);
      std::printf(" %11lld %8lld %-13s", f.bars, f.unplaced, f.status);
      const bool optimal = f.unplaced == 0 && f.bars == job.optimum;
      tally.bars[l] += f.bars;
      tally.at_optimum[l] += optimal;
      tally.bars_above[l] += std::max(0LL, f.bars - job.optimum);
      tally.with_unplaced[l] += f.unplaced > 0;
    }
    bool worse = false;
    for (std::size_t l = 1; l < limit_count; ++l) {
      const linear_bench::Figures& shorter = figures_of(l - 1, j);
      const linear_bench::Figures& longer = figures_of(l, j);
      worse |= longer.unplaced > shorter.unplaced || (longer.unplaced == shorter.unplaced && longer.bars > shorter.bars);
    }
    tally.worse_with_more_time += worse;
    std::printf("%s\n", worse ? "  worse with more time" : "");
  }

  std::printf("\nmode %s, goal %s, %d run(s) at once\n", settings.mode.c_str(), settings.goal.c_str(), settings.jobs);
  std::printf("%-44s %5s %7s", "family", "runs", "optima");
  for (long long limit : limits) {
    const std::string bars = "bars@" + std::to_string(limit);
    std::printf(" %10s", bars.c_str());
    const std::string optimal = "optimal@" + std::to_string(limit);
    const std::string above = "above@" + std::to_string(limit);
    const std::string unplaced = "unplaced@" + std::to_string(limit);
    std::printf(" %13s %11s %14s", optimal.c_str(), above.c_str(), unplaced.c_str());
  }
  std::printf(" %22s\n", "worse with more time");
  for (const std::string& family : family_order) {
    const FamilyTally& tally = tallies[family];
    std::printf("%-44s %5d %7lld", family.c_str(), tally.runs, tally.optima);
    for (std::size_t l = 0; l < limit_count; ++l)
      std::printf(" %10lld %13d %11lld %14d", tally.bars[l], tally.at_optimum[l], tally.bars_above[l],
                  tally.with_unplaced[l]);
    std::printf(" %22d\n", tally.worse_with_more_time);
  }
  std::printf("(optima: the optima's bars in total; bars: bars used in total; optimal: runs that placed every "
              "piece on the optimum's number of bars; above: bars beyond the optima in total; unplaced: runs that "
              "left pieces unplaced)\n");
  return 0;
}
