#pragma once
// How the loopback host changes what it serves: the entry documents load the host's
// transport and the desktop's bridge script first, the policy lets the page reach
// the host's socket, and fixture files are looked up only inside their folder.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trv::testhost {

inline constexpr std::string_view kTransportPath = "/__host/transport.js";
inline constexpr std::string_view kBridgePath = "/__host/bridge.js";
inline constexpr std::string_view kSocketPath = "/__host/socket";
inline constexpr std::string_view kFixturePrefix = "/__fixtures/";

// The document with the two host scripts loaded before anything else in it: classic
// scripts right after the opening head tag (or at the very start when there is none),
// so they run before the page's module scripts.
std::string inject_host_scripts(std::string_view html);

// The policy with `socket_origin` (for example "ws://127.0.0.1:4321") added to connect-src.
std::string policy_with_socket(std::string_view policy, std::string_view socket_origin);

// The file under `root` named by the part of a request path after the fixture prefix;
// none for names that could leave the folder (empty, "..", "." or hidden segments,
// backslashes).
std::optional<std::filesystem::path> fixture_file(const std::filesystem::path& root, std::string_view relative);

// The transport script (generated from transport.js).
std::string_view transport_script();

}  // namespace trv::testhost
