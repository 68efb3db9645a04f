#include "bridge_protocol.hpp"

#include <gtest/gtest.h>

#include "call_arguments.hpp"
#include "platform_commands.hpp"

namespace trv::shell {
namespace {

TEST(AnswerEnvelope, CarriesTheReplyOrTheEscapedText) {
  EXPECT_EQ(answer_envelope(std::string(R"({"a":[1,2.5]})")), R"({"ok":{"a":[1,2.5]}})");
  EXPECT_EQ(answer_envelope(std::string("null")), R"({"ok":null})");
  EXPECT_EQ(answer_envelope(std::string()), R"({"ok":null})");
  EXPECT_EQ(answer_envelope(std::unexpected(std::string("Say \"no\"\nnow \\ ø"))),
            "{\"err\":\"Say \\\"no\\\"\\nnow \\\\ ø\"}");
  // A transport's framing around the envelope leaves the envelope's bytes as they are.
  EXPECT_EQ(framed_answer_envelope(R"({"id":7,"answer":)", std::string(R"({"a":"é"})"), "}"),
            R"({"id":7,"answer":{"ok":{"a":"é"}}})");
  EXPECT_EQ(framed_answer_envelope("<", std::string(), ">"), R"(<{"ok":null}>)");
  EXPECT_EQ(framed_answer_envelope("<", std::unexpected(std::string("a\"b")), ">"), R"(<{"err":"a\"b"}>)");
}

TEST(ChannelReference, IsAnObjectWithOnlyAChannelId) {
  auto ref = [](const char* text) { return *json::parse(text); };
  EXPECT_EQ(channel_id_of(ref(R"({"__channel":"k:1"})")), "k:1");
  EXPECT_EQ(channel_id_of(ref(R"({"__channel":1})")), "");
  EXPECT_EQ(channel_id_of(ref(R"({"__channel":"k:1","x":1})")), "");
  EXPECT_EQ(channel_id_of(ref(R"("k:1")")), "");
  EXPECT_EQ(channel_id_of(ref("null")), "");
}

TEST(Scripts, NumberChannelMessagesAndQuoteNames) {
  EXPECT_EQ(channel_delivery_script("k\"1", 3, R"({"state":"running"})"),
            R"(window.__TREVAMORIX_HOST_EVENTS__.deliver("k\"1",3,{"state":"running"});)");
  EXPECT_EQ(event_script("close-requested", "null"),
            R"(window.__TREVAMORIX_HOST_EVENTS__.emit("close-requested",null);)");
}

TEST(FileDrop, KeepsLocalPathsOnly) {
  std::string list =
      "# comment\r\nfile:///home/u/parts%20list.csv\r\nhttps://example.com/a.csv\r\n\r\nfile:///tmp/b.dxf\n";
  EXPECT_EQ(dropped_paths(list), (std::vector<std::string>{"/home/u/parts list.csv", "/tmp/b.dxf"}));
  EXPECT_TRUE(dropped_paths("").empty());
  EXPECT_TRUE(dropped_paths("file:///tmp/%FF.csv").empty());  // not writable as text
  EXPECT_EQ(file_drop_payload({"/a b/ø.csv", "/x\"y"}), R"({"paths":["/a b/ø.csv","/x\"y"]})");
}

TEST(CallArguments, ReadsWithTheCommandLayersTexts) {
  auto args = CallArguments::parse("opener.open_url", R"({"url":5,"multiple":true,"filters":[{"name":"F","extensions":["csv","tsv"]}]})");
  ASSERT_TRUE(args);
  EXPECT_EQ(args->text("url").error(), "invalid args `url` for command `opener.open_url`: invalid type: integer, expected a string");
  EXPECT_EQ(args->text("path").error(),
            "invalid args `path` for command `opener.open_url`: command opener.open_url missing required key path");
  EXPECT_EQ(args->flag("multiple", false).value(), true);
  EXPECT_EQ(args->flag("absent", true).value(), true);
  auto filters = args->filters("filters");
  ASSERT_TRUE(filters);
  ASSERT_EQ(filters->size(), 1u);
  EXPECT_EQ((*filters)[0].name, "F");
  EXPECT_EQ((*filters)[0].extensions, (std::vector<std::string>{"csv", "tsv"}));

  EXPECT_FALSE(CallArguments::parse("x", "[1]"));
  EXPECT_FALSE(CallArguments::parse("x", "{"));
  EXPECT_FALSE(CallArguments::parse("x", R"({"filters":[{"name":"F"}]})")->filters("filters"));
}

TEST(NameFilter, MatchesExtensionsWithoutRegardToCase) {
  EXPECT_EQ(extension_pattern("csv"), "*.[cC][sS][vV]");
  EXPECT_EQ(extension_pattern("nc1"), "*.[nN][cC]1");
}

TEST(SavedPath, GainsTheFormatsExtensionOnlyWhenItsNameHasNone) {
  struct Case {
    const char* chosen;
    const char* extension;
    const char* saved;
  };
  for (const Case& c : {Case{"/home/w/plan", "xlsx", "/home/w/plan.xlsx"},
                        Case{"/home/w/plan.", "xlsx", "/home/w/plan.xlsx"},
                        Case{"/home/w/plan.xlsx", "xlsx", "/home/w/plan.xlsx"},
                        Case{"/home/w/plan.v2", "xlsx", "/home/w/plan.v2"},
                        Case{"/home/w.d/plan", "pdf", "/home/w.d/plan.pdf"},
                        Case{"/home/w/plan", "", "/home/w/plan"}}) {
    EXPECT_EQ(path_with_extension(c.chosen, c.extension), c.saved) << c.chosen;
  }
}

}  // namespace
}  // namespace trv::shell
