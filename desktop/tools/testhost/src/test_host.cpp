#include "test_host.hpp"

#include <atomic>
#include <charconv>
#include <fstream>
#include <mutex>
#include <sstream>

#include "app_identity.hpp"
#include "bridge_protocol.hpp"
#include "call_arguments.hpp"
#include "embedded_asset.hpp"
#include "page_injection.hpp"
#include "page_policy.hpp"

namespace trv::testhost {

namespace {

// The only two events a page may listen for; event.listen refuses any other name.
constexpr std::string_view kCloseRequestedEvent = "close-requested";
constexpr std::string_view kFileDropEvent = "file-drop";
constexpr const char* kTokenHeader = "X-Trevamorix-Test-Token";
constexpr const char* kNoAnswer = "The command ended without an answer.";
constexpr const char* kWindowGone = "The window has been closed.";
// Export chunks and stored documents travel over the socket whole.
constexpr gint64 kMaxMessageBytes = 256LL * 1024 * 1024;

// Queues `task` on the main loop; tasks posted earlier run earlier. Any thread.
void post_to_loop(std::function<void()> task) {
  // The task goes on the heap because GLib takes a plain pointer. Returning G_SOURCE_REMOVE makes
  // it run once, and the destroy notify then frees it.
  auto* heap_task = new std::function<void()>(std::move(task));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap_task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

std::string request_body(SoupServerMessage* message) {
  SoupMessageBody* body = soup_server_message_get_request_body(message);
  // A request without a body reads as empty text, which the endpoints treat as {}.
  if (body == nullptr || body->data == nullptr) return {};
  return std::string(body->data, static_cast<std::size_t>(body->length));
}

// The id of a call read from the front of the transport's envelope, which always begins
// {"id":<n>,: the call can still be answered when its envelope is too large to read.
std::optional<std::uint64_t> leading_call_id(std::string_view text) {
  constexpr std::string_view kFront = "{\"id\":";
  if (!text.starts_with(kFront)) return std::nullopt;
  std::uint64_t id = 0;
  const char* begin = text.data() + kFront.size();
  const char* end = text.data() + text.size();
  // For {"id":42,"cmd":... from_chars reads 42 and stops at the comma. Text ending right after the
  // digits, a character such as x after them, a minus sign or a number too large for 64 bits all
  // give no id.
  auto [stop, error] = std::from_chars(begin, end, id);
  if (error != std::errc() || stop == end || (*stop != ',' && *stop != '}')) return std::nullopt;
  return id;
}

// Gives empty text both when the key is absent and when its value is not a string, so callers test
// only for emptiness.
std::string text_member(const json::Value& value, std::string_view key) {
  const json::Value* member = value.get(key);
  const std::string* text = member != nullptr ? member->as_string() : nullptr;
  return text != nullptr ? *text : std::string();
}

}  // namespace

// One page connected over the socket. Lives on the main loop's thread; other threads
// reach it only through posted tasks holding a weak reference.
struct PageConnection {
  SoupWebsocketConnection* socket = nullptr;
  std::set<std::string, std::less<>> listened;

