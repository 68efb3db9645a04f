/*
 * Tests StandIns, which answers page commands the window would otherwise handle. It writes the
 * result into a PageAnswer and returns whether it knew the command. Dialog answers are queued and
 * handed out first in, first out, and an empty queue gives an error answer. Opener calls are
 * checked against allowed addresses and file types, clipboard writes are kept for inspection, and
 * app.version answers a fixed text. A command it does not handle, such as window.destroy, returns
 * false.
 */
#include "stand_ins.hpp"

#include <gtest/gtest.h>

namespace trv::testhost {
namespace {

// Expects StandIns to know the command, so a failure here names that command rather than only
// comparing an empty answer.
app::PageAnswer call(StandIns& stand_ins, std::string_view command, std::string_view args) {
  app::PageAnswer answer;
  EXPECT_TRUE(stand_ins.answer(command, args, answer)) << command;
  return answer;
}

TEST(StandIns, DialogsAnswerTheQueuedAnswersInOrderThenRefuse) {
  StandIns stand_ins;
  stand_ins.queue_save_answer(json::Value("/tmp/a.csv"));
  // A queued empty value is answered as JSON null. This is how a cancelled dialog looks to the
  // page.
  stand_ins.queue_save_answer(json::Value());
  const char* args = R"({"defaultPath":"a.csv","filters":[{"name":"File","extensions":["csv"]}]})";
  EXPECT_EQ(call(stand_ins, "dialog.save", args), app::PageAnswer("\"/tmp/a.csv\""));
  EXPECT_EQ(call(stand_ins, "dialog.save", args), app::PageAnswer("null"));
  EXPECT_EQ(call(stand_ins, "dialog.save", args),
            app::PageAnswer(std::unexpected(std::string("No answer is scripted for dialog.save."))));

  json::Array paths{json::Value("/a.csv"), json::Value("/b.csv")};
  stand_ins.queue_open_answer(json::Value(std::move(paths)));
  EXPECT_EQ(call(stand_ins, "dialog.open", R"({"multiple":true,"filters":[]})"),
            app::PageAnswer(R"(["/a.csv","/b.csv"])"));
}

// "multiple" must be a boolean. The string "yes" is refused with an "invalid args" text, even
// though an answer is queued.
TEST(StandIns, DialogArgumentsAreCheckedLikeTheWindowChecksThem) {
  StandIns stand_ins;
  stand_ins.queue_open_answer(json::Value());
  app::PageAnswer answer = call(stand_ins, "dialog.open", R"({"multiple":"yes"})");
  ASSERT_FALSE(answer.has_value());
  EXPECT_NE(answer.error().find("invalid args `multiple`"), std::string::npos) << answer.error();
}

// Only the allowed web address and the mailto link open, and another host is refused. open_path
// accepts a PDF whatever the extension's case, but refuses a shell script.
TEST(StandIns, OpenerKeepsTheWindowsScopes) {
  StandIns stand_ins;
  EXPECT_EQ(call(stand_ins, "opener.open_url", R"({"url":"https://www.halvorstane.com/"})"), app::PageAnswer("null"));
  EXPECT_EQ(call(stand_ins, "opener.open_url", R"({"url":"mailto:support@halvorstane.com?subject=Hi"})"),
            app::PageAnswer("null"));
  EXPECT_FALSE(call(stand_ins, "opener.open_url", R"({"url":"https://example.com/"})").has_value());
  EXPECT_EQ(call(stand_ins, "opener.open_path", R"({"path":"/tmp/plan.PDF"})"), app::PageAnswer("null"));
  EXPECT_FALSE(call(stand_ins, "opener.open_path", R"({"path":"/tmp/plan.sh"})").has_value());
}

TEST(StandIns, ClipboardAndVersion) {
  StandIns stand_ins;
  EXPECT_EQ(call(stand_ins, "clipboard.write_text", R"({"text":"copied"})"), app::PageAnswer("null"));
  EXPECT_EQ(stand_ins.clipboard(), "copied");
  EXPECT_EQ(call(stand_ins, "app.version", "{}"), app::PageAnswer("\"0.1.0\""));
  app::PageAnswer unused;
  EXPECT_FALSE(stand_ins.answer("window.destroy", "{}", unused));
}

}  // namespace
}  // namespace trv::testhost
