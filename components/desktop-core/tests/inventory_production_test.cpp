/*
 * Checks the production listing: `production_filtered` pages through the pieces of approved runs
 * whose reservation is not released, and `production_remnants` lists the remnant lots whose source
 * is one run piece. Listings are ordered by newest approval and then by piece position, with
 * optional customer, project and job filters and a total that ignores paging. `SetUp` builds the
 * customers, project, jobs, runs and reservations with the `InventoryTest` helpers. `listed`
 * flattens a page to text such as "2:J1/b J1/a " so that each expectation fits on one line.
 */
#include <gtest/gtest.h>

#include "inventory_support.hpp"

namespace trv::core::testing {
namespace {

// Customers C1 and C2; project P of C1; job J1 inside P (its own row names C2),
// job J2 of C2 without project, job J3 with neither. Each job has one approved run
// of two pieces (J3's has a third, released); J1's run is approved last.
class ProductionListTest : public InventoryTest {
 protected:
  // The runs are approved in the order r3, r2, r1, so `approvals_` gives J1's run the latest
  // `approvedAt` and its pieces list first.
  void SetUp() override {
    c1_ = save("customer", "C1").id;
    c2_ = save("customer", "C2").id;
    p_ = save("project", "P", std::nullopt, c1_).id;
    // J1 belongs to project P, which belongs to C1, but the job's own row names C2. The filters
    // below show that the project's customer decides where the job is listed.
    j1_ = save("job", "J1", p_, c2_).id;
    j2_ = save("job", "J2", std::nullopt, c2_).id;
    j3_ = save("job", "J3").id;
    lot_ = receive(bar_lot("Bar", 6000, 100)).id;
    r3_ = approved_run(j3_, "T3");
    // A third piece at position 2 whose reservation is released, so it must never appear in a
    // listing.
    sql("INSERT INTO result_pieces VALUES('" + r3_ + "','c',2,'{}')");
    reserve(r3_, "c", lot_, "released");
    r2_ = approved_run(j2_, "T2");
    r1_ = approved_run(j1_, "T1");
  }

  // Creates a run with piece b at position 0 and piece a at position 1, so the expected order "b
  // a" shows sorting by position rather than by piece id. Both pieces are reserved on the shared
  // lot.
  std::string approved_run(const std::string& job, const std::string& name) {
    auto task = db_.create_task(job, name, "1d", parse_json("{}"));
    std::string run = seed_run(task->id, "{}", {R"({"stockInstanceId":"b","waste":1})", R"({"stockInstanceId":"a"})"},
                               {}, "approved");
    // This replaces the whole metadata with a stamp that grows by one day per call, which gives
    // each run a distinct approval time.
    sql("UPDATE runs SET metadata='{\"approvedAt\":\"2026-02-0" + std::to_string(++approvals_) +
        "T00:00:00+00:00\"}' WHERE id='" + run + "'");
    reserve(run, "b", lot_);
    reserve(run, "a", lot_);
    return run;
  }

  std::string listed(const std::optional<std::string>& customer, const std::optional<std::string>& project,
                     const std::optional<std::string>& job, std::int64_t offset = 0, std::int64_t limit = 100) {
    auto page = db_.production_filtered(offset, limit, customer, project, job);
    EXPECT_TRUE(page) << page.error().message;
    std::string out = std::to_string(page->total) + ":";
    for (const auto& piece : page->items) out += piece.job_name + "/" + piece.piece_id + " ";
    return out;
  }

