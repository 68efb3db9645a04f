// The host end to end on a real socket: a page connection from the served origin, calls
// and their answers, channel messages in order, and who may connect at all.
#include "test_host.hpp"

#include <gtest/gtest.h>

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
  Client(unsigned port, const std::string& origin) {
    session_ = soup_session_new();
    SoupMessage* message =
        soup_message_new("GET", ("ws://127.0.0.1:" + std::to_string(port) + "/__host/socket").c_str());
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

TEST(TestHost, ThePageMayOnlyConnectFromItsOwnOrigin) {
  ScriptedCore core;
  TestHost host(core, options());
  ASSERT_TRUE(host.listen().has_value());
  Client stranger(host.port(), "http://evil.example");
  EXPECT_FALSE(stranger.connected());
  Client localhost_name(host.port(), "http://localhost:" + std::to_string(host.port()));
  EXPECT_FALSE(localhost_name.connected());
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
