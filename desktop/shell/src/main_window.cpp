/*
 * Builds and runs window "main". The constructor creates a web context whose custom scheme is
 * answered by the page server, injects the bridge script, wraps the web view in a GTK window sized
 * from the monitor's work area, attaches the bridge and loads the start page. Handlers connected
 * in connect_signals filter navigation and responses, refuse new views, replace alert and confirm
 * with GTK message boxes, turn external file drops into a URI list for the bridge, let the bridge
 * veto closing and report destruction. When the web process ends, the reload policy chooses
 * between loading the start page again and showing a stopped message once.
 */
#include "main_window.hpp"

#include <optional>
#include <string>

#include "app_identity.hpp"
#include "main_thread.hpp"
#include "page_policy.hpp"
#include "page_stopped_message.hpp"
#include "window_size.hpp"

namespace trv::shell {

namespace {

// Splits the request URI into host and path for the page server, then turns its status, reason,
// content type and Content-Security-Policy into the WebKit response; an unparsable URI is served
// with an empty host and path.
void answer_scheme_request(const PageServer& server, WebKitURISchemeRequest* request) {
  std::string host;
  std::string path;
  if (GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr)) {
    host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
    // GLib returns a non-null path for any parsed URI, so only the host needs a null check.
    path = g_uri_get_path(uri);
    g_uri_unref(uri);
  }
  PageResponse answer = server.serve(host, path);

  // The body moves to the heap so GBytes can point at its bytes without copying; the free function
  // deletes the string when the last reference to the bytes drops, which the stream can hold past
  // this function's return.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(body->data(), body->size(),
                                             [](gpointer data) { delete static_cast<std::string*>(data); }, body);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status), answer.reason.c_str());
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
  soup_message_headers_append(headers, "Content-Security-Policy", answer.content_security_policy.c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Only this function's references are dropped here; the response, stream and bytes stay alive
  // through the references the request and the stream hold.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Returning TRUE means the decision was made here; FALSE leaves it to WebKit's default handling.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const gchar* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request without a URI is checked as the empty text rather than allowed.
      if (navigation_allowed(uri != nullptr ? uri : ""))
        webkit_policy_decision_use(decision);
      else
        webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    // Every request for a new window is ignored, whatever its target.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is downloaded: whatever the view cannot show is dropped.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // Showable responses get WebKit's default decision.
      return FALSE;
  }
  // Every other decision type gets WebKit's default handling.
  return FALSE;
}

// The work area of the monitor the window will most likely open on: the primary one, else
// the first. The window is not on screen yet, so it cannot ask for its own monitor.
std::optional<WindowSize> work_area() {
  GdkDisplay* display = gdk_display_get_default();
  if (display == nullptr) return std::nullopt;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  // Some displays report no primary monitor; the first monitor is used then, and with no monitors
  // at all the size has no work area to go by.
  if (monitor == nullptr && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (monitor == nullptr) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  // The work area leaves out panels and docks, so the initial size fits the usable space.
  return WindowSize{area.width, area.height};
}

GdkAtom uri_list_atom() { return gdk_atom_intern_static_string("text/uri-list"); }

// Files dragged in from another program; drags inside the page stay the page's.
bool is_file_drag(GdkDragContext* context) {
  // A source widget in this process means the drag began inside the page, so it is left to WebKit.
  if (gtk_drag_get_source_widget(context) != nullptr) return false;
  // Only drags that offer a "text/uri-list" target count as file drags.
  for (GList* target = gdk_drag_context_list_targets(context); target != nullptr; target = target->next)
    if (GDK_POINTER_TO_ATOM(target->data) == uri_list_atom()) return true;
  return false;
}

}  // namespace

MainWindow::MainWindow(GtkApplication* application, const PageContext& context, PageBridge& bridge,
                       WindowOptions options, std::function<void()> on_destroyed)
    : context_(context), bridge_(bridge), on_destroyed_(std::move(on_destroyed)) {
  WebKitWebContext* web_context = create_web_context(options);
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Injected into the top frame only, at document start, so the bridge exists before any script of
  // the page runs.
  WebKitUserScript* script =
      webkit_user_script_new(context_.bridge_script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  // Developer tools, script-opened windows and file URL access are all off for the view.
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "enable-developer-extras", FALSE, "javascript-can-open-windows-automatically", FALSE,
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE, nullptr);

  // The web context, content manager, settings and automation flag are handed over at
  // construction, since WebKit reads them only when the view is created.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context, "user-content-manager",
                                       content, "settings", settings, "is-controlled-by-automation",
                                       options.automation ? TRUE : FALSE, nullptr));
  // These drop only the references taken above.
  g_object_unref(settings);
  g_object_unref(content);
  g_object_unref(web_context);

  window_ = GTK_WINDOW(gtk_application_window_new(application));
  gtk_widget_set_name(GTK_WIDGET(window_), std::string(kMainWindowLabel).c_str());
  gtk_window_set_title(window_, std::string(kMainWindowTitle).c_str());
  // Without a work area initial_window_size receives none and sizes the window on its own.
  WindowSize size = initial_window_size(work_area());
  gtk_window_set_default_size(window_, size.width, size.height);
  GdkGeometry hints{};
  hints.min_width = kMainWindowMinWidth;
  hints.min_height = kMainWindowMinHeight;
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // The bridge is attached and the signals connected before the first load, so the start page's
  // load events already reach the bridge.
  bridge_.attach(window_, view_);
  connect_signals();
  // The start page is requested through the page scheme and so answered by answer_scheme_request.
  webkit_web_view_load_uri(view_, std::string(kPageEntry).c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
}