  // A socket set to null after closing, or one not in the open state, counts as closed; sends and
  // page counts skip it.
  bool open() const {
    return socket != nullptr && soup_websocket_connection_get_state(socket) == SOUP_WEBSOCKET_STATE_OPEN;
  }
  // Hands the text over without another copy of it (a reply may be many megabytes).
  void send(std::string text) {
    if (!open()) return;
    // The heap string owns the bytes and is deleted by the free function when the last reference
    // to the GBytes goes. That may be after the unref below if the socket still holds the bytes.
    auto* owned = new std::string(std::move(text));
    GBytes* bytes = g_bytes_new_with_free_func(owned->data(), owned->size(),
                                               [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
    soup_websocket_connection_send_message(socket, SOUP_WEBSOCKET_DATA_TEXT, bytes);
    g_bytes_unref(bytes);
  }
};

namespace {

// One call's way back. The answer may come from any thread; only the first counts, and
// a call dropped without an answer is answered with a fixed text.
class ReplyState {
 public:
  ReplyState(std::weak_ptr<PageConnection> connection, std::uint64_t id)
      : connection_(std::move(connection)), id_(id) {}
  ~ReplyState() {
    // Runs when the last copy of the reply is destroyed, on whatever thread that happens. A reply
    // dropped by the core without being called still sends the page the fixed no-answer text.
    if (!answered_.load()) deliver(std::unexpected(std::string(kNoAnswer)));
  }
  void answer(const app::PageAnswer& answer) {
    // exchange sets the flag and returns its old value in one step, so when two threads answer at
    // once exactly one delivers.
    if (answered_.exchange(true)) return;
    deliver(answer);
  }

 private:
  void deliver(const app::PageAnswer& answer) {
    // With id 7 the text begins {"id":7,"answer": and ends with the closing brace; the answer is
    // framed between them by the shared code.
    std::string text = shell::framed_answer_envelope("{\"id\":" + std::to_string(id_) + ",\"answer\":", answer, "}");
    post_to_loop([connection = connection_, text = std::move(text)]() mutable {
      // If the page has disconnected by the time the task runs, lock fails and the answer is
      // dropped.
      if (auto page = connection.lock()) page->send(std::move(text));
    });
  }

  std::weak_ptr<PageConnection> connection_;
  std::uint64_t id_;
  std::atomic<bool> answered_{false};
};

// A channel of the page: messages are numbered in send order; the bridge script puts
// back in order whatever overtakes.
class SocketChannel final : public app::PageChannel {
 public:
  SocketChannel(std::weak_ptr<PageConnection> connection, std::string id)
      : connection_(std::move(connection)), id_(std::move(id)) {}

  void send(std::string json_message) override {
    // The lock keeps two threads from taking the same index. Because posting also happens under
    // it, tasks reach the loop in index order.
    std::lock_guard lock(mutex_);
    std::string text = "{\"channel\":";
    json::write_string(text, id_);
    // For channel c1's first message this gives {"channel":"c1","index":0,"message":...}.
    // json_message is inserted as is, so it must already be JSON text.
    text += ",\"index\":" + std::to_string(next_index_++) + ",\"message\":" + json_message + "}";
    post_to_loop([connection = connection_, text = std::move(text)]() mutable {
      if (auto page = connection.lock()) page->send(std::move(text));
    });
  }

 private:
  std::weak_ptr<PageConnection> connection_;
  std::string id_;
  std::mutex mutex_;
  std::uint64_t next_index_ = 0;
};

}  // namespace

TestHost::TestHost(app::PageCommands& core, TestHostOptions options)
    : core_(core), options_(std::move(options)), pages_(shell::page_assets()) {
  server_ = SOUP_SERVER(g_object_new(SOUP_TYPE_SERVER, nullptr));
  g_signal_connect(server_, "request-read", G_CALLBACK(on_request_read), this);
  // With a null path, on_request takes every path that a more specific handler, such as the socket
  // handler added in listen, does not take.
  soup_server_add_handler(server_, nullptr, on_request, this, nullptr);
}

TestHost::~TestHost() {
  // The closed handler carries this host as its data and is removed first, so a later close cannot
  // edit connections_ of a destroyed host.
  for (const auto& connection : connections_) {
    if (connection->socket != nullptr) {
      g_signal_handlers_disconnect_by_data(connection->socket, this);
      g_object_unref(connection->socket);
      connection->socket = nullptr;
    }
  }
  soup_server_disconnect(server_);
  g_object_unref(server_);
}

std::expected<void, std::string> TestHost::listen() {
  GError* error = nullptr;
  // Port 0 lets the system choose; the real port is read back from the server's URIs below.
  if (!soup_server_listen_local(server_, options_.port, SOUP_SERVER_LISTEN_IPV4_ONLY, &error)) {
    std::string text = error != nullptr ? error->message : "The port could not be taken.";
    g_clear_error(&error);
    return std::unexpected(text);
  }
  GSList* uris = soup_server_get_uris(server_);
  // If no URI is reported, port_ stays at its previous value, and origin and the Host check use
  // it.
  if (uris != nullptr) port_ = static_cast<unsigned>(g_uri_get_port(static_cast<GUri*>(uris->data)));
  // port_ must be known before the socket handler is added, because its allowed origin names the
  // port.
  g_slist_free_full(uris, reinterpret_cast<GDestroyNotify>(g_uri_unref));
  // Only the served page may open the socket: a page of any other origin is refused.
  soup_server_add_websocket_handler(server_, std::string(kSocketPath).c_str(), origin().c_str(), nullptr, on_socket,
                                    this, nullptr);
  return {};
}

std::string TestHost::origin() const { return "http://127.0.0.1:" + std::to_string(port_); }

// --- HTTP ---------------------------------------------------------------------------

// Checked before any handler or socket sees a request. Every request must name this
// host the way the page does: a page of another site that reaches 127.0.0.1 through a
// name of its own (DNS rebinding) sends that name instead. The page's socket can read
// and write any file of the user, so it also needs the token, which only the harness
// and the page it opened know; any other local process is refused.
void TestHost::on_request_read(SoupServer*, SoupServerMessage* message, gpointer self) {
  auto* host = static_cast<TestHost*>(self);
  const std::string authority = "127.0.0.1:" + std::to_string(host->port_);
  const char* named = soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Host");
  bool allowed = named != nullptr && authority == named;
  GUri* uri = soup_server_message_get_uri(message);
  // A missing URI or path gives an empty path, which never equals the socket path.
  const std::string_view path = uri != nullptr && g_uri_get_path(uri) != nullptr ? g_uri_get_path(uri) : "";
  // The socket handler also takes the paths below its own ("/__host/socket/"), and a
  // request may ask any path for an upgrade: only the socket's own path with the
  // token opens one.
  const bool wants_socket =
      path.starts_with(kSocketPath) ||
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), "Upgrade") != nullptr;
  // A request that does not want the socket needs only the Host match. One that does also needs
  // the exact socket path and the token.
  if (allowed && wants_socket) allowed = path == kSocketPath && host->socket_token_matches(uri);
  if (!allowed) soup_server_message_set_status(message, SOUP_STATUS_FORBIDDEN, nullptr);
}

bool TestHost::token_matches(const char* given) const {
  // An empty configured token refuses everything, so a host started without a token opens neither
  // the endpoints nor the socket.
  if (given == nullptr || options_.token.empty()) return false;
  // Every byte is compared whatever the first difference, so the time taken tells a
  // local prober nothing about how much of a guess was right.
  const std::string_view guess = given;
  // A length mismatch alone sets a bit. The loop still runs over the token's full length and reads
  // '\0' past the end of a shorter guess. With token abc and guess ab, difference starts at 1 and
  // stays nonzero.
  unsigned char difference = guess.size() == options_.token.size() ? 0 : 1;
  for (std::size_t i = 0; i < options_.token.size(); ++i) {
    const char offered = i < guess.size() ? guess[i] : '\0';
    difference |= static_cast<unsigned char>(offered ^ options_.token[i]);
  }
  return difference == 0;
}

bool TestHost::socket_token_matches(GUri* uri) const {
  const char* query = g_uri_get_query(uri);
  if (query == nullptr) return false;
  // Parameters are split on &; a missing token key makes the lookup null, which token_matches
  // refuses.
  GHashTable* params = g_uri_parse_params(query, -1, "&", G_URI_PARAMS_NONE, nullptr);
  if (params == nullptr) return false;
  const bool matches = token_matches(static_cast<const char*>(g_hash_table_lookup(params, "token")));
  g_hash_table_unref(params);
  return matches;
}

void TestHost::on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self) {
  auto* host = static_cast<TestHost*>(self);
  std::string route = path != nullptr ? path : "/";
  if (route.starts_with("/__test/")) {
    // A refusal raised while serving a test endpoint becomes a plain-text 500 reply.
    return app::read_page_call([&] { host->serve_test_endpoint(message, route); },
                               [&](std::string refusal) { host->send_document(message, 500, "text/plain", refusal); });
  }

  std::string_view method = soup_server_message_get_method(message);
  // Apart from /__test/, only GET and HEAD are served; other methods get an empty 405.
  if (method != "GET" && method != "HEAD") return host->send_document(message, 405, "text/plain", "");
  if (route == kTransportPath) return host->send_document(message, 200, "text/javascript", std::string(transport_script()));
  if (route == kBridgePath)
    return host->send_document(message, 200, "text/javascript", std::string(shell::host_bridge_script()));
  if (route.starts_with(kFixturePrefix)) return host->serve_fixture(message, route.substr(kFixturePrefix.size()));
  // The root maps to /index.html. Every other path goes to the embedded page server, which chooses
  // the status and type.
  host->serve_page(message, route == "/" ? std::string("/index.html") : route);
}

void TestHost::send_document(SoupServerMessage* message, int status, std::string content_type, std::string body) {
  // Only successful HTML gets the host scripts injected; error pages and script files pass through
  // unchanged.
  if (status == 200 && content_type == "text/html") body = inject_host_scripts(body);
  soup_server_message_set_status(message, static_cast<guint>(status), nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  std::string socket_origin = "ws://127.0.0.1:" + std::to_string(port_);
  // Every response carries the page policy widened to let the page reach this host's ws origin.
  // no-store keeps the browser from reusing an earlier page or script.
  soup_message_headers_replace(headers, "Content-Security-Policy",
                               policy_with_socket(shell::content_security_policy(), socket_origin).c_str());
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  // SOUP_MEMORY_COPY lets body be freed when this function returns.
  soup_server_message_set_response(message, content_type.c_str(), SOUP_MEMORY_COPY, body.data(), body.size());
}

void TestHost::serve_page(SoupServerMessage* message, const std::string& path) {
  shell::PageResponse answer = pages_.serve(shell::kPageHost, path);
  send_document(message, answer.status, answer.content_type, std::move(answer.body));
}

void TestHost::serve_fixture(SoupServerMessage* message, const std::string& relative) {
  std::optional<std::filesystem::path> file =
      options_.fixtures ? fixture_file(*options_.fixtures, relative) : std::nullopt;
  std::ifstream in;
  // Directories and missing files leave the stream closed, which also ends in 404.
  if (file && std::filesystem::is_regular_file(*file)) in.open(*file, std::ios::binary);
  if (!in) return send_document(message, 404, "text/plain", "");
  std::ostringstream content;
  content << in.rdbuf();
  send_document(message, 200, std::string(shell::content_type_for(file->string())), content.str());
}

void TestHost::serve_test_endpoint(SoupServerMessage* message, const std::string& path) {
  // Every /__test/ request needs the token header; without it the reply is 403 before the method
  // or path is looked at.
  if (!token_matches(soup_message_headers_get_one(soup_server_message_get_request_headers(message), kTokenHeader)))
    return send_document(message, 403, "text/plain", "");

  auto reply_json = [&](const json::Value& value) { send_document(message, 200, "application/json", json::write(value)); };
  auto bad_request = [&](const std::string& text) { send_document(message, 400, "text/plain", text); };

  std::string_view method = soup_server_message_get_method(message);
  if (method == "GET" && path == "/__test/state") {
    json::Object state;
    state.set("destroyed", json::Value(destroyed_));
    json::Array listening;
    std::set<std::string, std::less<>> events;
    // Counts only open connections. The listening list is the sorted union of their events, with
    // each event named once.
    int pages = 0;
    for (const auto& connection : connections_) {
      if (!connection->open()) continue;
      pages += 1;
      events.insert(connection->listened.begin(), connection->listened.end());
    }
    for (const std::string& event : events) listening.emplace_back(event);
    state.set("pages", json::Value(pages));
    state.set("listening", json::Value(std::move(listening)));
    state.set("clipboard", json::Value(stand_ins_.clipboard()));
    // The number of calls or answers waiting for /__test/release.
    state.set("held", json::Value(static_cast<long long>(held_.size())));
    return reply_json(json::Value(std::move(state)));
  }
  if (method == "GET" && path == "/__test/calls") return reply_json(script_.journal());
  // Every other endpoint changes state and must be posted.
  if (method != "POST") return send_document(message, 405, "text/plain", "");

  // An empty body reads as {}, so endpoints without fields can be posted bare.
  auto body = json::parse(request_body(message).empty() ? std::string("{}") : request_body(message));
  if (!body || !body->is_object()) return bad_request(body ? "expected a JSON object" : body.error().text());

  if (path == "/__test/dialogs") {
    // Each kind is optional. A wrong type stops with 400, but answers already queued stay queued:
    // {"open":[null,"/a"],"save":3} queues two open answers, then fails.
    for (const char* kind : {"open", "save"}) {
      const json::Value* answers = body->get(kind);
      if (answers == nullptr) continue;
      if (!answers->is_array()) return bad_request(std::string(kind) + " must be a list of answers");
      for (const json::Value& answer : *answers->as_array()) {
        if (std::string_view(kind) == "open") stand_ins_.queue_open_answer(answer);
        else stand_ins_.queue_save_answer(answer);
      }
    }
    return reply_json(json::Value());
  }
  if (path == "/__test/refuse" || path == "/__test/hold") {
    CallMatch match{text_member(*body, "cmd"), text_member(*body, "type"), 0};
    // skip defaults to 0 when absent or not an unsigned number.
    if (const json::Value* skip = body->get("skip")) match.skip = skip->as_u64().value_or(0);
    if (match.command.empty()) return bad_request("cmd is required");
    const json::Value* reply_only = body->get("reply");
    // hold with reply true holds only the answer, hold otherwise holds the whole call, and refuse
    // answers with the given text.
    if (path == "/__test/hold" && reply_only != nullptr && reply_only->as_bool().value_or(false)) {
      script_.hold_reply(std::move(match));
    } else if (path == "/__test/hold") {
      script_.hold(std::move(match));
    }
    else script_.refuse(std::move(match), text_member(*body, "text"));
    return reply_json(json::Value());
  }
  if (path == "/__test/release") {
    // The list is moved out before the calls run so they never run from a list that changes under
    // them. held_ is cleared because a moved-from vector's contents are unspecified.
    std::vector<std::function<void()>> released = std::move(held_);
    held_.clear();
    for (auto& call : released) call();
    json::Object answer;
    answer.set("released", json::Value(static_cast<long long>(released.size())));
    return reply_json(json::Value(std::move(answer)));
  }
  if (path == "/__test/close-request") {
    json::Object answer;
    // vetoed is true when some open page listens for close-requested and is sent the event;
    // otherwise the window is destroyed.
    answer.set("vetoed", json::Value(close_request()));
    return reply_json(json::Value(std::move(answer)));
  }
  if (path == "/__test/file-drop") {
    const json::Value* paths = body->get("paths");
    if (paths == nullptr || !paths->is_array()) return bad_request("paths must be a list");
    json::Object payload;
    payload.set("paths", *paths);
    // Sent only to pages that listen for file-drop; with none, the drop reaches nobody and the
    // reply is still null.
    emit_to_listeners(kFileDropEvent, json::write(json::Value(std::move(payload))));
    return reply_json(json::Value());
  }
  if (path == "/__test/invoke") {
    std::string command = text_member(*body, "cmd");
    const json::Value* args = body->get("args");
    std::string args_json = args != nullptr ? json::write(*args) : std::string("{}");
    // The HTTP reply waits for the core's answer. The message is referenced and paused here, then
    // answered, unpaused and unreferenced by a task on the loop.
    g_object_ref(message);
    soup_server_message_pause(message);
    // Shared by every copy of reply, so only the first answer is sent for this message.
    auto answered = std::make_shared<std::atomic<bool>>(false);
    app::PageReply reply = [this, message, answered](app::PageAnswer answer) {
      if (answered->exchange(true)) return;
      post_to_loop([this, message, envelope = shell::answer_envelope(answer)] {
        send_document(message, 200, "application/json", envelope);
        soup_server_message_unpause(message);
        g_object_unref(message);
      });
    };
    app::PageCall call{
        .command = command,
        .args_json = std::move(args_json),
        .reply = reply,
        .open_channel = [](const json::Value&) -> std::expected<std::shared_ptr<app::PageChannel>, std::string> {
          return std::unexpected(std::string("A direct call of the test cannot carry a message channel."));
        },
    };
    // false means no command of that name; the error takes the same reply path as any answer.
    if (!core_.handle(std::move(call))) reply(std::unexpected("command " + command + " not found"));
    return;
  }
  send_document(message, 404, "text/plain", "");
}

// --- The page's socket --------------------------------------------------------------

void TestHost::on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* socket, gpointer self) {
  auto* host = static_cast<TestHost*>(self);
  auto connection = std::make_shared<PageConnection>();
  // The host keeps its own reference until the closed signal or the host's destructor drops it.
  connection->socket = SOUP_WEBSOCKET_CONNECTION(g_object_ref(socket));
  // Export chunks and stored documents arrive whole, so the incoming limit is raised; keepalive
  // pings are turned off.
  soup_websocket_connection_set_max_incoming_payload_size(socket, kMaxMessageBytes);
  soup_websocket_connection_set_keepalive_interval(socket, 0);
  host->connections_.push_back(connection);

  struct Binding {
    TestHost* host;
    std::weak_ptr<PageConnection> connection;
  };
  // The message handler holds only a weak reference, so it does not keep a closed page alive. The
  // Binding is deleted when that handler is disconnected.
  auto* binding = new Binding{host, connection};
  g_signal_connect_data(
      socket, "message",
      G_CALLBACK(+[](SoupWebsocketConnection*, gint type, GBytes* bytes, gpointer data) {
        auto* bound = static_cast<Binding*>(data);
        auto page = bound->connection.lock();
        // Binary frames are ignored.
        if (!page || type != SOUP_WEBSOCKET_DATA_TEXT) return;
        gsize size = 0;
        const char* text = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        bound->host->receive_call(page, std::string_view(text != nullptr ? text : "", size));
      }),
      binding, [](gpointer data, GClosure*) { delete static_cast<Binding*>(data); }, GConnectFlags(0));
  g_signal_connect(socket, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer self) {
                     auto* owner = static_cast<TestHost*>(self);
                     // Removes the entry for this socket, clears its events and drops the host's
                     // reference. Replies and channels that hold weak references to it then fail
                     // to lock.
                     std::erase_if(owner->connections_, [closed, owner](const std::shared_ptr<PageConnection>& connection) {
                       if (connection->socket != closed) return false;
                       connection->socket = nullptr;
                       connection->listened.clear();
                       // Removes every handler on the socket whose data is this host, this closed
                       // handler among them.
                       g_signal_handlers_disconnect_matched(closed, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                                            owner);
                       g_object_unref(closed);
                       return true;
                     });
                   }),
                   host);
}

