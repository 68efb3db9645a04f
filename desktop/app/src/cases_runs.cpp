// Runs and their stored results. Nothing here changes a run.
#include "cases.hpp"

namespace trv::app::cases {

Reply run(Context& c, requests::Runs& r) { return as_json(c.db.runs(r.task_id)); }
Reply run(Context& c, requests::Run& r) { return as_json(c.db.run(r.run_id)); }
Reply run(Context& c, requests::RunInput& r) { return c.db.run_input(r.run_id); }
Reply run(Context& c, requests::ResultPiece& r) { return c.db.result_piece(r.run_id, r.piece_id); }

// Summaries only stand for pieces: unplaced entries are always answered whole.
Reply run(Context& c, requests::ResultPage& r) {
  if (r.summary_only.value_or(false) && !r.unplaced)
    return as_json(c.db.result_summaries(r.run_id, r.query, r.offset, r.limit));
  return as_json(c.db.result_page(r.run_id, r.unplaced, r.query, r.offset, r.limit));
}

Reply run(Context& c, requests::CompleteResult& r) { return c.db.complete_result(r.run_id); }
Reply run(Context& c, requests::ResultStockUsage& r) { return c.db.result_stock_usage(r.run_id); }

}  // namespace trv::app::cases
