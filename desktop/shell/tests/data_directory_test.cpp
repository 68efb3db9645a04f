#include "data_directory.hpp"

#include <gtest/gtest.h>

#include <map>

namespace trv::shell {
namespace {

EnvLookup table(std::map<std::string, std::string> values) {
  return [values = std::move(values)](const char* name) -> std::optional<std::string> {
    auto found = values.find(name);
    if (found == values.end()) return std::nullopt;
    return found->second;
  };
}

TEST(DataDirectory, UsesAnAbsoluteXdgDataHomeElseTheHomeDirectory) {
  EXPECT_EQ(data_directory(table({{"XDG_DATA_HOME", "/d"}, {"HOME", "/h"}})),
            std::filesystem::path("/d/com.halvorstane.trevamorix.desktop"));
  EXPECT_EQ(data_directory(table({{"XDG_DATA_HOME", "rel"}, {"HOME", "/h"}})),
            std::filesystem::path("/h/.local/share/com.halvorstane.trevamorix.desktop"));
  EXPECT_EQ(data_directory(table({{"HOME", "/h"}})),
            std::filesystem::path("/h/.local/share/com.halvorstane.trevamorix.desktop"));
  EXPECT_EQ(web_storage_directory("/d/app"), std::filesystem::path("/d/app/webview"));
}

}  // namespace
}  // namespace trv::shell
