// Inventory at workshop sizes: the lots page among 100,000 lots (first and last
// page, with and without a search), the approval of a run of 5,000 bars, and the
// production page among 50,000 reservations (first page, a deep page, one job).
// Approval runs last: its reservations would otherwise grow the production list.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "desktop_core_workspace.hpp"

namespace {

using trv::Allocation;
using trv::Lot;

// Ten batches of 10,000 are imported, so only whole multiples of 10,000 are taken in; 25,000 of
// these lots are Steel, because materials cycle every four lots.
constexpr int kLots = 100'000;
constexpr int kApprovedRuns = 50;
constexpr int kPiecesPerApprovedRun = 1'000;  // 50,000 reservations in all
// Each BM_ApproveRun iteration approves a fresh run of this many bars, all allocated to
// supply_lot().
constexpr int kApprovalPieces = 5'000;
// A single S235 IPE 100 steel stock line, the same spec as the Steel lots; every finished run is
// created with it as its input.
const std::string kInput =
    R"({"groupingVersion":1,"unit":"mm","stock":[{"id":"s","materialSpec":{"material":"Steel","grade":"S235","profile":"IPE 100"}}]})";

// Aborts the process on any failed set-up or query, so no benchmark goes on after a call has
// failed.
void check(bool ok) {
  if (!ok) std::abort();
}

class Workspace : public trv_bench::DatabaseWorkspace {
 public:
  // The order matters: approve_runs lists the lots that receive_lots imported and picks the Steel
  // ones.
  Workspace() {
    receive_lots();
    approve_runs();
  }

  // The first Steel lot in the order db().lots() returns.
  const std::string& supply_lot() const { return supply_lot_; }

  // A draft task with a completed run of `pieces` bars, written as the runner
  // stores a result; answers the run id.
  std::string finished_run(int pieces, const std::string& job_id) {
    return trv_bench::completed_linear_run(db(), job_id, pieces, kInput, "");
  }

 private:
  void receive_lots() {
    const char* materials[] = {"Steel", "Aluminium", "Stainless", "Brass"};
    for (int batch = 0; batch < kLots / 10'000; ++batch) {
      std::vector<Lot> lots;
      for (int i = batch * 10'000; i < (batch + 1) * 10'000; ++i) {
        Lot lot;
        // 7919 shares no factor with 100,000, so the names form a permutation of 0..99,999 out of
        // insertion order: i = 1 gives "Lot 7919", i = 2 gives "Lot 15838", and the product stays
        // below the int limit.
        lot.name = "Lot " + std::to_string(i * 7919 % kLots);
        lot.kind = "1d";
        lot.material = materials[i % 4];
        lot.grade = "S235";
        lot.profile = "IPE 100";
        lot.length = 6000;
        lot.quantity = 1'000'000;
        lot.location = "Rack " + std::to_string(i % 200);
        lots.push_back(std::move(lot));
      }
      check(db().import_stock(std::move(lots), "Stocktaking").has_value());
    }
  }

