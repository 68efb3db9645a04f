#pragma once
// The application shell: start-up of the desktop program around the application core.
#include <string>
#include <vector>

#include "trv/app/page_commands.hpp"

namespace trv::shell {

struct ShellOptions {
  // Started by a WebDriver ("--automation"): the window accepts an automation session.
  bool automation = false;
};

// Installs the start-up panic reporting, builds the page context and the single-
// instance application, creates window "main", runs the core's setup and the event
// loop. Returns the process's exit status: 0 (also for a second start that handed
// over), 1 when the application could not be built, 101 after a panic.
int run(app::PageCommands& core, ShellOptions options);

// A second start of the program reached the running one: window "main" is shown,
// restored and focused. The arguments and working directory are not used.
void handle_second_instance(const std::vector<std::string>& arguments, const std::string& working_directory);

}  // namespace trv::shell
