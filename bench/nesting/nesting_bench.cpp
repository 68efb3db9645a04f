// Sheet nesting benchmark: prints layout quality, time per pass, evaluated
// candidates per second, peak memory and the deadline overrun.
//
//   nesting_bench [generated|outline|overrun|esicup <dir>|all <dir>]
//   nesting_bench improve [seconds ...]   (default 3 10 30)
//   nesting_bench remnant-cache | neighbourhoods
//   nesting_bench scale [instances ...]   (default 100000 1000000)
// The ESICUP directory defaults to ../shared/bench/esicup (from a worktree root).
#include <sys/resource.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "instances.hpp"
#include "nesting_2d_wasm/lib.hpp"
#include "nesting_2d_wasm/solver/driver.hpp"
#include "nesting_2d_wasm/solver/neighborhoods.hpp"
#include "nesting_2d_wasm/solver/remnant.hpp"
#include "nesting_2d_wasm/solver/statistics.hpp"
#include "trv/common/json.hpp"

namespace {

using namespace nesting_bench;
using nesting_2d_wasm::solver::solve_internal;

// ru_maxrss is the peak resident set, in kilobytes on Linux, and it only grows, so callers divide
// by 1024 for MiB or subtract two readings to see how far the peak rose.
long peak_rss_kib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// Processor time of this process: beside the wall-clock figures it shows how much of
// a run was spent waiting for a busy machine.
double cpu_ms() {
  // Adds user and system time spent so far, so callers take the difference of two readings around
  // a call.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0 +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// A fingerprint of the layout, so two builds can be checked for identical layouts.
std::uint64_t layout_hash(const NestingResult& r) {
  // Each byte is xored in and then multiplied, in order: the sheet ids, then, for each placement,
  // the part id and the raw bytes of x, y and rotation. Reordering the placements or changing one
  // bit of a coordinate changes the hash. Only placed parts are hashed.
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
  // Only the solve is timed; building the input happens before the clock starts.
  const NestingResult r = solve_internal(in, true, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  double quality = r.summary.utilization_percent;
  const char* quality_name = "util%";
  // With a strip height, quality becomes density: placed area over the strip height times the
  // highest placed max_y. For example, 300000 mm² under a top of 1000 on a strip 400 wide gives
  // 75%, and an empty layout reports 0.
  if (strip_height > 0) {
    double top = 0;
    for (const auto& s : r.sheets) {
      for (const auto& p : s.placements) top = std::max(top, p.bounds.max_y);
    }
    quality = top > 0 ? r.summary.placed_part_area / (strip_height * top) * 100.0 : 0;
    quality_name = "density%";
  }
  // A pass is one strategy the solver attempted, and the max with 1 keeps a run that attempted
  // none from dividing by zero.
  const double per_pass = ms / static_cast<double>(std::max<std::uint64_t>(r.solver.strategies_attempted, 1));
  std::printf("%-22s parts %5llu placed %5llu sheets %3llu %s %6.2f  total %9.1f ms  per pass %9.1f ms  "
              "cand %10llu  cand/s %10.0f  status %-9s rss %6ld MiB  layout %016llx\n",
              name.c_str(), static_cast<unsigned long long>(r.summary.total_parts),
              static_cast<unsigned long long>(r.summary.placed_parts),
              static_cast<unsigned long long>(r.summary.sheets_used), quality_name, quality, ms, per_pass,
              static_cast<unsigned long long>(r.solver.evaluated_candidates),
              r.solver.evaluated_candidates / std::max(ms / 1000.0, 1e-9), std::string(wire_name(r.solver.status)).c_str(),
              peak_rss_kib() / 1024, static_cast<unsigned long long>(layout_hash(r)));
  // Flushing after each line keeps the results visible when the output is piped and a later run is
  // slow.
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
    // Each run is a 3000-copy outline under a 300 ms limit with BestWithinTime. The overrun
    // printed is the wall time minus 300, and it goes negative if the solve returns before the
    // limit.
    NestingInput in = large_outline(3000, points);
    in.options.time_limit_ms = 300;
    in.options.quality = NestingQuality::BestWithinTime;
    const auto start = std::chrono::steady_clock::now();
    const NestingResult r = solve_internal(in, true, nullptr);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("overrun outline %4d points: limit 300 ms, returned after %7.1f ms (overrun %6.1f ms), status %s\n",
                points, ms, ms - 300.0, std::string(wire_name(r.solver.status)).c_str());
  }
  // This run keeps the Fast quality from base; only the limit is changed.
  NestingInput in = mixed(1000, 24);
  in.options.time_limit_ms = 300;
  const auto start = std::chrono::steady_clock::now();
  const NestingResult r = solve_internal(in, true, nullptr);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("overrun mixed24-1000: limit 300 ms, returned after %7.1f ms (overrun %6.1f ms), status %s\n", ms,
              ms - 300.0, std::string(wire_name(r.solver.status)).c_str());
}

// The input document as the worker hands it over: points as [x, y] pairs.
std::string input_text(const NestingInput& in) {
  std::string out;
  // to_chars without a format writes the shortest text that reads back to the same double, so the
  // coordinates survive the round trip exactly.
  auto number = [&](double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    out.append(buffer, end);
  };
  auto ring = [&](const std::vector<Point>& points) {
    out += '[';
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (i > 0) out += ',';
      out += '[';
      number(points[i].x);
      out += ',';
      number(points[i].y);
      out += ']';
    }
    out += ']';
  };
  // Holes are always written, as an empty array when there are none.
  auto geometry = [&](const PolygonGeometry& g) {
    out += "{\"outer\":";
    ring(g.outer);
    out += ",\"holes\":[";
    for (std::size_t h = 0; h < g.holes.size(); ++h) {
      if (h > 0) out += ',';
      ring(g.holes[h]);
    }
    out += "]}";
  };
  // schemaVersion and unit are written as fixed values, not taken from in.
  out += "{\"schemaVersion\":1,\"jobId\":\"" + in.job_id + "\",\"unit\":\"mm\",\"parts\":[";
  for (std::size_t i = 0; i < in.parts.size(); ++i) {
    const PartInput& p = in.parts[i];
    if (i > 0) out += ',';
    out += "{\"id\":\"" + p.id + "\",\"name\":\"" + p.name + "\",\"quantity\":" + std::to_string(p.quantity) +
           ",\"geometry\":";
    geometry(p.geometry);
    out += ",\"allowedRotations\":[";
    for (std::size_t r = 0; r < p.allowed_rotations.size(); ++r) {
      if (r > 0) out += ',';
      number(p.allowed_rotations[r]);
    }
    out += "],\"materialGroup\":\"" + p.material_group + "\"}";
  }
  out += "],\"sheets\":[";
  for (std::size_t i = 0; i < in.sheets.size(); ++i) {
    const SheetInput& sh = in.sheets[i];
    if (i > 0) out += ',';
    out += "{\"id\":\"" + sh.id + "\",\"name\":\"" + sh.name + "\",\"width\":";
    number(sh.width);
    out += ",\"height\":";
    number(sh.height);
    out += ",\"materialGroup\":\"" + sh.material_group + "\",\"geometry\":";
    geometry(sh.geometry);
    out += '}';
  }
  // Of the options, only gap, margin, quality, objective and time limit are written.
  out += "],\"options\":{\"partGap\":";
  number(in.options.part_gap);
  out += ",\"edgeMargin\":";
  number(in.options.edge_margin);
  out += ",\"quality\":\"" + std::string(wire_name(in.options.quality)) + "\",\"objective\":\"" +
         std::string(wire_name(in.options.objective)) + "\",\"timeLimitMs\":" +
         std::to_string(in.options.time_limit_ms) + "}}";
  return out;
}

// How far past a 3,000 ms limit a run over a very large part list returns, through
// the entry the worker calls (reading the input, the search, interim layouts handed
// to a sink, writing the result), with the parts spread over many definitions or
// gathered in a few, under the fastest and the most thorough quality.
void scale(const std::vector<int>& totals) {
  constexpr std::uint64_t kLimitMs = 3000;
  for (int total : totals) {
    for (bool few_definitions : {false, true}) {
      // With few_definitions, only the first ten definitions are kept and each is set to total /
      // 10 copies, so 100000 parts become ten definitions of 10000. A total that is not divisible
      // by ten loses the remainder.
      NestingInput in = rectangles(total);
      if (few_definitions) {
        in.parts.resize(10);
        for (PartInput& p : in.parts) p.quantity = static_cast<std::uint64_t>(total / 10);
      }
      for (NestingQuality quality : {NestingQuality::Fast, NestingQuality::BestWithinTime}) {
        in.options.quality = quality;
        in.options.time_limit_ms = kLimitMs;
        // The text is rebuilt for each quality because the options written into it change.
        const std::string text = input_text(in);
        std::size_t snapshots = 0;
        std::size_t snapshot_bytes = 0;
        // The sink only counts interim layouts and their bytes and keeps none of them.
        const nesting_2d_wasm::SnapshotSink sink = [&](std::string_view bytes) {
          ++snapshots;
          snapshot_bytes += bytes.size();
        };
        // Reading the document comes before the solve's clock starts; it is timed apart
        // and left out of the overrun.
        const auto read_start = std::chrono::steady_clock::now();
        // The parsed input is thrown away; this call only measures how long reading takes.
        if (!nesting_2d_wasm::model::read_nesting_input(text)) std::printf("unreadable input\n");
        const double read_ms =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - read_start).count();
        const double cpu_before = cpu_ms();
        const auto start = std::chrono::steady_clock::now();
        const std::string result = nesting_2d_wasm::optimize_json_with_snapshots(text, sink);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double cpu = cpu_ms() - cpu_before;
        // The result is read back only for placed parts and status; a result that does not parse
        // prints 0 placed and the status unreadable.
        const auto doc = trv::json::parse(result);
        const auto* solver = doc ? doc->get("solver") : nullptr;
        const auto* summary = doc ? doc->get("summary") : nullptr;
        std::printf("scale %8d instances in %5zu definitions %-16s: returned after %7.1f ms, reading %6.1f ms, "
                    "overrun %7.1f ms, cpu %7.1f ms, placed %7llu, status %-9s, %zu snapshots (%.1f MB), "
                    "result %.1f MB, rss %6ld MiB\n",
                    total, in.parts.size(), std::string(wire_name(quality)).c_str(), ms, read_ms,
                    ms - read_ms - static_cast<double>(kLimitMs), cpu,
                    summary ? static_cast<unsigned long long>(summary->get("placedParts")->as_u64().value_or(0)) : 0ULL,
                    solver ? solver->get("status")->as_string()->c_str() : "unreadable",
                    snapshots, snapshot_bytes / 1e6, result.size() / 1e6, peak_rss_kib() / 1024);
        std::fflush(stdout);
      }
    }
  }
}

