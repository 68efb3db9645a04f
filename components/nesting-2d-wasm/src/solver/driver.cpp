/*
 * Runs a nesting solve within a time budget. It first runs one construction pass, then, depending
 * on quality, more passes that vary the part order, profile and exhaustive search, keeping
 * whichever candidate is_better ranks higher. With BestWithinTime and every part placed, the
 * improvement stage follows. SnapshotPublisher sends intermediate results to an optional callback,
 * but only when they beat the last one sent and pass the invariant check. The deadline is the time
 * limit minus a reserve for writing the result, and finalize turns the best candidate into the
 * returned result.
 */
#include "nesting_2d_wasm/solver/driver.hpp"

#include <algorithm>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/compare.hpp"
#include "nesting_2d_wasm/solver/construction.hpp"
#include "nesting_2d_wasm/solver/finalize.hpp"
#include "nesting_2d_wasm/solver/improvement.hpp"
#include "nesting_2d_wasm/solver/order.hpp"

namespace nesting_2d_wasm::solver {
namespace {

using model::NestingQuality;

// Describes what a construction pass would do: its instance order, profile and exhaustive flag.
// Under BestWithinTime, a pass whose key equals an earlier one is skipped.
struct PassKey {
  std::vector<PartInstance> order;
  unsigned profile = 0;
  bool exhaustive = false;
  friend bool operator==(const PassKey&, const PassKey&) = default;
};

// Pass k uses order mode k mod 4, so passes 0 and 4 share an order mode. The profile is 0 for
// LowestCost and otherwise k−3 from pass 3 on. Passes 4 and later are exhaustive. Example: k=5
// under another objective gives mode 1, profile 2, exhaustive.
PassKey pass_key(const SolveContext& context, unsigned k) {
  PassKey key;
  key.order = ordered_instance_key(context.instances, context.definitions, k % 4);
  key.profile = context.objective == NestingObjective::LowestCost ? 0 : (k >= 3 ? k - 3 : 0);
  key.exhaustive = k >= 4;
  return key;
}

unsigned pass_count(NestingQuality quality) {
  switch (quality) {
    case NestingQuality::Fast: return 1;
    case NestingQuality::Balanced: return 2;
    case NestingQuality::BestWithinTime: return 8;
  }
  // Reached only for a quality value outside the listed cases.
  return 1;
}

}  // namespace

// The estimated writing time, capped at a quarter of the limit. A 1000 ms limit with a 400 ms
// estimate gives a 250 ms reserve.
double finishing_reserve_ms(const NestingInput& input, double time_limit_ms) {
  return std::min(result_writing_ms(input), 0.25 * time_limit_ms);
}

SnapshotPublisher::SnapshotPublisher(const SolveContext& context, const std::vector<std::string>& warnings,
                                     double start_ms, double deadline_ms, const ResultCallback* callback)
    : context_(context),
      warnings_(warnings),
      start_ms_(start_ms),
      deadline_ms_(deadline_ms),
      writing_ms_(callback != nullptr ? result_writing_ms(context.input) : 0.0),
      callback_(callback) {}

void SnapshotPublisher::publish(const CandidateSolution& candidate, std::uint64_t strategies_attempted) {
  if (callback_ == nullptr || candidate.sheets.empty()) return;
  // A copy that cannot be written out before the deadline is not begun: the result
  // follows at the deadline, and the copy would only hold it back.
  if (now_ms() + writing_ms_ >= deadline_ms_) return;
  // Keeps the snapshots an improving sequence: a candidate that is_better does not rank above the
  // last one sent is dropped.
  if (last_published_ && !is_better(candidate, *last_published_, context_)) return;
  // The cheap invariant check runs before finalize, so failing candidates skip that work.
  if (!solution_invariant_errors(candidate, context_).empty()) return;
  model::NestingResult result = finalize(context_, candidate, warnings_, strategies_attempted, false,
                                         std::max(now_ms() - start_ms_, 0.0));
  if (!result.solver.invariants_valid) return;
  (*callback_)(result);
  // Recorded only after the callback has been given the result.
  last_published_ = candidate;
}

model::NestingResult solve_internal(const NestingInput& input, bool allow_resolve,
                                    const ResultCallback* snapshot_callback, SolveStatistics* statistics) {
  const double start_ms = now_ms();
  // A time limit of 0 is treated as 1 ms.
  const double time_limit =
      input.options.time_limit_ms == 0 ? 1.0 : static_cast<double>(input.options.time_limit_ms);
  // Example: a 2000 ms limit with a 100 ms reserve puts the deadline 1900 ms after start.
  const double deadline_ms = start_ms + time_limit - finishing_reserve_ms(input, time_limit);

  SolveContext context(input, deadline_ms);
  context.statistics = statistics;
  std::vector<std::string> warnings = context.warnings;
  SnapshotPublisher publisher(context, warnings, start_ms, deadline_ms, snapshot_callback);

  const bool best_within_time = input.options.quality == NestingQuality::BestWithinTime;
  const unsigned passes = pass_count(input.options.quality);
  double next_snapshot_ms = start_ms;
  std::uint64_t strategies_attempted = 0;
  std::vector<PassKey> tried_pass_keys;

  // First-pass snapshots report one strategy. Later ones read strategies_attempted by reference,
  // so they carry the count at the moment they are sent.
  const SolutionCallback first_pass_callback = [&](CandidateSolution s) { publisher.publish(s, 1); };
  const SolutionCallback later_pass_callback = [&](CandidateSolution s) {
    publisher.publish(s, strategies_attempted);
  };

  CandidateSolution best =
      run_single(context, deadline_ms, 0, next_snapshot_ms, publisher.enabled(), first_pass_callback);
  bool timed_out = best.timed_out;
  // The first pass's key is recorded so a later identical pass is skipped.
  if (best_within_time) tried_pass_keys.push_back(pass_key(context, 0));
  strategies_attempted = 1;
  // The first pass is both a trial and accepted, since it becomes the initial best.
  context.count_trial(&SolveStatistics::construction);
  context.count_accepted(&SolveStatistics::construction);

  if (passes > 1) {
    const double forty_percent_ms = start_ms + 0.4 * time_limit;
    for (unsigned k = 1; k < passes; ++k) {
      if (best_within_time) {
        PassKey key = pass_key(context, k);
        // A skipped duplicate neither counts as a strategy nor checks the clock.
        if (std::find(tried_pass_keys.begin(), tried_pass_keys.end(), key) != tried_pass_keys.end()) continue;
        tried_pass_keys.push_back(std::move(key));
      }
      if (now_ms() >= deadline_ms) {
        timed_out = true;
        break;
      }
      double pass_deadline = deadline_ms;
      // Once the best places every part on at least two sheets, passes from k=2 on end at 40% of
      // the limit, so the rest of the limit remains for the improvement stage.
      if (best_within_time && k >= 2 && best.unplaced.empty() && best.sheets.size() >= 2) {
        pass_deadline = forty_percent_ms;
      }
      // Reaching only the 40% cap ends the passes without marking the solve as timed out.
      if (now_ms() >= pass_deadline) break;
      ++strategies_attempted;
      context.count_trial(&SolveStatistics::construction);
      CandidateSolution candidate =
          run_single(context, pass_deadline, k, next_snapshot_ms, publisher.enabled(), later_pass_callback);
      // A pass cut off by the 40% cap marks a timeout only if the solve deadline has also passed.
      const bool contributes_time_out = candidate.timed_out && now_ms() >= deadline_ms;
      if (is_better(candidate, best, context)) {
        best = std::move(candidate);
        context.count_accepted(&SolveStatistics::construction);
      }
      timed_out = timed_out || contributes_time_out;
    }
  }

  if (statistics) statistics->construction.elapsed_ms = now_ms() - start_ms;
  if (best_within_time && best.unplaced.empty() && now_ms() < deadline_ms) {
    run_improvement_stage(context, best, deadline_ms, allow_resolve, timed_out);
  }

  // The final best is published before warnings are moved into finalize.
  publisher.publish(best, strategies_attempted);
  return finalize(context, std::move(best), std::move(warnings), strategies_attempted, timed_out,
                  std::max(now_ms() - start_ms, 0.0));
}

}  // namespace nesting_2d_wasm::solver
