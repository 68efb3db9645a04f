/*
 * Checks how material requirements are computed for a job or for a single run. Planned bars and
 * sheets from each task's counting run are grouped into lines, matched against reserved and free
 * stock lots, and priced. The answer carries warnings, or a refusal when stored results lack what
 * planning needs. Helpers build linear inputs and planned bar JSON, the fixture wraps
 * material_requirements and inserts reservations with raw SQL, and Counts compares a line's four
 * quantities in one assertion.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// Refusal text for a run-scoped request naming a run that does not count for a task of the given
// job, such as a run of another job or an imported run.
constexpr std::string_view kOutdated =
    "Optimize the current task before planning materials. This result is outdated or is a reference plan.";

// A linear input in millimetres whose stock rows are given as JSON texts.
std::string linear_input(const std::string& stock_rows, const std::string& extra = "") {
  // extra is spliced in right before "options", so it must end with a comma, as the grouped test's
  // text does.
  return R"({"unit":"mm",)" + extra + R"("options":{"timeLimitMs":1000},"cuts":[],"stock":[)" + stock_rows + "]}";
}

// Planned bars <definition>-1 .. -count of the given stock length.
std::vector<std::string> bars(const std::string& definition, int count, double length = 6000, int first = 1,
                              bool with_definition = false) {
  // Each piece id has the form <definition>-<n>, which is later mapped back to its stock row. Each
  // piece holds one cut of length 1.0, and std::to_string writes the length with six decimals,
  // e.g. 6000.000000.
  std::vector<std::string> pieces;
  for (int i = first; i < first + count; ++i) {
    std::string piece = R"({"stockInstanceId":")" + definition + "-" + std::to_string(i) +
                        R"(","stockLength":)" + std::to_string(length) + R"(,"cuts":[{"length":1.0}])";
    if (with_definition) piece += R"(,"stockDefinitionId":")" + definition + R"(")";
    pieces.push_back(piece + "}");
  }
  return pieces;
}

// Concatenates two piece lists. The left list is taken by value and extended, leaving the caller's
// vector untouched.
std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class MaterialRequirementsTest : public InventoryTest {
 protected:
  // Records a non-fatal failure on error and returns an empty MaterialRequirements so the test can
  // go on.
  MaterialRequirements requirements(const std::optional<std::string>& run_id = std::nullopt) {
    auto answer = db_.material_requirements(job_id_, run_id);
    EXPECT_TRUE(answer) << answer.error().message;
    return answer.value_or(MaterialRequirements{});
  }
  // Expects a refusal and returns its message, or an empty string when the call unexpectedly
  // succeeded.
  std::string refusal(const std::string& job_id, const std::optional<std::string>& run_id = std::nullopt) {
    auto answer = db_.material_requirements(job_id, run_id);
    EXPECT_FALSE(answer);
    return answer ? "" : answer.error().message;
  }
  // Inserts a reservation row by column position: run, piece, lot and status, where these tests
  // use reserved or cut.
  void reserve(const std::string& run_id, const std::string& piece_id, const std::string& lot_id,
               const std::string& status = "reserved") {
    sql("INSERT INTO reservations VALUES('" + run_id + "','" + piece_id + "','" + lot_id + "','" + status + "')");
  }
  std::string steel_task() { return seed_task("1d", R"({"material":"Steel"})"); }
};

// The four quantities of a line. In every case below, required equals committed plus available
// plus to_purchase.
struct Counts {
  std::int64_t required, committed, available, to_purchase;
  friend bool operator==(const Counts&, const Counts&) = default;
};
Counts counts(const MaterialRequirement& line) {
  return {line.required, line.committed, line.available, line.to_purchase};
}
std::ostream& operator<<(std::ostream& out, const Counts& c) {
  return out << c.required << "/" << c.committed << "/" << c.available << "/" << c.to_purchase;
}

// Ten bars of 6000 are needed. Lot A's 3 pieces are reserved for S-1 to S-3, so they count as
// committed, not free. Lot B's 5000 length matches nothing. Lots C and D give 5 + 2 = 7 free
// pieces, exactly covering the remaining 7.
TEST_F(MaterialRequirementsTest, ReservedFreeAndToPurchase) {
  std::string task = steel_task();
  std::string run = seed_run(task, linear_input(R"({"id":"S","label":"Bar","length":6000,"cost":12.5})"),
                             bars("S", 10), {}, "approved");
  Lot reserved = receive(bar_lot("A reserved", 6000, 3));
  for (int i = 1; i <= 3; ++i) reserve(run, "S-" + std::to_string(i), reserved.id);
  receive(bar_lot("B other length", 5000, 50));
  receive(bar_lot("C free", 6000, 5));
  receive(bar_lot("D free", 6000, 2));

  MaterialRequirements answer = requirements();
  ASSERT_EQ(answer.lines.size(), 1u);
  const MaterialRequirement& line = answer.lines[0];
  EXPECT_EQ(counts(line), (Counts{10, 3, 7, 0}));
  EXPECT_EQ(line.label, "Bar");
  EXPECT_EQ(line.material, "Steel");
  EXPECT_EQ(line.length, 6000);
  EXPECT_EQ(line.task_names, std::vector<std::string>{"Task"});
  EXPECT_TRUE(answer.complete);
  EXPECT_TRUE(answer.warnings.empty());
  EXPECT_EQ(answer.task_revisions.at(task), 0);
  ASSERT_EQ(answer.tasks.size(), 1u);
  EXPECT_EQ(answer.tasks[0].run_id, run);

  // Without the second free lot: 10 needed, 3 reserved, 5 free, 2 to buy at 12.5.
  sql("UPDATE stock_lots SET archived=1 WHERE name='D free'");
  answer = requirements();
  EXPECT_EQ(counts(answer.lines[0]), (Counts{10, 3, 5, 2}));
  EXPECT_EQ(answer.known_purchase_cost, 25);
  EXPECT_EQ(answer.unpriced_pieces, 0);
}

// Rows A and C both cost 12.5 and share a label, so their 3 + 4 bars form one line of 7. The 4
// free pieces leave 3 to buy at 12.5, which is 37.5. Row B's cost of -1 counts as no price, so its
// 3 pieces to buy are counted as unpriced instead.
TEST_F(MaterialRequirementsTest, LinesShareFreeStockInOrderAndPriceWhatRemains) {
  std::string task = steel_task();
  seed_run(task,
           linear_input(R"({"id":"A","label":"Priced","length":6000,"cost":12.5},)"
                        R"({"id":"B","label":"Unpriced","length":6000,"cost":-1},)"
                        R"({"id":"C","label":"Priced","length":6000,"cost":12.5})"),
           bars("A", 3) + bars("B", 3) + bars("C", 4, 6000, 1, true), {}, "completed");
  receive(bar_lot("Shared", 6000, 4));

  MaterialRequirements answer = requirements();
  // Rows A and C describe the same stock at the same price: one line.
  ASSERT_EQ(answer.lines.size(), 2u);
  EXPECT_EQ(counts(answer.lines[0]), (Counts{7, 0, 4, 3}));
  EXPECT_EQ(answer.lines[0].unit_cost, 12.5);
  EXPECT_EQ(counts(answer.lines[1]), (Counts{3, 0, 0, 3}));
  EXPECT_EQ(answer.lines[1].unit_cost, std::nullopt);
  EXPECT_EQ(answer.known_purchase_cost, 37.5);
  EXPECT_EQ(answer.unpriced_pieces, 3);

  // Two lines needing 3 each from 4 free pieces: the first gets 3, the second 1.
  sql("UPDATE stock_lots SET archived=1");
  // This task's rows carry no label and differ only in price, giving two lines. The first task's
  // runs are deleted below, so only these lines remain.
  std::string other = steel_task();
  seed_run(other,
           linear_input(R"({"id":"A","length":6000,"cost":12.5},{"id":"B","length":6000,"cost":-1})"),
           bars("A", 3) + bars("B", 3), {}, "completed");
  sql("DELETE FROM runs WHERE task_id='" + task + "'");
  receive(bar_lot("Shared again", 6000, 4));
  answer = requirements();
  ASSERT_EQ(answer.lines.size(), 2u);
  EXPECT_EQ(counts(answer.lines[0]), (Counts{3, 0, 3, 0}));
  EXPECT_EQ(counts(answer.lines[1]), (Counts{3, 0, 1, 2}));
  EXPECT_EQ(answer.lines[1].label, "Stock");
  EXPECT_EQ(answer.unpriced_pieces, 2);
}

// A row's materialSpec overrides the task's material, and its text is kept as given, spaces
// included. A row without one becomes generic. Lengths given in cm come out in mm, 600 as 6000.
TEST_F(MaterialRequirementsTest, GroupedLinearRunReadsSpecificationsAndLengthsOfItsRows) {
  std::string task = seed_task("1d", R"({"material":"Ignored"})");
  std::string input = linear_input(
      R"({"id":"I","label":"IPE","length":600,"materialSpec":{"material":" Steel ","grade":"S235","profile":"IPE 100"}},)"
      R"({"id":"G","label":"Generic","length":300})",
      R"("unit":"cm","groupingVersion":1,)");
  seed_run(task, input, bars("I", 2, 600, 1, true) + bars("G", 1, 300, 1, true), {}, "completed");
  Lot ipe = bar_lot("IPE stock", 6000, 1);
  // The lot's grade and profile differ from the row's only in case and still match, so 1 of the 2
  // bars is available.
  ipe.grade = "s235";
  ipe.profile = "ipe 100";
  receive(ipe);

  MaterialRequirements answer = requirements();
  ASSERT_EQ(answer.lines.size(), 2u);
  EXPECT_EQ(answer.lines[0].material, " Steel ");
  EXPECT_EQ(answer.lines[0].grade, "S235");
  EXPECT_EQ(answer.lines[0].profile, "IPE 100");
  EXPECT_EQ(answer.lines[0].length, 6000);
  EXPECT_EQ(counts(answer.lines[0]), (Counts{2, 0, 1, 1}));
  EXPECT_EQ(answer.lines[1].material, "generic");
  EXPECT_EQ(answer.lines[1].length, 3000);
  EXPECT_EQ(counts(answer.lines[1]), (Counts{1, 0, 0, 1}));
}

// A grouped linear run's merged summary writes every sum with a fraction, 1.0 for one.
TEST_F(MaterialRequirementsTest, ReusableOffcutsAreWholeCountsWrittenEitherWay) {
  std::string run = seed_run(steel_task(), linear_input(R"({"id":"S","label":"Bar","length":6000})"), bars("S", 1));
  // reusableOffcutCount is accepted only as a whole number, written as an integer or with a zero
  // fraction. Fractions, strings, 1e300 (beyond int64) and null all read as no count. Utilization
  // is 97.5, from a wastePercent of 2.5, in every case.
  const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
      {"2", 2},
      {"1.0", 1},
      {"0.0", 0},
      {"1.5", std::nullopt},
      {"\"1\"", std::nullopt},
      {"1e300", std::nullopt},
      {"null", std::nullopt},
  };
  for (const auto& [count, expected] : cases) {
    sql("UPDATE runs SET summary='{\"reusableOffcutCount\":" + count + ",\"wastePercent\":2.5}' WHERE id='" + run + "'");
    MaterialRequirements answer = requirements();
    ASSERT_EQ(answer.tasks.size(), 1u);
    EXPECT_EQ(answer.tasks[0].reusable_offcuts, expected) << count;
    EXPECT_EQ(answer.tasks[0].utilization, 97.5) << count;
  }
}

// Each sheet row's materialGroup supplies the line's material, grade and thickness:
// steel::unspecified::2 gives steel, an empty grade and thickness 20. The same rectangle listed
// from another corner counts as special stock, as does the remnant. The Plain row alone stays
// regular stock.
TEST_F(MaterialRequirementsTest, SheetLinesFromMaterialGroupsAndOutlines) {
  std::string task = seed_task("2d", R"({"unit":"cm"})");
  auto sheet_row = [](const std::string& id, const std::string& group, const std::string& outer,
                      const std::string& more = "") {
    return R"({"id":")" + id + R"(","name":")" + id + R"(","width":3000,"height":1500,"materialGroup":")" + group +
           R"(","geometry":{"outer":)" + outer + R"(,"holes":[]})" + more + "}";
  };
  const std::string rectangle = R"([{"x":0,"y":0},{"x":3000,"y":0},{"x":3000,"y":1500},{"x":0,"y":1500}])";
  const std::string rotated = R"([{"x":3000,"y":0},{"x":3000,"y":1500},{"x":0,"y":1500},{"x":0,"y":0}])";
  std::string input = R"({"unit":"mm","options":{"timeLimitMs":1000},"parts":[],"sheets":[)" +
                      sheet_row("Plain", "steel::unspecified::2", rectangle) + "," +
                      sheet_row("Rotated", "steel::unspecified::2", rotated) + "," +
                      sheet_row("Remnant", "steel::unspecified::2", rectangle, R"(,"isRemnant":true)") + "," +
                      sheet_row("Grade", "steel::s235", rectangle) + "]}";
  std::vector<std::string> sheets;
  for (std::string id : {"Plain", "Rotated", "Remnant", "Grade"}) {
    sheets.push_back(R"({"sheetInstanceId":")" + id + R"(-1","sheetDefinitionId":")" + id + R"(","placements":[]})");
  }
  seed_run(task, input, sheets, {}, "completed");

  MaterialRequirements answer = requirements();
  ASSERT_EQ(answer.lines.size(), 4u);
  const MaterialRequirement& plain = answer.lines[0];
  EXPECT_EQ(plain.material, "steel");
  EXPECT_EQ(plain.grade, "");
  EXPECT_EQ(plain.thickness, 20);
  EXPECT_EQ(plain.length, 3000);
  EXPECT_EQ(plain.width, 1500);
  EXPECT_FALSE(plain.special_stock);
  EXPECT_TRUE(answer.lines[1].special_stock);
  EXPECT_TRUE(answer.lines[2].special_stock);
  const MaterialRequirement& grade = answer.lines[3];
  EXPECT_EQ(grade.material, "steel::s235");
  EXPECT_EQ(grade.grade, "steel");
  EXPECT_EQ(grade.thickness, std::nullopt);
  EXPECT_FALSE(grade.special_stock);
  // Shortages of special stock are pointed out without making the answer incomplete.
  EXPECT_EQ(answer.warnings,
            (std::vector<std::string>{
                "Rotated requires 1 matching remnant or shaped stock pieces. Confirm a source or re-optimize using "
                "purchasable stock.",
                "Remnant requires 1 matching remnant or shaped stock pieces. Confirm a source or re-optimize using "
                "purchasable stock."}));
  EXPECT_TRUE(answer.complete);
  EXPECT_EQ(answer.unpriced_pieces, 4);

  // A lot of the plain sheet's group, size and outline covers it.
  Lot lot = sheet_lot("Sheet", 3000, 1500, 1);
  lot.material = "steel";
  lot.thickness = 20;
  receive(lot);
  EXPECT_EQ(requirements().lines[0].available, 1);
}

// A job with no tasks yields only the no-results warning. Four tasks are then added: one whose
// only run failed, one superseded, one edited to revision 1 after its approved run, and one whose
// run left 3 parts unplaced.
TEST_F(MaterialRequirementsTest, TasksWithoutCurrentResultsAreWarnings) {
  job_id_ = save("job", "Job").id;
  EXPECT_EQ(requirements().warnings, std::vector<std::string>{"No current cutting results are available."});

  std::string failed = steel_task();
  seed_run(failed, linear_input(R"({"id":"S","length":6000})"), {}, {}, "failed");
  std::string superseded = steel_task();
  sql("UPDATE tasks SET status='superseded' WHERE id='" + superseded + "'");
  std::string edited = steel_task();
  seed_run(edited, linear_input(R"({"id":"S","length":6000})"), bars("S", 1), {}, "approved");
  sql("UPDATE tasks SET revision=1, name='Edited' WHERE id='" + edited + "'");
  std::string unplaced = steel_task();
  sql("UPDATE tasks SET name='Short' WHERE id='" + unplaced + "'");
  // The fourth argument lists unplaced parts, three here, while 2 bars are planned.
  seed_run(unplaced, linear_input(R"({"id":"S","length":6000})"), bars("S", 2), {"{}", "{}", "{}"}, "completed");

  MaterialRequirements answer = requirements();
  EXPECT_EQ(answer.warnings,
            (std::vector<std::string>{"Task: optimize the current inputs to include this task.",
                                      "Edited: optimize the current inputs to include this task.",
                                      "Short: 3 unplaced parts are not covered by these stock quantities. Adjust "
                                      "stock and optimize again."}));
  // Unplaced parts make the answer incomplete. The superseded task is neither warned about nor
  // recorded, and only the unplaced task's run counts.
  EXPECT_FALSE(answer.complete);
  EXPECT_EQ(answer.task_revisions.size(), 3u);
  EXPECT_FALSE(answer.task_revisions.contains(superseded));
  ASSERT_EQ(answer.tasks.size(), 1u);
  EXPECT_EQ(answer.tasks[0].unplaced, 3);
  EXPECT_EQ(answer.lines.at(0).required, 2);
}

// Clearing job_id_ makes the next task land in another job. Asked about one run, the answer is
// scoped to that run's task alone. A run that belongs elsewhere or is imported is refused, and an
// unknown run or job fails the lookup.
TEST_F(MaterialRequirementsTest, RunScopedRequirementsAndRefusals) {
  std::string task = steel_task();
  std::string input = linear_input(R"({"id":"S","length":6000})");
  std::string run = seed_run(task, input, bars("S", 2), {}, "in_production");
  std::string imported = seed_run(task, input, bars("S", 1), {}, "imported");
  std::string other_job = job_id_;
  job_id_.clear();
  std::string foreign_task = steel_task();
  std::string foreign = seed_run(foreign_task, input, bars("S", 1), {}, "approved");

  MaterialRequirements answer = requirements(foreign);
  EXPECT_EQ(answer.scope_task_id, std::optional(foreign_task));
  EXPECT_EQ(answer.task_revisions.size(), 1u);
  EXPECT_EQ(refusal(other_job, foreign), kOutdated);
  EXPECT_EQ(refusal(other_job, imported), kOutdated);
  EXPECT_EQ(refusal(other_job, "no-run"), "Query returned no rows");
  EXPECT_EQ(refusal("no-job"), "Query returned no rows");
  EXPECT_EQ(refusal(task), "Query returned no rows");
  // An in_production run counts as current for its job, so its 2 bars are required.
  auto scoped = db_.material_requirements(other_job, run);
  ASSERT_TRUE(scoped);
  EXPECT_EQ(scoped->lines.at(0).required, 2);
}

TEST_F(MaterialRequirementsTest, TheRunThatCarriesProductionCounts) {
  // A result made before approval but after the approved one must not hide the
  // reservations: they would be needed a second time.
  std::string task = steel_task();
  std::string input = linear_input(R"({"id":"S","length":6000})");
  std::string approved = seed_run(task, input, bars("S", 4), {}, "approved");
  std::string later = seed_run(task, input, bars("S", 4), {}, "completed");
  Lot lot = receive(bar_lot("Bar", 6000, 4));
  for (int i = 1; i <= 4; ++i) reserve(approved, "S-" + std::to_string(i), lot.id);
  sql("UPDATE tasks SET status='approved' WHERE id='" + task + "'");

  // The approved task counts its approved run even though a newer completed run exists. All 4 lot
  // pieces are reserved to that run, so none is free and none needs buying.
  MaterialRequirements answer = requirements();
  EXPECT_EQ(answer.tasks.at(0).run_id, approved);
  EXPECT_EQ(counts(answer.lines.at(0)), (Counts{4, 4, 0, 0}));

  // Once every piece is cut the run is completed and still counts.
  sql("UPDATE runs SET status='completed' WHERE id='" + approved + "'");
  sql("UPDATE reservations SET status='cut'");
  sql("UPDATE tasks SET status='completed' WHERE id='" + task + "'");
  EXPECT_EQ(requirements().tasks.at(0).run_id, approved);
  // A draft task counts its newest usable run.
  sql("UPDATE tasks SET status='draft' WHERE id='" + task + "'");
  // Once the task is a draft, its newest usable run counts: the completed run seeded after the
  // approved one.
  EXPECT_EQ(requirements().tasks.at(0).run_id, later);
}

// Each case stores two pieces directly for a run whose input lacks something. The cases are: no
// stock rows, an id without the -n suffix, a prefix naming no row, a row giving stockLength
// instead of length, and a price so large that the cost of two pieces overflows.
TEST_F(MaterialRequirementsTest, StoredResultsThatLackWhatPlanningNeeds) {
  std::string task = steel_task();
  struct Case {
    std::string input;
    std::string piece;
    std::string message;
  };
  const Case cases[] = {
      {R"({"unit":"mm"})", R"({"stockInstanceId":"S-1"})", "Missing source stock"},
      {linear_input(R"({"id":"S","length":6000})"), R"({"stockInstanceId":"S1"})", "Missing stock definition"},
      {linear_input(R"({"id":"S","length":6000})"), R"({"stockInstanceId":"T-1"})", "Missing source stock"},
      {linear_input(R"({"id":"S","stockLength":6000})"), R"({"stockInstanceId":"S-1"})", "Invalid stock length"},
      {linear_input(R"({"id":"S","length":1e308,"cost":1e308})"), R"({"stockInstanceId":"S-1"})",
       "The estimated purchase cost is too large."},
  };
  for (const auto& c : cases) {
    // Clears pieces and runs so each refusal comes from its own case alone.
    sql("DELETE FROM result_pieces; DELETE FROM runs;");
    std::string run = seed_run(task, c.input, {}, {}, "completed");
    sql("INSERT INTO result_pieces VALUES('" + run + "','p1',0,'" + c.piece + "'),('" + run + "','p2',1,'" +
        c.piece + "')");
    EXPECT_EQ(refusal(job_id_), c.message) << c.input;
  }
}

// Seeds 1200 bars in one transaction; the requirement must still count all 1200 pieces.
TEST_F(MaterialRequirementsTest, ReadsLargeResultsPageByPage) {
  std::string task = steel_task();
  sql("BEGIN");
  seed_run(task, linear_input(R"({"id":"S","length":6000})"), bars("S", 1200), {}, "completed");
  sql("COMMIT");
  EXPECT_EQ(requirements().lines.at(0).required, 1200);
}

}  // namespace
}  // namespace trv::core::testing
