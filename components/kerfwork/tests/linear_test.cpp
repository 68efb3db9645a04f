// The linear path with a stand-in optimizer: grouping, annotation, merging and the
// messages that end a run.
#include "kerfwork/linear.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimizer_wasm/optimizer.hpp"
#include "trv/common/json.hpp"
#include "zero_waste_jobs.hpp"

namespace kerfwork::linear {
namespace {

using trv::json::Array;
using trv::json::Object;
using trv::json::Value;

// Parses JSON text and records a non-fatal failure naming that text. On failure it returns an
// empty Value, so the calling test goes on and fails at its own checks.
Value parse(std::string_view text) {
  auto value = trv::json::parse(text);
  EXPECT_TRUE(value) << text;
  return value ? *value : Value();
}

// What the stand-in answers for one group, beside the plans it makes up.
struct Reply {
  // Copied as the `solverStatus` string of the answer.
  std::string status = "optimal";
  // Raw JSON text spliced in unparsed as the answer's `summary`.
  std::string summary = R"({"totalStockLength":0})";
  // Raw member text spliced in after `solverStatus`. It lets a reply carry, leave out or spoil
  // `searchTimeMs` and `exploredStates`.
  std::string extra = R"("searchTimeMs":1,"exploredStates":2)";
  // Raw JSON text spliced in as the answer's `warnings`, so a non-string entry can be put in.
  std::string warnings = "[]";
  bool place = true;  // false: every part comes back unplaced
};

// Places every part instance on a bar of its own, cut from the group's first stock
// row, so the merged result passes the result checks; remembers every input.
class StandIn {
 public:
  // The replies are used in call order. The nth engine call takes replies_[n-1], and calls past
  // the end of the list take a default Reply.
  explicit StandIn(std::vector<Reply> replies = {}) : replies_(std::move(replies)) {}

  // The engine captures `this`, so the StandIn must outlive every call made through the returned
  // engine.
  Engine engine() {
    return [this](std::string_view text) { return answer(text); };
  }
  const std::vector<Value>& inputs() const { return inputs_; }

 private:
  // Answers one group's input. Each cut row is expanded into `quantity` single-part plans cut from
  // stock[0], or into unplaced parts when the reply says not to place or the group has no stock.
  // Every input is recorded, so tests can inspect how the rows were split into groups.
  std::string answer(std::string_view text) {
    const Value input = parse(text);
    inputs_.push_back(input);
    // The index is taken after the push, so the first call uses replies_[0].
    const Reply reply = inputs_.size() <= replies_.size() ? replies_[inputs_.size() - 1] : Reply{};
    // The group input must carry `stock` and `cuts` arrays, and every cut must have `id`, `length`
    // and `quantity`.
    const Array& stock = *input.get("stock")->as_array();
    Array plans;
    Array unplaced;
    for (const Value& cut : *input.get("cuts")->as_array()) {
      // A zero or negative quantity yields no part instances at all.
      for (std::int64_t n = 0; n < *cut.get("quantity")->as_i64(); ++n) {
        Object part;
        part.set("sourceCutId", *cut.get("id"));
        part.set("length", Value(*cut.get("length")->as_f64()));
        if (!reply.place || stock.empty()) {
          unplaced.push_back(Value(std::move(part)));
          continue;
        }
        Object plan;
        // Instance ids count plans from 1 within this answer. With stock id "S" and two parts they
        // are "S-1" and "S-2", which keeps a hyphen before the ordinal.
        plan.set("stockInstanceId", Value(*stock[0].get("id")->as_string() + "-" + std::to_string(plans.size() + 1)));
        plan.set("stockLength", Value(*stock[0].get("length")->as_f64()));
        plan.set("cuts", Value(Array{Value(std::move(part))}));
        plans.push_back(Value(std::move(plan)));
      }
    }
    // The plans and unplaced parts are written as JSON. The reply's summary, warnings and extra
    // text are pasted in as given, so a Reply can make the answer malformed on purpose.
    return R"({"plans":)" + trv::json::write(Value(std::move(plans))) + R"(,"unplacedCuts":)" +
           trv::json::write(Value(std::move(unplaced))) + R"(,"summary":)" + reply.summary + R"(,"warnings":)" +
           reply.warnings + R"(,"scrapStrategy":"material_only","solverMode":"auto","solverStatus":")" +
           reply.status + "\"," + reply.extra + "}";
  }

