#pragma once
#include <cstdint>
#include <string_view>

namespace trv::core::portable {

// Header of a portable project file.
inline constexpr std::string_view kFormat = "trevamorix.desktop.project";
inline constexpr std::int64_t kVersion = 1;

}  // namespace trv::core::portable
