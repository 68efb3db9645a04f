// Wire texts of the document enumerations.
#include "nesting_2d_wasm/model.hpp"

namespace nesting_2d_wasm::model {

// Gives the text the input reader accepts for each quality.
std::string_view wire_name(NestingQuality value) {
  switch (value) {
    case NestingQuality::Fast: return "fast";
    case NestingQuality::Balanced: return "balanced";
    case NestingQuality::BestWithinTime: return "best_within_time";
  }
  // Reached only for a value outside the declared enumerators, for example one made by a cast.
  return "fast";
}

std::string_view wire_name(NestingObjective value) {
  switch (value) {
    case NestingObjective::FewestSheets: return "fewest_sheets";
    case NestingObjective::LowestCost: return "lowest_cost";
    case NestingObjective::ReusableRemnants: return "reusable_remnants";
  }
  return "fewest_sheets";
}

// Gives the wire text of each unplaced reason.
std::string_view wire_name(UnplacedReason value) {
  switch (value) {
    case UnplacedReason::NoCompatibleSheet: return "no_compatible_sheet";
    case UnplacedReason::TooLarge: return "too_large";
    case UnplacedReason::StockExhausted: return "stock_exhausted";
    case UnplacedReason::TimeLimit: return "time_limit";
  }
  // An unknown reason is written as "too_large".
  return "too_large";
}

std::string_view wire_name(SolverStatus value) {
  switch (value) {
    case SolverStatus::Completed: return "completed";
    case SolverStatus::TimedOut: return "timed_out";
    case SolverStatus::Cancelled: return "cancelled";
    case SolverStatus::Failed: return "failed";
  }
  // An unknown status is written as "failed", so the document never claims success for it.
  return "failed";
}

}  // namespace nesting_2d_wasm::model
