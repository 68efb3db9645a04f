// The replies written straight from their rows ("lots", "snapshot") are, byte for
// byte, the records of the database written as values with sorted keys, whatever the
// stored texts hold: documents in another key order or spacing, escapes and number
// forms the writer does not use, texts that do not parse, lengths stored as integers.
#include <limits>

#include "test_support.hpp"

namespace trv::app::testing {
namespace {

class LargeRepliesTest : public StateTest {
 protected:
  // Every test starts with one job holding one 1d task, whose id later requests name.
  LargeRepliesTest() {
    const std::string job = id_of(
        answer(R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"J","data":{},"updatedAt":""}})"));
    task_id_ = id_of(answer(R"({"type":"create_task","jobId":")" + job +
                            R"(","name":"T","kind":"1d","settings":{"unit":"mm","kerf":"3"}})"));
  }

  // Takes the id field of a reply. The value() call and the dereference assume the reply parses
  // and holds a string id.
  static std::string id_of(const std::string& reply) { return *json::parse(reply).value().get("id")->as_string(); }

  // Runs `body` with the database as a request holds it.
  template <class Body>
  void with_database(Body&& body) {
    // The lock is held for the whole body. A poisoned lock fails the test.
    auto database = state_->database.lock();
    ASSERT_TRUE(database.has_value());
    body(**database);
  }

  std::string task_id_;
};

