/*
 * Checks the application records Lot, Remnant, Allocation, ProductionPiece inside Page, and
 * MaterialRequirements against the json record layer. Each request record is read from object form
 * and from positional array form, and refused inputs are compared by their exact message. Reply
 * records are converted with to_value and written with sorted keys, so the expected strings do not
 * depend on declaration order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "trv/common/records.hpp"

namespace trv {
namespace {

// Leaves out thickness, width, cost, geometry and source, so absent optional members are tested.
constexpr const char* kLotObject =
    R"({"id":"l1","name":"Lot 1","kind":"1d","material":"steel","grade":"S235","profile":"40x40",)"
    R"("length":2500,"quantity":3,"reserved":0,"location":"A1","isRemnant":false})";
// Every key is written, absent optionals as null, and length, a double, as 2500.0.
constexpr const char* kLotWritten =
    R"({"cost":null,"geometry":null,"grade":"S235","id":"l1","isRemnant":false,"kind":"1d","length":2500.0,)"
    R"("location":"A1","material":"steel","name":"Lot 1","profile":"40x40","quantity":3,"reserved":0,)"
    R"("source":null,"thickness":null,"width":null})";

// Uses the default key order of json::write, which sorts keys, so expectations stay fixed.
std::string sorted(const json::Value& value) { return json::write(value); }

TEST(LotRecord, ObjectAndArrayFormsReadAlikeAndWriteEveryKey) {
  auto from_object = json::from_text<Lot>(kLotObject);
  ASSERT_TRUE(from_object) << from_object.error().text();
  EXPECT_FALSE(from_object->thickness || from_object->width || from_object->cost || from_object->geometry ||
               from_object->source);
  EXPECT_EQ(sorted(json::to_value(*from_object)), kLotWritten);

  // Sixteen positions, with null filling the optional slots. It writes the same text as the object
  // form.
  auto from_array = json::from_text<Lot>(
      R"(["l1","Lot 1","1d","steel","S235","40x40",null,2500,null,3,0,null,"A1",null,false,null])");
  ASSERT_TRUE(from_array) << from_array.error().text();
  EXPECT_EQ(sorted(json::to_value(*from_array)), kLotWritten);

  std::string with_null_geometry = kLotObject;
  // An explicit null geometry reads as empty, just as an absent one does.
  with_null_geometry.insert(1, R"("geometry":null,)");
  auto null_geometry = json::from_text<Lot>(with_null_geometry);
  ASSERT_TRUE(null_geometry);
  EXPECT_FALSE(null_geometry->geometry);

  std::string full = kLotObject;
  // The geometry member holds arbitrary JSON and writes it back unchanged.
  full.insert(1, R"("thickness":2,"width":1250.5,"cost":12,"geometry":{"outer":[[0,0]]},"source":"run-1",)");
  auto read_full = json::from_text<Lot>(full);
  ASSERT_TRUE(read_full);
  EXPECT_EQ(json::write(*read_full->geometry), R"({"outer":[[0,0]]})");
  EXPECT_EQ(read_full->width, 1250.5);
  EXPECT_EQ(read_full->source, "run-1");
}

TEST(LotRecord, RefusalTexts) {
  const std::string fifteen = R"(["l1","Lot 1","1d","steel","S235","40x40",null,2500,null,3,0,null,"A1",null,false])";
  auto short_array = json::from_text<Lot>(fifteen);
  ASSERT_FALSE(short_array);
  EXPECT_EQ(short_array.error().text(),
            "invalid length 15, expected struct Lot with 16 elements at line 1 column " + std::to_string(fifteen.size()));

  std::string whole_quantity = kLotObject;
  // Each replace length equals the length of the literal it finds: "quantity":3 is 12 characters.
  // Editing one without the other corrupts the text.
  whole_quantity.replace(whole_quantity.find(R"("quantity":3)"), 12, R"("quantity":3.0)");
  EXPECT_EQ(json::from_text<Lot>(whole_quantity).error().message, "invalid type: floating point `3.0`, expected i64");

  std::string no_flag = kLotObject;
  no_flag.replace(no_flag.find(R"(,"isRemnant":false)"), 18, "");
  EXPECT_EQ(json::from_text<Lot>(no_flag).error().message, "missing field `isRemnant`");

  std::string null_length = kLotObject;
  null_length.replace(null_length.find(R"("length":2500)"), 13, R"("length":null)");
  // length is not optional, so null is refused rather than read as empty.
  EXPECT_EQ(json::from_text<Lot>(null_length).error().message, "invalid type: null, expected f64");

  std::string huge_reserved = kLotObject;
  // One past the largest i64 value is refused as a value, not as a type.
  huge_reserved.replace(huge_reserved.find(R"("reserved":0)"), 12, R"("reserved":9223372036854775808)");
  EXPECT_EQ(json::from_text<Lot>(huge_reserved).error().message,
            "invalid value: integer `9223372036854775808`, expected i64");

  std::string text_flag = kLotObject;
  text_flag.replace(text_flag.find(R"("isRemnant":false)"), 17, R"("isRemnant":"no")");
  EXPECT_EQ(json::from_text<Lot>(text_flag).error().message, "invalid type: string \"no\", expected a boolean");

  std::string number_name = kLotObject;
  number_name.replace(number_name.find(R"("name":"Lot 1")"), 14, R"("name":7)");
  EXPECT_EQ(json::from_text<Lot>(number_name).error().message, "invalid type: integer `7`, expected a string");

  // An error inside an array element is placed at that element: column 2.
  EXPECT_EQ(json::from_text<std::vector<Lot>>("[5]").error().text(),
            "invalid type: integer `5`, expected struct Lot at line 1 column 2");
}

TEST(RequestRecords, RemnantsAndAllocations) {
  // The two remnants are given one in each form. The array form must supply all 5 elements.
  auto remnants = json::from_text<std::vector<Remnant>>(
      R"([{"name":"R1","length":800,"width":null,"location":"B"},["R2",500.5,100,{"outer":[]},"C"]])");
  ASSERT_TRUE(remnants) << remnants.error().text();
  ASSERT_EQ(remnants->size(), 2u);
  EXPECT_FALSE((*remnants)[0].width || (*remnants)[0].geometry);
  EXPECT_EQ((*remnants)[1].width, 100.0);
  EXPECT_EQ(json::from_text<Remnant>(R"({"name":"R1","length":800})").error().message, "missing field `location`");
  EXPECT_EQ(json::from_text<Remnant>(R"(["R1",800])").error().message,
            "invalid length 2, expected struct Remnant with 5 elements");

  // The unknown member "extra" is skipped, and the key "lotId" fills lot_id.
  auto allocation = json::from_text<Allocation>(R"({"pieceId":"p","extra":[1],"lotId":"l"})");
  ASSERT_TRUE(allocation);
  EXPECT_EQ(allocation->lot_id, "l");
  EXPECT_EQ(json::from_text<Allocation>(R"({"pieceId":"p"})").error().message, "missing field `lotId`");
  EXPECT_EQ(json::from_text<Allocation>(R"(["p"])").error().message,
            "invalid length 1, expected struct Allocation with 2 elements");
  // An empty list of allocations is valid.
  EXPECT_TRUE(json::from_text<std::vector<Allocation>>("[]"));
}

// Default strings are written as "", and absent optionals as null. Page adds the items list and
// total.
TEST(ReplyRecords, AbsentAndNonFiniteValuesAreNull) {
  ProductionPiece piece;
  piece.run_id = "r";
  piece.remnant_count = 2;
  piece.payload = json::Value(json::Object());
  Page<ProductionPiece> page{{piece}, 1};
  EXPECT_EQ(sorted(json::to_value(page)),
            R"({"items":[{"approvedAt":null,"customerId":null,"customerName":null,"cutAt":null,"jobId":"",)"
            R"("jobName":"","lotId":"","lotName":"","payload":{},"pieceId":"","projectId":null,"projectName":null,)"
            R"("remnantCount":2,"runId":"r","status":"","taskId":"","taskName":""}],"total":1})");

  MaterialRequirements requirements;
  requirements.job_id = "j";
  // The revisions map is written sorted (t1 before t2), while task_names keeps its order B, A.
  requirements.task_revisions = {{"t2", 3}, {"t1", 1}};
  requirements.known_purchase_cost = std::numeric_limits<double>::infinity();
  PlanningTask task;
  // Infinity here, and NaN here, are both written as null.
  task.utilization = std::numeric_limits<double>::quiet_NaN();
  requirements.tasks.push_back(task);
  MaterialRequirement line;
  line.length = 6000;
  line.task_names = {"B", "A"};
  requirements.lines.push_back(line);
  requirements.warnings = {"w"};
  EXPECT_EQ(sorted(json::to_value(requirements)),
            R"({"complete":false,"generatedAt":"","jobId":"j","jobName":"","knownPurchaseCost":null,)"
            R"("lines":[{"available":0,"committed":0,"grade":"","kind":"","label":"","length":6000.0,"material":"",)"
            R"("profile":"","required":0,"specialStock":false,"taskNames":["B","A"],"thickness":null,"toPurchase":0,)"
            R"("unitCost":null,"width":null}],"scopeTaskId":null,"taskRevisions":{"t1":1,"t2":3},)"
            R"("tasks":[{"kind":"","reusableOffcuts":null,"revision":0,"runId":"","taskId":"","taskName":"",)"
            R"("unplaced":0,"utilization":null}],"unpricedPieces":0,"warnings":["w"]})");
}

}  // namespace
}  // namespace trv