  // 50 approved runs of 1,000 bars spread over the steel lots, the first tenth
  // of every run cut.
  void approve_runs() {
    // Offset 0 with the largest int64 limit returns every lot in one page.
    auto all = db().lots("", 0, std::numeric_limits<std::int64_t>::max());
    check(all.has_value());
    // Only the steel lots fit the plans.
    std::vector<std::string> steel;
    for (const auto& lot : all->items) {
      if (lot.material == "Steel") steel.push_back(lot.id);
    }
    // There are 25,000 Steel lots, so front() always has an element here.
    supply_lot_ = steel.front();
    for (int r = 0; r < kApprovedRuns; ++r) {
      auto job = db().save_entity(trv::core::Entity{"", "job", "Job " + std::to_string(r), {}, {}, {}, ""});
      check(job.has_value());
      // Run 25 of 50; BM_ProductionPage filters on this job.
      if (r == kApprovedRuns / 2) middle_job_ = job->id;
      std::string run_id = finished_run(kPiecesPerApprovedRun, job->id);
      std::vector<Allocation> allocations;
      for (int i = 0; i < kPiecesPerApprovedRun; ++i) {
        // Pieces spread round-robin over the Steel lots: runs 0 to 24 use each of the 25,000 lots
        // once, and run 25 wraps back, since (25 × 1,000 + 0) % 25,000 = 0.
        allocations.push_back({"bar-" + std::to_string(i), steel[(r * kPiecesPerApprovedRun + i) % steel.size()]});
      }
      check(db().approve_run(run_id, allocations).has_value());
      // The first 100 bars of each run are recorded as cut, each under the cut id run_id + "-" +
      // i.
      for (int i = 0; i < kPiecesPerApprovedRun / 10; ++i) {
        check(db().record_cut(run_id, "bar-" + std::to_string(i), run_id + "-" + std::to_string(i), {})
                  .has_value());
      }
    }
  }

 public:
  // Public so that BM_ProductionPage can read it.
  std::string middle_job_;

 private:
  std::string supply_lot_;
};

// A function-local static: the whole database is built once, on the first call, which happens in a
// benchmark before its timed loop.
Workspace& workspace() {
  static Workspace instance;
  return instance;
}

void BM_LotsPage(benchmark::State& state, bool last_page, const char* query) {
  auto& db = workspace().db();
  // A one-lot page is enough to read the match count that the last-page offset and the counter
  // need.
  auto total = db.lots(query, 0, 1);
  check(total.has_value());
  // With 100,000 matches the offset is 99,950; fewer than 50 matches clamp it to 0.
  std::int64_t offset = last_page ? std::max<std::int64_t>(0, total->total - 50) : 0;
  for (auto _ : state) {
    auto page = db.lots(query, offset, 50);
    check(page.has_value());
    benchmark::DoNotOptimize(page->items.data());
  }
  state.counters["matches"] = static_cast<double>(total->total);
}
BENCHMARK_CAPTURE(BM_LotsPage, first_page, false, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LotsPage, last_page, true, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LotsPage, search_first_page, false, "rack 17")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LotsPage, search_last_page, true, "alu")->Unit(benchmark::kMillisecond);

void BM_ProductionPage(benchmark::State& state, bool deep, bool one_job) {
  auto& ws = workspace();
  std::optional<std::string> job;
  if (one_job) job = ws.middle_job_;
  // 45,000 lies inside the 50,000 reservations, so the page is non-empty and the check below
  // passes.
  std::int64_t offset = deep ? 45'000 : 0;
  std::int64_t total = 0;
  for (auto _ : state) {
    auto page = ws.db().production_filtered(offset, 40, std::nullopt, std::nullopt, job);
    check(page.has_value() && !page->items.empty());
    total = page->total;
    benchmark::DoNotOptimize(page->items.data());
  }
  state.counters["total"] = static_cast<double>(total);
}
BENCHMARK_CAPTURE(BM_ProductionPage, first_page, false, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProductionPage, deep_page, true, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ProductionPage, one_job, false, true)->Unit(benchmark::kMillisecond);

void BM_ApproveRun(benchmark::State& state) {
  auto& ws = workspace();
  for (auto _ : state) {
    state.PauseTiming();
    // A new finished run on the workspace's own job, built with the clock paused so that only
    // approve_run is timed.
    std::string run_id = ws.finished_run(kApprovalPieces, ws.job_id());
    std::vector<Allocation> allocations;
    for (int i = 0; i < kApprovalPieces; ++i) allocations.push_back({"bar-" + std::to_string(i), ws.supply_lot()});
    state.ResumeTiming();
    check(ws.db().approve_run(run_id, allocations).has_value());
  }
  state.counters["pieces"] = kApprovalPieces;
}
// A fixed five iterations, each adding 5,000 more reservations on supply_lot().
BENCHMARK(BM_ApproveRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