MainWindow::~MainWindow() {
  // The weak pointer is removed so a message destroyed after this window cannot write null into
  // freed memory.
  if (stopped_message_ != nullptr)
    g_object_remove_weak_pointer(G_OBJECT(stopped_message_), reinterpret_cast<gpointer*>(&stopped_message_));
}

WebKitWebContext* MainWindow::create_web_context(const WindowOptions& options) {
  WebKitWebsiteDataManager* data;
  // With a storage directory the store is persistent, with its cache under "cache" inside it;
  // without one, nothing outlives the process.
  if (options.storage_directory) {
    std::string base = options.storage_directory->string();
    std::string cache = (*options.storage_directory / "cache").string();
    data = webkit_website_data_manager_new("base-data-directory", base.c_str(), "base-cache-directory", cache.c_str(),
                                           nullptr);
  } else {
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* web_context = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  // The document-viewer model switches WebKit's memory and disk caches off.
  webkit_web_context_set_cache_model(web_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);

  std::string scheme(kPageScheme);
  // The handler gets this window as user data with no destroy notify, so the context must not
  // serve requests after the MainWindow is gone.
  webkit_web_context_register_uri_scheme(
      web_context, scheme.c_str(),
      [](WebKitURISchemeRequest* request, gpointer self) {
        run_guarded([&] { answer_scheme_request(static_cast<MainWindow*>(self)->context_.server, request); });
      },
      this, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context);
  // Registered as secure and CORS-enabled so pages from the scheme count as a secure context and
  // may fetch across it.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());

  if (options.automation) {
    webkit_web_context_set_automation_allowed(web_context, TRUE);
    g_signal_connect(web_context, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, std::string(kProductName).c_str());
                       // Version 0.1.0 and the product name are what the WebDriver session reports
                       // for the application.
                       webkit_application_info_set_version(info, 0, 1, 0);
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer self) -> WebKitWebView* {
                                          // The driver gets the existing view instead of a new
                                          // one.
                                          return static_cast<MainWindow*>(self)->view_;
                                        }),
                                        self);
                     }),
                     this);
  }
  return web_context;
}

