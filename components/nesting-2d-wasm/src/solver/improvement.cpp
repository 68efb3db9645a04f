#include "nesting_2d_wasm/solver/improvement.hpp"

namespace nesting_2d_wasm::solver {

void run_improvement_stage(SolveContext& context, CandidateSolution& best, double deadline_ms,
                           bool allow_resolve, bool& timed_out) {
  (void)context;
  (void)best;
  (void)deadline_ms;
  (void)allow_resolve;
  (void)timed_out;
}

}  // namespace nesting_2d_wasm::solver
