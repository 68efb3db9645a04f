/*
 * Carries out the page's platform commands: file open and save dialogs, launching allowed
 * addresses and PDF paths with the desktop's default handler, and writing clipboard text. Each
 * public entry reads its arguments from CallArguments, answers argument errors at once through the
 * PageReply, and otherwise hands the reply on to an asynchronous step. Dialogs carry a heap
 * DialogCall through the native chooser's response signal. A saved name that gains an extension
 * and would then replace an existing file is asked about again, and the dialog may open again.
 * Launches keep the reply on the heap until GIO's callback runs.
 */
#include "platform_commands.hpp"

#include <cctype>
#include <memory>

#include "page_policy.hpp"

namespace trv::shell {

namespace {

// Commands without a result answer with the JSON text null.
app::PageAnswer null_answer() { return std::string("null"); }

std::string path_json(const char* path) { return json::write(json::Value(std::string(path))); }

// Builds one JSON array of strings from a multiple selection, in the chooser's list order.
std::string paths_json(GSList* paths) {
  json::Array list;
  for (GSList* item = paths; item != nullptr; item = item->next) list.emplace_back(static_cast<const char*>(item->data));
  return json::write(json::Value(std::move(list)));
}

void add_filters(GtkFileChooser* chooser, const std::vector<CallArguments::NameFilter>& filters) {
  for (const auto& filter : filters) {
    GtkFileFilter* file_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(file_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions)
      gtk_file_filter_add_pattern(file_filter, extension_pattern(extension).c_str());
    gtk_file_chooser_add_filter(chooser, file_filter);
  }
}

// Everything a dialog's response needs; once shown, it is owned by the response handler. multiple
// and save pick the chooser's mode, and filters also supply the extension that is added to saved
// names.
struct DialogCall {
  app::PageReply reply;
  bool multiple = false;
  bool save = false;
  GtkWindow* parent = nullptr;
  std::vector<CallArguments::NameFilter> filters;
};

void show_dialog(std::unique_ptr<DialogCall> call, const std::string& proposed_name, const std::string& folder);

// The dialog asks before replacing the name as typed; a name that only gains its extension
// afterwards ("plan" written as "plan.xlsx") is asked about here, so no file is replaced unasked.
bool replace_confirmed(GtkWindow* parent, const std::string& path) {
  // gtk_dialog_run runs its own modal loop and returns only after an answer; Cancel is the
  // default, and closing the box is not an accept, so either keeps the existing file.
  gchar* name = g_path_get_basename(path.c_str());
  GtkWidget* box = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                          GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE,
                                          "A file named \u201c%s\u201d already exists. Do you want to replace it?", name);
  g_free(name);
  gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_Replace", GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_CANCEL);
  gint response = gtk_dialog_run(GTK_DIALOG(box));
  gtk_widget_destroy(box);
  return response == GTK_RESPONSE_ACCEPT;
}

void answer_saved_path(std::unique_ptr<DialogCall> call, const std::string& chosen) {
  // Only the first filter's first extension is added. With filters [{Sheets, [xlsx, csv]}] and the
  // chosen name /home/u/plan, the path becomes /home/u/plan.xlsx; with no filters, the name is
  // kept as typed.
  std::string extension = call->filters.empty() || call->filters.front().extensions.empty()
                              ? std::string()
                              : call->filters.front().extensions.front();
  std::string path = path_with_extension(chosen, extension);
  // Only a changed path is checked here. On a refusal the dialog opens again in the same folder
  // with the typed name, and the same DialogCall keeps the reply, which has not been answered yet.
  if (path != chosen && g_file_test(path.c_str(), G_FILE_TEST_EXISTS) && !replace_confirmed(call->parent, path)) {
    gchar* folder = g_path_get_dirname(chosen.c_str());
    gchar* name = g_path_get_basename(chosen.c_str());
    std::string folder_text = folder, name_text = name;
    g_free(folder);
    g_free(name);
    return show_dialog(std::move(call), name_text, folder_text);
  }
  call->reply(path_json(path.c_str()));
}

void on_dialog_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  // Takes back ownership of the DialogCall released in show_dialog, so it is freed here unless it
  // is handed on to answer_saved_path.
  std::unique_ptr<DialogCall> call(static_cast<DialogCall*>(data));
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // Cancel, closing the dialog, or an accept without a file all answer null.
  app::PageAnswer answer = null_answer();
  std::string saved_path;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (call->multiple) {
      GSList* paths = gtk_file_chooser_get_filenames(chooser);
      answer = paths_json(paths);
      g_slist_free_full(paths, g_free);
    } else if (gchar* path = gtk_file_chooser_get_filename(chooser)) {
      if (call->save) saved_path = path;
      answer = path_json(path);
      g_free(path);
    }
  }
  // Drops the reference that gtk_file_chooser_native_new returned, before any follow-up dialog is
  // shown.
  g_object_unref(dialog);
  // A save with a file goes through the extension step, and the JSON answer built above is not
  // used.
  if (!saved_path.empty()) return answer_saved_path(std::move(call), saved_path);
  call->reply(std::move(answer));
}