void TestHost::receive_call(const std::shared_ptr<PageConnection>& connection, std::string_view text) {
  // Declared outside the parse step so the refusal handler can answer through the same state once
  // an id has been read.
  std::shared_ptr<ReplyState> state;
  app::read_page_call(
      [&] {
        auto message = json::parse(text);
        if (!message) return;
        const json::Value* id = message->get("id");
        // Without a numeric id the call cannot be answered, so it is dropped.
        if (id == nullptr || !id->as_u64()) return;
        state = std::make_shared<ReplyState>(connection, *id->as_u64());
        // All copies of reply share the state; if the last copy goes without an answer, the
        // state's destructor answers.
        app::PageReply reply = [state = state](app::PageAnswer answer) { state->answer(answer); };
        std::string command = text_member(*message, "cmd");
        if (command.empty()) return reply(std::unexpected(std::string("A call must name its command.")));
        // args is read as a string member, so it must arrive as JSON text inside a string; if it
        // is missing or not a string, it becomes empty text.
        route(connection, std::move(command), text_member(*message, "args"), std::move(reply));
      },
      [&](std::string refusal) {
        if (!state) {
          // When the refusal came before an id was read, for example because the message was too
          // large, the id is taken from the front of the envelope. Without one the refusal cannot
          // be delivered.
          std::optional<std::uint64_t> id = leading_call_id(text);
          if (!id) return;
          state = std::make_shared<ReplyState>(connection, *id);
        }
        state->answer(std::unexpected(std::move(refusal)));
      });
}

