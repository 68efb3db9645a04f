#pragma once
// The seam between a host that shows the page (the desktop window, the loopback test
// host, the command driver) and the application core that answers the page.
//
// A host owns the transport: it receives a command call from the page, hands it to
// `PageCommands::handle` on its main thread, and carries the answer and any channel
// messages back. The core owns everything else: setup, `AppState`, the five page
// commands and what happens when the window goes away. Nothing here knows about GTK,
// WebKit, sockets or standard input.
//
// Threads. `setup`, `handle` and `window_destroyed` are called on the host's main
// thread, one at a time. `handle` may answer at once (the run commands) or hand the
// call to another thread and answer later (`command`, `start_optimization`): a
// `PageReply` and a `PageChannel` may be used from any thread.
#include <expected>
#include <functional>
#include <memory>
#include <new>
#include <string>

#include "trv/common/json.hpp"

namespace trv::app {

// What a call answers: the reply as JSON text ("null" for a command without a value),
// or the rejection text that the page shows verbatim.
using PageAnswer = std::expected<std::string, std::string>;

// Answers one call. Call it exactly once, from any thread; the host delivers the
// answer to the page on its own thread. Answering twice is a fault of the caller; the
// host ignores every answer after the first.
using PageReply = std::function<void(PageAnswer)>;

// The page's ordered message channel for one call (for example `onProgress` of
// `start_optimization`). `send` takes one JSON text; the page receives the messages in
// the order of the `send` calls, also when they come from several threads. Sending
// after the page has gone is silently dropped. Keep the shared_ptr as long as messages
// may still be sent.
class PageChannel {
 public:
  virtual ~PageChannel() = default;
  virtual void send(std::string json_message) = 0;
};

// Turns the value the page placed in the arguments for a channel into a channel, or
// answers the host's text for a value that is not a usable channel reference (the
// call is then rejected with that text before the command's body runs).
using ChannelOpener =
    std::function<std::expected<std::shared_ptr<PageChannel>, std::string>(const json::Value& reference)>;

// One command call of the page as the host delivers it.
struct PageCall {
  std::string command;    // the command's name, compared exactly
  std::string args_json;  // the arguments: one JSON object, keys in lower camel case
  PageReply reply;
  ChannelOpener open_channel;
};

// The answer to a call whose work ended by a fault, with the fault's text.
inline constexpr std::string_view kTaskFailedPrefix = "The request stopped unexpectedly: ";
// The answer of a call whose request could not be read for want of memory.
inline constexpr std::string_view kOutOfMemoryReading =
    "The request stopped unexpectedly: there is not enough memory to read it.";
// The answer of a call whose work ran out of memory.
inline constexpr std::string_view kOutOfMemoryFinishing =
    "The request stopped unexpectedly: there is not enough memory to finish it.";

// Runs the reading of one call on a host's thread (the envelope, the arguments, the
// hand-over to the core). A request too large for the memory left must not end the
// program with every other call: when an allocation fails on the way, `refuse` gets
// kOutOfMemoryReading to answer the call with, and the host goes on with the next one.
// The memory of the half-read request is freed before `refuse` runs.
template <class Read, class Refuse>
void read_page_call(Read&& read, Refuse&& refuse) {
  try {
    std::forward<Read>(read)();
  } catch (const std::bad_alloc&) {
    std::forward<Refuse>(refuse)(std::string(kOutOfMemoryReading));
  }
}

class PageCommands {
 public:
  virtual ~PageCommands() = default;

  // The one-time setup step (data directory, database, AppState, backup thread). The
  // host calls it once, after it has created its window and before it hands over any
  // call. An error is the setup failure's text; the host turns it into its start-up
  // failure. When setup succeeds the host ends its start-up phase.
  virtual std::expected<void, std::string> setup() = 0;

  // Routes one call. Returns false, without answering, when `call.command` is not
  // one of the core's commands; the host then rejects the call itself as a command
  // that does not exist. Returns true when the call was taken: the core answers it
  // through `call.reply`, now or later.
  virtual bool handle(PageCall call) = 0;

  // The window showing the page has been destroyed (the last thing the host reports
  // before it ends). Called also when setup never ran or failed.
  virtual void window_destroyed() = 0;
};

}  // namespace trv::app
