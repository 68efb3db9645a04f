#pragma once
// The message window "main" shows once it has stopped reloading a page whose web
// process keeps ending: what happened, and that starting again keeps the saved data.
#include <gtk/gtk.h>

namespace trv::shell {

inline constexpr const char* kPageStoppedHeadline = "The page of this window stopped working several times.";
inline constexpr const char* kPageStoppedAdvice =
    "Trevamorix stopped reloading it. Your saved data is kept: close this window and start Trevamorix again.";

// Shows the message over `parent` and returns at once: the main loop keeps running,
// so the core's replies and messages still go out while it is open. The message goes
// away when it is answered or its parent is destroyed.
GtkWidget* show_page_stopped_message(GtkWindow* parent);

}  // namespace trv::shell
