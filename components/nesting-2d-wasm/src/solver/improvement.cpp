/*
 * Improves a complete layout in a fixed order: sheet elimination, sheet substitution, two
 * ruin-and-recreate phases (local search, then right edge), and optionally a locked re-solve. Each
 * phase takes the best layout by move and hands back its result. If elimination or substitution
 * reaches the deadline, the stage ends at once with timed_out set. PhaseTimer adds each phase's
 * elapsed time to the matching statistics stage.
 */
#include "nesting_2d_wasm/solver/improvement.hpp"

#include <algorithm>
#include <optional>

#include "nesting_2d_wasm/solver/clock.hpp"
#include "nesting_2d_wasm/solver/locked_resolve.hpp"
#include "nesting_2d_wasm/solver/neighborhoods.hpp"
#include "nesting_2d_wasm/solver/ruin_recreate.hpp"
#include "nesting_2d_wasm/solver/sheet_phases.hpp"

namespace nesting_2d_wasm::solver {

namespace {

// Adds the time a phase took to its statistics when they are kept.
class PhaseTimer {
 public:
  // stage selects which StageStatistics member receives the time between construction and
  // destruction.
  PhaseTimer(const SolveContext& context, StageStatistics SolveStatistics::*stage)
      : context_(context), stage_(stage), start_(now_ms()) {}
  ~PhaseTimer() {
    if (context_.statistics) (context_.statistics->*stage_).elapsed_ms += now_ms() - start_;
  }

 private:
  const SolveContext& context_;
  StageStatistics SolveStatistics::*stage_;
  double start_;
};

}  // namespace

void run_improvement_stage(SolveContext& context, CandidateSolution& best, double deadline_ms,
                           bool allow_resolve, bool& timed_out) {
  // Held in an optional so it can be ended right after the phase and reused for substitution.
  std::optional<PhaseTimer> timer(std::in_place, context, &SolveStatistics::elimination);
  PhaseOutcome eliminated = eliminate_sheets(std::move(best), context, deadline_ms);
  timer.reset();
  best = std::move(eliminated.layout);
  if (eliminated.deadline_reached) {
    timed_out = true;
    return;
  }
  // Elimination may return without reaching the deadline even though no time is left.
  if (now_ms() < deadline_ms) {
    timer.emplace(context, &SolveStatistics::substitution);
    PhaseOutcome substituted = substitute_sheets(std::move(best), context, deadline_ms);
    timer.reset();
    best = std::move(substituted.layout);
    if (substituted.deadline_reached) {
      timed_out = true;
      return;
    }
  }
  // The two ruin-and-recreate calls run under their own caps; only the solve's own
  // deadline marks the run as timed out.
  const auto recreate_phase = [&](const NeighborhoodGenerator& generator, std::span<const RecreateProfile> profiles,
                                  double cap_ms, StageStatistics SolveStatistics::*stage) {
    // Each phase is skipped once the solve deadline has passed.
    if (!(now_ms() < deadline_ms)) return;
    const PhaseTimer phase_timer(context, stage);
    // Example: with 500 ms left and a 200 ms cap, the phase ends 200 ms from now.
    const double phase_deadline = std::min(deadline_ms, now_ms() + cap_ms);
    RuinRecreateOutcome outcome = improve_reusable_remnants_with_profiles(
        context, std::move(best), generator, phase_deadline, profiles, IMPROVEMENT_EVALUATION_BUDGET, stage);
    best = std::move(outcome.layout);
    if (outcome.deadline_reached) timed_out = timed_out || now_ms() >= deadline_ms;
  };
  recreate_phase(local_search_neighborhoods, LOCAL_SEARCH_PROFILES, LOCAL_SEARCH_CAP_MS,
                 &SolveStatistics::local_search);
  recreate_phase(right_edge_neighborhoods, RIGHT_EDGE_PROFILES, RIGHT_EDGE_CAP_MS, &SolveStatistics::right_edge);
  // Needs allow_resolve. Nested solves pass false, so they never start another re-solve.
  if (allow_resolve && now_ms() < deadline_ms) {
    const PhaseTimer phase_timer(context, &SolveStatistics::locked_resolve);
    best = improve_right_edge_with_locked_resolve(context, std::move(best), deadline_ms, allow_resolve);
  }
}

}  // namespace nesting_2d_wasm::solver
