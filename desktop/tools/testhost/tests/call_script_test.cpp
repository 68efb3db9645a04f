/*
 * Tests CallScript, which is given rules through refuse, hold or hold_reply and is then asked to
 * decide on each incoming call. Each decision is a Verdict whose kind is Pass, Refuse, Hold or
 * HoldReply. A rule names a command, an optional request type and a number of matching calls to
 * let pass first. Once a rule fires it is used up. Every decided call is also appended to a
 * journal, which serializes as a JSON array of args, cmd and verdict in call order.
 */
#include "call_script.hpp"

#include <gtest/gtest.h>

namespace trv::testhost {
namespace {

// Builds arguments shaped like a data request, {"request":{"type":<type>}}, the form from which
// CallScript and request_type_of read the tag.
json::Value request(std::string_view type) {
  json::Object inner;
  inner.set("type", json::Value(type));
  json::Object args;
  args.set("request", json::Value(std::move(inner)));
  return json::Value(std::move(args));
}

// The rule skips one matching call. begin_export does not match and passes, the first
// write_export_chunk passes as the skipped one, and the second is refused. A third passes because
// the rule is spent.
TEST(CallScript, RefusesTheMatchingCallAfterItsSkipAndIsUsedUp) {
  CallScript script;
  script.refuse({"command", "write_export_chunk", 1}, "Disk full");
  EXPECT_EQ(script.decide("command", request("begin_export")).kind, Verdict::Kind::Pass);
  EXPECT_EQ(script.decide("command", request("write_export_chunk")).kind, Verdict::Kind::Pass);
  Verdict second = script.decide("command", request("write_export_chunk"));
  EXPECT_EQ(second.kind, Verdict::Kind::Refuse);
  EXPECT_EQ(second.text, "Disk full");
  EXPECT_EQ(script.decide("command", request("write_export_chunk")).kind, Verdict::Kind::Pass);
}

// An empty tag makes the rule match on the command name alone, so dialog.open passes while
// dialog.save is held.
TEST(CallScript, MatchesByCommandAloneWhenNoTagIsGiven) {
  CallScript script;
  script.hold({"dialog.save", "", 0});
  EXPECT_EQ(script.decide("dialog.open", json::Value(json::Object())).kind, Verdict::Kind::Pass);
  EXPECT_EQ(script.decide("dialog.save", json::Value(json::Object())).kind, Verdict::Kind::Hold);
}

TEST(CallScript, HoldsOnlyTheAnswerOfACallWhenAskedTo) {
  CallScript script;
  script.hold_reply({"start_optimization", "", 0});
  EXPECT_EQ(script.decide("start_optimization", json::Value(json::Object())).kind, Verdict::Kind::HoldReply);
  EXPECT_EQ(script.decide("start_optimization", json::Value(json::Object())).kind, Verdict::Kind::Pass);
  EXPECT_NE(json::write(script.journal()).find(R"("verdict":"hold_reply")"), std::string::npos);
}

TEST(CallScript, JournalsEveryCallInOrderWithItsVerdict) {
  CallScript script;
  script.refuse({"command", "dashboard", 0}, "no");
  script.decide("command", request("entities"));
  script.decide("command", request("dashboard"));
  EXPECT_EQ(json::write(script.journal()),
            R"([{"args":{"request":{"type":"entities"}},"cmd":"command","verdict":"pass"},)"
            R"({"args":{"request":{"type":"dashboard"}},"cmd":"command","verdict":"refuse"}])");
}

// The tag is read only from a "command" call's request.type. Another command with the same
// arguments, or "command" without a request, gives an empty string.
TEST(CallScript, RequestTypeIsReadOnlyFromDataRequests) {
  EXPECT_EQ(request_type_of("command", request("dashboard")), "dashboard");
  EXPECT_EQ(request_type_of("start_optimization", request("dashboard")), "");
  EXPECT_EQ(request_type_of("command", json::Value(json::Object())), "");
}

}  // namespace
}  // namespace trv::testhost
