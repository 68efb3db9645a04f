/*
 * Decides whether WebKit compositing must be switched off: an X11 session, the NVIDIA DRM module
 * directory present, and the variable not set by the user.
 */
#include "env_fixup.hpp"

#include <sys/stat.h>

#include <cstdlib>

namespace trv::shell {

bool is_x11_session(const EnvLookup& env) {
  // When XDG_SESSION_TYPE is set, even to the empty text, it alone decides; otherwise DISPLAY
  // without WAYLAND_DISPLAY means X11.
  if (auto session = env("XDG_SESSION_TYPE")) return *session == "x11";
  return env("DISPLAY").has_value() && !env("WAYLAND_DISPLAY").has_value();
}

bool needs_compositing_fixup(const EnvLookup& env, bool nvidia_drm_loaded) {
  return is_x11_session(env) && nvidia_drm_loaded && !env(kCompositingVariable).has_value();
}

void apply_environment_fixup() {
  struct stat info {};
  bool module_present = ::stat(kNvidiaDrmModule, &info) == 0 && S_ISDIR(info.st_mode);
  if (needs_compositing_fixup(process_environment(), module_present)) ::setenv(kCompositingVariable, "1", 1);
}

}  // namespace trv::shell
