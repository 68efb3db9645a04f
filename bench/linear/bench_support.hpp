#pragma once
// Shared by the linear optimizer benchmarks: runs one input document in a child
// process of its own (so peak memory is that run's alone), timing the untimed
// greedy stage separately from the whole call, and runs several children at once.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "driver.hpp"
#include "optimizer_wasm/optimizer.hpp"
#include "preparation.hpp"
#include "trv/common/json.hpp"

namespace linear_bench {

struct Figures {
  long long bars = -1;
  long long unplaced = 0;
  long long search_ms = 0;
  long long explored = 0;
  double wall_ms = 0;
  double greedy_ms = 0;  // preparation and the greedy stage, run once more on their own
  double peak_mb = 0;
  char status[16] = {};
  char first_warning[96] = {};
};

inline Figures run_once(const std::string& input) {
  Figures f;
  if (auto read = optimizer_wasm::read_optimize_input(input)) {
    const auto start = std::chrono::steady_clock::now();
    optimizer_wasm::PreparedJob job = optimizer_wasm::prepare_job(*read);
    optimizer_wasm::run_greedy_stage(job);
    f.greedy_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  }
  const auto start = std::chrono::steady_clock::now();
  const std::string result = optimizer_wasm::optimize_cut_plan(input);
  f.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  auto parsed = trv::json::parse(result);
  if (!parsed) return f;
  if (const auto* summary = parsed->get("summary")) {
    if (const auto* v = summary->get("stockPiecesUsed")) f.bars = v->as_i64().value_or(-1);
    if (const auto* v = summary->get("totalUnplacedCuts")) f.unplaced = v->as_i64().value_or(0);
  }
  if (const auto* v = parsed->get("searchTimeMs")) f.search_ms = v->as_i64().value_or(0);
  if (const auto* v = parsed->get("exploredStates")) f.explored = v->as_i64().value_or(0);
  if (const auto* v = parsed->get("solverStatus"); v && v->as_string())
    std::snprintf(f.status, sizeof f.status, "%s", v->as_string()->c_str());
  if (const auto* w = parsed->get("warnings"); w && w->as_array() && !w->as_array()->empty())
    if (const auto* text = w->as_array()->front().as_string())
      std::snprintf(f.first_warning, sizeof f.first_warning, "%s", text->c_str());
  return f;
}

// Runs every input, `jobs` children at a time; answers the figures in input order.
inline std::vector<Figures> run_all(const std::vector<std::string>& inputs, int jobs) {
  struct Running {
    pid_t pid;
    int fd;
    std::size_t index;
  };
  std::vector<Figures> figures(inputs.size());
  std::vector<Running> running;
  std::size_t next = 0, done = 0;
  while (done < inputs.size()) {
    while (next < inputs.size() && running.size() < static_cast<std::size_t>(std::max(jobs, 1))) {
      int fds[2];
      if (pipe(fds) != 0) return figures;
      const pid_t pid = fork();
      if (pid == 0) {
        close(fds[0]);
        const Figures f = run_once(inputs[next]);
        (void)!write(fds[1], &f, sizeof f);
        _exit(0);
      }
      close(fds[1]);
      running.push_back({pid, fds[0], next++});
    }
    int status = 0;
    rusage usage{};
    const pid_t pid = wait4(-1, &status, 0, &usage);
    auto it = std::find_if(running.begin(), running.end(), [&](const Running& r) { return r.pid == pid; });
    if (it == running.end()) continue;
    Figures f;
    if (read(it->fd, &f, sizeof f) == static_cast<ssize_t>(sizeof f)) figures[it->index] = f;
    figures[it->index].peak_mb = usage.ru_maxrss / 1024.0;
    close(it->fd);
    running.erase(it);
    ++done;
  }
  return figures;
}

// Time the search stages took beyond their shared budget: the whole call minus
// the untimed preparation and greedy stage, against the limit.
inline double search_overrun_ms(const Figures& f, long long limit_ms) {
  return std::max(0.0, f.wall_ms - f.greedy_ms - static_cast<double>(limit_ms));
}

}  // namespace linear_bench
