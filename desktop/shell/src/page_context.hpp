#pragma once
// What the window is built from: the page's files, the bridge script injected into
// the page, and the automation switch used when a WebDriver drives the window.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

#include "page_server.hpp"

namespace trv::shell {

struct PageContext {
  PageServer server;
  std::string bridge_script;
};

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
// A thread that cannot be created is a panic; a context that panicked while being
// built gives an error (the caller ends the process with status 101).
std::expected<std::unique_ptr<PageContext>, std::string> build_page_context();

}  // namespace trv::shell