  // Scripted replies, indexed by call number.
  std::vector<Reply> replies_;
  // Every parsed group input, in call order.
  std::vector<Value> inputs_;
};

// Builds one cut row whose label repeats its id. Length, quantity and spec are raw JSON text, so
// tests can pass "0", "-2000000" or a non-text spec such as "7".
std::string row(std::string_view id, std::string_view spec, std::string_view length = "1000",
                std::string_view quantity = "1") {
  return R"({"id":")" + std::string(id) + R"(","label":")" + std::string(id) + R"(","length":)" +
         std::string(length) + R"(,"quantity":)" + std::string(quantity) + R"(,"materialSpec":)" + std::string(spec) +
         "}";
}

// A stock row without a quantity: as many bars as the plans need.
std::string bar(std::string_view id, std::string_view spec, std::string_view length) {
  // The label is fixed and no `quantity` member is written.
  return R"({"id":")" + std::string(id) + R"(","label":"Bar","length":)" + std::string(length) +
         R"(,"materialSpec":)" + std::string(spec) + "}";
}

// The 250 ms limit is checked to reach each group's input unchanged.
const std::string kShortRunOptions =
    R"({"kerf":3,"trimStart":0,"trimEnd":0,"goal":"minimize_waste","timeLimitMs":250})";

// groupingVersion 1 marks the input as grouped. The list joiner adds a comma only once text holds
// more than the opening "[".
std::string grouped_input(const std::vector<std::string>& cuts, const std::vector<std::string>& stock,
                          const std::string& options = kShortRunOptions) {
  auto list = [](const std::vector<std::string>& rows) {
    std::string text = "[";
    for (const std::string& r : rows) text += (text.size() > 1 ? "," : "") + r;
    return text + "]";
  };
  return R"({"groupingVersion":1,"material":"Input material","unit":"mm","options":)" + options +
         R"(,"cuts":)" + list(cuts) + R"(,"stock":)" + list(stock) + "}";
}

// Writes the three texts as a compact JSON array; grade and profile default to empty.
std::string spec(std::string_view material, std::string_view grade = "", std::string_view profile = "") {
  return trv::json::write(Value(Array{Value(material), Value(grade), Value(profile)}));
}

Value run(const std::string& input, StandIn& stand_in) {
  auto result = optimize(input, stand_in.engine());
  EXPECT_TRUE(result) << result.error().message;
  if (!result) return Value();
  EXPECT_EQ(trv::json::write(parse(*result)), *result) << "keys are not sorted";
  return parse(*result);
}

// A and B differ only in case and surrounding blanks, so they share one group, and Alu forms a
// second. Stock S matches Steel despite its upper-case texts, and Wood stock matches no part.
TEST(LinearGrouped, RowsDifferingInCaseAndBlanksFormOneGroup) {
  StandIn stand_in;
  const Value result = run(grouped_input({row("A", spec("Steel", "S235", "40x40")),
                                          row("B", spec(" steel", "s235", "40x40 ")), row("C", spec("Alu"))},
                                         {bar("S", spec("STEEL", "S235", "40X40"), "6000"),
                                          bar("W", spec("Wood"), "2000"), bar("T", spec("Alu"), "3000")}),
                           stand_in);
  // Two groups mean two engine calls: Steel (A, B) first, then Alu.
  ASSERT_EQ(stand_in.inputs().size(), 2u);
  const Value& steel = stand_in.inputs()[0];
  EXPECT_EQ(*steel.get("material"), Value("Steel"));
  EXPECT_EQ(steel.get("cuts")->as_array()->size(), 2u);
  // Each row keeps its own spec in the group input, untrimmed. Only the group's `material` comes
  // from the first row.
  EXPECT_EQ(*steel.get("cuts")->as_array()->at(1).get("materialSpec"), parse(spec(" steel", "s235", "40x40 ")));
  EXPECT_EQ(*steel.get("stock"), parse("[" + bar("S", spec("STEEL", "S235", "40X40"), "6000") + "]"));
  EXPECT_EQ(*steel.get("options")->get("timeLimitMs"), Value(250));
  EXPECT_EQ(*steel.get("groupingVersion"), Value(1));
  // Wood stock serves no part, so no group is offered it.
  EXPECT_EQ(*stand_in.inputs()[1].get("stock"), parse("[" + bar("T", spec("Alu"), "3000") + "]"));

  const Value steel_spec = parse(R"({"grade":"S235","material":"Steel","profile":"40x40"})");
  const Array& plans = *result.get("plans")->as_array();
  ASSERT_EQ(plans.size(), 3u);
  EXPECT_EQ(*plans[1].get("stockDefinitionId"), Value("S"));
  EXPECT_EQ(*plans[1].get("materialGroupId"), Value("linear-1"));
  EXPECT_EQ(*plans[1].get("materialSpec"), steel_spec);
  EXPECT_EQ(*plans[1].get("cuts")->as_array()->at(0).get("materialSpec"), steel_spec);
  EXPECT_EQ(*plans[1].get("cuts")->as_array()->at(0).get("materialGroupId"), Value("linear-1"));
  EXPECT_EQ(*plans[2].get("materialGroupId"), Value("linear-2"));
  EXPECT_EQ(*result.get("groupingVersion"), Value(1));
  EXPECT_EQ(*result.get("timeBudgetScope"), Value("per_material_group"));
  EXPECT_EQ(*result.get("scrapStrategy"), Value("material_only"));
  const Array& groups = *result.get("materialGroups")->as_array();
  ASSERT_EQ(groups.size(), 2u);
  // The group record holds searchTimeMs, solverStatus and summary from the reply. The reply's
  // exploredStates is not among them.
  EXPECT_EQ(groups[0], parse(R"({"id":"linear-1","materialSpec":{"grade":"S235","material":"Steel","profile":"40x40"},)"
                             R"("searchTimeMs":1,"solverStatus":"optimal","summary":{"totalStockLength":0}})"));
}

TEST(LinearGrouped, SummariesAddUpAsDoublesAndEachGroupKeepsItsOwn) {
  StandIn stand_in({{.summary = R"({"totalStockLength":6000,"totalWaste":300,"wastePercent":5,"scrapCount":1})",
                     .extra = R"("searchTimeMs":7,"exploredStates":10)"},
                    {.summary = R"({"totalStockLength":4000.0,"totalWaste":700,"wastePercent":17.5})",
                     .extra = R"("searchTimeMs":2.5,"exploredStates":5)"},
                    {.summary = R"({"totalStockLength":0})", .extra = R"("exploredStates":-4)"}});
  auto text = optimize(grouped_input({row("A", spec("Steel")), row("B", spec("Alu")), row("C", spec("Wood"))},
                                     {bar("S", spec("Steel"), "6000"), bar("T", spec("Alu"), "4000")}),
                       stand_in.engine());
  ASSERT_TRUE(text) << text.error().message;
  // The raw text is searched so the check covers key order and the ".0" written for every summed
  // value.
  EXPECT_NE(text->find(R"("summary":{"scrapCount":1.0,"totalStockLength":10000.0,"totalWaste":1000.0,)"
                       R"("wastePercent":10.0})"),
            std::string::npos)
      << *text;
  const Value result = parse(*text);
  // The combined time is 7, not the sum 9.5 of 7 and 2.5.
  EXPECT_EQ(*result.get("searchTimeMs"), Value(7));
  // 10+5 = 15; the third group's -4 is left out of the total.
  EXPECT_EQ(*result.get("exploredStates"), Value(15));
  const Array& groups = *result.get("materialGroups")->as_array();
  EXPECT_EQ(*groups[0].get("summary"),
            parse(R"({"totalStockLength":6000,"totalWaste":300,"wastePercent":5,"scrapCount":1})"));
  EXPECT_EQ(*groups[1].get("searchTimeMs"), Value(2.5));
  // A group whose reply has no searchTimeMs carries null.
  EXPECT_EQ(*groups[2].get("searchTimeMs"), Value());
}

// Expected combinations: a group left not_attempted beside attempted ones makes best_found;
// otherwise the result is the lowest status, so optimal with heuristic gives heuristic.
TEST(LinearGrouped, CombinedStatus) {
  struct Case {
    std::vector<std::string> statuses;
    std::string combined;
  };
  const std::vector<Case> cases = {
      {{"optimal", "optimal", "heuristic"}, "heuristic"},
      {{"optimal", "not_attempted"}, "best_found"},
      {{"not_attempted", "not_attempted"}, "not_attempted"},
      {{"optimal", "optimal"}, "optimal"},
      {{"heuristic", "best_found"}, "best_found"},
      {{"heuristic", "heuristic"}, "heuristic"},
  };
  for (const Case& c : cases) {
    std::vector<Reply> replies;
    std::vector<std::string> cuts;
    for (const std::string& status : c.statuses) {
      replies.push_back({.status = status});
      // Rows get materials M0, M1, …, so each row is its own group and groups follow row order.
      // The cuts are given no stock.
      cuts.push_back(row("P" + std::to_string(cuts.size()), spec("M" + std::to_string(cuts.size()))));
    }
    StandIn stand_in(replies);
    const Value result = run(grouped_input(cuts, {}), stand_in);
    EXPECT_EQ(*result.get("solverStatus"), Value(c.combined)) << c.combined;
    // The first group keeps its own status, whatever the combined one.
    EXPECT_EQ(*result.get("materialGroups")->as_array()->at(0).get("solverStatus"), Value(c.statuses[0]));
  }
}

// Steel has stock but its reply places nothing, so both of A's parts are unplaced for lack of
// capacity. Alu has no stock at all.
TEST(LinearGrouped, UnplacedPartsSayWhyAndWarningsNameTheirGroup) {
  StandIn stand_in({{.warnings = R"(["Short bar.",7])", .place = false}, {.warnings = R"(["Nothing to cut."])"}});
  const Value result = run(grouped_input({row("A", spec("Steel", "S235", "HEA 100"), "1000", "2"),
                                          row("B", spec("Alu", "", "40x40"))},
                                         {bar("S", spec("Steel", "S235", "HEA 100"), "6000")}),
                           stand_in);
  const Array& unplaced = *result.get("unplacedCuts")->as_array();
  // A has quantity 2 and B quantity 1: entries 0 and 1 are Steel, entry 2 is Alu.
  ASSERT_EQ(unplaced.size(), 3u);
  EXPECT_EQ(*unplaced[0].get("reason"), Value("insufficient_compatible_capacity"));
  EXPECT_EQ(*unplaced[0].get("message"),
            Value("Not enough usable stock for Steel / S235 / HEA 100. Check lengths, quantities, kerf and trim."));
  EXPECT_EQ(*unplaced[0].get("materialGroupId"), Value("linear-1"));
  EXPECT_EQ(*unplaced[2].get("reason"), Value("no_compatible_stock"));
  EXPECT_EQ(*unplaced[2].get("message"), Value("No stock matches Alu / Unspecified grade / 40x40. Add matching stock "
                                               "or correct the row's material, grade or profile."));
  EXPECT_EQ(*unplaced[2].get("materialSpec"), parse(R"({"grade":"","material":"Alu","profile":"40x40"})"));
  // Every warning is prefixed with its group's label, and the non-string entry 7 becomes "Solver
  // warning".
  EXPECT_EQ(*result.get("warnings"), parse(R"(["Steel / S235 / HEA 100: Short bar.",)"
                                           R"("Steel / S235 / HEA 100: Solver warning",)"
                                           R"("Alu / Unspecified grade / 40x40: Nothing to cut."])"));
}

TEST(LinearGrouped, StockDefinitionIsTheInstanceIdBeforeItsLastHyphen) {
  StandIn stand_in;
  const Value result = run(grouped_input({row("A", spec("Steel"))}, {bar("bar-a", spec("Steel"), "6000")}), stand_in);
  EXPECT_EQ(*result.get("plans")->as_array()->at(0).get("stockInstanceId"), Value("bar-a-1"));
  EXPECT_EQ(*result.get("plans")->as_array()->at(0).get("stockDefinitionId"), Value("bar-a"));
}

// Calls optimize without an engine, so the real optimizer runs. Each material's bar count is set
// to its job's optimum, and every part must still be placed.
TEST(LinearGrouped, LimitedStockThatSufficesPlacesEveryPartInEveryGroup) {
  // Each material has exactly the bars its zero-waste plan needs; the real
  // optimizer repacks them when its greedy placement runs out of bars.
  const std::vector<std::pair<std::string, optimizer_wasm::testing::ZeroWasteJob>> groups = {
      {"Steel", optimizer_wasm::testing::zero_waste_job(1, 100, 4, 2, 4)},
      {"Alu", optimizer_wasm::testing::zero_waste_job(2, 100, 2, 3, 6)},
  };
  std::vector<std::string> cuts, stock;
  long long optimum = 0;
  for (const auto& [material, job] : groups) {
    for (const auto& [length, quantity] : job.cuts)
      cuts.push_back(row(material + std::to_string(length), spec(material), std::to_string(length),
                         std::to_string(quantity)));
    stock.push_back(R"({"id":")" + material + R"(-bar","label":"Bar","length":)" + std::to_string(job.bar_length) +
                    R"(,"quantity":)" + std::to_string(job.optimum) + R"(,"materialSpec":)" + spec(material) + "}");
    // Summed over both materials; stockPiecesUsed is compared as a double.
    optimum += job.optimum;
  }
  auto text = optimize(grouped_input(
      cuts, stock, R"({"kerf":0,"trimStart":0,"trimEnd":0,"goal":"minimize_waste","allowMixedStockLengths":true})"));
  ASSERT_TRUE(text) << text.error().message;
  const Value result = parse(*text);
  EXPECT_EQ(*result.get("unplacedCuts"), Value(Array{}));
  EXPECT_EQ(*result.get("summary")->get("stockPiecesUsed"), Value(static_cast<double>(optimum)));
  EXPECT_EQ(*result.get("solverStatus"), Value("optimal"));
}

// A plain input of 2000000 pieces still gets a result: the optimizer's not_attempted result with
// the refusal warning, and no plans.
TEST(Linear, JobsAboveAMillionCutPiecesAreRefusedWhole) {
  const std::string refusal = optimizer_wasm::too_many_cut_pieces_warning();
  // Plain: the optimizer's own error result comes back as the result.
  auto plain = optimize(R"({"material":"Steel","unit":"mm","stock":[{"id":"S","label":"Bar","length":6000}],)"
                        R"("cuts":[{"id":"A","label":"A","length":1000,"quantity":2000000}],)"
                        R"("options":{"kerf":0,"trimStart":0,"trimEnd":0,"goal":"minimize_waste",)"
                        R"("allowMixedStockLengths":true}})");
  ASSERT_TRUE(plain) << plain.error().message;
  const Value result = parse(*plain);
  EXPECT_EQ(*result.get("warnings"), Value(Array{Value(refusal)}));
  EXPECT_EQ(*result.get("solverStatus"), Value("not_attempted"));
  EXPECT_EQ(*result.get("plans"), Value(Array{}));

  // Grouped: the whole job counts, though each group alone stays within the limit,
  // and no group reaches the optimizer. Rows that make no pieces do not count.
  struct Case {
    std::vector<std::string> cuts;
    std::string message;
  };
  // In the first case, 600000 + 400001 = 1000001 pieces in total are refused before any call. In
  // the second, only A's 5 pieces count, and the "{}" reply ends the run after the first group.
  const std::vector<Case> cases = {
      {{row("A", spec("Steel"), "1000", "600000"), row("B", spec("Alu"), "1000", "400001")}, refusal},
      {{row("A", spec("Steel"), "1000", "5"), row("B", spec("Steel"), "0", "2000000"),
        row("C", spec("Alu"), "1000", "-2000000")},
       "The linear engine returned no plans"},
  };
  for (const Case& c : cases) {
    int calls = 0;
    auto refused = optimize(grouped_input(c.cuts, {bar("S", spec("Steel"), "6000")}), [&](std::string_view) {
      ++calls;
      return std::string("{}");
    });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, c.message);
    // The refusal comes before any engine call; otherwise exactly one call is made.
    EXPECT_EQ(calls, c.message == refusal ? 0 : 1);
  }
}

