// Test helper: the desktop shell with a core whose setup fails with the given text,
// so the start-up failure path (log entry, standard error, exit status) can be checked
// without a database.
#include <string>

#include "desktop_shell.hpp"
#include "main_thread.hpp"
#include "startup.hpp"

namespace {

class FailingCore final : public trv::app::PageCommands {
 public:
  explicit FailingCore(std::string text) : text_(std::move(text)) {}
  std::expected<void, std::string> setup() override { return std::unexpected(text_); }
  bool handle(trv::app::PageCall) override { return false; }
  void window_destroyed() override {}

 private:
  std::string text_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  FailingCore core(argv[1]);
  return trv::shell::run(core, {});
}
