// Main-thread time of `optimization_preview` for an interim layout of 2,000
// placements: the command goes through the application core's router exactly as a
// window's call does, reads the newest preview file of the active run, parses it and
// writes it back with sorted keys. Prints the file size and the time per call.
//
// Usage: runner_preview_bench [placements] [calls]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "trv/app/application_core.hpp"
#include "trv/common/json.hpp"
#include "trv/common/process.hpp"
#include "interim_layout.hpp"

namespace fs = std::filesystem;
using namespace trv;

using trv::bench::layout_with;

int main(int argc, char** argv) {
  const int placements = argc > 1 ? std::atoi(argv[1]) : 2000;
  const int calls = argc > 2 ? std::atoi(argv[2]) : 50;

  char pattern[] = "/tmp/trv-preview-bench-XXXXXX";
  if (::mkdtemp(pattern) == nullptr) return 1;
  const fs::path home = pattern;
  int status = 0;
  {
    app::SetupOptions options;
    options.env = [home](const char* name) -> std::optional<std::string> {
      if (std::string(name) == "XDG_DATA_HOME") return (home / "data").string();
      return std::nullopt;
    };
    app::ApplicationCore core(options);
    if (auto ready = core.setup(); !ready) {
      std::fprintf(stderr, "setup failed: %s\n", ready.error().c_str());
      return 1;
    }
    // A stand-in worker keeps the run active while the previews are read.
    auto worker = process::Child::spawn(process::SpawnRequest{"/bin/sleep", {"600"}});
    if (!worker) return 1;
    app::ActiveRun run;
    run.run_id = "bench-run";
    run.child = std::make_shared<PoisonableMutex<process::Child>>(std::move(*worker));
    const fs::path run_dir = core.state()->runs_root / run.run_id;
    fs::create_directories(run_dir);
    const std::string layout = layout_with(placements);
    {
      std::FILE* file = std::fopen((run_dir / "preview-000001.json").c_str(), "wb");
      std::fwrite(layout.data(), 1, layout.size(), file);
      std::fclose(file);
    }
    **core.state()->active_run.lock() = run;

    std::vector<double> millis;
    std::size_t reply_size = 0;
    for (int i = 0; i < calls; ++i) {
      app::PageCall call;
      call.command = "optimization_preview";
      call.args_json = R"({"runId":"bench-run"})";
      call.reply = [&](app::PageAnswer answer) { reply_size = answer ? answer->size() : 0; };
      const auto begin = std::chrono::steady_clock::now();
      core.handle(std::move(call));
      const auto end = std::chrono::steady_clock::now();
      millis.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
    }
    std::sort(millis.begin(), millis.end());
    if (reply_size == 0) status = 1;
    std::printf("optimization_preview: %d placements, preview file %.1f KiB, reply %.1f KiB\n", placements,
                layout.size() / 1024.0, reply_size / 1024.0);
    std::printf("main-thread time over %d calls: median %.2f ms, p95 %.2f ms, max %.2f ms (target under 30 ms)\n",
                calls, millis[millis.size() / 2], millis[millis.size() * 95 / 100], millis.back());
    **core.state()->active_run.lock() = std::nullopt;
  }
  std::error_code ignored;
  fs::remove_all(home, ignored);
  return status;
}