  int approvals_ = 0;
  std::string c1_, c2_, p_, j1_, j2_, j3_, lot_, r1_, r2_, r3_;
};

TEST_F(ProductionListTest, NewestApprovalFirstThenPositionAndFilters) {
  EXPECT_EQ(listed(std::nullopt, std::nullopt, std::nullopt), "6:J1/b J1/a J2/b J2/a J3/b J3/a ");
  EXPECT_EQ(listed(std::nullopt, p_, std::nullopt), "2:J1/b J1/a ");
  EXPECT_EQ(listed(c1_, std::nullopt, std::nullopt), "2:J1/b J1/a ");
  EXPECT_EQ(listed(c2_, std::nullopt, std::nullopt), "2:J2/b J2/a ");
  // The filters combine, and J1 counts as C1's job, so asking for C2 together with J1 matches
  // nothing.
  EXPECT_EQ(listed(c2_, std::nullopt, j1_), "0:");
  EXPECT_EQ(listed(std::nullopt, std::nullopt, j3_), "2:J3/b J3/a ");
  // An empty customer id is treated as a filter that matches no row, not as "no filter".
  EXPECT_EQ(listed(std::string(""), std::nullopt, std::nullopt), "0:");
  // A negative offset starts at the first row, and a limit of 0 still returns one item.
  EXPECT_EQ(listed(std::nullopt, std::nullopt, std::nullopt, -3, 0), "6:J1/b ");
  // With offset 5 and limit -1, only the sixth row comes back, and the total stays 6.
  EXPECT_EQ(listed(std::nullopt, std::nullopt, std::nullopt, 5, -1), "6:J3/a ");
}

TEST_F(ProductionListTest, PiecesCarryTheirRecordsAndProduction) {
  sql("UPDATE reservations SET status='cut' WHERE run_id='" + r2_ + "' AND piece_id='b'");
  record_production(r2_, "b", "[]");
  for (const char* name : {"Zed", "Alpha"}) {
    Lot remnant = bar_lot(name, 500, 1);
    remnant.is_remnant = true;
    remnant.source = r2_ + "/b";
    remnant.id = id();
    ASSERT_TRUE(insert_lot(db_.conn, remnant));
  }
  // The archived remnant still counts in `remnant_count` and is still returned by
  // `production_remnants`.
  sql("UPDATE stock_lots SET archived=1 WHERE name='Zed'");
  // A piece whose stored payload is not valid JSON is still listed, with a null payload.
  sql("UPDATE result_pieces SET payload='{oops' WHERE run_id='" + r2_ + "' AND id='a'");

  auto page = db_.production_filtered(0, 100, std::nullopt, std::nullopt, j2_);
  ASSERT_TRUE(page) << page.error().message;
  ASSERT_EQ(page->items.size(), 2u);
  const auto& cut = page->items[0];
  EXPECT_EQ(cut.status, "cut");
  EXPECT_TRUE(cut.cut_at);
  EXPECT_EQ(cut.remnant_count, 2);
  EXPECT_EQ(cut.approved_at, "2026-02-02T00:00:00+00:00");
  EXPECT_FALSE(cut.project_id);
  EXPECT_EQ(cut.customer_id, c2_);
  EXPECT_EQ(cut.customer_name, "C2");
  EXPECT_EQ(json::write(cut.payload), R"({"stockInstanceId":"b","waste":1})");
  const auto& waiting = page->items[1];
  EXPECT_EQ(waiting.status, "reserved");
  EXPECT_FALSE(waiting.cut_at);
  EXPECT_EQ(waiting.remnant_count, 0);
  EXPECT_TRUE(waiting.payload.is_null());
  // Absent values (cut time, project, payload) are written as JSON nulls, not left out.
  EXPECT_EQ(json::write(to_json(waiting)),
            R"({"approvedAt":"2026-02-02T00:00:00+00:00","customerId":")" + c2_ +
                R"(","customerName":"C2","cutAt":null,"jobId":")" + j2_ + R"(","jobName":"J2","lotId":")" + lot_ +
                R"(","lotName":"Bar","payload":null,"pieceId":"a","projectId":null,"projectName":null,)"
                R"("remnantCount":0,"runId":")" + r2_ + R"(","status":"reserved","taskId":")" + waiting.task_id +
                R"(","taskName":"T2"})");

  // With a limit of 1 in project P, only J1/b comes back. Its customer name comes from the project
  // (C1), not from the job's own C2.
  auto in_project = db_.production_filtered(0, 1, std::nullopt, p_, std::nullopt);
  EXPECT_EQ(in_project->items[0].project_name, "P");
  EXPECT_EQ(in_project->items[0].customer_name, "C1");

  auto remnants = db_.production_remnants(r2_, "b");
  ASSERT_TRUE(remnants);
  ASSERT_EQ(remnants->size(), 2u);
  // Remnants are ordered by name: Alpha comes before Zed, although Zed was inserted first.
  EXPECT_EQ((*remnants)[0].name, "Alpha");
  EXPECT_EQ((*remnants)[1].name, "Zed");
  // A piece with no remnants and an unknown run both give an empty list, not an error.
  EXPECT_TRUE(db_.production_remnants(r2_, "a")->empty());
  EXPECT_TRUE(db_.production_remnants("nope", "b")->empty());
}

}  // namespace
}  // namespace trv::core::testing
