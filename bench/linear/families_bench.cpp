// Families of generated linear jobs (10 to 5,000 pieces, 1 to 20 lengths, 1 to 6
// stock lengths, every goal) and the known blow-up cases, through the front door.
// Prints wall time against the time limit with the untimed greedy stage apart,
// states per second, bars against a lower bound, and peak memory per run.
//
// usage: linear_families_bench [--limit MS] [--mode auto|optimal] [--jobs N] [--quick] [--filter TEXT]
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "trv/common/json.hpp"

namespace {

// A quantity of 0 or below is written as null, which the input reads as unlimited bars of that
// length.
struct StockSpec {
  double length;
  long long quantity;  // 0: unlimited
};

struct Job {
  std::string name;
  std::vector<StockSpec> stock;
  std::vector<std::pair<double, long long>> cuts;  // length, quantity
  std::string goal;
  std::string mode;
  double kerf = 3;
  long long limit_ms = 1000;
};

// Serialises a job as an optimizer input. Each stock row costs 7.5 per metre of length, so a 6000
// mm bar costs 45. The fixed 10 mm trims at each end are the 20 mm that bar_bound takes off every
// bar.
std::string document(const Job& job) {
  trv::json::Writer w;
  w.begin_object().key("material").string("bench").key("unit").string("mm");
  w.key("stock").begin_array();
  for (std::size_t i = 0; i < job.stock.size(); ++i) {
    w.begin_object().key("id").string("S" + std::to_string(i)).key("label").string("Bar " + std::to_string(i));
    w.key("length").number(job.stock[i].length).key("quantity");
    if (job.stock[i].quantity > 0)
      w.integer(job.stock[i].quantity);
    else
      w.null();
    w.key("cost").number(job.stock[i].length / 1000.0 * 7.5).end_object();
  }
  w.end_array().key("cuts").begin_array();
  for (std::size_t i = 0; i < job.cuts.size(); ++i)
    w.begin_object().key("id").string("C" + std::to_string(i)).key("label").string("Part " + std::to_string(i))
        .key("length").number(job.cuts[i].first).key("quantity").integer(job.cuts[i].second).end_object();
  w.end_array().key("options").begin_object();
  w.key("kerf").number(job.kerf).key("trimStart").integer(10).key("trimEnd").integer(10);
  w.key("goal").string(job.goal).key("allowMixedStockLengths").boolean(true);
  w.key("scrapStrategy").string("concentrate_offcuts").key("solverMode").string(job.mode);
  w.key("timeLimitMs").integer(job.limit_ms);
  w.end_object().end_object();
  return w.take();
}

// Bars no plan can do without: all pieces with their kerfs over the longest usable bar.
long long bar_bound(const Job& job) {
  double demand = 0;
  // Each piece is charged one kerf. Dividing by the bar length plus one kerf below lets n pieces
  // share n − 1 cuts inside a bar.
  for (const auto& [length, quantity] : job.cuts) demand += (length + job.kerf) * quantity;
  double longest = 0;
  // Usable length is the bar length less the two 10 mm trims written by document.
  for (const auto& s : job.stock) longest = std::max(longest, s.length - 20);
  // The 1e-9 keeps an exact fit from rounding up through floating-point noise. For example, ten
  // 997 mm pieces need 10 × 1000 = 10000. On a 6000 mm bar, 10000 / (5980 + 3) ≈ 1.67, giving 2
  // bars.
  return static_cast<long long>(std::ceil(demand / (longest + job.kerf) - 1e-9));
}

// Every combination of piece count, length count, stock count and goal, skipping combinations with
// more lengths than pieces. The quick set is a smaller grid.
std::vector<Job> families(const std::string& mode, long long limit, bool quick) {
  const std::vector<long long> piece_counts = quick ? std::vector<long long>{10, 100, 1000}
                                                    : std::vector<long long>{10, 28, 100, 500, 1000, 5000};
  const std::vector<int> length_counts = quick ? std::vector<int>{1, 8} : std::vector<int>{1, 3, 8, 20};
  const std::vector<int> stock_counts = quick ? std::vector<int>{1, 3} : std::vector<int>{1, 3, 6};
  const char* goals[] = {"minimize_waste", "fewest_stock", "minimize_cost"};
  std::vector<Job> jobs;
  for (long long pieces : piece_counts)
    for (int lengths : length_counts)
      for (int stocks : stock_counts)
        for (const char* goal : goals) {
          if (lengths > pieces) continue;
          // The same lengths for every goal of a family.
          std::mt19937 random(static_cast<std::uint32_t>(pieces * 1000 + lengths * 10 + stocks));
          Job job;
          job.goal = goal;
          job.mode = mode;
          job.limit_ms = limit;
          // Stock lengths step by 500 mm from 6000. Even-indexed rows hold `pieces` bars, and
          // odd-indexed rows are unlimited (quantity 0).
          for (int s = 0; s < stocks; ++s) job.stock.push_back({6000.0 + 500.0 * s, s % 2 ? 0 : pieces});
          long long left = pieces;
          for (int k = 0; k < lengths; ++k) {
            // Each kind gets max(1, pieces / lengths), and the last kind takes the remainder. For
            // example, 10 pieces over 3 lengths gives 3, 3 and 4.
            const long long quantity = k + 1 == lengths ? left : std::max(1LL, pieces / lengths);
            left -= quantity;
            // random() % 27500 / 10 is 0 to 2749.9, so cut lengths run from 250.0 to 2999.9 mm in
            // 0.1 mm steps.
            job.cuts.push_back({250.0 + (random() % 27500) / 10.0, quantity});
            if (left <= 0) break;
          }
          // Names look like "100p/8l/3s/fewest_stock", and --filter matches against this text.
          job.name = std::to_string(pieces) + "p/" + std::to_string(lengths) + "l/" + std::to_string(stocks) +
                     "s/" + goal;
          jobs.push_back(std::move(job));
        }
  return jobs;
}

// The fixed hard cases. The first is 12 short lengths from 80 to 300 mm, 5 pieces each, on
// unlimited 6 m bars, run in both modes. The second is 10 lengths from 900 to 2430 mm, 12 each,
// over four stock rows of 1000 bars, run in optimal mode under two goals.
std::vector<Job> blow_ups(long long limit) {
  std::vector<Job> jobs;
  for (const char* mode : {"auto", "optimal"}) {
    Job many_short;
    many_short.name = std::string("12 lengths x 5 on 6 m/") + mode;
    many_short.mode = mode;
    many_short.goal = "minimize_waste";
    many_short.limit_ms = limit;
    many_short.stock = {{6000, 0}};
    for (int k = 0; k < 12; ++k) many_short.cuts.push_back({80.0 + 20.0 * k, 5});
    jobs.push_back(many_short);
  }
  for (const char* goal : {"minimize_waste", "fewest_stock"}) {
    Job rows;
    rows.name = std::string("4 rows x 1000 bars/") + goal;
    rows.mode = "optimal";
    rows.goal = goal;
    rows.limit_ms = limit;
    rows.stock = {{6000, 1000}, {6500, 1000}, {7000, 1000}, {7500, 1000}};
    for (int k = 0; k < 10; ++k) rows.cuts.push_back({900.0 + 170.0 * k, 12});
    jobs.push_back(rows);
  }
  return jobs;
}

}  // namespace

