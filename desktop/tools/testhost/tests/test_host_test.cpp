// The host end to end on a real socket: a page connection from the served origin, calls
// and their answers, channel messages in order, and who may connect at all.
#include "test_host.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>

namespace trv::testhost {
namespace {

// Answers `start_optimization` at once and then sends three messages on its channel
// from another thread; answers `command` with the request's tag.
class ScriptedCore final : public app::PageCommands {
 public:
  std::expected<void, std::string> setup() override { return {}; }
  bool handle(app::PageCall call) override {
    auto args = json::parse(call.args_json);
    if (call.command == "start_optimization") {
      auto channel = call.open_channel(*args->get("onProgress"));
      if (!channel) {
        call.reply(std::unexpected(channel.error()));
        return true;
      }
      call.reply(std::string(R"({"id":"run-1"})"));
      std::thread([channel = *channel] {
        for (int i = 0; i < 3; ++i) channel->send(R"({"n":)" + std::to_string(i) + "}");
      }).detach();
      return true;
    }
    if (call.command == "command") {
      call.reply(json::write(*args->get("request")->get("type")));
      return true;
    }
    // Stands for a call whose arguments are too large for the memory left.
    if (call.command == "huge") throw std::bad_alloc();
    return false;
  }
  void window_destroyed() override { destroyed += 1; }
  int destroyed = 0;
};

TestHostOptions options() {
  TestHostOptions options;
  options.token = "t";
  return options;
}

class Client {
 public:
  // Connects to the page's socket with the token the host was given in options(), or
  // asks another address (path and query) for a socket.
  Client(unsigned port, const std::string& origin, const std::string& target = "/__host/socket?token=t") {
    session_ = soup_session_new();
    // A loopback socket needs no proxy, and looking the system's proxy up reads the desktop
    // settings, which leaves a settings cache in the user's home.
    soup_session_set_proxy_resolver(session_, nullptr);
    SoupMessage* message = soup_message_new("GET", ("ws://127.0.0.1:" + std::to_string(port) + target).c_str());
    soup_message_headers_replace(soup_message_get_request_headers(message), "Origin", origin.c_str());
    soup_session_websocket_connect_async(
        session_, message, nullptr, nullptr, G_PRIORITY_DEFAULT, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer self) {
          auto* client = static_cast<Client*>(self);
          client->connection_ = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, nullptr);
          client->done_ = true;
          if (client->connection_ == nullptr) return;
          g_signal_connect(client->connection_, "message",
                           G_CALLBACK(+[](SoupWebsocketConnection*, gint, GBytes* bytes, gpointer self) {
                             gsize size = 0;
                             auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
                             static_cast<Client*>(self)->received_.emplace_back(data, size);
                           }),
                           client);
        },
        this);
    g_object_unref(message);
    wait([this] { return done_; });
  }
  ~Client() {
    if (connection_ != nullptr) g_object_unref(connection_);
    g_object_unref(session_);
  }

  bool connected() const { return connection_ != nullptr; }
  void send(const std::string& text) { soup_websocket_connection_send_text(connection_, text.c_str()); }
  const std::vector<std::string>& received() const { return received_; }

  // Runs the main loop until `condition` holds or about `spins` milliseconds have gone.
  template <class Condition>
  static bool wait(Condition condition, int spins = 5000) {
    for (int spin = 0; spin < spins && !condition(); ++spin) {
      g_main_context_iteration(nullptr, FALSE);
      g_usleep(1000);
    }
    return condition();
  }

 private:
  SoupSession* session_;
  SoupWebsocketConnection* connection_ = nullptr;
  bool done_ = false;
  std::vector<std::string> received_;
};

TEST(TestHost, CarriesAnswersAndChannelMessagesInOrderToThePage) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  Client page(host.port(), host.origin());
  ASSERT_TRUE(page.connected());

  page.send(R"({"id":7,"cmd":"start_optimization","args":"{\"onProgress\":{\"__channel\":\"doc:1\"}}"})");
  page.send(R"({"id":8,"cmd":"command","args":"{\"request\":{\"type\":\"dashboard\"}}"})");
  page.send(R"({"id":9,"cmd":"nope","args":"{}"})");
  ASSERT_TRUE(Client::wait([&] { return page.received().size() == 6; }));

  std::vector<std::string> channel;
  std::vector<std::string> answers;
  for (const std::string& text : page.received())
    (text.starts_with(R"({"channel")") ? channel : answers).push_back(text);
  EXPECT_EQ(channel, (std::vector<std::string>{R"({"channel":"doc:1","index":0,"message":{"n":0}})",
                                               R"({"channel":"doc:1","index":1,"message":{"n":1}})",
                                               R"({"channel":"doc:1","index":2,"message":{"n":2}})"}));
  EXPECT_EQ(answers, (std::vector<std::string>{R"({"id":7,"answer":{"ok":{"id":"run-1"}}})",
                                               R"({"id":8,"answer":{"ok":"dashboard"}})",
                                               R"({"id":9,"answer":{"err":"command nope not found"}})"}));
}

