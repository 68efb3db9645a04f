#pragma once
// The platform facilities the page may use besides the program's own commands:
// native file dialogs, the opener (scope-checked, launched through GIO, never a
// shell) and the clipboard. Each answers through the call's reply on the GUI thread.
#include <gtk/gtk.h>

#include "call_arguments.hpp"
#include "trv/app/page_commands.hpp"

namespace trv::shell {

// {multiple, filters} -> null | path | [paths]
void show_open_dialog(GtkWindow* parent, const CallArguments& args, app::PageReply reply);
// {defaultPath, filters} -> null | path
void show_save_dialog(GtkWindow* parent, const CallArguments& args, app::PageReply reply);
// {url} -> null
void open_url(const CallArguments& args, app::PageReply reply);
// {path} -> null
void open_path(const CallArguments& args, app::PageReply reply);
// {text} -> null
void write_clipboard(const CallArguments& args, app::PageReply reply);

// A saved file's path with the format's extension added when its file name has none:
// "plan" gives "plan.xlsx", "plan." gives "plan.xlsx", "plan.v2" stays as it is.
std::string path_with_extension(std::string_view path, std::string_view extension);

// "*.csv" matched without regard to letter case: "*.[cC][sS][vV]".
std::string extension_pattern(std::string_view extension);

}  // namespace trv::shell
