#pragma once
// The loopback test host: serves the embedded page and the same application core as
// the desktop window on 127.0.0.1, carries the page's calls over one WebSocket per
// page, and answers the test-only endpoints under /__test/ (scripted dialogs, refused
// or held calls, the call journal, close requests, file drops, direct calls to the
// core). Everything runs on the thread that runs the GLib main loop; answers of the
// core may come from other threads and are posted to it.
#include <libsoup/soup.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "call_script.hpp"
#include "page_server.hpp"
#include "stand_ins.hpp"
#include "trv/app/page_commands.hpp"

namespace trv::testhost {

struct TestHostOptions {
  unsigned port = 0;  // 0: the system chooses
  std::optional<std::filesystem::path> fixtures;
  // Required in the X-Trevamorix-Test-Token header of /__test/ requests, and as the
  // query parameter `token` of the page's socket (the page finds it in its own address,
  // see transport.js).
  std::string token;
};

struct PageConnection;

class TestHost {
 public:
  TestHost(app::PageCommands& core, TestHostOptions options);
  ~TestHost();
  TestHost(const TestHost&) = delete;
  TestHost& operator=(const TestHost&) = delete;

  // Listens on 127.0.0.1; the error text when the port cannot be taken.
  std::expected<void, std::string> listen();
  unsigned port() const { return port_; }
  std::string origin() const;

  bool window_destroyed() const { return destroyed_; }

 private:
  static void on_request_read(SoupServer*, SoupServerMessage* message, gpointer self);
  static void on_request(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*, gpointer self);
  static void on_socket(SoupServer*, SoupServerMessage*, const char*, SoupWebsocketConnection* socket, gpointer self);

  bool token_matches(const char* given) const;
  bool socket_token_matches(GUri* uri) const;
  void serve_page(SoupServerMessage* message, const std::string& path);
  void serve_fixture(SoupServerMessage* message, const std::string& relative);
  void serve_test_endpoint(SoupServerMessage* message, const std::string& path);
  void send_document(SoupServerMessage* message, int status, std::string content_type, std::string body);

  void receive_call(const std::shared_ptr<PageConnection>& connection, std::string_view text);
  void route(const std::shared_ptr<PageConnection>& connection, std::string command, std::string args_json,
             app::PageReply reply);
  void run_platform_command(const std::shared_ptr<PageConnection>& connection, const std::string& command,
                            const std::string& args_json, app::PageReply reply);
  void pass_to_core(const std::shared_ptr<PageConnection>& connection, std::string command, std::string args_json,
                    app::PageReply reply);

  // The page's window is asked to close: true when a page takes over the request.
  bool close_request();
  void emit_to_listeners(std::string_view event, const std::string& payload_json);
  void destroy_window();

  app::PageCommands& core_;
  TestHostOptions options_;
  SoupServer* server_ = nullptr;
  unsigned port_ = 0;
  shell::PageServer pages_;
  StandIns stand_ins_;
  CallScript script_;
  std::vector<std::shared_ptr<PageConnection>> connections_;
  std::vector<std::function<void()>> held_;
  bool destroyed_ = false;
};

}  // namespace trv::testhost
