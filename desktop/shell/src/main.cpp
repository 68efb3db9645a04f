// trevamorix-desktop: the desktop program's entry.
#include <cstring>

#include "desktop_shell.hpp"
#include "env_fixup.hpp"
#include "trv/app/application_core.hpp"
#include "trv/common/panic.hpp"

int main(int argc, char** argv) {
  trv::shell::apply_environment_fixup();
  // A WebDriver starts the program with this one argument; nothing else is read.
  trv::shell::ShellOptions options{.automation = argc == 2 && std::strcmp(argv[1], "--automation") == 0};
  int status = trv::kPanicExitStatus;
  trv::catch_panic([&] {
    trv::app::ApplicationCore core;
    status = trv::shell::run(core, options);
  });
  return status;
}
