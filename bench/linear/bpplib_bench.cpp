// Runs the Falkenauer and Hard28 bin-packing instances through the linear
// optimizer's front door and prints bars used against the known optimum, wall
// time against the time limit, the untimed greedy stage, and peak memory.
//
// usage: linear_bpplib_bench [--data DIR] [--limit MS] [--mode auto|optimal|fast]
//                            [--goal GOAL] [--jobs N] [--filter TEXT]
// Each instance runs in a child process of its own, so peak memory is its own.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.hpp"
#include "trv/common/json.hpp"

namespace fs = std::filesystem;

namespace {

struct Instance {
  std::string name;
  long long capacity = 0;
  std::vector<std::pair<long long, long long>> lengths;  // length, demand
  int optimum = 0;
};

struct Settings {
  std::string data = "../shared/bench/bpplib";
  std::optional<long long> limit_ms;
  std::string mode = "auto";
  std::string goal = "fewest_stock";
  int jobs = 1;
  std::string filter;
};

std::map<std::string, int> read_optima(const fs::path& file) {
  std::map<std::string, int> optima;
  std::ifstream in(file);
  std::string name;
  int lower = 0, upper = 0;
  while (in >> name >> lower >> upper) optima[name] = upper;
  return optima;
}

// Cutting-stock form: m, C, then "length demand" lines. Bin-packing form: n, C,
// then n lengths, counted here into demands.
std::optional<Instance> read_instance(const fs::path& file, bool cutting_stock_form) {
  std::ifstream in(file);
  Instance instance;
  instance.name = file.stem().string();
  long long count = 0;
  if (!(in >> count >> instance.capacity)) return std::nullopt;
  std::map<long long, long long, std::greater<>> demand;
  for (long long i = 0; i < count; ++i) {
    long long length = 0, d = 1;
    if (!(in >> length)) return std::nullopt;
    if (cutting_stock_form && !(in >> d)) return std::nullopt;
    demand[length] += d;
  }
  instance.lengths.assign(demand.begin(), demand.end());
  return instance;
}

std::string input_document(const Instance& instance, const Settings& settings) {
  trv::json::Writer w;
  w.begin_object();
  w.key("material").string("bench");
  w.key("unit").string("mm");
  w.key("stock").begin_array().begin_object();
  w.key("id").string("S").key("label").string("Bar").key("length").integer(instance.capacity);
  w.key("quantity").null();
  w.end_object().end_array();
  w.key("cuts").begin_array();
  for (const auto& [length, demand] : instance.lengths) {
    const std::string id = "L" + std::to_string(length);
    w.begin_object().key("id").string(id).key("label").string(id).key("length").integer(length);
    w.key("quantity").integer(demand).end_object();
  }
  w.end_array();
  w.key("options").begin_object();
  w.key("kerf").integer(0).key("trimStart").integer(0).key("trimEnd").integer(0);
  w.key("goal").string(settings.goal).key("allowMixedStockLengths").boolean(true);
  w.key("solverMode").string(settings.mode);
  if (settings.limit_ms) w.key("timeLimitMs").integer(*settings.limit_ms);
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--data") settings.data = value;
    else if (flag == "--limit") settings.limit_ms = std::stoll(value);
    else if (flag == "--mode") settings.mode = value;
    else if (flag == "--goal") settings.goal = value;
    else if (flag == "--jobs") settings.jobs = std::max(1, std::stoi(value));
    else if (flag == "--filter") settings.filter = value;
    else {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return 2;
    }
  }
  const fs::path data(settings.data);
  const auto optima = read_optima(data / "optima.txt");
  if (optima.empty()) {
    std::fprintf(stderr, "no optima.txt under %s (use --data DIR)\n", settings.data.c_str());
    return 1;
  }

  std::vector<Instance> instances;
  auto collect = [&](const fs::path& dir, bool cutting_stock_form) {
    if (!fs::is_directory(dir)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (file.filename().string().find(settings.filter) == std::string::npos) continue;
      auto instance = read_instance(file, cutting_stock_form);
      auto optimum = optima.find(file.stem().string());
      if (!instance || optimum == optima.end()) continue;
      instance->optimum = optimum->second;
      instances.push_back(std::move(*instance));
    }
  };
  collect(data / "Falkenauer_CSP" / "Falkenauer_U", true);
  collect(data / "Falkenauer_CSP" / "Falkenauer_T", true);
  collect(data / "Hard28", false);

  const long long limit = settings.limit_ms.value_or(3000) == 0 ? 3000 : settings.limit_ms.value_or(3000);
  std::printf("%-22s %6s %5s %5s %4s %-13s %9s %9s %8s %9s %12s %8s\n", "instance", "pieces", "opt", "bars", "gap",
              "status", "wall ms", "search ms", "over ms", "greedy ms", "states", "peak MB");

  std::vector<std::string> inputs;
  for (const auto& instance : instances) inputs.push_back(input_document(instance, settings));
  const std::vector<linear_bench::Figures> figures = linear_bench::run_all(inputs, settings.jobs);

  int at_optimum = 0;
  long long total_gap = 0;
  double worst_overrun = 0, worst_wall = 0, worst_peak = 0, worst_greedy = 0;
  for (std::size_t i = 0; i < instances.size(); ++i) {
    const Instance& in = instances[i];
    const linear_bench::Figures& f = figures[i];
    long long pieces = 0;
    for (const auto& l : in.lengths) pieces += l.second;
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