// An ESICUP strip-packing set as one long sheet: the strip height across, a generous
// length along y, coordinates scaled by ten.
bool load_esicup(const std::filesystem::path& file, NestingInput& in, double& strip_height) {
  // Returns false only when the text does not parse. Every coordinate is scaled by ten before
  // being snapped to the 0.001 grid.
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
    // The last entry of data is not copied into the outline.
    for (std::size_t i = 0; i + 1 < data.size(); ++i) {
      const auto& pt = *data[i].as_array();
      p.geometry.outer.push_back({grid(*pt[0].as_f64() * kScale), grid(*pt[1].as_f64() * kScale)});
    }
    // The strip length grows by each item's largest absolute coordinate times its demand; an
    // extent of 50 after scaling with a demand of 3 adds 150.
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
  // directory_iterator yields files in no set order, so only the .json files are gathered and then
  // sorted to keep the output order stable between runs.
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

// Gives the sheets needed if the parts could be cut up and joined with no gap or margin: the total
// part area times quantity over the first sheet's area, rounded up. Subtracting 1e-9 keeps a ratio
// that should be exactly 2 but comes out as 2.0000000001 from being raised to 3.
double lower_sheet_bound(const NestingInput& in) {
  double parts = 0;
  for (const auto& p : in.parts) {
    parts += nesting_2d_wasm::geometry::geometry_area(p.geometry) * static_cast<double>(p.quantity);
  }
  return std::ceil(parts / nesting_2d_wasm::geometry::geometry_area(in.sheets[0].geometry) - 1e-9);
}

void print_stage(const char* name, const nesting_2d_wasm::solver::StageStatistics& s) {
  // trials/s is 0 when a stage took no measurable time.
  std::printf("    %-15s trials %7llu  accepted %4llu  time %8.1f ms  trials/s %9.1f\n", name,
              static_cast<unsigned long long>(s.trials), static_cast<unsigned long long>(s.accepted), s.elapsed_ms,
              s.elapsed_ms > 0 ? s.trials / (s.elapsed_ms / 1000.0) : 0.0);
}

// "best_within_time" on the generated sets: what each improvement stage tries and
// keeps, and the sheets used against the area bound.
void improve(const std::vector<std::uint64_t>& seconds) {
  // The sets are built once and copied for each run, so every objective and limit starts from the
  // same parts.
  std::vector<std::pair<std::string, NestingInput>> sets;
  for (int n : {100, 300, 1000}) sets.emplace_back("rectangles-" + std::to_string(n), rectangles(n));
  for (int n : {100, 300, 1000}) sets.emplace_back("mixed24-" + std::to_string(n), mixed(n, 24));
  for (NestingObjective objective : {NestingObjective::FewestSheets, NestingObjective::ReusableRemnants}) {
    for (const auto& [name, base] : sets) {
      for (std::uint64_t limit : seconds) {
        NestingInput in = base;
        in.options.quality = NestingQuality::BestWithinTime;
        in.options.objective = objective;
        in.options.time_limit_ms = limit * 1000;
        nesting_2d_wasm::solver::SolveStatistics stats;
        nesting_2d_wasm::solver::SolveContext context(in);
        // The solve fills stats with the per-stage trials, acceptances and times printed below.
        const NestingResult r = solve_internal(in, true, nullptr, &stats);
        std::printf("%-16s %-17s %3llus: sheets %3llu (area bound %3.0f) util %6.2f%% placed %5llu/%5llu "
                    "status %-9s time %8.1f ms cand %llu\n",
                    name.c_str(), std::string(wire_name(objective)).c_str(), static_cast<unsigned long long>(limit),
                    static_cast<unsigned long long>(r.summary.sheets_used), lower_sheet_bound(in),
                    r.summary.utilization_percent, static_cast<unsigned long long>(r.summary.placed_parts),
                    static_cast<unsigned long long>(r.summary.total_parts), std::string(wire_name(r.solver.status)).c_str(),
                    r.solver.search_time_ms, static_cast<unsigned long long>(r.solver.evaluated_candidates));
        print_stage("construction", stats.construction);
        print_stage("elimination", stats.elimination);
        print_stage("substitution", stats.substitution);
        print_stage("local search", stats.local_search);
        print_stage("right edge", stats.right_edge);
        print_stage("locked re-solve", stats.locked_resolve);
        std::fflush(stdout);
      }
    }
  }
}

// The remnant score with and without the per-sheet cache on random layouts: equal
// values, and what the cache saves.
void remnant_cache() {
  using namespace nesting_2d_wasm::solver;
  // Builds 200 layouts of four sheets, each sheet with 5 to 64 random rectangles. The rectangles
  // may overlap, but all stay within 3000 by 1500.
  NestingInput in = base("remnants");
  in.options.objective = NestingObjective::ReusableRemnants;
  SolveContext context(in);
  Lcg rng(7);
  std::vector<std::vector<WorkingSheet>> layouts;
  for (int l = 0; l < 200; ++l) {
    std::vector<WorkingSheet> sheets;
    for (int s = 0; s < 4; ++s) {
      WorkingSheet sheet{"S-" + std::to_string(s + 1), {}, 0};
      const int parts = 5 + rng.pick(60);
      for (int k = 0; k < parts; ++k) {
        Placement p;
        const double x = grid(rng.uniform(0, 2800)), y = grid(rng.uniform(0, 1300));
        const double w = grid(rng.uniform(20, 200)), h = grid(rng.uniform(20, 200));
        p.part_instance_id = "P-" + std::to_string(k + 1);
        p.outer = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
        p.bounds = {x, y, x + w, y + h};
        p.area = w * h;
        sheet.placements.push_back(p);
      }
      sheets.push_back(sheet);
    }
    layouts.push_back(sheets);
  }
  std::size_t equal = 0;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<RemnantScore> fresh;
  // The uncached scores are computed once as the reference. The cached call is then made five
  // times per layout and each match is counted, so full agreement reads 1000 of 1000.
  for (const auto& l : layouts) fresh.push_back(reusable_remnant_score_uncached(l, context));
  const auto t1 = std::chrono::steady_clock::now();
  for (int round = 0; round < 5; ++round) {
    for (std::size_t i = 0; i < layouts.size(); ++i) equal += reusable_remnant_score(layouts[i], context) == fresh[i];
  }
  const auto t2 = std::chrono::steady_clock::now();
  // The per-look figure averages all five rounds together.
  auto ms = [](auto a, auto b) { return std::chrono::duration<double, std::milli>(b - a).count(); };
  std::printf("remnant cache: %zu of %zu scores equal; fresh %.2f ms per layout, cached (5 looks) %.3f ms per look\n",
              equal, layouts.size() * 5, ms(t0, t1) / layouts.size(), ms(t1, t2) / (layouts.size() * 5));
}

// The local neighbourhoods of a layout with 5,000 placements on five sheets: every
// pair is looked at, but only the best ones are kept.
void neighbourhoods() {
  using namespace nesting_2d_wasm::solver;
  // Each placement carries only an id, an area and the lower corner of its bounds; the upper
  // corner is left at 0 and no outline is set.
  CandidateSolution layout;
  Lcg rng(11);
  for (int s = 0; s < 5; ++s) {
    WorkingSheet sheet{"S-" + std::to_string(s + 1), {}, 0};
    for (int k = 0; k < 1000; ++k) {
      Placement p;
      p.part_instance_id = "P-" + std::to_string(s * 1000 + k + 1);
      p.area = grid(rng.uniform(100, 5000));
      p.bounds = {rng.uniform(0, 3000), rng.uniform(0, 1500), 0, 0};
      sheet.placements.push_back(p);
    }
    layout.sheets.push_back(sheet);
  }
  // Because ru_maxrss is a peak, the growth reads 0 unless this call pushes memory past the
  // highest point reached earlier in the process, as can happen in the all mode.
  const long before = peak_rss_kib();
  const auto start = std::chrono::steady_clock::now();
  const auto hoods = local_search_neighborhoods(layout);
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("local neighbourhoods of 5000 placements: %zu in %.1f ms, peak memory grew %ld KiB\n", hoods.size(), ms,
              peak_rss_kib() - before);
}

}  // namespace

