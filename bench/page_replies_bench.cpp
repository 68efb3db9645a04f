// The page's largest replies at workshop size, from the call the host hands to the core
// to the reply text the core hands back (reading the request, the database, the JSON
// text): "lots" of all 100,000 lots, at once and in the pages of 2,000 the approval
// dialog asks for, the "snapshot" of a 50,000-row task, read after every save, the
// results panel's stock usage, which weighs every lot, and "result_page" of every
// planned bar of a 5,000-bar run. Beside each, the database read alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <future>
#include <limits>
#include <string>

#include "desktop_core_workspace.hpp"
#include "trv/app/application_core.hpp"
#include "trv/app/app_state.hpp"

namespace {

constexpr int kLots = 100'000;
constexpr int kTaskRows = 50'000;
constexpr int kPlannedBars = 5'000;
constexpr std::string_view kAllRecords = "9007199254740991";

void check(bool ok) {
  if (!ok) std::abort();
}

std::string json_text(std::string_view text) {
  std::string out;
  trv::json::write_string(out, text);
  return out;
}

// The application core over a data directory of its own, filled through its own
// requests the way the page fills it.
class Core {
 public:
  Core() {
    trv::app::SetupOptions options;
    const std::string data_home = (home_.path / "data").string();
    options.env = [data_home](const char* name) -> std::optional<std::string> {
      if (std::string_view(name) == "XDG_DATA_HOME") return data_home;
      return std::nullopt;
    };
    core_.emplace(std::move(options));
    check(core_->setup().has_value());
    const std::string job =
        id_of(request(R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Bench","data":{},"updatedAt":""}})"));
    receive_lots();
    task_ = id_of(request(R"({"type":"create_task","jobId":)" + json_text(job) +
                          R"(,"name":"Posts","kind":"1d","settings":{"material":"Steel","unit":"mm"}})"));
    fill_task();
    run_ = planned_run(job);
  }

  // The reply text of one data request; any refusal aborts.
  std::string request(const std::string& request_json) {
    std::promise<trv::app::PageAnswer> answered;
    trv::app::PageCall call{
        .command = "command",
        .args_json = R"({"request":)" + request_json + "}",
        .reply = [&answered](trv::app::PageAnswer answer) { answered.set_value(std::move(answer)); },
        .open_channel = nullptr,
    };
    check(core_->handle(std::move(call)));
    auto answer = answered.get_future().get();
    if (!answer) {
      std::fprintf(stderr, "request refused: %s\n", answer.error().c_str());
      std::abort();
    }
    return std::move(*answer);
  }

  // The database, held as a request holds it.
  auto lock_database() {
    auto locked = core_->state()->database.lock();
    check(locked.has_value());
    return locked;
  }

  const std::string& task() const { return task_; }
  const std::string& run() const { return run_; }

 private:
  static std::string id_of(const std::string& reply) {
    auto parsed = trv::json::parse(reply);
    check(parsed && parsed->get("id") && parsed->get("id")->is_string());
    return *parsed->get("id")->as_string();
  }

