#pragma once
// The texts exchanged with the injected host bridge (bridge/host_bridge.js): the
// answer envelope of a call, the scripts that deliver channel messages and events,
// and the paths carried by a file drop.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trv/app/page_commands.hpp"

namespace trv::shell {

// {"ok":<reply JSON>} or {"err":"<text>"}; the bridge resolves or rejects with it.
std::string answer_envelope(const app::PageAnswer& answer);
// The envelope between `before` and `after` (a transport's framing), written into one
// block of its final size: a reply of many megabytes is copied once on its way.
std::string framed_answer_envelope(std::string_view before, const app::PageAnswer& answer, std::string_view after);

// Script that hands message number `index` (from 0) of channel `channel_id` to the page.
std::string channel_delivery_script(std::string_view channel_id, std::uint64_t index, std::string_view json_message);

// Script that raises a host event in the page ("close-requested", "file-drop").
std::string event_script(std::string_view event, std::string_view json_payload);

// The channel id inside a reference {"__channel":"<id>"}; empty when the value is not one.
std::string channel_id_of(const json::Value& reference);

// The local file paths of a text/uri-list; other addresses and comments are skipped.
std::vector<std::string> dropped_paths(std::string_view uri_list);

// {"paths":[...]}: the payload of the file-drop event.
std::string file_drop_payload(const std::vector<std::string>& paths);

}  // namespace trv::shell
