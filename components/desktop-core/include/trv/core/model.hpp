#pragma once
// Records of the desktop core and the helpers every record operation uses.
#include "trv/common/clock.hpp"
#include "trv/common/error.hpp"
#include "trv/common/ids.hpp"

namespace trv::core {

using trv::AppError;
using trv::Result;
// A fresh record id: random version-4 UUID, 36 lower-case characters.
using trv::id;
// The current UTC time as RFC 3339 text with the offset +00:00.
using trv::now;

}  // namespace trv::core
