// trevamorix-driver: the application core without a window, driven by JSON lines on
// standard input (see driver_session.hpp). The data directory comes from
// XDG_DATA_HOME like the desktop program's. Exit status: 0 at the end of the input
// once every run it started has ended; 101 when setup fails, with the reason on
// standard error.
#include <cstdio>
#include <iostream>
#include <string>

#include "driver_session.hpp"
#include "trv/app/application_core.hpp"
#include "trv/common/panic.hpp"

int main() {
  trv::app::ApplicationCore core;
  if (auto ready = core.setup(); !ready) {
    std::fprintf(stderr, "Trevamorix could not start.\n\n%s\n", ready.error().c_str());
    return trv::kPanicExitStatus;
  }
  trv::driver::DriverSession session(core, stdout);
  std::string line;
  while (std::getline(std::cin, line)) session.run_line(line);
  session.wait_for_runs();
  return 0;
}