void TestHost::route(const std::shared_ptr<PageConnection>& connection, std::string command, std::string args_json,
                     app::PageReply reply) {
  if (destroyed_) return reply(std::unexpected(std::string(kWindowGone)));
  auto parsed = json::parse(args_json);
  // Arguments that do not parse are matched against the script as a null value.
  Verdict verdict = script_.decide(command, parsed ? *parsed : json::Value());
  if (verdict.kind == Verdict::Kind::Refuse) return reply(std::unexpected(verdict.text));
  if (verdict.kind == Verdict::Kind::HoldReply) {
    // The call runs now and its channel messages flow; only its answer waits for a release.
    reply = [this, inner = std::move(reply)](app::PageAnswer answer) {
      // The answer is parked by a task on the loop, since the core may answer from another thread
      // and held_ belongs to the loop's thread.
      post_to_loop([this, inner, answer = std::move(answer)] {
        held_.push_back([inner, answer] { inner(answer); });
      });
    };
  }

  // The call runs now or on release; by then the page may be gone or the window destroyed, so both
  // are checked again.
  auto dispatch = [this, weak = std::weak_ptr<PageConnection>(connection), command = std::move(command),
                   args_json = std::move(args_json), reply = std::move(reply)]() mutable {
    auto page = weak.lock();
    if (!page) return;
    if (destroyed_) return reply(std::unexpected(std::string(kWindowGone)));
    if (shell::platform_command_allowed(command)) return run_platform_command(page, command, args_json, reply);
    pass_to_core(page, std::move(command), std::move(args_json), std::move(reply));
  };
  // If destroy_window clears held_, the dropped call's reply copies go with it, and ReplyState
  // answers with the fixed no-answer text.
  if (verdict.kind == Verdict::Kind::Hold) return held_.push_back(std::move(dispatch));
  dispatch();
}