// Each case is the reply for every group and must stop the run with the given message. The
// overflow cases need the second group's values to add to the first's.
TEST(LinearGrouped, MalformedGroupResultsEndTheRun) {
  const std::string good_plan = R"([{"stockInstanceId":"S-1","cuts":[]}])";
  auto result_text = [&](std::string plans, std::string unplaced, std::string summary, std::string status,
                         std::string counts, std::string warnings) {
    std::string text = "{";
    auto add = [&](std::string_view key, const std::string& value) {
      // An empty value leaves its key out, so a case can drop a required member.
      if (value.empty()) return;
      text += (text.size() > 1 ? "," : "") + std::string("\"") + std::string(key) + "\":" + value;
    };
    add("plans", plans);
    add("unplacedCuts", unplaced);
    add("summary", summary);
    add("solverStatus", status);
    // The raw count members are appended with a leading comma, so they follow the earlier members.
    if (!counts.empty()) text += "," + counts;
    add("warnings", warnings);
    return text + "}";
  };
  struct Case {
    std::string engine_text;
    std::string message;
  };
  // A JSON string literal, quotes included.
  const std::string ok = R"("optimal")";
  const std::vector<Case> cases = {
      {"{\"plans\":", "EOF while parsing a value at line 1 column 9"},
      {result_text("{}", "[]", "{}", ok, "", "[]"), "The linear engine returned no plans"},
      {"[]", "The linear engine returned no plans"},
      {result_text(R"([{"stockInstanceId":"S1","cuts":[]}])", "[]", "{}", ok, "", "[]"),
       "Invalid stock instance identifier"},
      {result_text(R"([{"stockInstanceId":5,"cuts":[]}])", "[]", "{}", ok, "", "[]"),
       "Invalid stock instance identifier"},
      {result_text(R"([{"stockInstanceId":"S-1"}])", "[]", "{}", ok, "", "[]"), "Missing cut details"},
      {result_text(good_plan, "", "{}", ok, "", "[]"), "Missing unplaced details"},
      {result_text(good_plan, "[]", "[]", ok, "", "[]"), "Missing solver summary"},
      {result_text(good_plan, "[]", R"({"totalWaste":"1"})", ok, "", "[]"), "Invalid numeric solver summary"},
      {result_text(good_plan, "[]", R"({"totalWaste":1.7e308})", ok, "", "[]"),
       "Combined result exceeds the numeric range."},
      {result_text(good_plan, "[]", "{}", "null", "", "[]"), "Missing solver status"},
      {result_text(good_plan, "[]", "{}", ok, R"("searchTimeMs":18446744073709551615)", "[]"),
       "Search duration overflow"},
      {result_text(good_plan, "[]", "{}", ok, R"("exploredStates":18446744073709551615)", "[]"),
       "Search state count overflow"},
      {result_text(good_plan, "[]", "{}", ok, "", "{}"), "Missing solver warnings"},
  };
  // Two groups, so the sums of the second can overflow.
  const std::string input = grouped_input({row("A", spec("Steel")), row("B", spec("Alu"))}, {});
  // The same reply answers every call, so an overflow builds up across the two groups.
  for (const Case& c : cases) {
    auto result = optimize(input, [&](std::string_view) { return c.engine_text; });
    ASSERT_FALSE(result) << c.engine_text;
    EXPECT_EQ(result.error().message, c.message) << c.engine_text;
  }
}

