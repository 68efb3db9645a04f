#pragma once
// What a test scripts about the page's calls: every call is written to a journal, and
// one-shot rules refuse a matching call with a given text, hold it until released, or
// let it run and hold only its answer until released.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trv/common/json.hpp"

namespace trv::testhost {

// Which calls a rule matches: the command's name and, for `command`, optionally the
// data request's tag; `skip` matching calls pass before the rule takes one.
struct CallMatch {
  std::string command;
  std::string request_type;  // empty: any
  std::uint64_t skip = 0;
};

struct Verdict {
  enum class Kind { Pass, Refuse, Hold, HoldReply };
  Kind kind = Kind::Pass;
  std::string text;  // the refusal's text
};

class CallScript {
 public:
  void refuse(CallMatch match, std::string text);
  void hold(CallMatch match);
  void hold_reply(CallMatch match);

  // Journals the call and applies the first rule it matches, which is then used up.
  Verdict decide(std::string_view command, const json::Value& args);

  // [{"cmd":..., "args":..., "verdict":"pass"|"refuse"|"hold"|"hold_reply"}, ...] in call order.
  json::Value journal() const;

 private:
  struct Rule {
    CallMatch match;
    Verdict verdict;
  };
  std::vector<Rule> rules_;
  json::Array journal_;
};

// The tag of a `command` call's data request ("" for other commands or no tag).
std::string request_type_of(std::string_view command, const json::Value& args);

}  // namespace trv::testhost