void TestHost::run_platform_command(const std::shared_ptr<PageConnection>& connection, const std::string& command,
                                    const std::string& args_json, app::PageReply reply) {
  if (command == "window.destroy") {
    reply(std::string("null"));
    // After the answer has been queued, so the page still receives it.
    post_to_loop([this] { destroy_window(); });
    return;
  }
  if (command == "event.listen" || command == "event.unlisten") {
    auto args = shell::CallArguments::parse(command, args_json);
    if (!args) return reply(std::unexpected(args.error()));
    auto event = args->text("event");
    if (!event) return reply(std::unexpected(event.error()));
    if (*event != kCloseRequestedEvent && *event != kFileDropEvent)
      return reply(std::unexpected("Unknown event: " + *event));
    // A set, so listening twice is one registration, and unlistening an unregistered event does
    // nothing.
    if (command == "event.listen") connection->listened.insert(*event);
    else connection->listened.erase(*event);
    return reply(std::string("null"));
  }
  app::PageAnswer answer;
  if (stand_ins_.answer(command, args_json, answer)) return reply(std::move(answer));
  reply(std::unexpected("command " + command + " not found"));
}

void TestHost::pass_to_core(const std::shared_ptr<PageConnection>& connection, std::string command,
                            std::string args_json, app::PageReply reply) {
  app::PageCall call{
      .command = command,
      .args_json = std::move(args_json),
      .reply = reply,
      .open_channel = [weak = std::weak_ptr<PageConnection>(connection)](const json::Value& reference)
          -> std::expected<std::shared_ptr<app::PageChannel>, std::string> {
        // An empty id means the reference is not one of the page's channels, and opening is
        // refused.
        std::string id = shell::channel_id_of(reference);
        if (id.empty()) return std::unexpected(std::string("expected a message channel of the page"));
        // The channel holds only a weak reference, so messages sent after the page closes are
        // dropped.
        return std::make_shared<SocketChannel>(weak, std::move(id));
      },
  };
  if (!core_.handle(std::move(call))) reply(std::unexpected("command " + command + " not found"));
}

