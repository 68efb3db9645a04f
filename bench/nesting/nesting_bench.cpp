// Sheet nesting benchmark: prints layout quality, time per pass, evaluated
// candidates per second, peak memory and the deadline overrun.
//
//   nesting_bench [generated|outline|overrun|esicup <dir>|all <dir>]
// The ESICUP directory defaults to ../shared/bench/esicup (from a worktree root).
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "instances.hpp"
#include "nesting_2d_wasm/solver/driver.hpp"
#include "trv/common/json.hpp"

namespace {

using namespace nesting_bench;
using nesting_2d_wasm::solver::solve_internal;

long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// A fingerprint of the layout, so two builds can be checked for identical layouts.
std::uint64_t layout_hash(const NestingResult& r) {
  std::uint64_t h = 1469598103934665603ULL;
  auto mix = [&](const void* data, std::size_t n) {
    const auto* b = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ULL;
  };
  for (const auto& s : r.sheets) {
    mix(s.sheet_instance_id.data(), s.sheet_instance_id.size());
    for (const auto& p : s.placements) {
      mix(p.part_instance_id.data(), p.part_instance_id.size());
      mix(&p.x, sizeof p.x);
      mix(&p.y, sizeof p.y);
      mix(&p.rotation_deg, sizeof p.rotation_deg);
    }
  }
  return h;
}

void report(const std::string& name, const NestingInput& in, double strip_height = 0) {
  const auto start = std::chrono::steady_clock::now();
  const NestingResult r = solve_internal(in, true, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double quality = r.summary.utilization_percent;
  const char* quality_name = "util%";
  if (strip_height > 0) {
    double top = 0;
    for (const auto& s : r.sheets) {
      for (const auto& p : s.placements) top = std::max(top, p.bounds.max_y);
    }
    quality = top > 0 ? r.summary.placed_part_area / (strip_height * top) * 100.0 : 0;
    quality_name = "density%";
  }
  const double per_pass = ms / static_cast<double>(std::max<std::uint64_t>(r.solver.strategies_attempted, 1));
  std::printf("%-22s parts %5llu placed %5llu sheets %3llu %s %6.2f  total %9.1f ms  per pass %9.1f ms  "
              "cand %10llu  cand/s %10.0f  status %-9s rss %6ld MiB  layout %016llx\n",
              name.c_str(), static_cast<unsigned long long>(r.summary.total_parts),
              static_cast<unsigned long long>(r.summary.placed_parts),
              static_cast<unsigned long long>(r.summary.sheets_used), quality_name, quality, ms, per_pass,
              static_cast<unsigned long long>(r.solver.evaluated_candidates),
              r.solver.evaluated_candidates / std::max(ms / 1000.0, 1e-9), std::string(wire_name(r.solver.status)).c_str(),
              peak_rss_kib() / 1024, static_cast<unsigned long long>(layout_hash(r)));
  std::fflush(stdout);
}

void generated() {
  for (int n : {100, 300, 1000}) report("rectangles-" + std::to_string(n), rectangles(n));
  for (int n : {100, 300, 1000}) report("mixed24-" + std::to_string(n), mixed(n, 24));
}

void outline() {
  for (int points : {256, 1024}) report("outline60x" + std::to_string(points), large_outline(60, points));
}

// How far past its time limit a search that cannot finish returns.
void overrun() {
  for (int points : {16, 64, 256}) {
    NestingInput in = large_outline(3000, points);
    in.options.time_limit_ms = 300;
    in.options.quality = NestingQuality::BestWithinTime;
    const auto start = std::chrono::steady_clock::now();
    const NestingResult r = solve_internal(in, true, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("overrun outline %4d points: limit 300 ms, returned after %7.1f ms (overrun %6.1f ms), status %s\n",
                points, ms, ms - 300.0, std::string(wire_name(r.solver.status)).c_str());
  }
  NestingInput in = mixed(1000, 24);
  in.options.time_limit_ms = 300;
  const auto start = std::chrono::steady_clock::now();
  const NestingResult r = solve_internal(in, true, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("overrun mixed24-1000: limit 300 ms, returned after %7.1f ms (overrun %6.1f ms), status %s\n", ms,
              ms - 300.0, std::string(wire_name(r.solver.status)).c_str());
}

// An ESICUP strip-packing set as one long sheet: the strip height across, a generous
// length along y, coordinates scaled by ten.
bool load_esicup(const std::filesystem::path& file, NestingInput& in, double& strip_height) {
  std::ifstream stream(file);
  std::stringstream text;
  text << stream.rdbuf();
  auto doc = trv::json::parse(text.str());
  if (!doc) return false;
  constexpr double kScale = 10.0;
  in = base(file.stem().string());
  in.options.part_gap = 0;
  in.options.edge_margin = 0;
  strip_height = *doc->get("strip_height")->as_f64() * kScale;
  double length = 0;
  int index = 0;
  for (const auto& item : *doc->get("items")->as_array()) {
    PartInput p;
    p.id = "I" + std::to_string(++index);
    p.name = p.id;
    p.quantity = *item.get("demand")->as_u64();
    for (const auto& r : *item.get("allowed_orientations")->as_array()) p.allowed_rotations.push_back(*r.as_f64());
    const auto& data = *item.get("shape")->get("data")->as_array();
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
      const auto& pt = *data[i].as_array();
      p.geometry.outer.push_back({grid(*pt[0].as_f64() * kScale), grid(*pt[1].as_f64() * kScale)});
    }
    double extent = 0;
    for (const auto& q : p.geometry.outer) extent = std::max({extent, std::fabs(q.x), std::fabs(q.y)});
    length += extent * static_cast<double>(p.quantity);
    p.material_group = in.sheets[0].material_group;
    in.parts.push_back(p);
  }
  SheetInput& sheet = in.sheets[0];
  sheet.width = grid(strip_height);
  sheet.height = grid(length);
  sheet.quantity = 1;
  sheet.geometry.outer = rectangle(strip_height, length);
  return true;
}

void esicup(const std::string& dir) {
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".json") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const auto& file : files) {
    NestingInput in;
    double strip = 0;
    if (!load_esicup(file, in, strip)) {
      std::printf("%s: unreadable\n", file.string().c_str());
      continue;
    }
    report("esicup-" + file.stem().string(), in, strip);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "generated";
  if (mode == "generated" || mode == "all") generated();
  if (mode == "outline" || mode == "all") outline();
  if (mode == "overrun" || mode == "all") overrun();
  if (mode == "esicup" || mode == "all") esicup(argc > 2 ? argv[2] : "../shared/bench/esicup");
  return 0;
}
