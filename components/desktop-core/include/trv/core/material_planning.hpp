#pragma once
// Material planning's free functions: which runs may feed the requirements of a job,
// and where a linear input keeps its material specs. The computation and
// the saved plans are methods of Database (db.hpp).
#include <optional>
#include <vector>

#include "trv/common/error.hpp"
#include "trv/common/json.hpp"
#include "trv/core/model.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

using trv::MaterialRequirement;
using trv::MaterialRequirements;
using trv::PlanningTask;

// True for an approved, in-production or completed run made from the current
// revision of a task that is neither superseded nor cancelled.
bool usable(const Task& task, const Run& run);

// True when a linear solver input carries per-row material specs:
// `groupingVersion` is the integer 1 (1.0 does not count).
bool grouped(const json::Value& input);

// The run whose result stands for the task in material planning, from its runs
// newest first. A task past draft counts the run that carries its production
// (approved, in production, or completed with reservations), so stock already
// reserved for it is never needed a second time; otherwise, or when no run carries
// it, the newest usable run. None when no run is usable.
Result<std::optional<Run>> counting_run(sql::Connection& conn, const Task& task, const std::vector<Run>& runs);

}  // namespace trv::core
