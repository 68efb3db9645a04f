#pragma once
// The grouped half of the linear path: one optimizer run per material group, the
// group results annotated and merged into one result.
#include <string>

#include "kerfwork/linear.hpp"
#include "trv/common/json.hpp"

namespace kerfwork::linear::detail {

// The JSON reader's message for text that does not parse.
trv::Result<trv::json::Value> parse_document(std::string_view text);

// The combined result of a grouped input (already validated), written with sorted keys.
trv::Result<std::string> optimize_grouped(const trv::json::Value& input, const Engine& engine);

}  // namespace kerfwork::linear::detail
