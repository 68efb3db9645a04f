#pragma once
// Connects the page in the web view with the program: receives the page's calls
// (script messages with a reply), routes them to the platform facilities or to the
// application core, carries answers and channel messages back, and raises the
// window's events in the page.
#include <webkit2/webkit2.h>

#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "trv/app/page_commands.hpp"

namespace trv::shell {

inline constexpr const char* kScriptMessageHandler = "trevamorix";
inline constexpr std::string_view kCloseRequestedEvent = "close-requested";
inline constexpr std::string_view kFileDropEvent = "file-drop";

// The web view as seen from other threads' posted work: cleared when the window goes.
struct ViewHandle {
  WebKitWebView* view = nullptr;
};

class PageBridge {
 public:
  explicit PageBridge(app::PageCommands& core);
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  // Registers the message handler on the view's content manager.
  void attach(GtkWindow* window, WebKitWebView* view);
  // The window is being destroyed: nothing more reaches the page.
  void detach();
  // Calls are served from now on (setup has returned).
  void set_ready() { ready_ = true; }

  // A new document replaces the page: its listeners are gone, and its web process runs
  // (a new one after an end).
  void document_started();
  // The page's web process ended: until a new document starts, nothing waits on the page.
  void web_process_ended();

  // The window is asked to close. True when the page takes over (it has a listener
  // and is alive): the close is vetoed and the page is told.
  bool take_close_request();
  void deliver_file_drop(std::string_view uri_list);

  void emit(std::string_view event, std::string_view json_payload);

 private:
  static gboolean on_script_message(WebKitUserContentManager* manager, JSCValue* message,
                                    WebKitScriptMessageReply* reply, gpointer self);
  void receive(JSCValue* message, WebKitScriptMessageReply* reply);
  void route(std::string command, std::string args_json, app::PageReply reply);
  void run_platform_command(const std::string& command, const std::string& args_json, app::PageReply reply);
  bool sender_is_page() const;

  app::PageCommands& core_;
  GtkWindow* window_ = nullptr;
  std::shared_ptr<ViewHandle> view_ = std::make_shared<ViewHandle>();
  std::set<std::string, std::less<>> listened_;
  bool web_process_alive_ = true;
  bool ready_ = false;
};

}  // namespace trv::shell
