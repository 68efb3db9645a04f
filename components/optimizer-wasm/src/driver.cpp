// The stage driver: preparation, multi-start greedy, then the search stages the
// solver mode, the goal and the job size call for, then result assembly.
#include "driver.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "greedy.hpp"
#include "optimizer_wasm/optimizer.hpp"
#include "result_assembly.hpp"
#include "search_stages.hpp"

namespace optimizer_wasm {
namespace {

constexpr Wide kLargeJobPassProduct = 2'000'000;
constexpr std::uint64_t kAutoExactMaxCuts = 28;
constexpr std::uint64_t kAutoExactMaxStock = 18;
constexpr std::uint64_t kExactSafetyLimit = 500;

const char* const kAutoSkipWarning =
    "Exact search was skipped in Auto mode because this job is large; Fast mode result is shown.";
const char* const kSafetyLimitWarning =
    "Exact search was not attempted because this job exceeds the browser safety limit.";

std::vector<ExpandedCutInternal> shortest_first(std::vector<ExpandedCutInternal> cuts) {
  std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) {
    if (a.length != b.length) return a.length < b.length;
    return a.sequence < b.sequence;
  });
  return cuts;
}

std::vector<ExpandedCutInternal> input_order(std::vector<ExpandedCutInternal> cuts) {
  std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
  return cuts;
}

std::vector<ExpandedCutInternal> priority_first(std::vector<ExpandedCutInternal> cuts) {
  std::sort(cuts.begin(), cuts.end(), [](const auto& a, const auto& b) {
    if (a.priority != b.priority) return a.priority < b.priority;
    if (a.length != b.length) return a.length > b.length;
    return a.sequence < b.sequence;
  });
  return cuts;
}

class StageDriver {
 public:
  explicit StageDriver(PreparedJob& job) : job_(job) {}

  OptimizeResult run() {
    best_ = run_greedy_stage(job_);
    const std::string status = decide_stages();
    return build_result(best_, job_, {status, time_spent_, explored_});
  }

 private:
  std::uint64_t remaining_budget() const {
    const std::uint64_t left = job_.time_limit_ms > time_spent_ ? job_.time_limit_ms - time_spent_ : 0;
    return std::max<std::uint64_t>(left, 1);
  }

  void account(const StageReport& report) {
    time_spent_ += report.elapsed_ms;
    explored_ += report.explored;
  }

  // A pattern stage's outcome: its placement replaces the best one, and is final
  // when the stage looked at everything.
  std::optional<std::string> adopt(StageReport report) {
    if (!report.placement) return std::nullopt;
    best_ = std::move(*report.placement);
    if (!report.exhaustive) return std::nullopt;
    return best_.complete() ? "optimal" : "best_found";
  }

  std::string decide_stages() {
    if (job_.cuts.empty() || job_.stock.empty()) return "not_attempted";
    if (job_.solver_mode == SolverMode::Fast) return "heuristic";

    if (job_.options.goal_kind != Goal::MinimizeCost) {
      // The proof settles total stock length, which is not what "fewest_stock" ranks first.
      if (job_.solver_mode == SolverMode::Optimal && job_.options.goal_kind != Goal::FewestStock &&
          best_.complete() && lower_stock_length_impossible(job_, best_))
        return "optimal";

      StageReport close_fit = close_fit_stage(job_, best_, close_fit_budget());
      account(close_fit);
      if (auto status = adopt(std::move(close_fit))) return *status;

      StageReport patterns = repeated_pattern_stage(job_, best_, remaining_budget());
      account(patterns);
      if (auto status = adopt(std::move(patterns))) return *status;
    }
    return exact_decision();
  }

  // A first target that cannot be realised would take the close-fit stage's whole
  // budget, and a later stage left with a single millisecond could make more time
  // give a worse plan than less. So the close-fit stage keeps at most half while a
  // later stage can still search, and the whole budget otherwise. A placement
  // short of stock is the exception: the repeated-pattern stage could only look
  // for a complete plan within the same stock, and the close-fit stage tries such
  // plans itself, one stock combination after another, least stock first.
  std::uint64_t close_fit_budget() const {
    const bool exact_runs = exact_fit() == ExactFit::Runs;
    const bool later_search = exact_runs || (best_.complete() && repeated_pattern_stage_may_search(job_));
    return later_search ? job_.time_limit_ms / 2 : job_.time_limit_ms;
  }