// --- The window ---------------------------------------------------------------------

bool TestHost::close_request() {
  // After destruction a close request does nothing and reports no veto.
  if (destroyed_) return false;
  bool taken = false;
  for (const auto& connection : connections_)
    taken = taken || (connection->open() && connection->listened.contains(kCloseRequestedEvent));
  // A page that never started, or whose connection is gone, cannot veto: the window closes.
  if (!taken) {
    destroy_window();
    return false;
  }
  emit_to_listeners(kCloseRequestedEvent, "null");
  return true;
}

void TestHost::emit_to_listeners(std::string_view event, const std::string& payload_json) {
  std::string text = "{\"event\":";
  json::write_string(text, event);
  // Built once for all pages, e.g. {"event":"file-drop","payload":{"paths":[...]}}.
  text += ",\"payload\":" + payload_json + "}";
  // A closed connection has an empty event list, and send also skips a closed socket.
  for (const auto& connection : connections_)
    if (connection->listened.contains(event)) connection->send(text);
}

void TestHost::destroy_window() {
  // Close requests, window.destroy and repeated calls all end here; only the first has an effect.
  if (destroyed_) return;
  destroyed_ = true;
  // Held calls are dropped. Their replies, once destroyed, answer with the fixed no-answer text
  // through ReplyState.
  held_.clear();
  // The core is told before the sockets close.
  core_.window_destroyed();
  // A copy: closing a socket may report it closed at once, which edits the list.
  std::vector<std::shared_ptr<PageConnection>> pages = connections_;
  for (const auto& connection : pages) {
    connection->listened.clear();
    if (connection->open())
      soup_websocket_connection_close(connection->socket, SOUP_WEBSOCKET_CLOSE_GOING_AWAY, kWindowGone);
  }
}

}  // namespace trv::testhost
