#pragma once
// The bin-packing instances with known optima (Falkenauer and Hard28) as linear
// inputs: one bar length with unlimited quantity, no kerf, no trims.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "trv/common/json.hpp"

namespace linear_bench {

// The options the bin-packing benchmarks share.
struct CommonSettings {
  std::string data = "../shared/bench/bpplib";
  std::string mode = "auto";
  std::string goal = "fewest_stock";
  int jobs = 1;
  std::string filter;
};

// Reads "--flag value" pairs into `settings`, handing the flags it does not know to
// `extra`, which answers whether it took them; false on an unknown flag.
inline bool read_flags(int argc, char** argv, CommonSettings& settings,
                       const std::function<bool(const std::string&, const std::string&)>& extra) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i], value = argv[i + 1];
    if (flag == "--data") settings.data = value;
    else if (flag == "--mode") settings.mode = value;
    else if (flag == "--goal") settings.goal = value;
    else if (flag == "--jobs") settings.jobs = std::max(1, std::stoi(value));
    else if (flag == "--filter") settings.filter = value;
    else if (!extra(flag, value)) {
      std::fprintf(stderr, "unknown option %s\n", flag.c_str());
      return false;
    }
  }
  return true;
}

struct BinPackingInstance {
  std::string family;  // the folder it came from
  std::string name;
  long long capacity = 0;
  std::vector<std::pair<long long, long long>> lengths;  // length, demand; longest first
  int optimum = 0;

  long long pieces() const {
    long long total = 0;
    for (const auto& length : lengths) total += length.second;
    return total;
  }
};

inline std::map<std::string, int> read_optima(const std::filesystem::path& file) {
  std::map<std::string, int> optima;
  std::ifstream in(file);
  std::string name;
  int lower = 0, upper = 0;
  while (in >> name >> lower >> upper) optima[name] = upper;
  return optima;
}

// Cutting-stock form: m, C, then "length demand" lines. Bin-packing form: n, C,
// then n lengths, counted here into demands.
inline std::optional<BinPackingInstance> read_instance(const std::filesystem::path& file, bool cutting_stock_form) {
  std::ifstream in(file);
  BinPackingInstance instance;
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

// Every instance with a known optimum under `data`, Falkenauer U, then T, then
// Hard28, each folder in file-name order; `filter` keeps the names containing it.
inline std::vector<BinPackingInstance> read_bpplib(const std::filesystem::path& data, const std::string& filter) {
  namespace fs = std::filesystem;
  const auto optima = read_optima(data / "optima.txt");
  std::vector<BinPackingInstance> instances;
  auto collect = [&](const fs::path& dir, const char* family, bool cutting_stock_form) {
    if (!fs::is_directory(dir)) return;
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(dir)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    for (const auto& file : files) {
      if (file.filename().string().find(filter) == std::string::npos) continue;
      auto instance = read_instance(file, cutting_stock_form);
      auto optimum = optima.find(file.stem().string());
      if (!instance || optimum == optima.end()) continue;
      instance->family = family;
      instance->optimum = optimum->second;
      instances.push_back(std::move(*instance));
    }
  };
  collect(data / "Falkenauer_CSP" / "Falkenauer_U", "Falkenauer U", true);
  collect(data / "Falkenauer_CSP" / "Falkenauer_T", "Falkenauer T", true);
  collect(data / "Hard28", "Hard28", false);
  return instances;
}

// One bar row (unlimited when `bars` is absent) and one cut row per length.
inline std::string bar_input_document(long long capacity, std::optional<long long> bars,
                                      const std::vector<std::pair<long long, long long>>& lengths,
                                      const std::string& goal, const std::string& mode,
                                      std::optional<long long> limit_ms) {
  trv::json::Writer w;
  w.begin_object();
  w.key("material").string("bench");
  w.key("unit").string("mm");
  w.key("stock").begin_array().begin_object();
  w.key("id").string("S").key("label").string("Bar").key("length").integer(capacity);
  w.key("quantity");
  if (bars)
    w.integer(*bars);
  else
    w.null();
  w.end_object().end_array();
  w.key("cuts").begin_array();
  for (const auto& [length, demand] : lengths) {
    const std::string id = "L" + std::to_string(length);
    w.begin_object().key("id").string(id).key("label").string(id).key("length").integer(length);
    w.key("quantity").integer(demand).end_object();
  }
  w.end_array();
  w.key("options").begin_object();
  w.key("kerf").integer(0).key("trimStart").integer(0).key("trimEnd").integer(0);
  w.key("goal").string(goal).key("allowMixedStockLengths").boolean(true);
  w.key("solverMode").string(mode);
  if (limit_ms) w.key("timeLimitMs").integer(*limit_ms);
  w.end_object();
  w.end_object();
  return w.take();
}

}  // namespace linear_bench