void show_dialog(std::unique_ptr<DialogCall> call, const std::string& proposed_name, const std::string& folder) {
  GtkFileChooserAction action = call->save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN;
  GtkFileChooserNative* dialog =
      gtk_file_chooser_native_new(call->save ? "Save File" : "Open File", call->parent, action, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, call->multiple);
  if (call->save) {
    gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
    // Folder and name are set only when they are given, on a dialog shown again or for a name the
    // page proposed; empty text leaves the chooser's own choice.
    if (!folder.empty()) gtk_file_chooser_set_current_folder(chooser, folder.c_str());
    if (!proposed_name.empty()) gtk_file_chooser_set_current_name(chooser, proposed_name.c_str());
  }
  add_filters(chooser, call->filters);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // Ownership of the DialogCall passes to on_dialog_response, which frees it.
  g_signal_connect(dialog, "response", G_CALLBACK(on_dialog_response), call.release());
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

void launch_uri(const std::string& uri, app::PageReply reply) {
  GAppLaunchContext* context = nullptr;
  if (GdkDisplay* display = gdk_display_get_default())
    context = G_APP_LAUNCH_CONTEXT(gdk_display_get_app_launch_context(display));
  // The reply goes on the heap because the callback receives only a raw pointer; the callback
  // wraps it in a unique_ptr again and frees it after answering.
  auto* pending = new app::PageReply(std::move(reply));
  g_app_info_launch_default_for_uri_async(
      uri.c_str(), context, nullptr,
      [](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<app::PageReply> reply(static_cast<app::PageReply*>(data));
        GError* error = nullptr;
        if (g_app_info_launch_default_for_uri_finish(result, &error)) {
          (*reply)(null_answer());
        } else {
          // A failure without a GError still answers, with a fixed message, so every finished
          // launch answers the page.
          std::string text = error != nullptr ? error->message : "The desktop could not open it.";
          g_clear_error(&error);
          (*reply)(std::unexpected(std::move(text)));
        }
      },
      pending);
  // This function's reference to the launch context is released once the launch has been started.
  if (context != nullptr) g_object_unref(context);
}

}  // namespace

// Adds the extension only when the last path component has none. For xlsx: /d/plan gives
// /d/plan.xlsx, /d/plan. gives /d/plan.xlsx, /d/plan.csv stays as it is, and /d.x/plan gives
// /d.x/plan.xlsx, because only the part after the last slash is examined.
std::string path_with_extension(std::string_view path, std::string_view extension) {
  std::string_view name = path.substr(path.find_last_of('/') == std::string_view::npos ? 0 : path.find_last_of('/') + 1);
  std::size_t dot = name.find_last_of('.');
  bool has_extension = dot != std::string_view::npos && dot + 1 < name.size();
  if (extension.empty() || has_extension) return std::string(path);
  std::string result(path);
  if (result.empty() || result.back() != '.') result += '.';
  result += extension;
  return result;
}

// Makes a case-insensitive glob for gtk_file_filter_add_pattern: each letter becomes a bracket
// pair and glob special characters are escaped, so pdf becomes *.[pP][dD][fF] and a?b becomes
// *.[aA]\?[bB].
std::string extension_pattern(std::string_view extension) {
  std::string pattern = "*.";
  for (char c : extension) {
    unsigned char byte = static_cast<unsigned char>(c);
    if (std::isalpha(byte)) {
      pattern += '[';
      pattern += static_cast<char>(std::tolower(byte));
      pattern += static_cast<char>(std::toupper(byte));
      pattern += ']';
    } else if (c == '[' || c == ']' || c == '?' || c == '\\') {
      pattern += '\\';
      pattern += c;
    } else {
      pattern += c;
    }
  }
  return pattern;
}

void show_open_dialog(GtkWindow* parent, const CallArguments& args, app::PageReply reply) {
  auto multiple = args.flag("multiple", false);
  auto filters = args.filters("filters");
  // Both arguments are read before either error is answered; the flag's error is reported first.
  if (!multiple) return reply(std::unexpected(multiple.error()));
  if (!filters) return reply(std::unexpected(filters.error()));
  auto call = std::make_unique<DialogCall>(DialogCall{std::move(reply), *multiple, false, parent, std::move(*filters)});
  show_dialog(std::move(call), {}, {});
}

void show_save_dialog(GtkWindow* parent, const CallArguments& args, app::PageReply reply) {
  // defaultPath becomes the proposed file name; the folder is left to the chooser on the first
  // showing.
  auto name = args.optional_text("defaultPath");
  auto filters = args.filters("filters");
  if (!name) return reply(std::unexpected(name.error()));
  if (!filters) return reply(std::unexpected(filters.error()));
  auto call = std::make_unique<DialogCall>(DialogCall{std::move(reply), false, true, parent, std::move(*filters)});
  show_dialog(std::move(call), *name, {});
}

void open_url(const CallArguments& args, app::PageReply reply) {
  auto url = args.text("url");
  if (!url) return reply(std::unexpected(url.error()));
  // The address must pass the opener's URL scope before anything is launched; a refusal names the
  // address.
  if (!opener_url_allowed(*url)) return reply(std::unexpected("Opening this address is not allowed: " + *url));
  launch_uri(*url, std::move(reply));
}

void open_path(const CallArguments& args, app::PageReply reply) {
  auto path = args.text("path");
  if (!path) return reply(std::unexpected(path.error()));
  if (!opener_path_allowed(*path)) return reply(std::unexpected("Opening this file is not allowed: " + *path));
  // The allowed path becomes a file URI, so it goes through the same default-handler launch as an
  // address.
  GFile* file = g_file_new_for_path(path->c_str());
  gchar* uri = g_file_get_uri(file);
  std::string text = uri != nullptr ? uri : "";
  g_free(uri);
  g_object_unref(file);
  launch_uri(text, std::move(reply));
}

void write_clipboard(const CallArguments& args, app::PageReply reply) {
  auto text = args.text("text");
  if (!text) return reply(std::unexpected(text.error()));
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  // The length is passed explicitly rather than read up to a terminator.
  gtk_clipboard_set_text(clipboard, text->data(), static_cast<gint>(text->size()));
  // Lets the clipboard manager keep the text after the program has ended.
  gtk_clipboard_set_can_store(clipboard, nullptr, 0);
  // Answers null at once; nothing in the clipboard calls reports a failure.
  reply(null_answer());
}

}  // namespace trv::shell
