#pragma once
// The dispatcher of data requests: every request holds the database lock for its
// whole length (a restore takes the runner slot first), so requests run one after
// another. The reply is a JSON value; callers write it with sorted keys.
#include "trv/app/app_state.hpp"
#include "trv/app/request.hpp"
#include "trv/common/json.hpp"

namespace trv::app {

Result<json::Value> handle_request(AppState& state, Request request);

}  // namespace trv::app