int main(int argc, char** argv) {
  // The modes are checked one after another, not as alternatives. all runs generated, outline,
  // overrun, remnant-cache, neighbourhoods and esicup, but neither improve nor scale. An unknown
  // mode runs nothing and still returns 0.
  const std::string mode = argc > 1 ? argv[1] : "generated";
  if (mode == "generated" || mode == "all") generated();
  if (mode == "outline" || mode == "all") outline();
  if (mode == "overrun" || mode == "all") overrun();
  if (mode == "improve") {
    std::vector<std::uint64_t> seconds;
    // std::stoull throws on an argument that is not a number, which ends the program.
    for (int i = 2; i < argc; ++i) seconds.push_back(std::stoull(argv[i]));
    if (seconds.empty()) seconds = {3, 10, 30};
    improve(seconds);
  }
  if (mode == "scale") {
    std::vector<int> totals;
    for (int i = 2; i < argc; ++i) totals.push_back(std::stoi(argv[i]));
    if (totals.empty()) totals = {100000, 1000000};
    scale(totals);
  }
  if (mode == "remnant-cache" || mode == "all") remnant_cache();
  if (mode == "neighbourhoods" || mode == "all") neighbourhoods();
  // The directory argument is argv[2] in both the esicup and the all mode.
  if (mode == "esicup" || mode == "all") esicup(argc > 2 ? argv[2] : "../shared/bench/esicup");
  return 0;
}
