#pragma once
// Scripted stand-ins for the desktop's native facilities: the file dialogs answer what
// the test queued, the opener and the clipboard only check and remember.
#include <deque>
#include <string>
#include <string_view>

#include "trv/app/page_commands.hpp"
#include "trv/common/json.hpp"

namespace trv::testhost {

class StandIns {
 public:
  // Queues the answers of coming dialogs: null (cancelled), a path, or a list of paths.
  void queue_open_answer(json::Value answer) { open_answers_.push_back(std::move(answer)); }
  void queue_save_answer(json::Value answer) { save_answers_.push_back(std::move(answer)); }

  // Answers one of "dialog.open", "dialog.save", "opener.open_url", "opener.open_path",
  // "clipboard.write_text" and "app.version"; false for any other command.
  bool answer(std::string_view command, std::string_view args_json, app::PageAnswer& out);

  // The text the page last wrote to the clipboard.
  const std::string& clipboard() const { return clipboard_; }

 private:
  std::deque<json::Value> open_answers_;
  std::deque<json::Value> save_answers_;
  std::string clipboard_;
};

}  // namespace trv::testhost
