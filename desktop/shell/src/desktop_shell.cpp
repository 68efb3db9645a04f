/*
 * Runs the desktop program around the core. run() builds the page context and a single-instance
 * GtkApplication, then either forwards to an already running primary instance or initializes GTK
 * and enters the event loop. The "command-line" signal drives the primary: its own invocation
 * creates window "main" once and runs setup, while invocations forwarded from later starts only
 * present that window. running_shell lets handle_second_instance reach the Shell and is set only
 * while the primary's loop runs.
 */
#include "desktop_shell.hpp"

#include <gtk/gtk.h>

#include <cstdio>
#include <memory>

#include "app_identity.hpp"
#include "data_directory.hpp"
#include "main_thread.hpp"
#include "main_window.hpp"
#include "page_bridge.hpp"
#include "page_context.hpp"
#include "startup.hpp"

namespace trv::shell {

namespace {

// The running application: one per process, alive for the event loop's whole run.
struct Shell {
  // The bridge is built on the same core the shell keeps, before any window exists.
  Shell(app::PageCommands& core, ShellOptions options) : core(core), options(options), bridge(core) {}

  app::PageCommands& core;
  ShellOptions options;
  std::unique_ptr<PageContext> context;
  PageBridge bridge;
  std::unique_ptr<MainWindow> main_window;
  // Cleared by the window's destroy callback, so a later start no longer presents a destroyed
  // window even though main_window is still held.
  bool window_open = false;
};

// Points at the stack-held Shell of run() only during the primary's event loop; null otherwise.
Shell* running_shell = nullptr;

void start_first_instance(GtkApplication* application, Shell& shell) {
  // Window "main" first, then setup on this thread: no call of the page is served
  // before setup has returned.
  WindowOptions window_options;
  // Without a data directory the window gets no storage directory and so an ephemeral web store.
  if (auto data = data_directory(process_environment())) window_options.storage_directory = web_storage_directory(*data);
  window_options.automation = shell.options.automation;
  shell.main_window = std::make_unique<MainWindow>(application, *shell.context, shell.bridge, window_options, [&shell] {
    shell.window_open = false;
    shell.core.window_destroyed();
  });
  shell.window_open = true;

  // A failing setup is passed to panic along with the core's error text.
  if (auto done = shell.core.setup(); !done)
    panic("Failed to setup app: error encountered during setup hook: " + done.error());
  startup::STARTING.store(false);
  // Marking the bridge ready is the last step, after the start-up flag is cleared.
  shell.bridge.set_ready();
}

int on_command_line(GApplication* application, GApplicationCommandLine* command_line, gpointer data) {
  auto& shell = *static_cast<Shell*>(data);
  run_guarded([&] {
    if (g_application_command_line_get_is_remote(command_line)) {
      gchar** argv = g_application_command_line_get_arguments(command_line, nullptr);
      std::vector<std::string> arguments;
      // The argument array is null-terminated; a null array yields an empty list.
      for (gchar** arg = argv; arg != nullptr && *arg != nullptr; ++arg) arguments.emplace_back(*arg);
      g_strfreev(argv);
      const gchar* cwd = g_application_command_line_get_cwd(command_line);
      handle_second_instance(arguments, cwd != nullptr ? cwd : "");
      return;
    }
    // The main_window check keeps window "main" from being created twice in the primary.
    if (!shell.main_window) start_first_instance(GTK_APPLICATION(application), shell);
  });
  return 0;
}

}  // namespace

void handle_second_instance(const std::vector<std::string>&, const std::string&) {
  if (running_shell == nullptr || !running_shell->window_open) return;
  running_shell->main_window->present();
}

int run(app::PageCommands& core, ShellOptions options) {
  startup::install_error_reporting();

  Shell shell(core, options);
  auto context = build_page_context();
  if (!context) {
    std::fprintf(stderr, "%s\n", context.error().c_str());
    return kPanicExitStatus;
  }
  shell.context = std::move(*context);

  // Building the application: the single-instance check over the session bus comes
  // first, so a second start hands over before any window or database is touched.
  GtkApplication* application =
      gtk_application_new(std::string(kAppId).c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(application, "command-line", G_CALLBACK(on_command_line), &shell);
  GError* error = nullptr;
  if (!g_application_register(G_APPLICATION(application), nullptr, &error)) {
    startup::report_error(error != nullptr ? error->message : "the application could not be registered");
    g_clear_error(&error);
    g_object_unref(application);
    return 1;
  }
  // Only the program name is passed (argc 1), so the command-line handler never sees the user's
  // real arguments.
  char program[] = "trevamorix-desktop";
  char* argv[] = {program, nullptr};
  // A remote instance's g_application_run forwards its command line to the primary and returns
  // that status; no display is opened here.
  if (g_application_get_is_remote(G_APPLICATION(application))) {
    int status = g_application_run(G_APPLICATION(application), 1, argv);
    g_object_unref(application);
    return status;
  }
  // GTK is initialized only in the primary, after registration, so a forwarding start never needs
  // a display.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char* display = g_getenv("DISPLAY");
    startup::report_error(std::string("cannot open display: ") + (display != nullptr ? display : ""));
    g_object_unref(application);
    return 1;
  }

  running_shell = &shell;
  int status = g_application_run(G_APPLICATION(application), 1, argv);
  // Cleared before the Shell leaves scope, so handle_second_instance cannot reach a dead object.
  running_shell = nullptr;
  g_object_unref(application);
  return status;
}

}  // namespace trv::shell