void MainWindow::connect_signals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // Returning null from "create" gives WebKit no view for the new window, so none opens.
  g_signal_connect(view_, "create",
                   G_CALLBACK(+[](WebKitWebView*, WebKitNavigationAction*, gpointer) -> GtkWidget* { return nullptr; }),
                   this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer self) {
                     // Called on every load start, including loads after the web process ended, so
                     // the bridge can reset per document.
                     if (event == WEBKIT_LOAD_STARTED) static_cast<MainWindow*>(self)->bridge_.document_started();
                   }),
                   this);
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
                     run_guarded([&] { static_cast<MainWindow*>(self)->web_process_ended(reason); });
                   }),
                   this);
  g_signal_connect(view_, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView* view, WebKitScriptDialog* dialog, gpointer self) -> gboolean {
                     // Under a WebDriver session the driver answers the page's dialogs.
                     if (webkit_web_view_is_controlled_by_automation(view)) return FALSE;
                     WebKitScriptDialogType type = webkit_script_dialog_get_dialog_type(dialog);
                     // Prompt and before-unload dialogs fall through to WebKit's own handling.
                     if (type != WEBKIT_SCRIPT_DIALOG_ALERT && type != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
                     bool confirm = type == WEBKIT_SCRIPT_DIALOG_CONFIRM;
                     GtkWidget* box = gtk_message_dialog_new(
                         static_cast<MainWindow*>(self)->window_,
                         GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                         confirm ? GTK_MESSAGE_QUESTION : GTK_MESSAGE_INFO, confirm ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
                         "%s", webkit_script_dialog_get_message(dialog));
                     gtk_window_set_title(GTK_WINDOW(box), std::string(kProductName).c_str());
                     // gtk_dialog_run blocks in a nested main loop until the user answers.
                     gint response = gtk_dialog_run(GTK_DIALOG(box));
                     gtk_widget_destroy(box);
                     // Only OK confirms; Cancel or closing the box counts as not confirmed.
                     if (confirm) webkit_script_dialog_confirm_set_confirmed(dialog, response == GTK_RESPONSE_OK);
                     return TRUE;
                   }),
                   this);

  g_signal_connect(view_, "drag-motion",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, guint time, gpointer) -> gboolean {
                     // Drags that are not file drags are left to WebKit.
                     if (!is_file_drag(drag)) return FALSE;
                     // External file drags are offered the copy action only.
                     gdk_drag_status(drag, GDK_ACTION_COPY, time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "drag-leave", G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, guint, gpointer) {
                     // Stopping the emission keeps WebKit's own drag-leave handler from running
                     // for a file drag this window handles.
                     if (is_file_drag(drag)) g_signal_stop_emission_by_name(widget, "drag-leave");
                   }),
                   this);
  g_signal_connect(view_, "drag-drop",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, gint, gint, guint time,
                                  gpointer self) -> gboolean {
                     if (!is_file_drag(drag)) return FALSE;
                     // taking_drop_ marks that the next data arrival answers this request; data
                     // arriving without it goes to WebKit.
                     static_cast<MainWindow*>(self)->taking_drop_ = true;
                     gtk_drag_get_data(widget, drag, uri_list_atom(), time);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(view_, "drag-data-received",
                   G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* drag, gint, gint, GtkSelectionData* selection,
                                  guint, guint time, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     if (!window->taking_drop_) return;
                     window->taking_drop_ = false;
                     // Stopping the emission keeps WebKit from also handling the dropped URIs.
                     g_signal_stop_emission_by_name(widget, "drag-data-received");
                     const guchar* data = gtk_selection_data_get_data(selection);
                     gint length = gtk_selection_data_get_length(selection);
                     // Missing or zero-length data becomes the empty list.
                     std::string uri_list = data != nullptr && length > 0
                                                ? std::string(reinterpret_cast<const char*>(data), length)
                                                : std::string();
                     // The drop is reported as successful only for a non-empty list, and the
                     // source's files are never deleted.
                     gtk_drag_finish(drag, !uri_list.empty(), FALSE, time);
                     // The list is delivered to the bridge even when empty.
                     run_guarded([&] { window->bridge_.deliver_file_drop(uri_list); });
                   }),
                   this);

  g_signal_connect(window_, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                     bool vetoed = false;
                     // If the guarded call panics the process ends, so vetoed stays false only on
                     // a normal return.
                     run_guarded([&] { vetoed = static_cast<MainWindow*>(self)->bridge_.take_close_request(); });
                     // TRUE stops the default handler, so the window stays open when the bridge
                     // vetoes.
                     return vetoed ? TRUE : FALSE;
                   }),
                   this);
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* window = static_cast<MainWindow*>(self);
                     // The bridge is detached before the owner's callback runs, and outside the
                     // guard.
                     window->bridge_.detach();
                     run_guarded([&] {
                       if (window->on_destroyed_) window->on_destroyed_();
                     });
                   }),
                   this);
}

void MainWindow::web_process_ended(WebKitWebProcessTerminationReason reason) {
  // The bridge learns of every end, including ones this program asked for.
  bridge_.web_process_ended();
  // An end this program asked for is no fault of the page; a window on its way out
  // needs no page.
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || gtk_widget_in_destruction(GTK_WIDGET(window_))) return;
  // Each end not asked for goes to the reload policy, which answers reload or give_up.
  switch (reload_policy_.page_ended()) {
    case AfterPageEnd::reload:
      // The start page, as at start-up: the page brings back unsaved task edits from its
      // recovery store when the task is opened again.
      webkit_web_view_load_uri(view_, std::string(kPageEntry).c_str());
      return;
    case AfterPageEnd::give_up:
      // The stopped message is shown at most once at a time; the weak pointer clears the field
      // when the user closes it, so a later give_up can show it again.
      if (stopped_message_ != nullptr) return;
      stopped_message_ = show_page_stopped_message(window_);
      g_object_add_weak_pointer(G_OBJECT(stopped_message_), reinterpret_cast<gpointer*>(&stopped_message_));
      return;
  }
}

void MainWindow::present() {
  // Showing, deiconifying and presenting together bring back a window that was hidden or
  // minimized.
  gtk_widget_show(GTK_WIDGET(window_));
  gtk_window_deiconify(window_);
  gtk_window_present(window_);
}

}  // namespace trv::shell
