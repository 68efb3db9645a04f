#include "page_bridge.hpp"

#include <atomic>
#include <mutex>

#include "app_identity.hpp"
#include "bridge_protocol.hpp"
#include "call_arguments.hpp"
#include "main_thread.hpp"
#include "page_policy.hpp"
#include "platform_commands.hpp"

namespace trv::shell {

namespace {

constexpr const char* kNoAnswer = "The command ended without an answer.";

// One call's way back to the page. The answer may come from any thread; the reply is
// only touched on the GUI thread. Answers after the first are ignored.
//
// The answer's envelope goes back as the reply's error text, never as a JavaScript value,
// and the message's JavaScript context is not kept. The engine reads a reply value under
// the one context it keeps for script messages, whatever context the value was made in;
// it drops that context after some seconds without calls and makes a new one. A value
// made in the message's context and answered after such a pause (a save dialog left open)
// was read under the new context: a freed string stayed in the engine's tables, and the
// program crashed when the engine next tore a context down. Text makes no JavaScript
// object on this side; the host bridge script reads the envelope from the error.
class PendingReply : public std::enable_shared_from_this<PendingReply> {
 public:
  explicit PendingReply(WebKitScriptMessageReply* reply) : reply_(webkit_script_message_reply_ref(reply)) {}

  ~PendingReply() {
    WebKitScriptMessageReply* reply = reply_;
    bool answered = answered_.load();
    post_to_main([reply, answered] {
      if (!answered) send(reply, answer_envelope(std::unexpected(std::string(kNoAnswer))));
      webkit_script_message_reply_unref(reply);
    });
  }

  void answer(const app::PageAnswer& answer) {
    if (answered_.exchange(true)) return;
    post_to_main([self = shared_from_this(), envelope = answer_envelope(answer)] { send(self->reply_, envelope); });
  }

 private:
  static void send(WebKitScriptMessageReply* reply, const std::string& envelope) {
    webkit_script_message_reply_return_error_message(reply, envelope.c_str());
  }

  WebKitScriptMessageReply* reply_;
  std::atomic<bool> answered_{false};
};

// A channel of the page: messages are numbered in send order and posted in that
// order; the page puts back in order whatever overtakes.
class WebChannel final : public app::PageChannel {
 public:
  WebChannel(std::shared_ptr<ViewHandle> view, std::string id) : view_(std::move(view)), id_(std::move(id)) {}

  void send(std::string json_message) override {
    std::lock_guard lock(mutex_);
    std::string script = channel_delivery_script(id_, next_index_++, json_message);
    post_to_main([view = view_, script = std::move(script)] {
      if (view->view == nullptr) return;
      webkit_web_view_evaluate_javascript(view->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                          nullptr, nullptr, nullptr, nullptr);
    });
  }

 private:
  std::shared_ptr<ViewHandle> view_;
  std::string id_;
  std::mutex mutex_;
  std::uint64_t next_index_ = 0;
};

std::string property_text(JSCValue* object, const char* name) {
  JSCValue* value = jsc_value_object_get_property(object, name);
  std::string text;
  if (value != nullptr && jsc_value_is_string(value)) {
    gchar* raw = jsc_value_to_string(value);
    text = raw;
    g_free(raw);
  }
  if (value != nullptr) g_object_unref(value);
  return text;
}

}  // namespace

PageBridge::PageBridge(app::PageCommands& core) : core_(core) {}

void PageBridge::attach(GtkWindow* window, WebKitWebView* view) {
  window_ = window;
  view_->view = view;
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  g_signal_connect(manager, (std::string("script-message-with-reply-received::") + kScriptMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kScriptMessageHandler, nullptr);
}

void PageBridge::detach() {
  if (view_->view != nullptr) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view_->view);
    g_signal_handlers_disconnect_by_data(manager, this);
  }
  view_->view = nullptr;
  window_ = nullptr;
  listened_.clear();
}

void PageBridge::document_started() {
  // A document only starts in a running web process: after an end, the reload's.
  web_process_alive_ = true;
  listened_.clear();
}

void PageBridge::web_process_ended() {
  web_process_alive_ = false;
  listened_.clear();
}

bool PageBridge::take_close_request() {
  if (!ready_ || !web_process_alive_ || view_->view == nullptr || !listened_.contains(kCloseRequestedEvent))
    return false;
  emit(kCloseRequestedEvent, "null");
  return true;
}

