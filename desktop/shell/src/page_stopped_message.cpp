#include "page_stopped_message.hpp"

#include <string>

#include "app_identity.hpp"

namespace trv::shell {

GtkWidget* show_page_stopped_message(GtkWindow* parent) {
  GtkWidget* message =
      gtk_message_dialog_new(parent, GTK_DIALOG_DESTROY_WITH_PARENT,
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", kPageStoppedHeadline);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s", kPageStoppedAdvice);
  gtk_window_set_title(GTK_WINDOW(message), std::string(kProductName).c_str());
  // Not modal: a modal message would keep the window's own close from reaching it, and
  // closing the window is what the message asks for. Any answer just takes it away.
  g_signal_connect_swapped(message, "response", G_CALLBACK(gtk_widget_destroy), message);
  gtk_widget_show(message);
  return message;
}

}  // namespace trv::shell
