// The Request reader: its variants line up with the tags, every family's payload
// reads strictly, and the refusals carry the reader's texts.
#include <cctype>

#include "test_support.hpp"

namespace trv::app::testing {
namespace {

// Turns a snake_case tag into UpperCamel: "save_material_plan" gives "SaveMaterialPlan".
// Underscores are dropped and the next character is capitalised, as is the first. The cast to
// unsigned char keeps toupper defined for bytes above 127.
std::string upper_camel(std::string_view tag) {
  std::string out;
  bool capital = true;
  for (char c : tag) {
    if (c == '_') {
      capital = true;
      continue;
    }
    out.push_back(capital ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c);
    capital = false;
  }
  return out;
}

// Expands over every alternative index of Request and collects each alternative's RecordInfo
// expecting text, in the variant's declaration order.
template <std::size_t... I>
std::vector<std::string> variant_names(std::index_sequence<I...>) {
  return {std::string(json::RecordInfo<std::variant_alternative_t<I, Request>>::expecting)...};
}

// Parses with repeated keys kept, so a duplicate field reaches the reader instead of being merged.
// The result is "read as <tag>" on success or the reader's own error text; "bad test JSON" flags a
// malformed case.
std::string refusal(std::string_view text) {
  auto value = json::parse(text, json::kDefaultMaxDepth, json::RepeatedKeys::Kept);
  if (!value) return "bad test JSON";
  auto read = read_request(*value);
  return read ? "read as " + std::string(request_tag(*read)) : read.error();
}

TEST(RequestReader, EveryTagNamesItsVariantInDeclarationOrder) {
  auto names = variant_names(std::make_index_sequence<std::variant_size_v<Request>>{});
  // The variant and kRequestTags must both hold 56 entries, so adding a request means growing both
  // and this count.
  ASSERT_EQ(names.size(), 56u);
  // Tag i must name alternative i, in the form "struct variant Request::" plus its UpperCamel
  // name.
  for (std::size_t i = 0; i < names.size(); ++i)
    EXPECT_EQ(names[i], "struct variant Request::" + upper_camel(kRequestTags[i])) << i;
}

// In object form the keys may come in any order, as entityId before type shows. In array form the
// tag comes first and the fields follow positionally. The reader takes negative offset and limit
// values as they are, and accepts null for optional fields.
TEST(RequestReader, ReadsEveryFamilyInObjectAndArrayForm) {
  const std::vector<std::pair<std::string, std::string>> readable = {
      {R"({"entityId":"e","type":"entity"})", "entity"},
      {R"({"type":"entities","kind":"job","query":"","offset":-1,"limit":-5,"parentId":null})", "entities"},
      {R"(["rows","t","parts","",0,10])", "rows"},
      {R"({"type":"patch_rows","taskId":"t","revision":2,"patch":{"upserts":[["r","parts",0,null]],"deletes":[]}})",
       "patch_rows"},
      {R"({"type":"result_page","runId":"r","unplaced":false,"query":"","offset":0,"limit":5,"summaryOnly":null})",
       "result_page"},
      {R"({"type":"save_material_plan","jobId":"j","name":"n","expectedRunIds":[]})", "save_material_plan"},
      {R"({"type":"receive_stock","reason":"r","lot":{"id":"","name":"Bar","kind":"1d","material":"steel","grade":"",
          "profile":"","length":6000,"quantity":2,"reserved":0,"location":"A","isRemnant":false}})",
       "receive_stock"},
      {R"({"type":"production","offset":0,"limit":25})", "production"},
      {R"({"type":"record_cut","runId":"r","pieceId":"p","operationId":"o",
          "remnants":[{"name":"rest","length":120.5,"location":"B"}]})",
       "record_cut"},
      {R"({"type":"approve_run","runId":"r","allocations":[{"pieceId":"p","lotId":"l"}]})", "approve_run"},
      {R"(["inventory_options"])", "inventory_options"},
      {R"({"type":"write_export_chunk","exportId":"x","base64":""})", "write_export_chunk"},
      {R"({"type":"finish_job","jobId":"j"})", "finish_job"},
  };
  // Each text must read into the variant whose tag is listed beside it.
  for (const auto& [text, tag] : readable) EXPECT_EQ(refusal(text), "read as " + tag) << text;
}

// The refusal texts show that numbers such as 1e3 and 25.0 are floats and never become i64, even
// when integral. Strings are never coerced to numbers or booleans. Fields that may be zero, such
// as reserved, must still be present. The array form counts an optional field in its length, so
// Entities needs 5 elements. An upsert written as an object needs its data field.
TEST(RequestReader, RefusesWithTheReaderTexts) {
  const std::vector<std::pair<std::string, std::string>> refused = {
      {"[]", "missing field `type`"},
      {R"("dashboard")", "invalid type: string \"dashboard\", expected internally tagged enum Request"},
      {R"([true])", "invalid type: boolean `true`, expected variant identifier"},
      {R"(["entities","job","",0,10])", "invalid length 4, expected struct variant Request::Entities with 5 elements"},
      {R"({"type":"rows","taskId":"t","section":"parts","query":"","offset":1e3,"limit":1})",
       "invalid type: floating point `1000.0`, expected i64"},
      {R"({"type":"lots","query":"","offset":0,"limit":"50"})", "invalid type: string \"50\", expected i64"},
      {R"({"type":"production","offset":0,"limit":25.0})", "invalid type: floating point `25.0`, expected i64"},
      {R"({"type":"release_task","taskId":"t","cancel":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"type":"save_material_plan","jobId":"j","name":"n","expectedRunIds":[1]})",
       "invalid type: integer `1`, expected a string"},
      {R"({"type":"receive_stock","reason":"r","lot":{"id":"","name":"Bar","kind":"1d","material":"s","grade":"",
          "profile":"","length":1,"quantity":1,"location":"A","isRemnant":false}})",
       "missing field `reserved`"},
      {R"({"type":"approve_run","runId":"r","allocations":[{"pieceId":"p","pieceId":"q","lotId":"l"}]})",
       "duplicate field `pieceId`"},
      {R"({"type":"patch_rows","taskId":"t","revision":0,"patch":{"upserts":[{"id":"r","section":"parts","position":0}],"deletes":[]}})",
       "missing field `data`"},
      {R"({"type":"create_task","jobId":"j","name":"n","kind":"1d"})", "missing field `settings`"},
      {R"({"type":"result_page","runId":"r","unplaced":"no","query":"","offset":0,"limit":5})",
       "invalid type: string \"no\", expected a boolean"},
      {R"({"type":"set_setting","key":"k"})", "missing field `value`"},
      {R"({"type":"import_portable","path":7})", "invalid type: integer `7`, expected a string"},
  };
  // Each text must be refused with exactly the reader's message.
  for (const auto& [text, expected] : refused) EXPECT_EQ(refusal(text), expected) << text;
}

}  // namespace
}  // namespace trv::app::testing
