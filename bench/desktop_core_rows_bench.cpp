// Row paging, row saves and snapshots of the desktop database at workshop sizes:
// a page of 100 rows among 100,000 (first and last, with and without a filter),
// a save of 1,000 upserted rows, the snapshot of a task with 10,000 rows, and the snapshot
// Optimize reads of a task with 50,000 rows right after a save, written as its reply text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "desktop_core_workspace.hpp"

namespace {

class Workspace : public trv_bench::DatabaseWorkspace {
 public:
  // A task holding `count` part rows shaped like the page's linear rows.
  std::string task_with_rows(std::int64_t count) {
    auto task = db().create_task(job_id(), "Rows " + std::to_string(count), "1d", trv::json::Value());
    if (!task) std::abort();
    trv::core::RowPatch patch;
    for (std::int64_t i = 0; i < count; ++i) patch.upserts.push_back(row(i, i % 10 == 0 ? "HEA 200" : "IPE 100"));
    if (!db().patch_rows(task->id, 0, patch)) std::abort();
    return task->id;
  }

  static trv::core::TaskRow row(std::int64_t i, const char* profile) {
    trv::json::Object data;
    data.set("label", "Part " + std::to_string(i));
    data.set("length", trv::json::Value(1000.0 + static_cast<double>(i % 5000)));
    data.set("quantity", trv::json::Value(1 + i % 7));
    data.set("profile", profile);
    return trv::core::TaskRow{"row-" + std::to_string(i), "parts", i, trv::json::Value(std::move(data))};
  }
};

Workspace& workspace() {
  static Workspace instance;
  return instance;
}

const std::string& large_task() {
  static const std::string id = workspace().task_with_rows(100'000);
  return id;
}

void BM_RowsPage(benchmark::State& state, bool last_page, const char* filter) {
  const std::string& task = large_task();
  auto total = workspace().db().rows(task, "parts", filter, 0, 1);
  std::int64_t offset = last_page ? std::max<std::int64_t>(0, total->total - 100) : 0;
  for (auto _ : state) {
    auto page = workspace().db().rows(task, "parts", filter, offset, 100);
    if (!page) state.SkipWithError(page.error().message.c_str());
    benchmark::DoNotOptimize(page);
  }
  state.counters["total"] = static_cast<double>(total->total);
}
BENCHMARK_CAPTURE(BM_RowsPage, first_unfiltered, false, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsPage, last_unfiltered, true, "")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsPage, first_filtered, false, "HEA")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_RowsPage, last_filtered, true, "HEA")->Unit(benchmark::kMillisecond);

void BM_PatchRows1000Upserts(benchmark::State& state) {
  std::string task = workspace().task_with_rows(1000);
  std::int64_t revision = 1;
  trv::core::RowPatch patch;
  for (std::int64_t i = 0; i < 1000; ++i) patch.upserts.push_back(Workspace::row(i, "UPN 120"));
  for (auto _ : state) {
    auto saved = workspace().db().patch_rows(task, revision, patch);
    if (!saved) state.SkipWithError(saved.error().message.c_str());
    revision = saved.value_or(revision);
  }
}
BENCHMARK(BM_PatchRows1000Upserts)->Unit(benchmark::kMillisecond);

void BM_Snapshot10000Rows(benchmark::State& state) {
  static const std::string task = workspace().task_with_rows(10'000);
  for (auto _ : state) {
    auto snapshot = workspace().db().snapshot(task);
    if (!snapshot) state.SkipWithError(snapshot.error().message.c_str());
    benchmark::DoNotOptimize(snapshot);
  }
}
BENCHMARK(BM_Snapshot10000Rows)->Unit(benchmark::kMillisecond);

// Optimize saves the pending edits and then reads the whole task: one row changed, then the
// snapshot with its reply text (the part the page waits for before building the input).
void BM_Snapshot50000RowsAfterSave(benchmark::State& state) {
  static const std::string task = workspace().task_with_rows(50'000);
  std::int64_t revision = 1;
  std::int64_t bytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    trv::core::RowPatch patch;
    patch.upserts.push_back(Workspace::row(revision, "UPN 160"));
    auto saved = workspace().db().patch_rows(task, revision, patch);
    if (!saved) state.SkipWithError(saved.error().message.c_str());
    revision = saved.value_or(revision);
    state.ResumeTiming();
    auto snapshot = workspace().db().snapshot(task);
    if (!snapshot) state.SkipWithError(snapshot.error().message.c_str());
    std::string reply = trv::json::write(*snapshot);
    bytes = static_cast<std::int64_t>(reply.size());
    benchmark::DoNotOptimize(reply);
  }
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_Snapshot50000RowsAfterSave)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
