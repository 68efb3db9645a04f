/*
 * Builds the texts that pass between the shell and the page's host bridge. The envelope functions
 * wrap a command's answer as {"ok":…} or {"err":…} JSON. The two script builders produce calls to
 * the bridge's deliver and emit functions. channel_id_of reads a channel reference, dropped_paths
 * turns a dropped text/uri-list into local paths, and file_drop_payload turns those paths into the
 * file-drop event payload. The functions share no state.
 */
#include "bridge_protocol.hpp"

#include <glib.h>

namespace trv::shell {

std::string answer_envelope(const app::PageAnswer& answer) { return framed_answer_envelope({}, answer, {}); }

std::string framed_answer_envelope(std::string_view before, const app::PageAnswer& answer, std::string_view after) {
  constexpr std::string_view kOk = "{\"ok\":";
  constexpr std::string_view kErr = "{\"err\":";
  constexpr std::string_view kNull = "null";
  std::string out;
  if (answer) {
    // An empty reply becomes null so the envelope stays valid JSON; for example, "" gives
    // {"ok":null} and "[1]" gives {"ok":[1]}.
    const std::string_view reply = answer->empty() ? kNull : std::string_view(*answer);
    // The extra 1 is the closing brace, so the ok envelope fills one block of its final size; the
    // err branch cannot know its escaped length in advance.
    out.reserve(before.size() + kOk.size() + reply.size() + 1 + after.size());
    out.append(before).append(kOk).append(reply);
  } else {
    out.append(before).append(kErr);
    // The error text is quoted and escaped, unlike the reply, which is inserted as JSON text.
    json::write_string(out, answer.error());
  }
  out.push_back('}');
  out.append(after);
  return out;
}

std::string channel_delivery_script(std::string_view channel_id, std::uint64_t index, std::string_view json_message) {
  std::string script = "window.__TREVAMORIX_HOST_EVENTS__.deliver(";
  // The channel id is escaped as a JSON string, which the script also reads as a quoted string
  // literal.
  json::write_string(script, channel_id);
  script += ',';
  script += std::to_string(index);
  script += ',';
  // The message goes in unescaped, so callers must pass a complete JSON value or the script will
  // not parse.
  script += json_message;
  script += ");";
  return script;
}

std::string event_script(std::string_view event, std::string_view json_payload) {
  std::string script = "window.__TREVAMORIX_HOST_EVENTS__.emit(";
  json::write_string(script, event);
  script += ',';
  script += json_payload;
  script += ");";
  return script;
}

std::string channel_id_of(const json::Value& reference) {
  const json::Object* object = reference.as_object();
  // Only an object with exactly one member qualifies; {"__channel":"7","x":1} or {} gives an empty
  // id, as does a non-string id.
  if (object == nullptr || object->size() != 1) return {};
  const std::string* id = object->at(0).first == "__channel" ? object->at(0).second.as_string() : nullptr;
  return id != nullptr ? *id : std::string();
}

std::vector<std::string> dropped_paths(std::string_view uri_list) {
  std::vector<std::string> paths;
  while (!uri_list.empty()) {
    std::size_t end = uri_list.find('\n');
    std::string_view line = uri_list.substr(0, end);
    // When no newline is left, the last line is taken whole and the loop ends on the now-empty
    // view.
    uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
    // Blank lines and '#' comment lines of the uri-list carry no address.
    if (line.empty() || line.front() == '#') continue;
    std::string uri(line);
    // g_filename_from_uri returns null for addresses that are not local file URIs, so those are
    // skipped.
    if (gchar* path = g_filename_from_uri(uri.c_str(), nullptr, nullptr)) {
      // The page can only name a path it can write as text.
      if (g_utf8_validate(path, -1, nullptr)) paths.emplace_back(path);
      // The path glib allocated is freed after it is copied, whether or not it was kept.
      g_free(path);
    }
  }
  return paths;
}

std::string file_drop_payload(const std::vector<std::string>& paths) {
  json::Array list;
  for (const std::string& path : paths) list.emplace_back(path);
  json::Object payload;
  payload.set("paths", json::Value(std::move(list)));
  return json::write(json::Value(std::move(payload)));
}

}  // namespace trv::shell
