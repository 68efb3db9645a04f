// trevamorix-desktop: the desktop program's entry.
#include <cstring>

#include "desktop_shell.hpp"
#include "env_fixup.hpp"
#include "main_thread.hpp"
#include "stand_in_core.hpp"
#include "startup.hpp"

int main(int argc, char** argv) {
  trv::shell::apply_environment_fixup();
  // A WebDriver starts the program with this one argument; nothing else is read.
  trv::shell::ShellOptions options{.automation = argc == 2 && std::strcmp(argv[1], "--automation") == 0};
  try {
    trv::shell::StandInCore core;
    return trv::shell::run(core, options);
  } catch (...) {
    trv::shell::startup::report_panic(trv::shell::startup::current_panic("main"));
    return trv::shell::kPanicExitStatus;
  }
}
