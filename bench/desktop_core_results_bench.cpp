// Storing and reading results of workshop size: finishing a linear run of 5,000
// bars and a sheet run of 2,000 sheets with 50 placements each, then pages of
// summaries and of whole pieces deep in a 5,000-bar result, with and without a
// filter, and the complete result.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "desktop_core_workspace.hpp"

namespace {

using trv::json::Array;
using trv::json::Object;
using trv::json::Value;

// 5,000 bars × 4 cuts = 20,000 cuts, spread over 100 cut rows of 200 each.
constexpr int kBars = 5000;
constexpr int kCutsPerBar = 4;
constexpr int kCutRows = 100;
// 2,000 sheets × 50 placements = 100,000 placements over 50 part rows, 2,000 per row.
constexpr int kSheets = 2000;
constexpr int kPlacementsPerSheet = 50;
constexpr int kPartRows = 50;

Value point(double x, double y) {
  Object p;
  p.set("x", Value(x));
  p.set("y", Value(y));
  return Value(std::move(p));
}

// Solver options shared by the linear input; only the time limit varies.
Value options(std::int64_t time_limit) {
  Object o;
  o.set("kerf", Value(3.0));
  o.set("trimStart", Value(0.0));
  o.set("trimEnd", Value(0.0));
  o.set("goal", Value("minimize_waste"));
  o.set("allowMixedStockLengths", Value(true));
  o.set("timeLimitMs", Value(time_limit));
  return Value(std::move(o));
}

// kCutRows cut rows whose quantities add up to every cut of the result.
Value linear_input() {
  Array cuts;
  for (int row = 0; row < kCutRows; ++row) {
    Object cut;
    cut.set("id", Value("cut-" + std::to_string(row)));
    cut.set("label", Value("Part " + std::to_string(row)));
    cut.set("length", Value(1000.0 + row));
    // 5,000 × 4 / 100 = 200, an exact quotient, so the row quantities add up to the 20,000 cuts of
    // linear_result.
    cut.set("quantity", Value(kBars * kCutsPerBar / kCutRows));
    cuts.push_back(Value(std::move(cut)));
  }
  Object stock_row;
  stock_row.set("id", Value("bar"));
  stock_row.set("label", Value("Bar 6000"));
  stock_row.set("length", Value(6000.0));
  Object input;
  input.set("material", Value("steel"));
  input.set("unit", Value("mm"));
  input.set("options", options(5000));
  input.set("cuts", Value(std::move(cuts)));
  input.set("stock", Value(Array{Value(std::move(stock_row))}));
  return Value(std::move(input));
}

// Bar b takes rows (4b + k) % 100: bar 0 uses rows 0 to 3, bar 24 rows 96 to 99, and bar 25 starts
// again at row 0, so every row gets exactly its 200 cuts.
Value linear_result() {
  Array plans;
  for (int bar = 0; bar < kBars; ++bar) {
    Array cuts;
    for (int k = 0; k < kCutsPerBar; ++k) {
      int row = (bar * kCutsPerBar + k) % kCutRows;
      Object cut;
      cut.set("sourceCutId", Value("cut-" + std::to_string(row)));
      cut.set("label", Value("Part " + std::to_string(row)));
      cut.set("length", Value(1000.0 + row));
      cuts.push_back(Value(std::move(cut)));
    }
    Object plan;
    // Instance ids are one-based, bar-1 to bar-5000.
    plan.set("stockInstanceId", Value("bar-" + std::to_string(bar + 1)));
    plan.set("stockLabel", Value("Bar 6000"));
    plan.set("stockLength", Value(6000.0));
    plan.set("usableLength", Value(6000.0));
    plan.set("cuts", Value(std::move(cuts)));
    plan.set("kerfLoss", Value(9.0));
    plan.set("trimLoss", Value(0.0));
    plan.set("waste", Value(1791.5));
    plan.set("wasteClass", Value("reusable"));
    plan.set("stockCost", Value());
    plans.push_back(Value(std::move(plan)));
  }
  Object summary;
  summary.set("stockPiecesUsed", Value(kBars));
  summary.set("totalCuts", Value(kBars * kCutsPerBar));
  summary.set("wastePercent", Value(29.8));
  Object result;
  result.set("summary", Value(std::move(summary)));
  result.set("plans", Value(std::move(plans)));
  result.set("unplacedCuts", Value(Array{}));
  result.set("warnings", Value(Array{}));
  result.set("solverStatus", Value("heuristic"));
  return Value(std::move(result));
}

Value sheet_input() {
  Array parts;
  for (int row = 0; row < kPartRows; ++row) {
    Object part;
    part.set("id", Value("part-" + std::to_string(row)));
    part.set("name", Value("Bracket " + std::to_string(row)));
    // 2,000 × 50 / 50 = 2,000 placements for each part row.
    part.set("quantity", Value(kSheets * kPlacementsPerSheet / kPartRows));
    part.set("materialGroup", Value("steel-3"));
    parts.push_back(Value(std::move(part)));
  }
  Object sheet;
  sheet.set("id", Value("sheet"));
  sheet.set("name", Value("Sheet 3000x1500"));
  sheet.set("width", Value(3000.0));
  sheet.set("height", Value(1500.0));
  Object nesting_options;
  nesting_options.set("timeLimitMs", Value(10000));
  Object input;
  input.set("schemaVersion", Value(1));
  input.set("jobId", Value("job"));
  input.set("unit", Value("mm"));
  input.set("options", Value(std::move(nesting_options)));
  input.set("parts", Value(std::move(parts)));
  input.set("sheets", Value(Array{Value(std::move(sheet))}));
  return Value(std::move(input));
}

// A placed part: an octagon outline with its bounds, as the solver writes it.
Value placement(int sheet, int index) {
  // With 50 placements per sheet and 50 part rows, the row always equals the index: sheet 3, index
  // 7 gives (150 + 7) % 50 = 7, so each sheet holds every part exactly once.
  int row = (sheet * kPlacementsPerSheet + index) % kPartRows;
  // A grid of 10 columns by 5 rows at a 290 pitch: index 23 sits at (880, 590); the farthest box
  // ends at (2900, 1450), inside the 3000 × 1500 sheet, and the 10-unit gaps keep boxes from
  // overlapping.
  double x0 = 10.0 + (index % 10) * 290.0;
  double y0 = 10.0 + (index / 10) * 290.0;
  Array outer;
  // An octagon in a 280 × 280 box with 80 × 80 corners cut off: 78,400 − 4 × 3,200 = 65,600, the
  // area written below.
  const double corners[8][2] = {{80, 0}, {200, 0}, {280, 80}, {280, 200}, {200, 280}, {80, 280}, {0, 200}, {0, 80}};
  for (const auto& c : corners) outer.push_back(point(x0 + c[0], y0 + c[1]));
  Object bounds;
  bounds.set("minX", Value(x0));
  bounds.set("minY", Value(y0));
  bounds.set("maxX", Value(x0 + 280.0));
  bounds.set("maxY", Value(y0 + 280.0));
  Object p;
  p.set("partDefinitionId", Value("part-" + std::to_string(row)));
  // Unique within the result, because each part row appears once per sheet.
  p.set("partInstanceId", Value("part-" + std::to_string(row) + "-" + std::to_string(sheet + 1)));
  p.set("partName", Value("Bracket " + std::to_string(row)));
  p.set("sheetInstanceId", Value("sheet-" + std::to_string(sheet + 1)));
  p.set("x", Value(x0));
  p.set("y", Value(y0));
  p.set("rotationDeg", Value(0.0));
  p.set("mirrored", Value(false));
  p.set("outer", Value(std::move(outer)));
  p.set("holes", Value(Array{}));
  p.set("bounds", Value(std::move(bounds)));
  p.set("area", Value(65600.0));
  p.set("locked", Value(false));
  p.set("manuallyEdited", Value(false));
  return Value(std::move(p));
}

Value sheet_result() {
  Array sheets;
  for (int sheet = 0; sheet < kSheets; ++sheet) {
    Array placements;
    for (int index = 0; index < kPlacementsPerSheet; ++index) placements.push_back(placement(sheet, index));
    Object geometry;
    geometry.set("outer", Value(Array{point(0, 0), point(3000, 0), point(3000, 1500), point(0, 1500)}));
    geometry.set("holes", Value(Array{}));
    Object s;
    s.set("sheetInstanceId", Value("sheet-" + std::to_string(sheet + 1)));
    s.set("sheetDefinitionId", Value("sheet"));
    s.set("sheetName", Value("Sheet 3000x1500"));
    s.set("width", Value(3000.0));
    s.set("height", Value(1500.0));
    s.set("materialGroup", Value("steel-3"));
    s.set("cost", Value());
    s.set("isRemnant", Value(false));
    s.set("geometry", Value(std::move(geometry)));
    s.set("placements", Value(std::move(placements)));
    // 50 × 65,600 = 3,280,000 placed out of 3000 × 1500 = 4,500,000, leaving 1,220,000 and giving
    // 72.888…% utilisation.
    s.set("placedPartArea", Value(3280000.0));
    s.set("usableArea", Value(4500000.0));
    s.set("estimatedLeftoverArea", Value(1220000.0));
    s.set("utilizationPercent", Value(72.88888888888889));
    sheets.push_back(Value(std::move(s)));
  }
  Object solver;
  solver.set("status", Value("completed"));
  solver.set("invariantsValid", Value(true));
  solver.set("invariantErrors", Value(Array{}));
  Object result;
  result.set("schemaVersion", Value(1));
  result.set("sheets", Value(std::move(sheets)));
  result.set("unplaced", Value(Array{}));
  result.set("summary", Value(Object{}));
  result.set("warnings", Value(Array{}));
  result.set("solver", Value(std::move(solver)));
  return Value(std::move(result));
}

class Workspace : public trv_bench::DatabaseWorkspace {
 public:
  std::string task(const char* kind) {
    // Passes the kind twice and empty settings, answering the new task's id; any failure aborts.
    auto made = db().create_task(job_id(), kind, kind, Value(Object{}));
    if (!made) std::abort();
    return made->id;
  }
  // A new running run of the task (the previous one has ended).
  std::string start(const std::string& task_id, const Value& input) {
    auto run = db().start_run(task_id, 0, input);
    // Prints the error before aborting, since a failed start leaves nothing to measure.
    if (!run) {
      std::fprintf(stderr, "%s\n", run.error().message.c_str());
      std::abort();
    }
    return run->id;
  }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

// A new task per benchmark case; each iteration starts a run with the clock paused, so only
// finish_run is timed.
void BM_FinishRun(benchmark::State& state, const char* kind, Value (*make_input)(), Value (*make_result)()) {
  const std::string task = workspace().task(kind);
  const Value input = make_input();
  const Value result = make_result();
  for (auto _ : state) {
    state.PauseTiming();
    std::string run_id = workspace().start(task, input);
    // A fresh copy each iteration, because finish_run takes the result by move and the original
    // must stay intact for the next one.
    Value copy = result;
    state.ResumeTiming();
    auto finished = workspace().db().finish_run(run_id, std::move(copy));
    if (!finished) state.SkipWithError(finished.error().message.c_str());
  }
}
// Fixed iteration counts, because every iteration stores another full result in the database.
BENCHMARK_CAPTURE(BM_FinishRun, linear_5000_bars, "1d", linear_input, linear_result)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);
BENCHMARK_CAPTURE(BM_FinishRun, sheets_2000x50_placements, "2d", sheet_input, sheet_result)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// One completed 5,000-bar run to read from.
const std::string& stored_linear_run() {
  // A static initialised once, on the first call, so all the reading benchmarks share the same
  // stored run.
  static const std::string run_id = [] {
    std::string id = workspace().start(workspace().task("1d"), linear_input());
    if (!workspace().db().finish_run(id, linear_result())) std::abort();
    return id;
  }();
  return run_id;
}

void BM_ResultSummaries(benchmark::State& state, std::int64_t offset, const char* query) {
  const std::string& run_id = stored_linear_run();
  for (auto _ : state) {
    // Pages of 100 summaries at the given offset, filtered by the query text.
    auto page = workspace().db().result_summaries(run_id, query, offset, 100);
    if (!page) state.SkipWithError(page.error().message.c_str());
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK_CAPTURE(BM_ResultSummaries, first_page, 0, "")->Unit(benchmark::kMillisecond);
// Offset 4,900 reads the last 100 of the 5,000 bars.
BENCHMARK_CAPTURE(BM_ResultSummaries, deep_page, kBars - 100, "")->Unit(benchmark::kMillisecond);
// "bar-" is the prefix of every stockInstanceId in linear_result.
BENCHMARK_CAPTURE(BM_ResultSummaries, deep_page_filtered, kBars - 100, "bar-")->Unit(benchmark::kMillisecond);

void BM_ResultPageDeep(benchmark::State& state) {
  const std::string& run_id = stored_linear_run();
  for (auto _ : state) {
    // A page of 100 whole pieces at offset 4,900, the last of the result.
    auto page = workspace().db().result_page(run_id, false, "", kBars - 100, 100);
    if (!page) state.SkipWithError(page.error().message.c_str());
    benchmark::DoNotOptimize(page);
  }
}
BENCHMARK(BM_ResultPageDeep)->Unit(benchmark::kMillisecond);

void BM_CompleteResult(benchmark::State& state) {
  const std::string& run_id = stored_linear_run();
  for (auto _ : state) {
    // Reads the stored 5,000-bar result in full on every iteration.
    auto whole = workspace().db().complete_result(run_id);
    if (!whole) state.SkipWithError(whole.error().message.c_str());
    benchmark::DoNotOptimize(whole);
  }
}
BENCHMARK(BM_CompleteResult)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
