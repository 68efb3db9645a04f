// trevamorix-driver: the application core without a window, driven by JSON lines on
// standard input (see driver_session.hpp). The data directory comes from
// XDG_DATA_HOME like the desktop program's. Exit status: 0 at the end of the input
// once every run it started has ended; 101 when setup fails, with the reason on
// standard error.
#include <cstdio>
#include <iostream>
#include <limits>
#include <new>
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
  // A line too long for the memory left surfaces here as bad_alloc instead of ending
  // the input: it is skipped, answered, and the session goes on with the next line.
  std::cin.exceptions(std::ios::badbit);
  for (;;) {
    std::string line;
    try {
      if (!std::getline(std::cin, line)) break;
    } catch (const std::bad_alloc&) {
      line = std::string();
      std::cin.clear();
      std::cin.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
      session.refuse_unreadable_line();
      continue;
    } catch (const std::ios_base::failure&) {
      break;
    }
    session.run_line(line);
  }
  session.wait_for_runs();
  return 0;
}
