/*
 * Answers the platform commands that the test host fakes. Each call's arguments are parsed and
 * checked as the window would check them. A dialog then takes the next answer the test queued, the
 * opener only checks the address or file against the page policy, and the clipboard stores its
 * text. Dialog answers are used one per call in the order they were queued, and a call with
 * nothing queued gets an error, not a default.
 */
#include "stand_ins.hpp"

#include "app_identity.hpp"
#include "call_arguments.hpp"
#include "page_policy.hpp"

namespace trv::testhost {

namespace {

// Takes answers from the front, so they are used in the order the test queued them. An empty queue
// becomes an error naming the command, e.g. "No answer is scripted for dialog.save." The answer is
// sent as its JSON text.
app::PageAnswer next_answer(std::deque<json::Value>& answers, std::string_view command) {
  if (answers.empty()) return std::unexpected("No answer is scripted for " + std::string(command) + ".");
  json::Value answer = std::move(answers.front());
  answers.pop_front();
  return json::write(answer);
}

}  // namespace

bool StandIns::answer(std::string_view command, std::string_view args_json, app::PageAnswer& out) {
  static constexpr std::string_view kHandled[] = {"dialog.open",      "dialog.save",          "opener.open_url",
                                                  "opener.open_path", "clipboard.write_text", "app.version"};
  bool handled = false;
  // A linear scan over the six names. Any other command returns false without touching out, so the
  // caller can look elsewhere.
  for (std::string_view name : kHandled) handled = handled || name == command;
  if (!handled) return false;

  // A parse failure still counts as handled: its error becomes the answer and true is returned.
  auto args = shell::CallArguments::parse(command, args_json);
  if (!args) {
    out = std::unexpected(args.error());
    return true;
  }
  // The same argument checks as the window, so a page that passes here passes there.
  if (command == "dialog.open") {
    // Both fields are read before either is checked, and the first error in that order wins. A
    // queued answer is taken only when both parse, so a malformed call never uses up a scripted
    // answer.
    auto multiple = args->flag("multiple", false);
    auto filters = args->filters("filters");
    if (!multiple) out = std::unexpected(multiple.error());
    else if (!filters) out = std::unexpected(filters.error());
    else out = next_answer(open_answers_, command);
  } else if (command == "dialog.save") {
    auto name = args->optional_text("defaultPath");
    auto filters = args->filters("filters");
    if (!name) out = std::unexpected(name.error());
    else if (!filters) out = std::unexpected(filters.error());
    else out = next_answer(save_answers_, command);
  } else if (command == "opener.open_url") {
    auto url = args->text("url");
    if (!url) out = std::unexpected(url.error());
    else if (!shell::opener_url_allowed(*url)) out = std::unexpected("Opening this address is not allowed: " + *url);
    else out = std::string("null");
  } else if (command == "opener.open_path") {
    auto path = args->text("path");
    if (!path) out = std::unexpected(path.error());
    else if (!shell::opener_path_allowed(*path)) out = std::unexpected("Opening this file is not allowed: " + *path);
    else out = std::string("null");
  } else if (command == "clipboard.write_text") {
    auto text = args->text("text");
    if (!text) {
      out = std::unexpected(text.error());
    } else {
      // Only the last write is kept; the test host reports it in its state endpoint.
      clipboard_ = *text;
      out = std::string("null");
    }
  } else {
    // app.version is the only handled command left, answered with the version as a JSON string.
    out = json::write(json::Value(std::string(shell::kVersion)));
  }
  return true;
}

}  // namespace trv::testhost