TEST_F(LargeRepliesTest, LotPagesAreTheLotsWrittenSorted) {
  // With no lots stored, any page is empty with a zero total.
  EXPECT_EQ(answer(R"({"type":"lots","query":"","offset":0,"limit":50})"), R"({"items":[],"total":0})");
  with_database([](core::Database& db) {
    // Rows go straight into the table, past the core's own writers, so the stored texts can hold
    // forms the core would not write.
    const char* insert =
        "INSERT INTO stock_lots(id,name,kind,material,grade,profile,thickness,length,width,quantity,cost,location,"
        "geometry,is_remnant,source) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12,?13,?14,?15)";
    struct Stored {
      const char* id;
      const char* name;
      std::optional<double> thickness;
      std::optional<double> width;
      std::optional<double> cost;
      std::optional<std::string> geometry;
      std::optional<std::string> source;
    };
    // Each lot strains the reply writer in its own way: missing optional columns, quotes, tabs and
    // non-ASCII names, unsorted or spaced geometry, text that does not parse, the JSON null,
    // escapes, extreme doubles such as 1e300 and 5e-324, control characters, an empty source, and
    // integers at and past the 64-bit limits.
    const std::vector<Stored> lots = {
        {"a", "Plain bar", std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
        {"b", "Sheet \"B\"\t ø", 10.0, 1500.5, 0.1, R"({"holes":[],"outer":[{"x":0,"y":0},{"x":1,"y":0},{"x":1,"y":1}]})",
         "run/piece"},
        {"c", "Outline unsorted", 2.0, 1.0, 1e21, R"({ "outer": [ {"y":0, "x":0.50} ], "holes": [] })", std::nullopt},
        {"d", "Outline unreadable", std::nullopt, 1.0, std::nullopt, "{not json", std::nullopt},
        {"e", "Outline null", std::nullopt, 1.0, std::nullopt, "null", std::nullopt},
        {"f", "Outline escapes", std::nullopt, 1.0, std::nullopt, R"({"holes":[],"name":"\u00e9\/","outer":[1E3,-0]})",
         std::nullopt},
        {"h", "Unicode \u00e9 \xe2\x82\xac \xf0\x9f\x98\x80 \xe6\x9d\xbf \x01\x1f\\", -0.0, 5e-324, 0.30000000000000004,
         "{\"holes\":[[{\"x\":-1.5e-7,\"y\":123456789012345678}]],\"note\":\"\xc3\xa9\\u0001\",\"outer\":[]}", ""},
        {"i", "", 1e300, 0.1, -2.5, "{}", "\xe2\x80\xa8"},
        {"j", "Big outline numbers", std::nullopt, 1.0, std::nullopt,
         R"({"outer":[18446744073709551615,-9223372036854775808,9223372036854775808,1e16,0.1e1]})", std::nullopt},
    };
    for (const auto& lot : lots) {
      // Besides its own columns, every lot shares kind, material, grade, length 3000, quantity 4,
      // location "Rack 1" and the remnant flag.
      ASSERT_TRUE(db.conn.execute(insert, lot.id, lot.name, "2d", "Steel", "S355", "", lot.thickness, 3000.0, lot.width,
                                  std::int64_t{4}, lot.cost, "Rack 1", lot.geometry, std::int64_t{1}, lot.source));
    }
    // A length stored as an integer, and an archived lot that no page shows.
    ASSERT_TRUE(db.conn.execute("INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location,"
                                "is_remnant) VALUES('g','Integer length','1d','Alu','','IPE',6000,2,'',0)"));
    // A length of 1e308 and the largest int64 quantity test the extremes of both number kinds.
    ASSERT_TRUE(db.conn.execute("INSERT INTO stock_lots(id,name,kind,material,grade,profile,length,quantity,location,"
                                "is_remnant) VALUES('k','Extremes','1d','','','',1e308,9223372036854775807,'',0)"));
    ASSERT_TRUE(db.conn.execute("UPDATE stock_lots SET archived=1 WHERE id='e'"));
  });

  struct Page {
    std::string query;
    std::int64_t offset;
    std::int64_t limit;
  };
  // 2^53 - 1, the largest integer a double holds exactly, is used as the limit that asks for every
  // lot.
  const std::int64_t all = 9'007'199'254'740'991;
  // The pages cover an offset past the start, a negative offset with a zero limit, an offset
  // beyond the end, text queries, a negative limit and a query with no match. Whatever the
  // database answers for each, the reply must be the same.
  for (const Page& page : {Page{"", 0, all}, Page{"", 2, 3}, Page{"", -4, 0}, Page{"", 9, 50}, Page{"outline", 0, all},
                           Page{"RACK", 1, -1}, Page{"nothing", 0, all}}) {
    std::string expected;
    with_database([&](core::Database& db) {
      // The expected text is the database's own page passed through the general JSON writer, so
      // the reply is compared byte for byte with the rows written with sorted keys.
      auto lots = db.lots(page.query, page.offset, page.limit);
      ASSERT_TRUE(lots.has_value());
      expected = json::write(core::to_json(*lots));
    });
    json::Writer writer;
    // The request is built with the writer so every number, negatives included, goes in exactly as
    // given.
    writer.begin_object().key("type").string("lots").key("query").string(page.query);
    writer.key("offset").integer(page.offset).key("limit").integer(page.limit).end_object();
    // On a mismatch, the request text is printed beside the failure.
    EXPECT_EQ(answer(writer.text()), expected) << writer.text();
  }
}

TEST_F(LargeRepliesTest, SnapshotsAreTheStoredRowsWrittenSorted) {
  // The stored documents cover key order, spacing, escapes, number forms, duplicate keys, nesting,
  // control characters, and texts that are not objects or not JSON at all.
  const std::vector<std::string> documents = {
      R"({"id":"r0","label":"Part 1","length":"2500","quantity":"2"})",
      R"({"quantity":"2","label":"Unsorted","id":"r1"})",
      R"({ "label" : "Spaced" })",
      R"({"label":"Escapes \/ \u0041 \u00E9 \ud83d\ude00","text":"tab\tnew\nline"})",
      R"({"length":1E3,"priority":-0,"width":6000.0,"big":123456789012345678901234})",
      R"({"label":"Twice","label":"Later"})",
      R"({"label":"Nested","miter":{"z":[{"b":1,"a":2}],"a":null}})",
      "{\"grade\":\"S355 \xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\",\"label\":\"\\u0001\\u001f\\b\\f\\n\\r\\t\\\"\\\\\",\"length\":\"\"}",
      R"({"big":[9223372036854775807,-9223372036854775808,18446744073709551615,123456789012345678,5e-324,0.30000000000000004,1e16,-0.0]})",
      R"({"empty":"","label":null,"list":[],"map":{}})",
      "{}",
      "null",
      "{not json",
      "[1,2,3]",
      "\"only a text\"",
  };
  with_database([&](core::Database& db) {
    for (std::size_t i = 0; i < documents.size(); ++i) {
      // Rows get the ids r0, r1 and so on. Every third row goes in the stock section, and
      // positions count down from 15 for the first row to 1 for the last, so insertion order and
      // position order differ.
      ASSERT_TRUE(db.conn.execute("INSERT INTO task_rows VALUES(?1,?2,?3,?4,?5)", "r" + std::to_string(i), task_id_,
                                  i % 3 == 0 ? "stock" : "parts", static_cast<std::int64_t>(documents.size() - i),
                                  documents[i]));
    }
  });
  // A row as the page saves it: the core stores its own sorted text, which the reply copies.
  const std::string saved = answer(R"({"type":"patch_rows","taskId":")" + task_id_ +
                                   R"(","revision":0,"patch":{"upserts":[["saved","parts",0,)"
                                   R"({"quantity":"3","label":"Säge \"A\" 😀\u0001","length":"2500.5","n":-12}]],"deletes":[]}})");
  // The patch against revision 0 succeeds, and the reply is the task's new revision.
  ASSERT_EQ(saved, "1");
  with_database([](core::Database& db) {
    auto stored = db.conn.query_text("SELECT data FROM task_rows WHERE id='saved'");
    ASSERT_TRUE(stored.has_value());
    // The saved row's stored text is already in the writer's sorted form, unlike the raw inserts
    // above.
    EXPECT_TRUE(json::is_written_sorted(*stored)) << *stored;
  });
  std::string expected;
  with_database([&](core::Database& db) {
    // The snapshot read directly under the lock, then written, is the reply the request must give.
    auto snapshot = db.snapshot(task_id_);
    ASSERT_TRUE(snapshot.has_value());
    expected = json::write(*snapshot);
  });
  EXPECT_EQ(answer(R"({"type":"snapshot","taskId":")" + task_id_ + R"("})"), expected);
  // An unknown task answers with the database's no-rows error.
  EXPECT_EQ(answer(R"({"type":"snapshot","taskId":"no such task"})"), "error: Query returned no rows");
}

}  // namespace
}  // namespace trv::app::testing
