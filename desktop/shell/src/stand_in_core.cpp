#include "stand_in_core.hpp"

#include <array>
#include <string_view>

namespace trv::shell {

bool StandInCore::handle(app::PageCall call) {
  static constexpr std::array<std::string_view, 5> kCommands{
      "command", "start_optimization", "cancel_optimization", "stop_and_keep_optimization", "optimization_preview"};
  for (std::string_view name : kCommands) {
    if (call.command == name) {
      call.reply(std::unexpected(std::string(kStandInRefusal)));
      return true;
    }
  }
  return false;
}

}  // namespace trv::shell