void PageBridge::deliver_file_drop(std::string_view uri_list) {
  std::vector<std::string> paths = dropped_paths(uri_list);
  if (!paths.empty()) emit(kFileDropEvent, file_drop_payload(paths));
}

void PageBridge::emit(std::string_view event, std::string_view json_payload) {
  if (view_->view == nullptr) return;
  std::string script = event_script(event, json_payload);
  webkit_web_view_evaluate_javascript(view_->view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                      nullptr, nullptr, nullptr, nullptr);
}

gboolean PageBridge::on_script_message(WebKitUserContentManager*, JSCValue* message,
                                       WebKitScriptMessageReply* reply, gpointer self) {
  run_guarded([&] { static_cast<PageBridge*>(self)->receive(message, reply); });
  return TRUE;
}

bool PageBridge::sender_is_page() const {
  if (view_->view == nullptr) return false;
  const gchar* uri = webkit_web_view_get_uri(view_->view);
  std::string_view address = uri != nullptr ? uri : "";
  std::string prefix = std::string(kPageOrigin) + "/";
  return address.starts_with(prefix);
}

void PageBridge::receive(JSCValue* message, WebKitScriptMessageReply* reply) {
  auto pending = std::make_shared<PendingReply>(reply);
  app::read_page_call(
      [&] {
        app::PageReply answer = [pending](app::PageAnswer result) { pending->answer(result); };
        if (!sender_is_page()) return answer(std::unexpected(std::string("Only the application's page may call it.")));
        if (!jsc_value_is_object(message)) return answer(std::unexpected(std::string("A call must name its command.")));
        route(property_text(message, "cmd"), property_text(message, "args"), std::move(answer));
      },
      [&](std::string refusal) { pending->answer(std::unexpected(std::move(refusal))); });
}

void PageBridge::route(std::string command, std::string args_json, app::PageReply reply) {
  if (!ready_) return reply(std::unexpected(std::string("The application is still starting.")));
  if (platform_command_allowed(command)) return run_platform_command(command, args_json, std::move(reply));

  std::shared_ptr<ViewHandle> view = view_;
  app::PageCall call{
      .command = command,
      .args_json = std::move(args_json),
      .reply = reply,
      .open_channel = [view](const json::Value& reference)
          -> std::expected<std::shared_ptr<app::PageChannel>, std::string> {
        std::string id = channel_id_of(reference);
        if (id.empty()) return std::unexpected(std::string("expected a message channel of the page"));
        return std::make_shared<WebChannel>(view, std::move(id));
      },
  };
  if (!core_.handle(std::move(call))) reply(std::unexpected("command " + command + " not found"));
}

void PageBridge::run_platform_command(const std::string& command, const std::string& args_json,
                                      app::PageReply reply) {
  auto args = CallArguments::parse(command, args_json);
  if (!args) return reply(std::unexpected(args.error()));

  if (command == "dialog.open") return show_open_dialog(window_, *args, std::move(reply));
  if (command == "dialog.save") return show_save_dialog(window_, *args, std::move(reply));
  if (command == "opener.open_url") return open_url(*args, std::move(reply));
  if (command == "opener.open_path") return open_path(*args, std::move(reply));
  if (command == "clipboard.write_text") return write_clipboard(*args, std::move(reply));
  if (command == "app.version") return reply(json::write(json::Value(std::string(kVersion))));
  if (command == "window.destroy") {
    reply(std::string("null"));
    // After the answer has been queued, so the page still receives it.
    post_to_main([view = view_, window = window_] {
      if (view->view != nullptr) gtk_widget_destroy(GTK_WIDGET(window));
    });
    return;
  }
  if (command == "event.listen" || command == "event.unlisten") {
    auto event = args->text("event");
    if (!event) return reply(std::unexpected(event.error()));
    if (*event != kCloseRequestedEvent && *event != kFileDropEvent)
      return reply(std::unexpected("Unknown event: " + *event));
    if (command == "event.listen")
      listened_.insert(*event);
    else
      listened_.erase(*event);
    return reply(std::string("null"));
  }
  reply(std::unexpected("command " + command + " not found"));
}

}  // namespace trv::shell
