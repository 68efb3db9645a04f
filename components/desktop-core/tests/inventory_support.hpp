#pragma once
// Fixtures of the inventory tests: lots as the page sends them, and finished runs
// with stored pieces written straight into the tables, so each test states only the
// plan it needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.hpp"

namespace trv::core::testing {

inline Lot bar_lot(std::string name = "Bar", double length = 6000, std::int64_t quantity = 10) {
  Lot lot;
  lot.id = "ignored";
  lot.name = std::move(name);
  lot.kind = "1d";
  lot.material = "Steel";
  lot.length = length;
  lot.quantity = quantity;
  lot.location = "A1";
  return lot;
}

inline Lot sheet_lot(std::string name = "Sheet", double length = 3000, double width = 1500,
                     std::int64_t quantity = 10) {
  Lot lot = bar_lot(std::move(name), length, quantity);
  lot.kind = "2d";
  lot.width = width;
  lot.thickness = 10;
  return lot;
}

inline std::string message_of(const AppError& error) { return error.message; }

class InventoryTest : public DatabaseTest {
 protected:
  Lot receive(Lot lot, std::string reason = "Stock received") {
    auto received = db_.receive_stock(std::move(lot), reason);
    EXPECT_TRUE(received) << received.error().message;
    return received.value_or(Lot{});
  }

  // A job with one task of `kind` holding `settings`; answers the task id.
  std::string seed_task(std::string kind = "1d", std::string settings = "{}") {
    if (job_id_.empty()) job_id_ = save("job", "Job").id;
    auto made = db_.create_task(job_id_, "Task", kind, parse_json(settings));
    EXPECT_TRUE(made) << made.error().message;
    return made.value_or(Task{}).id;
  }

  // A run of the task in `status` at the task's revision whose stored pieces are
  // `pieces` (JSON texts, in position order) and whose unplaced entries are
  // `unplaced`; answers the run id.
  std::string seed_run(const std::string& task_id, const std::string& input, const std::vector<std::string>& pieces,
                       const std::vector<std::string>& unplaced = {}, std::string status = "completed") {
    std::string run_id = id();
    auto task = db_.task(task_id);
    EXPECT_TRUE(task);
    auto inserted =
        db_.conn.execute("INSERT INTO runs(id,task_id,revision,kind,status,input,metadata,created_at) "
                         "VALUES(?1,?2,?3,?4,?5,?6,'{\"draftSettings\":null}',?7)",
                         run_id, task_id, task->revision, task->kind, status, input, now());
    EXPECT_TRUE(inserted) << inserted.error().message;
    std::string piece_key = task->kind == "1d" ? "stockInstanceId" : "sheetInstanceId";
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      json::Value piece = parse_json(pieces[i]);
      auto stored = db_.conn.execute("INSERT INTO result_pieces VALUES(?1,?2,?3,?4)", run_id,
                                     *piece.get(piece_key)->as_string(), static_cast<std::int64_t>(i),
                                     json::write(piece));
      EXPECT_TRUE(stored) << stored.error().message;
    }
    for (std::size_t i = 0; i < unplaced.size(); ++i) {
      auto stored = db_.conn.execute("INSERT INTO unplaced VALUES(?1,?2,?3)", run_id, static_cast<std::int64_t>(i),
                                     unplaced[i]);
      EXPECT_TRUE(stored) << stored.error().message;
    }
    return run_id;
  }

  // A reservation row as approval leaves it, without approval's checks.
  void reserve(const std::string& run_id, const std::string& piece_id, const std::string& lot_id,
               const std::string& status = "reserved") {
    auto inserted = db_.conn.execute("INSERT INTO reservations VALUES(?1,?2,?3,?4)", run_id, piece_id, lot_id, status);
    EXPECT_TRUE(inserted) << inserted.error().message;
  }

  // A production row for a piece whose reservation is already "cut".
  void record_production(const std::string& run_id, const std::string& piece_id, const std::string& produced) {
    auto inserted = db_.conn.execute("INSERT INTO production VALUES(?1,?2,?3,?4,?5)", run_id, piece_id, id(),
                                     produced, now());
    EXPECT_TRUE(inserted) << inserted.error().message;
  }

  std::string status_of(std::string_view table, std::string_view id) {
    auto status = db_.conn.query_text("SELECT status FROM " + std::string(table) + " WHERE id=?1", id);
    return status.value_or("<none>");
  }

  // Journal total of a lot, to compare with its quantity.
  std::int64_t journal_sum(std::string_view lot_id) {
    return db_.conn.query_i64("SELECT coalesce(sum(delta),0) FROM movements WHERE lot_id=?1", lot_id).value_or(-1);
  }

  std::string job_id_;
};

}  // namespace trv::core::testing