  // Lots as the inventory holds them: names, materials and racks of every kind, a
  // remnant with an outline now and then.
  void receive_lots() {
    const char* materials[] = {"Steel", "Aluminium", "Stainless", "Brass"};
    for (int batch = 0; batch < kLots / 10'000; ++batch) {
      std::string lots = "[";
      for (int i = batch * 10'000; i < (batch + 1) * 10'000; ++i) {
        if (lots.size() > 1) lots += ',';
        const bool remnant = i % 100 == 0;
        lots += R"({"id":"","name":"Lot )" + std::to_string(100'000 + i) + R"(","kind":"1d","material":")" +
                materials[i % 4] + R"(","grade":"S)" + std::to_string(235 + (i % 4) * 40) + R"(","profile":")" +
                std::to_string(20 + (i % 9) * 10) + "x" + std::to_string(20 + (i % 7) * 10) +
                R"(","length":)" + std::to_string(1000 + (i % 120) * 50) + R"(,"quantity":)" +
                std::to_string(1 + i % 40) + R"(,"reserved":0,"cost":)" + (i % 3 == 0 ? "12.5" : "null") +
                R"(,"location":"Rack )" + std::to_string(1 + i % 60) + R"(","isRemnant":)" +
                (remnant ? "true" : "false") + "}";
      }
      request(R"({"type":"import_stock","reason":"Stocktaking","lots":)" + lots + "]}");
    }
  }

  // Part rows with one stock row in 50, in saves of 5,000 as an import makes them.
  void fill_task() {
    for (int first = 0, revision = 0; first < kTaskRows; first += 5'000, ++revision) {
      std::string upserts = "[";
      for (int n = first; n < first + 5'000; ++n) {
        if (upserts.size() > 1) upserts += ',';
        const bool stock = n % 50 == 0;
        const std::string id = json_text("r" + std::to_string(n));
        upserts += R"({"id":)" + id + R"(,"section":")" + (stock ? "stock" : "parts") + R"(","position":)" +
                   std::to_string(n) + R"(,"data":{"id":)" + id + R"(,"label":")" + (stock ? "Bar " : "Part ") +
                   std::to_string(n + 1) + R"(","length":")" + std::to_string(200 + (n * 37) % 7000) +
                   R"(","quantity":")" + std::to_string(1 + n % 6) + R"(","priority":"","grade":"S355"}})";
      }
      request(R"({"type":"patch_rows","taskId":)" + json_text(task_) + R"(,"revision":)" + std::to_string(revision) +
              R"(,"patch":{"upserts":)" + upserts + R"(],"deletes":[]}})");
    }
  }

  // A completed run of 5,000 bars of 6 m, written as the runner stores a result.
  std::string planned_run(const std::string& job) {
    auto guard = lock_database();
    return trv_bench::completed_linear_run(**guard, job, kPlannedBars, "{}",
                                           R"("materialSpec":{"grade":"S235","material":"Steel","profile":"40x40"},)");
  }

  trv_bench::TemporaryFolder home_;
  std::optional<trv::app::ApplicationCore> core_;
  std::string task_;
  std::string run_;
};

Core& core() {
  static Core instance;
  return instance;
}

void reply(benchmark::State& state, const std::string& request_json) {
  auto& c = core();
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = c.request(request_json);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}

std::string lots_request() {
  return R"({"type":"lots","query":"","offset":0,"limit":)" + std::string(kAllRecords) + "}";
}
std::string snapshot_request() { return R"({"type":"snapshot","taskId":)" + json_text(core().task()) + "}"; }
std::string result_page_request() {
  return R"({"type":"result_page","summaryOnly":true,"runId":)" + json_text(core().run()) +
         R"(,"unplaced":false,"query":"","offset":0,"limit":)" + std::string(kAllRecords) + "}";
}

void BM_LotsReply(benchmark::State& state) { reply(state, lots_request()); }

// Every lot the way the approval dialog reads them now: pages of 2,000, one after another.
void BM_LotsPagedReplies(benchmark::State& state) {
  auto& c = core();
  constexpr int kPerRequest = 2'000;
  std::size_t bytes = 0;
  for (auto _ : state) {
    bytes = 0;
    for (int offset = 0; offset < kLots; offset += kPerRequest) {
      std::string text = c.request(R"({"type":"lots","query":"","offset":)" + std::to_string(offset) +
                                   R"(,"limit":)" + std::to_string(kPerRequest) + "}");
      bytes += text.size();
      benchmark::DoNotOptimize(text.data());
    }
  }
  state.counters["reply_MB"] = static_cast<double>(bytes) / 1e6;
}
void BM_SnapshotReply(benchmark::State& state) { reply(state, snapshot_request()); }
// The results panel's stock usage, which weighs every lot against the run's stock.
void BM_StockUsageReply(benchmark::State& state) {
  reply(state, R"({"type":"result_stock_usage","runId":)" + json_text(core().run()) + "}");
}
void BM_ResultPageReply(benchmark::State& state) { reply(state, result_page_request()); }

void BM_LotsRead(benchmark::State& state) {
  auto& c = core();
  auto guard = c.lock_database();
  auto& db = **guard;
  for (auto _ : state) {
    auto page = db.lots("", 0, std::numeric_limits<std::int64_t>::max());
    check(page.has_value() && page->total == kLots);
    benchmark::DoNotOptimize(page->items.data());
  }
}

void BM_SnapshotRead(benchmark::State& state) {
  auto& c = core();
  auto guard = c.lock_database();
  auto& db = **guard;
  for (auto _ : state) {
    auto snapshot = db.snapshot(c.task());
    check(snapshot.has_value());
    benchmark::DoNotOptimize(snapshot->is_object());
  }
}

BENCHMARK(BM_LotsRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LotsReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LotsPagedReplies)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SnapshotReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StockUsageReply)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ResultPageReply)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