// Each case must fail with no engine call. Covered are JSON syntax errors with their position, an
// empty part list, a non-text spec and grouping version 2.
TEST(Linear, InputsThatEndBeforeTheOptimizer) {
  struct Case {
    std::string input;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"{\"cuts\": [} ", "expected value at line 1 column 11"},
      {"{} x", "trailing characters at line 1 column 4"},
      {grouped_input({}, {}), "Add at least one required part."},
      {grouped_input({row("A", "7")}, {}), "Material, grade and profile must be text."},
      {R"({"groupingVersion":2,"cuts":[],"stock":[]})", "Unsupported material grouping version."},
  };
  for (const Case& c : cases) {
    int calls = 0;
    auto result = optimize(c.input, [&](std::string_view) {
      ++calls;
      return std::string("{}");
    });
    ASSERT_FALSE(result) << c.input;
    EXPECT_EQ(result.error().message, c.message) << c.input;
    EXPECT_EQ(calls, 0);
  }
}

// A null groupingVersion counts as plain input. Input and result pass through unchanged, with no
// key sorting and no number rewriting ("2.50" stays).
TEST(Linear, PlainInputGoesToTheOptimizerAndBackUntouched) {
  const std::string input = R"({"material":"Steel", "groupingVersion":null, "cuts":[], "stock":[]})";
  std::string seen;
  auto result = optimize(input, [&](std::string_view text) {
    seen = text;
    return std::string(R"({"z":1, "a":[2.50]})");
  });
  ASSERT_TRUE(result) << result.error().message;
  EXPECT_EQ(seen, input);
  EXPECT_EQ(*result, R"({"z":1, "a":[2.50]})");
}

// The reply's part length 999 differs from row A's 1000, so validation rejects the run even though
// the reply is well formed.
TEST(Linear, GroupedResultIsCheckedAgainstTheInput) {
  // An optimizer that changes a part's length is caught by the result checks.
  auto result = optimize(grouped_input({row("A", spec("Steel"))}, {bar("S", spec("Steel"), "6000")}),
                         [](std::string_view) {
                           return std::string(R"({"plans":[{"stockInstanceId":"S-1","stockLength":6000.0,)"
                                              R"("cuts":[{"sourceCutId":"A","length":999.0}]}],"unplacedCuts":[],)"
                                              R"("summary":{},"solverStatus":"optimal","warnings":[]})");
                         });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "Result part length does not match its source.");
}

}  // namespace
}  // namespace kerfwork::linear
