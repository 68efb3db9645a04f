/*
 * Matches each page call against the one-shot rules in the order they were added and journals the
 * call with the verdict it got.
 */
#include "call_script.hpp"

namespace trv::testhost {

namespace {

// The journal name of a verdict; the trailing return is reached only for a value outside the enum.
std::string_view verdict_name(Verdict::Kind kind) {
  switch (kind) {
    case Verdict::Kind::Pass: return "pass";
    case Verdict::Kind::Refuse: return "refuse";
    case Verdict::Kind::Hold: return "hold";
    case Verdict::Kind::HoldReply: return "hold_reply";
  }
  return "pass";
}

}  // namespace

// Empty for any command but `command`, or when args.request.type is missing or not text; `command`
// with {"request":{"type":"list"}} gives "list".
std::string request_type_of(std::string_view command, const json::Value& args) {
  if (command != "command") return {};
  const json::Value* request = args.get("request");
  const json::Value* type = request != nullptr ? request->get("type") : nullptr;
  const std::string* text = type != nullptr ? type->as_string() : nullptr;
  return text != nullptr ? *text : std::string();
}

void CallScript::refuse(CallMatch match, std::string text) {
  rules_.push_back({std::move(match), {Verdict::Kind::Refuse, std::move(text)}});
}

void CallScript::hold(CallMatch match) { rules_.push_back({std::move(match), {Verdict::Kind::Hold, {}}}); }

void CallScript::hold_reply(CallMatch match) {
  rules_.push_back({std::move(match), {Verdict::Kind::HoldReply, {}}});
}

// Every matching rule still skipping has its skip lowered by this call, even ones after the rule
// taken. With rules A {skip 1} and B {skip 0} for one command, the first call lowers A to 0 and
// takes B; the second call takes A. When no rule is taken the verdict stays Pass.
Verdict CallScript::decide(std::string_view command, const json::Value& args) {
  std::string type = request_type_of(command, args);
  // Each rule counts the matching calls it lets pass; the first that has none left
  // to let pass takes this call and is used up.
  Verdict verdict;
  auto taken = rules_.end();
  for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
    if (rule->match.command != command) continue;
    if (!rule->match.request_type.empty() && rule->match.request_type != type) continue;
    if (rule->match.skip > 0) {
      rule->match.skip -= 1;
    } else if (taken == rules_.end()) {
      taken = rule;
    }
  }
  if (taken != rules_.end()) {
    verdict = taken->verdict;
    rules_.erase(taken);
  }
  json::Object entry;
  entry.set("cmd", json::Value(std::string(command)));
  entry.set("args", args);
  entry.set("verdict", json::Value(verdict_name(verdict.kind)));
  journal_.emplace_back(std::move(entry));
  return verdict;
}

json::Value CallScript::journal() const { return json::Value(journal_); }

}  // namespace trv::testhost
