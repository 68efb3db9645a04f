#pragma once
// The one environment change made before anything else runs: WebKit's accelerated
// compositing misbehaves on X11 with the NVIDIA DRM driver, so it is switched off
// there unless the user already chose.
#include "environment.hpp"

namespace trv::shell {

inline constexpr const char* kCompositingVariable = "WEBKIT_DISABLE_COMPOSITING_MODE";
inline constexpr const char* kNvidiaDrmModule = "/sys/module/nvidia_drm";

bool is_x11_session(const EnvLookup& env);

// True when the compositing variable has to be set to "1".
bool needs_compositing_fixup(const EnvLookup& env, bool nvidia_drm_loaded);

// Applies the rule to the process environment; must run before any other thread exists.
void apply_environment_fixup();

}  // namespace trv::shell
