#include "page_stopped_message.hpp"

#include <string>

#include "app_identity.hpp"

namespace trv::shell {

GtkWidget* show_page_stopped_message(GtkWindow* parent) {
  GtkWidget* message =
      gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                             GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s", kPageStoppedHeadline);
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(message), "%s", kPageStoppedAdvice);
  gtk_window_set_title(GTK_WINDOW(message), std::string(kProductName).c_str());
  // Any answer, the close button of its frame included, just takes the message away.
  g_signal_connect_swapped(message, "response", G_CALLBACK(gtk_widget_destroy), message);
  gtk_widget_show(message);
  return message;
}

}  // namespace trv::shell
