#pragma once
// Reading environment variables through one seam so the start-up rules can be tested
// with tables instead of the process environment. A variable that is set to the
// empty text is present (an empty string), not missing.
#include <functional>
#include <optional>
#include <string>

namespace trv::shell {

using EnvLookup = std::function<std::optional<std::string>(const char* name)>;

// The process environment, read as raw bytes.
EnvLookup process_environment();

}  // namespace trv::shell