// Running out of memory while a call is read answers that call and keeps the host,
// and the page's connection, going.
TEST(TestHost, ACallTooLargeForMemoryIsAnsweredAndTheHostGoesOn) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  Client page(host.port(), host.origin());
  ASSERT_TRUE(page.connected());
  page.send(R"({"id":1,"cmd":"huge","args":"{}"})");
  page.send(R"({"id":2,"cmd":"command","args":"{\"request\":{\"type\":\"dashboard\"}}"})");
  ASSERT_TRUE(Client::wait([&] { return page.received().size() == 2; }));
  EXPECT_EQ(page.received()[0],
            R"({"id":1,"answer":{"err":"The request stopped unexpectedly: there is not enough memory to read it."}})");
  EXPECT_EQ(page.received()[1], R"({"id":2,"answer":{"ok":"dashboard"}})");
}

TEST(TestHost, ThePageMayOnlyConnectFromItsOwnOrigin) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  Client stranger(host.port(), "http://evil.example");
  EXPECT_FALSE(stranger.connected());
  Client localhost_name(host.port(), "http://localhost:" + std::to_string(host.port()));
  EXPECT_FALSE(localhost_name.connected());
}

// The socket reads and writes the user's files: a local process that sends the page's
// Origin is still refused without the token the harness handed the page, on the
// socket's own path and on every other path that asks for a socket.
TEST(TestHost, ThePageSocketNeedsTheTokenOnItsOwnPath) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  const char* refused[] = {
      "/__host/socket",           "/__host/socket?token=",   "/__host/socket?token=x",
      "/__host/socket?other=t",   "/__host/socket?token=tt", "/__host/socket?token=T",
      "/__host/socket/",          "/__host/socket/?token=",  "/__host/socket/?token=t",
      "/__host/socket/x?token=t", "/__host/socketx?token=t", "/__host/socket%2F?token=t",
      "//__host/socket?token=t",  "/?token=t",               "/index.html?token=t",
      "/__test/state?token=t",    "/__host/transport.js?token=t",
  };
  for (const char* target : refused) {
    Client forger(host.port(), host.origin(), target);
    EXPECT_FALSE(forger.connected()) << target;
  }
  Client page(host.port(), host.origin(), "/__host/socket?view=frame&token=t");
  EXPECT_TRUE(page.connected());
}

// The status line the host answers to one raw HTTP request (sent from another thread
// while this one runs the host's main loop).
std::string status_line(unsigned port, const std::string& request) {
  auto answer = std::async(std::launch::async, [port, request] {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string text;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        ::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
      char buffer[512];
      ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n > 0) text.assign(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return text.substr(0, text.find("\r\n"));
  });
  Client::wait([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
  return answer.get();
}

// A page of another site that reaches 127.0.0.1 under a name of its own sends that name
// as Host: every request has to name the host exactly as its own page does.
TEST(TestHost, EveryRequestMustNameThisHost) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  const std::string port = std::to_string(host.port());
  struct Case {
    std::string host_header;
    std::string path;
    std::string status;
  } cases[] = {
      {"127.0.0.1:" + port, "/__host/transport.js", "HTTP/1.1 200 OK"},
      {"rebound.example:" + port, "/__host/transport.js", "HTTP/1.1 403 Forbidden"},
      {"localhost:" + port, "/index.html", "HTTP/1.1 403 Forbidden"},
      {"127.0.0.1", "/index.html", "HTTP/1.1 403 Forbidden"},
      {"rebound.example:" + port, "/__test/state", "HTTP/1.1 403 Forbidden"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(status_line(host.port(), "GET " + c.path + " HTTP/1.1\r\nHost: " + c.host_header +
                                           "\r\nX-Trevamorix-Test-Token: t\r\nConnection: close\r\n\r\n"),
              c.status)
        << c.host_header << c.path;
  }
}

TEST(TestHost, DestroyingTheWindowAnswersFirstThenTellsTheCoreOnce) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  Client page(host.port(), host.origin());
  page.send(R"({"id":1,"cmd":"window.destroy","args":"{}"})");
  page.send(R"({"id":2,"cmd":"window.destroy","args":"{}"})");
  ASSERT_TRUE(Client::wait([&] { return host.window_destroyed() && !page.received().empty(); }));
  EXPECT_EQ(page.received()[0], R"({"id":1,"answer":{"ok":null}})");
  Client::wait([] { return false; }, 50);
  EXPECT_EQ(core.destroyed, 1);
}

}  // namespace
}  // namespace trv::testhost
