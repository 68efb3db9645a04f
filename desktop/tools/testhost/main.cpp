// trevamorix-testhost: the page and the application core on 127.0.0.1 for browser tests.
//
//   trevamorix-testhost [--port N] [--fixtures DIR]
//
// Runs setup with the data directory taken from XDG_DATA_HOME, listens, and prints one
// line {"url":"http://127.0.0.1:<port>","token":"<token>"}; requests to /__test/ must
// carry the token in the X-Trevamorix-Test-Token header, and the page's socket in its
// query parameter `token` (a page opened with ?hostToken=<token> passes it on). Every
// request must carry the Host header 127.0.0.1:<port>. Ends on SIGTERM or SIGINT, and
// when the process that started it ends.
#include <glib-unix.h>
#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "test_host.hpp"
#include "trv/app/application_core.hpp"
#include "trv/common/ids.hpp"
#include "trv/common/json.hpp"
#include "trv/common/panic.hpp"

namespace {

int usage() {
  std::cerr << "usage: trevamorix-testhost [--port N] [--fixtures DIR]\n";
  return 2;
}

int run(int argc, char** argv) {
  trv::testhost::TestHostOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--port" && i + 1 < argc) {
      char* end = nullptr;
      unsigned long port = std::strtoul(argv[++i], &end, 10);
      if (end == nullptr || *end != '\0' || port > 65535) return usage();
      options.port = static_cast<unsigned>(port);
    } else if (arg == "--fixtures" && i + 1 < argc) {
      options.fixtures = std::filesystem::path(argv[++i]);
    } else {
      return usage();
    }
  }
  options.token = trv::id();

  // A test host must not outlive the harness that started it.
  prctl(PR_SET_PDEATHSIG, SIGTERM);

  trv::app::ApplicationCore core;
  if (auto ready = core.setup(); !ready) {
    std::cerr << "trevamorix-testhost: setup failed: " << ready.error() << "\n";
    return 1;
  }

  trv::testhost::TestHost host(core, options);
  if (auto listening = host.listen(); !listening) {
    std::cerr << "trevamorix-testhost: " << listening.error() << "\n";
    core.window_destroyed();
    return 1;
  }

  trv::json::Object line;
  line.set("url", trv::json::Value(host.origin()));
  line.set("token", trv::json::Value(options.token));
  std::cout << trv::json::write(trv::json::Value(std::move(line))) << std::endl;

  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  auto quit = +[](gpointer data) -> gboolean {
    g_main_loop_quit(static_cast<GMainLoop*>(data));
    return G_SOURCE_REMOVE;
  };
  g_unix_signal_add(SIGTERM, quit, loop);
  g_unix_signal_add(SIGINT, quit, loop);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  if (!host.window_destroyed()) core.window_destroyed();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  int status = trv::kPanicExitStatus;
  trv::catch_panic([&] { status = run(argc, argv); });
  return status;
}
