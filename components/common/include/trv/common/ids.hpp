#pragma once
#include <string>

namespace trv {
// A fresh random version-4 UUID, lower-case, hyphenated, 36 characters.
std::string id();
}  // namespace trv
