/*
 * Tests the stock lot rules end to end. The pure checks validate_received_lot and geometry_area
 * are exercised first. Then the database operations: receiving and importing lots, paged search,
 * option lists, edits, adjustments, journal order, deletion, and the lock on lots a plan uses.
 * Throughout, journal_sum checks that a lot's movements add up to its quantity. Archived lots
 * behave as missing in every operation shown.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

using LotsTest = InventoryTest;

// Outlines are parsed JSON with an "outer" contour and a "holes" array of contours.
json::Value outline(std::string_view text) { return parse_json(text); }

// Each case changes one field of a valid bar lot. Many faults share one general message, and the
// kind must be exactly "1d" or "2d" in lower case.
TEST(ReceiptChecks, RefuseWithTheFirstFailingCheck) {
  const std::string first = "Enter a stock name, positive dimensions and quantity, and a receipt reason.";
  const std::string outside = "Geometry falls outside measured stock dimensions.";
  struct Case {
    std::string name;
    std::function<void(Lot&, std::string&)> change;
    std::string expected;  // empty: accepted
  };
  // Quantity may reach kMaxStockQuantity but not exceed it. A bar's width is ignored, while a
  // sheet needs a positive width. Thickness may be absent but not 0.
  const Case cases[] = {
      {"valid bar", [](Lot&, std::string&) {}, ""},
      {"quantity 0", [](Lot& l, std::string&) { l.quantity = 0; }, first},
      {"negative quantity", [](Lot& l, std::string&) { l.quantity = -1; }, first},
      {"quantity 2^53", [](Lot& l, std::string&) { l.quantity = kMaxStockQuantity + 1; }, first},
      {"quantity 2^53-1", [](Lot& l, std::string&) { l.quantity = kMaxStockQuantity; }, ""},
      {"blank reason", [](Lot&, std::string& r) { r = " \t "; }, first},
      {"blank name", [](Lot& l, std::string&) { l.name = "  "; }, first},
      {"kind in capitals", [](Lot& l, std::string&) { l.kind = "1D"; }, first},
      {"zero length", [](Lot& l, std::string&) { l.length = 0; }, first},
      {"infinite length", [](Lot& l, std::string&) { l.length = INFINITY; }, first},
      {"bar width may be anything", [](Lot& l, std::string&) { l.width = -5; }, ""},
      {"sheet without width", [](Lot& l, std::string&) { l.kind = "2d"; }, "Sheet width must be positive."},
      {"sheet width 0", [](Lot& l, std::string&) { l.kind = "2d"; l.width = 0; }, "Sheet width must be positive."},
      {"cost 0", [](Lot& l, std::string&) { l.cost = 0; }, ""},
      {"negative cost", [](Lot& l, std::string&) { l.cost = -0.01; }, "Cost must be zero or positive."},
      {"thickness 0", [](Lot& l, std::string&) { l.thickness = 0; }, "Thickness must be positive when specified."},
  };
  for (const auto& c : cases) {
    Lot lot = bar_lot();
    std::string reason = "Stock received";
    c.change(lot, reason);
    auto checked = validate_received_lot(lot, reason);
    if (c.expected.empty()) {
      EXPECT_TRUE(checked) << c.name << ": " << checked.error().message;
    } else {
      ASSERT_FALSE(checked) << c.name;
      EXPECT_EQ(checked.error().message, c.expected) << c.name;
    }
  }
}

// Bounds allow 0.001 of slack: x 100.001 and y -0.001 pass, while 100.0011 fails.
TEST(LotOutlines, AreaAndBoundsChecks) {
  const std::string outside = "Geometry falls outside measured stock dimensions.";
  struct Case {
    std::string text;
    double width;  // the sheet's extent along y; the length is always 100
    std::string expected;
  };
  // Contours need at least three vertices, the "holes" key is required, and a hole covering the
  // whole outer contour leaves zero usable area.
  const Case cases[] = {
      {R"({"outer":[{"x":0,"y":0},{"x":100.001,"y":0},{"x":100,"y":50},{"x":0,"y":50}],"holes":[]})", 50, ""},
      {R"({"outer":[{"x":0,"y":0},{"x":100.0011,"y":0},{"x":100,"y":50},{"x":0,"y":50}],"holes":[]})", 50, outside},
      {R"({"outer":[{"x":0,"y":-0.001},{"x":100,"y":0},{"x":100,"y":50},{"x":0,"y":50}],"holes":[]})", 50, ""},
      {R"({"outer":[{"x":0,"y":0},{"x":100,"y":0}],"holes":[]})", 50,
       "A geometry contour needs at least three vertices"},
      {R"({"holes":[]})", 50, "A geometry contour needs at least three vertices"},
      {R"({"outer":[{"x":"10","y":0},{"x":100,"y":0},{"x":100,"y":50}],"holes":[]})", 50,
       "Invalid geometry coordinate"},
      // The successor's coordinates are read before the point's bounds are tested.
      {R"({"outer":[{"x":500,"y":0},{"x":100,"y":null},{"x":100,"y":50}],"holes":[]})", 50,
       "Invalid geometry coordinate"},
      {R"({"outer":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":50}]})", 50, "Missing geometry holes"},
      {R"({"outer":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":50},{"x":0,"y":50}],)"
       R"("holes":[[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":50},{"x":0,"y":50}]]})",
       50, "Stock geometry must have positive usable area."},
      {R"({"outer":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":50}],"holes":[[{"x":1,"y":1},{"x":2,"y":1}]]})", 50,
       "A geometry contour needs at least three vertices"},
      // A bar lot without width is measured against width 0.
      {R"({"outer":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":0.002}],"holes":[]})", 0, outside},
  };
  for (const auto& c : cases) {
    auto area = geometry_area(outline(c.text), 100, c.width);
    if (c.expected.empty()) {
      EXPECT_TRUE(area) << c.text << ": " << area.error().message;
    } else {
      ASSERT_FALSE(area) << c.text;
      EXPECT_EQ(area.error().message, c.expected) << c.text;
    }
  }
  // The outer contour is listed clockwise yet still yields a positive area. The 10 × 10 hole is
  // subtracted from 100 × 50.
  auto area = geometry_area(
      outline(R"({"outer":[{"x":0,"y":50},{"x":100,"y":50},{"x":100,"y":0},{"x":0,"y":0}],)"
              R"("holes":[[{"x":10,"y":10},{"x":20,"y":10},{"x":20,"y":20},{"x":10,"y":20}]]})"),
      100, 50);
  ASSERT_TRUE(area);
  EXPECT_DOUBLE_EQ(*area, 5000 - 100);
}

TEST(LotOutlines, AreasBeyondTheDoubleRangeAreRefused) {
  // Coordinates within bounds whose products overflow: the outer area is infinite and
  // an equal hole turns the usable area into NaN. Neither is a usable area.
  const std::string big =
      R"([{"x":0,"y":0},{"x":1e308,"y":0},{"x":1e308,"y":1e308},{"x":0,"y":1e308}])";
  for (const std::string& text :
       {R"({"outer":)" + big + R"(,"holes":[]})", R"({"outer":)" + big + R"(,"holes":[)" + big + "]}"}) {
    // Passing 1e308 as the bounds lets every point pass the bounds check, so only the area check
    // can refuse.
    auto area = geometry_area(outline(text), 1e308, 1e308);
    ASSERT_FALSE(area) << text;
    EXPECT_EQ(area.error().message, "Stock geometry must have positive usable area.");
  }
}

TEST_F(LotsTest, ReceiptStoresANewLotWithItsMovement) {
  Lot sent = bar_lot("  Bar  ", 6000, 12);
  sent.id = "sent-id";
  sent.reserved = 5;
  sent.source = "run/piece";
  sent.is_remnant = true;
  sent.geometry = outline(R"({"outer":[{"x":0,"y":0},{"x":6000,"y":0},{"x":6000,"y":0}],"holes":[]})");
  // The outline's third point repeats the second, giving zero area.
  auto received = db_.receive_stock(sent, "  Stock received ");
  // A bar outline has zero area: refused before anything is written.
  ASSERT_FALSE(received);
  EXPECT_EQ(received.error().message, "Stock geometry must have positive usable area.");
  sent.geometry.reset();

  // The stored lot takes a fresh 36-character id, resets reserved to 0 and clears the source. It
  // keeps is_remnant and the untrimmed name.
  Lot stored = receive(sent, "Stock received");
  EXPECT_NE(stored.id, "sent-id");
  EXPECT_EQ(stored.id.size(), 36u);
  EXPECT_EQ(stored.reserved, 0);
  EXPECT_FALSE(stored.source);
  EXPECT_TRUE(stored.is_remnant);
  EXPECT_EQ(stored.name, "  Bar  ");
  // Keys are written in alphabetical order, and the length is written as 6000.0.
  EXPECT_EQ(json::write(to_json(stored)),
            R"({"cost":null,"geometry":null,"grade":"","id":")" + stored.id +
                R"(","isRemnant":true,"kind":"1d","length":6000.0,"location":"A1","material":"Steel","name":"  Bar  ",)"
                R"("profile":"","quantity":12,"reserved":0,"source":null,"thickness":null,"width":null})");
  auto read = db_.lot(stored.id);
  ASSERT_TRUE(read);
  EXPECT_EQ(json::write(to_json(*read)), json::write(to_json(stored)));

  auto journal = db_.movements(stored.id);
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->size(), 1u);
  EXPECT_EQ(json::write(to_json(journal->front())),
            R"({"createdAt":")" + journal->front().created_at +
                R"(","delta":12,"pieceId":null,"reason":"Stock received","runId":null})");
}

TEST_F(LotsTest, ImportChecksEveryLotBeforeWritingAny) {
  // Both 0 lots and 10,001 lots fall outside the allowed 1 to 10,000.
  for (std::size_t size : {std::size_t{0}, std::size_t{10'001}}) {
    auto imported = db_.import_stock(std::vector<Lot>(size, bar_lot()), "Import");
    ASSERT_FALSE(imported);
    EXPECT_EQ(imported.error().message, "Import between 1 and 10,000 stock lots at a time.");
  }
  std::vector<Lot> lots{bar_lot("A"), bar_lot("B"), bar_lot(" "), bar_lot("D")};
  // The blank third name fails the import as a whole, before any lot or movement is written.
  auto refused = db_.import_stock(lots, "Import");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Enter a stock name, positive dimensions and quantity, and a receipt reason.");
  EXPECT_EQ(count("stock_lots"), 0);
  EXPECT_EQ(count("movements"), 0);

  // Every imported lot gets its own id and a receipt movement whose delta equals its quantity.
  auto imported = db_.import_stock(std::vector<Lot>(10'000, bar_lot("Many", 6000, 3)), "Yearly count");
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ(*imported, 10'000);
  EXPECT_EQ(scalar(db_.conn, "SELECT count(DISTINCT id) FROM stock_lots"), 10'000);
  EXPECT_EQ(scalar(db_.conn, "SELECT count(*) FROM movements WHERE delta=3 AND reason='Yearly count'"), 10'000);
}

TEST_F(LotsTest, PageSearchesNameMaterialAndLocationWithWildcards) {
  for (const char* name : {"abc", "Zeta", "beta", "alpha", "axc"}) receive(bar_lot(name));
  Lot by_material = bar_lot("Other");
  by_material.material = "steel";
  by_material.location = "Rack 2";
  receive(by_material);
  Lot archived = receive(bar_lot("Archived abc"));
  sql("UPDATE stock_lots SET archived=1 WHERE name='Archived abc'");

  auto names = [](const Page<Lot>& page) {
    std::string out;
    for (const auto& lot : page.items) out += lot.name + ";";
    return out;
  };
  auto all = db_.lots("", 0, 100);
  ASSERT_TRUE(all);
  // Names sort by byte value, so capitalised names come first. Archived lots are left out of both
  // the items and the total.
  EXPECT_EQ(names(*all), "Other;Zeta;abc;alpha;axc;beta;");  // bytes: capitals first
  EXPECT_EQ(all->total, 6);

  // "_" matches any single character, and matching ignores case across name, material and
  // location.
  auto wildcard = db_.lots("a_c", 0, 100);
  EXPECT_EQ(names(*wildcard), "abc;axc;");
  EXPECT_EQ(db_.lots("STEEL", 0, 100)->total, 6);  // every lot is Steel or steel
  EXPECT_EQ(names(*db_.lots("rack", 0, 100)), "Other;");

  // An offset of -4 and a limit of 0 are raised to offset 0 and one item, while the total stays 6.
  auto one = db_.lots("", -4, 0);
  ASSERT_TRUE(one);
  EXPECT_EQ(names(*one), "Other;");
  EXPECT_EQ(one->total, 6);
  EXPECT_EQ(names(*db_.lots("", 5, std::numeric_limits<std::int64_t>::max())), "beta;");

  auto hidden = db_.lot(archived.id);
  ASSERT_FALSE(hidden);
  EXPECT_EQ(hidden.error().message, "Query returned no rows");
}

TEST_F(LotsTest, OptionsListTrimmedValuesInUse) {
  Lot a = bar_lot("A");
  a.location = "  Rack 1 ";
  a.material = "Steel";
  a.grade = "";
  a.profile = "IPE 100";
  Lot b = bar_lot("B");
  b.location = "rack 0";
  b.material = "steel";
  b.grade = "S235";
  b.profile = "  ";
  Lot c = bar_lot("C");
  c.location = "Hidden";
  c.material = "Archived";
  receive(a);
  receive(b);
  receive(c);
  sql("UPDATE stock_lots SET archived=1 WHERE name='C'");
  auto options = db_.inventory_options();
  ASSERT_TRUE(options);
  // Values are trimmed and blanks dropped. Archived lots are excluded, case variants are kept
  // apart, and sorting ignores case.
  EXPECT_EQ(json::write(*options),
            R"({"grades":["S235"],"locations":["rack 0","Rack 1"],"materials":["Steel","steel"],"profiles":["IPE 100"]})");
}

TEST_F(LotsTest, DamagedOutlineReadsAsNone) {
  Lot lot = receive(sheet_lot());
  // An unreadable stored outline is read back as absent rather than causing an error.
  sql("UPDATE stock_lots SET geometry='{broken' WHERE id='" + lot.id + "'");
  auto read = db_.lot(lot.id);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->geometry);
}

TEST_F(LotsTest, EditRulesAndTheirJournal) {
  Lot lot = receive(bar_lot("Bar", 6000, 10));
  Lot edited = lot;
  edited.quantity = 8;
  edited.name = "Renamed";
  // Changing the quantity requires a reason, so a blank one is refused.
  auto refused = db_.update_stock(edited, "  ");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "Enter a reason for the quantity change.");

  auto stored = db_.update_stock(edited, "Counted");
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(stored->name, "Renamed");
  edited.quantity = 8;
  edited.location = "B2";
  // An unchanged quantity needs no reason and logs no movement, so the journal holds only the
  // receipt and the -2.
  ASSERT_TRUE(db_.update_stock(edited, ""));  // same quantity: no reason, no movement
  auto journal = db_.movements(lot.id);
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->size(), 2u);
  // Newest first: the -2 change for 10 → 8 comes ahead of the receipt.
  EXPECT_EQ(journal->front().delta, -2);
  EXPECT_EQ(journal->front().reason, "Counted");
  EXPECT_EQ(journal_sum(lot.id), 8);

  edited.id = "missing";
  EXPECT_EQ(message_of(db_.update_stock(edited, "x").error()), "Query returned no rows");
}

TEST_F(LotsTest, EditChecksDimensionsAndStoredOutline) {
  Lot sheet = sheet_lot("Plate", 100, 50, 4);
  sheet.geometry = outline(R"({"outer":[{"x":0,"y":0},{"x":100,"y":0},{"x":100,"y":50},{"x":0,"y":50}],"holes":[]})");
  Lot lot = receive(sheet);
  struct Case {
    std::string name;
    std::function<void(Lot&)> change;
    std::string expected;
  };
  // Edits use a different general message from receipts.
  const std::string first = "Enter a stock name, positive dimensions, and a valid quantity.";
  const Case cases[] = {
      {"negative quantity", [](Lot& l) { l.quantity = -1; }, first},
      {"quantity above 2^53-1", [](Lot& l) { l.quantity = kMaxStockQuantity + 1; }, first},
      {"blank name", [](Lot& l) { l.name = ""; }, first},
      {"no width", [](Lot& l) { l.width.reset(); }, "Sheet width must be positive."},
      {"negative cost", [](Lot& l) { l.cost = -1; }, "Cost must be zero or positive."},
      {"zero thickness", [](Lot& l) { l.thickness = 0; }, "Thickness must be positive when specified."},
      {"shorter than its outline", [](Lot& l) { l.length = 99; }, "Geometry falls outside measured stock dimensions."},
  };
  for (const auto& c : cases) {
    Lot edited = lot;
    c.change(edited);
    auto updated = db_.update_stock(edited, "Edit");
    ASSERT_FALSE(updated) << c.name;
    EXPECT_EQ(updated.error().message, c.expected) << c.name;
  }
  // The sent outline plays no part: only the stored one is checked and kept.
  Lot edited = lot;
  edited.geometry.reset();
  // A length of 120 still contains the stored outline, so the edit passes and the outline is kept.
  edited.length = 120;
  auto longer = db_.update_stock(edited, "");
  ASSERT_TRUE(longer) << longer.error().message;
  EXPECT_TRUE(longer->geometry);
}

TEST_F(LotsTest, AdjustmentsKeepQuantityWithinRange) {
  Lot lot = receive(bar_lot("Bar", 6000, 4));
  struct Case {
    std::string lot_id;
    std::int64_t delta;
    std::string reason;
    std::string expected;
  };
  // 4 + (kMaxStockQuantity - 3) overshoots the limit by 1. A delta of int64 max is caught as out
  // of range before that test.
  const Case cases[] = {
      {lot.id, 0, "Count", "Enter an adjustment quantity and reason."},
      {lot.id, 3, "   ", "Enter an adjustment quantity and reason."},
      {lot.id, -5, "Count", "This adjustment would remove reserved stock."},
      {lot.id, kMaxStockQuantity - 3, "Count", "This adjustment would remove reserved stock."},
      {lot.id, std::numeric_limits<std::int64_t>::max(), "Count", "Quantity is outside the supported range"},
      {"missing", 1, "Count", "Query returned no rows"},
  };
  for (const auto& c : cases) {
    auto adjusted = db_.adjust_stock(c.lot_id, c.delta, c.reason);
    ASSERT_FALSE(adjusted) << c.delta;
    EXPECT_EQ(adjusted.error().message, c.expected) << c.delta;
  }
  // 4 + (max - 4) reaches the limit exactly, and subtracting max then brings the quantity back to
  // 0.
  ASSERT_TRUE(db_.adjust_stock(lot.id, kMaxStockQuantity - 4, "Count"));
  ASSERT_TRUE(db_.adjust_stock(lot.id, -kMaxStockQuantity, "Scrapped"));
  EXPECT_EQ(db_.lot(lot.id)->quantity, 0);
  EXPECT_EQ(journal_sum(lot.id), 0);

  // Archived lots cannot be adjusted, like every other stock operation refuses them.
  sql("UPDATE stock_lots SET archived=1 WHERE id='" + lot.id + "'");
  EXPECT_EQ(message_of(db_.adjust_stock(lot.id, 1, "Count").error()), "Query returned no rows");
}

TEST_F(LotsTest, JournalListsNewestFirstEvenWithinOneTimestamp) {
  Lot lot = receive(bar_lot("Bar", 6000, 4));
  ASSERT_TRUE(db_.adjust_stock(lot.id, 2, "first"));
  ASSERT_TRUE(db_.adjust_stock(lot.id, -1, "second"));
  // Giving all three movements one timestamp shows that order falls back to insertion, newest
  // first.
  sql("UPDATE movements SET created_at='2026-01-01T00:00:00+00:00'");
  auto journal = db_.movements(lot.id);
  ASSERT_TRUE(journal);
  ASSERT_EQ(journal->size(), 3u);
  EXPECT_EQ((*journal)[0].reason, "second");
  EXPECT_EQ((*journal)[1].reason, "first");
  EXPECT_EQ((*journal)[2].reason, "Stock received");
  // An unknown lot gives an empty journal, not an error.
  EXPECT_TRUE(db_.movements("nobody")->empty());
}

TEST_F(LotsTest, DeleteTakesTheJournalAlong) {
  Lot lot = receive(bar_lot());
  ASSERT_TRUE(db_.adjust_stock(lot.id, 1, "Count"));
  // Deleting the lot removes its movements too; a second delete finds no row.
  ASSERT_TRUE(db_.delete_stock(lot.id));
  EXPECT_EQ(count("stock_lots"), 0);
  EXPECT_EQ(count("movements"), 0);
  EXPECT_EQ(message_of(db_.delete_stock(lot.id).error()), "Query returned no rows");
}

TEST_F(LotsTest, LotsUsedByAPlanKeepTheirIdentity) {
  Lot lot = receive(bar_lot("Bar", 6000, 4));
  std::string task = seed_task();
  std::string run = seed_run(task, "{}", {R"({"stockInstanceId":"s1"})"});
  // Any reservation, even a released one, marks the lot as used by a plan.
  sql("INSERT INTO reservations VALUES('" + run + "','s1','" + lot.id + "','released')");

  EXPECT_EQ(message_of(db_.delete_stock(lot.id).error()),
            "Stock used in a cutting plan cannot be deleted. Adjust its quantity instead.");
  const std::string locked = "Stock used in a cutting plan cannot change its type, material, or dimensions.";
  // Even a 0.0001 length change or a change in material case is refused.
  const std::function<void(Lot&)> identity_changes[] = {
      [](Lot& l) { l.length = 6000.0001; }, [](Lot& l) { l.width = 1; },        [](Lot& l) { l.thickness = 3; },
      [](Lot& l) { l.material = "steel"; }, [](Lot& l) { l.kind = "2d"; l.width = 5; },
      [](Lot& l) { l.profile = "IPE"; },
  };
  for (const auto& change : identity_changes) {
    Lot edited = lot;
    change(edited);
    auto updated = db_.update_stock(edited, "Edit");
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().message, locked);
  }
  // Name, location, cost and quantity stay editable on a locked lot.
  Lot edited = lot;
  edited.name = "New name";
  edited.location = "B";
  edited.cost = 12.5;
  edited.quantity = 6;
  auto updated = db_.update_stock(edited, "Found two");
  ASSERT_TRUE(updated) << updated.error().message;
  EXPECT_EQ(updated->quantity, 6);
}

}  // namespace
}  // namespace trv::core::testing