int main(int argc, char** argv) {
  long long limit = 1000;
  std::string mode = "auto";
  int jobs_at_once = 1;
  bool quick = false;
  std::string filter;
  // Value flags consume the next argument only when one follows. A value flag at the end, or any
  // unknown flag, prints usage and exits with 2.
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--quick") quick = true;
    else if (flag == "--limit" && i + 1 < argc) limit = std::stoll(argv[++i]);
    else if (flag == "--mode" && i + 1 < argc) mode = argv[++i];
    else if (flag == "--jobs" && i + 1 < argc) jobs_at_once = std::stoi(argv[++i]);
    else if (flag == "--filter" && i + 1 < argc) filter = argv[++i];
    else {
      std::fprintf(stderr, "usage: linear_families_bench [--limit MS] [--mode auto|optimal] [--jobs N] [--quick] [--filter TEXT]\n");
      return 2;
    }
  }
  std::vector<Job> jobs = families(mode, limit, quick);
  const std::vector<Job> extremes = blow_ups(limit);
  jobs.insert(jobs.end(), extremes.begin(), extremes.end());
  std::erase_if(jobs, [&](const Job& job) { return job.name.find(filter) == std::string::npos; });

  std::vector<std::string> inputs;
  for (const Job& job : jobs) inputs.push_back(document(job));
  // figures[i] is read below as the result of jobs[i], so filtering must happen before the inputs
  // are built.
  const std::vector<linear_bench::Figures> figures = linear_bench::run_all(inputs, jobs_at_once);

  std::printf("%-40s %5s %5s %-13s %9s %9s %9s %8s %11s %10s %8s\n", "job", "bound", "bars", "status", "wall ms",
              "greedy ms", "search ms", "over ms", "states", "states/s", "peak MB");
  double worst_over = 0, worst_peak = 0, worst_greedy = 0;
  long long bars_above = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    const auto& f = figures[i];
    const long long bound = bar_bound(jobs[i]);
    const double over = linear_bench::search_overrun_ms(f, jobs[i].limit_ms);
    // States per second from the search time alone; a run with no search time reports 0 rather
    // than dividing by zero.
    const double rate = f.search_ms > 0 ? f.explored * 1000.0 / f.search_ms : 0;
    std::printf("%-40s %5lld %5lld %-13s %9.1f %9.1f %9lld %8.1f %11lld %10.0f %8.1f\n", jobs[i].name.c_str(), bound,
                f.bars, f.status, f.wall_ms, f.greedy_ms, f.search_ms, over, f.explored, rate, f.peak_mb);
    worst_over = std::max(worst_over, over);
    worst_peak = std::max(worst_peak, f.peak_mb);
    worst_greedy = std::max(worst_greedy, f.greedy_ms);
    // Only bars beyond the bound count, so a run below the bound never offsets another run's
    // excess.
    bars_above += std::max(0LL, f.bars - bound);
  }
  std::printf("\n%zu runs, mode %s, time limit %lld ms\n", jobs.size(), mode.c_str(), limit);
  std::printf("largest search overrun past the limit: %.1f ms (target: under 100)\n", worst_over);
  std::printf("slowest untimed preparation and greedy stage: %.1f ms\n", worst_greedy);
  std::printf("largest peak memory: %.1f MB (target: under 1024)\n", worst_peak);
  std::printf("bars above the lower bound in total: %lld\n", bars_above);
  return 0;
}
