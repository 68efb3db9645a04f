/*
 * Runs the statements kept for one record, each bound to its id: refusal queries that stop a
 * change when any answers non-zero, and change statements run in order until one fails.
 */
#include "record_statements.hpp"

#include "pass.hpp"

namespace trv::core {

Result<void> check_refusals(sql::Connection& conn, std::span<const Refusal> refusals, std::string_view id) {
  for (const Refusal& refusal : refusals) {
    auto found = conn.query_i64(refusal.sql, id);
    if (!found) return pass(found);
    if (*found != 0) return fail(std::string(refusal.message));
  }
  return {};
}

Result<void> execute_each(sql::Connection& conn, std::span<const std::string_view> statements,
                          std::string_view id) {
  for (std::string_view statement : statements) {
    if (auto ran = conn.execute(statement, id); !ran) return pass(ran);
  }
  return {};
}

}  // namespace trv::core
