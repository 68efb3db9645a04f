#pragma once
// The application core the test host serves. Until the core's router is part of the
// build, a stand-in refuses every page command the way the window's stand-in does.
#include <array>
#include <string_view>

#include "trv/app/page_commands.hpp"

namespace trv::testhost {

class Core final : public app::PageCommands {
 public:
  std::expected<void, std::string> setup() override { return {}; }
  bool handle(app::PageCall call) override {
    static constexpr std::array<std::string_view, 5> kCommands{
        "command", "start_optimization", "cancel_optimization", "stop_and_keep_optimization", "optimization_preview"};
    for (std::string_view name : kCommands) {
      if (call.command == name) {
        call.reply(std::unexpected(std::string(
            "The application core is not part of this build, so this command cannot run yet.")));
        return true;
      }
    }
    return false;
  }
  void window_destroyed() override {}
};

}  // namespace trv::testhost
