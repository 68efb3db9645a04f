#pragma once
// One solve from a read input document to a finished result document.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "nesting_2d_wasm/model.hpp"
#include "nesting_2d_wasm/solver/working_model.hpp"

namespace nesting_2d_wasm::solver {

using ResultCallback = std::function<void(const model::NestingResult&)>;

// Never fails: every problem is reported inside the result. Throws InputRefused
// only for a request too large to work on (the entry reports it).
model::NestingResult solve_internal(const NestingInput& input, bool allow_resolve,
                                    const ResultCallback* snapshot_callback,
                                    SolveStatistics* statistics = nullptr);

// The part of a time limit kept back from the search for checking and writing out
// the result (see result_writing_ms), never more than a quarter of the limit.
double finishing_reserve_ms(const NestingInput& input, double time_limit_ms);

// Offers layouts to the caller's snapshot callback: only layouts with a sheet that
// are better than the last one sent and pass every check go out, and only while one
// can still be written out before the solve's deadline. Past it the result follows
// at once, and one more copy of a large layout would only make the run end later
// than its time limit.
class SnapshotPublisher {
 public:
  SnapshotPublisher(const SolveContext& context, const std::vector<std::string>& warnings, double start_ms,
                    double deadline_ms, const ResultCallback* callback);

  bool enabled() const { return callback_ != nullptr; }
  void publish(const CandidateSolution& candidate, std::uint64_t strategies_attempted);

 private:
  const SolveContext& context_;
  const std::vector<std::string>& warnings_;
  double start_ms_;
  double deadline_ms_;
  double writing_ms_;  // what one copy takes to check and write
  const ResultCallback* callback_;
  std::optional<CandidateSolution> last_published_;
};

}  // namespace nesting_2d_wasm::solver
