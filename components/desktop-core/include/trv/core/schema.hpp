#pragma once
// The fixed schema scripts, one per version; each ends by setting user_version.
#include <cstdint>
#include <string_view>

namespace trv::core::schema {

inline constexpr std::int64_t kCurrentVersion = 4;
inline constexpr std::int64_t kApplicationId = 1414682200;

extern const std::string_view kVersion1;
extern const std::string_view kVersion2;
extern const std::string_view kVersion3;
extern const std::string_view kVersion4;

}  // namespace trv::core::schema
