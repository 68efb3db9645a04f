#pragma once
// Statements run for one record with its id as their only parameter: the checks that
// refuse a change to it, and the steps that carry the change out.
#include <span>
#include <string_view>

#include "trv/common/error.hpp"
#include "trv/core/sqlite.hpp"

namespace trv::core {

// A query that answers non-zero when the change must not be made, and why.
struct Refusal {
  std::string_view sql;
  std::string_view message;
};

// Fails with the message of the first refusal whose query answers non-zero for `id`.
Result<void> check_refusals(sql::Connection& conn, std::span<const Refusal> refusals, std::string_view id);

// Runs the statements in order for `id`, stopping at the first failure.
Result<void> execute_each(sql::Connection& conn, std::span<const std::string_view> statements,
                          std::string_view id);

}  // namespace trv::core
