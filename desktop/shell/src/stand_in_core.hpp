#pragma once
// Stands in for the application core until the real command router is linked: setup
// succeeds without touching any file and every page command is refused.
#include "trv/app/page_commands.hpp"

namespace trv::shell {

inline constexpr const char* kStandInRefusal =
    "The application core is not part of this build, so this command cannot run yet.";

class StandInCore final : public app::PageCommands {
 public:
  std::expected<void, std::string> setup() override { return {}; }
  bool handle(app::PageCall call) override;
  void window_destroyed() override {}
};

}  // namespace trv::shell
