#pragma once
// Window "main": a GTK window holding the web view that shows the embedded page under
// its own scheme, with navigation locked to that scheme, new windows refused, native
// message boxes for alert and confirm, file drops taken over as paths, a close
// request that the page may veto, and the page loaded again when its web process ends.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "page_bridge.hpp"
#include "page_context.hpp"
#include "page_reload_policy.hpp"

namespace trv::shell {

struct WindowOptions {
  // Persistent web storage; none gives an ephemeral store.
  std::optional<std::filesystem::path> storage_directory;
  // The window is driven by a WebDriver session (test runs only).
  bool automation = false;
};

class MainWindow {
 public:
  MainWindow(GtkApplication* application, const PageContext& context, PageBridge& bridge, WindowOptions options,
             std::function<void()> on_destroyed);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  GtkWindow* window() const { return window_; }
  // Shows the window, leaves the minimized state and takes the focus (a second start).
  void present();

 private:
  WebKitWebContext* create_web_context(const WindowOptions& options);
  void connect_signals();
  void web_process_ended(WebKitWebProcessTerminationReason reason);

  const PageContext& context_;
  PageBridge& bridge_;
  std::function<void()> on_destroyed_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  bool taking_drop_ = false;
  PageReloadPolicy reload_policy_;
  // The message that the page is no longer reloaded, while it is shown.
  GtkWidget* stopped_message_ = nullptr;
};

}  // namespace trv::shell