  enum class ExactFit { Runs, TooLargeForAuto, OverSafetyLimit };

  ExactFit exact_fit() const {
    const std::uint64_t cuts = job_.cuts.size();
    const std::uint64_t stock = job_.stock_piece_count;
    if (job_.solver_mode == SolverMode::Auto && (cuts > kAutoExactMaxCuts || stock > kAutoExactMaxStock))
      return ExactFit::TooLargeForAuto;
    if (cuts > kExactSafetyLimit || stock > kExactSafetyLimit) return ExactFit::OverSafetyLimit;
    return ExactFit::Runs;
  }

  std::string exact_decision() {
    switch (exact_fit()) {
      case ExactFit::TooLargeForAuto:
        job_.warnings.add(kAutoSkipWarning);
        return explored_ == 0 ? "heuristic" : "best_found";
      case ExactFit::OverSafetyLimit:
        job_.warnings.add(kSafetyLimitWarning);
        return explored_ == 0 ? "not_attempted" : "best_found";
      case ExactFit::Runs:
        break;
    }

    StageReport exact = exact_stage(job_, best_, remaining_budget());
    account(exact);
    if (exact.placement) best_ = std::move(*exact.placement);
    if (!exact.exhaustive) {
      job_.warnings.add("Exact search stopped after " + std::to_string(job_.time_limit_ms / 1000) +
                        " seconds; best result found is shown.");
      return "best_found";
    }
    return best_.complete() ? "optimal" : "best_found";
  }

  PreparedJob& job_;
  PlacementResult best_;
  std::uint64_t time_spent_ = 0;
  std::uint64_t explored_ = 0;
};

}  // namespace

PlacementResult run_greedy_stage(const PreparedJob& job) {
  auto greedy = [&](const std::vector<ExpandedCutInternal>& cuts, int mode) {
    return run_greedy(cuts, job.stock, job.definitions, job.kerf, job.options, mode);
  };
  auto score = [&](const PlacementResult& placement) {
    return score_placement(placement.plans, job.definitions, job.options.reusable_threshold);
  };

  PlacementResult best = greedy(job.cuts, 0);
  PlacementScore best_score = score(best);
  auto consider = [&](PlacementResult candidate) {
    PlacementScore candidate_score = score(candidate);
    if (is_better_score(candidate_score, best_score, job.options)) {
      best = std::move(candidate);
      best_score = candidate_score;
    }
  };

  const Wide passes = static_cast<Wide>(job.cuts.size()) * std::max<std::uint64_t>(job.stock_piece_count, 1);
  if (passes > kLargeJobPassProduct) {
    consider(greedy(job.cuts, 2));
    return best;
  }

  const std::array<int, 5> all_modes{0, 1, 2, 3, 4};
  const std::span<const int> modes(all_modes.data(),
                                   job.options.strategy == ScrapStrategy::MaterialOnly ? 4 : 5);
  // The first pass above already was the primary order in mode 0; running it again
  // gives the same placement, which can never be strictly better.
  for (int mode : modes)
    if (mode != 0) consider(greedy(job.cuts, mode));
  for (auto ordering : {shortest_first, input_order, priority_first}) {
    const std::vector<ExpandedCutInternal> cuts = ordering(job.cuts);
    for (int mode : modes) consider(greedy(cuts, mode));
  }
  return best;
}

OptimizeResult optimize_prepared(PreparedJob& job) { return StageDriver(job).run(); }

OptimizeResult optimize_with_progress(OptimizeInput input) {
  PreparedJob job = prepare_job(input);
  if (job.refusal) return error_result(*job.refusal);
  // The rows now live on as the job's texts; the document is not needed any more.
  input = OptimizeInput{};
  return optimize_prepared(job);
}

}  // namespace optimizer_wasm
