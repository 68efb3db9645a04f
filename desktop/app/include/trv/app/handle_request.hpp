#pragma once
// The dispatcher of data requests: every request holds the database lock for its
// whole length (a restore takes the runner slot first), so requests run one after
// another. The reply is a JSON value, which callers write with sorted keys once every
// lock is free again (reply_text); the largest lists come as that text already,
// written as their rows were read.
#include <string>
#include <variant>

#include "trv/app/app_state.hpp"
#include "trv/app/request.hpp"
#include "trv/common/json.hpp"

namespace trv::app {

struct ReplyText {
  std::string text;
};
using Reply = std::variant<json::Value, ReplyText>;

Result<Reply> handle_request(AppState& state, Request request);

// The reply's JSON text, keys in ascending byte order at every depth.
std::string reply_text(Reply reply);

}  // namespace trv::app
