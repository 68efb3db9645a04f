#pragma once
// The command driver's line protocol over one ApplicationCore.
//
// Input, one JSON object per line (blank lines are skipped):
//   {"id":<any>,"cmd":"<command>","args":<any JSON>}
// Output, one line each:
//   {"id":<id>,"ok":<reply>}                      a call that resolved
//   {"id":<id>,"err":"<text>"}                    a call that was rejected
//   {"channel":"<name>","message":<message>}      a message on a call's channel
// In the args, {"__channel":"<name>"} stands for a channel of that name. Each call is
// answered before the next line is read; channel messages are printed as they come.
// Driver commands:
//   __wait {"runId":"…"}   answers null once that run's final progress message
//                          (phase "complete", "failed" or "cancelled") is printed
//   __poison_database      answers null once a pool thread has panicked while
//                          holding the database lock (test hook)
//   __window_destroyed     reports the window gone, as the desktop window does when
//                          it closes; answers null once the core has handled it
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "trv/app/application_core.hpp"

namespace trv::driver {

class DriverSession {
 public:
  DriverSession(app::ApplicationCore& core, std::FILE* out) : core_(core), out_(out) {}

  // Handles one input line and prints its answer. A line that cannot be read for want
  // of memory is answered with an error, and the session goes on.
  void run_line(std::string_view line);
  // Answers a line too long to be held in memory at all (nothing of it was read).
  void refuse_unreadable_line();

  // Blocks until every run started in this session has printed its final message.
  void wait_for_runs();

  // Prints one channel message; notes a run's final progress message.
  void print_channel_message(const std::string& channel, const std::string& message);

 private:
  void read_line(std::string_view line, std::string& id_json);
  void print_line(const std::string& line);
  void answer(const std::string& id_json, const app::PageAnswer& answer);
  app::PageAnswer wait_for_run(const std::string& args_json);
  app::PageAnswer call_core(const std::string& command, const std::string& args_json);

  app::ApplicationCore& core_;
  std::FILE* out_;
  std::mutex mutex_;  // output and the run sets
  std::condition_variable run_ended_;
  std::set<std::string> started_runs_;
  std::set<std::string> ended_runs_;
};

}  // namespace trv::driver
