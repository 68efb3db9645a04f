#include <algorithm>
#include <limits>
#include <string>

#include "pass.hpp"
#include "trv/core/db.hpp"
#include "trv/material_groups/lib.hpp"

namespace trv::core {

namespace {

// Where a run's kind keeps its parts and pieces in the input and result documents.
struct ResultShape {
  std::string_view parts_requested;  // member of the stored input
  std::string_view pieces;           // member of the result
  std::string_view piece_id;         // member of a piece
  std::string_view placed;           // member of a piece
  std::string_view unplaced;         // member of the result
};

constexpr ResultShape kLinear{"cuts", "plans", "stockInstanceId", "cuts", "unplacedCuts"};
constexpr ResultShape kSheet{"parts", "sheets", "sheetInstanceId", "placements", "unplaced"};

const ResultShape& shape_of(std::string_view kind) { return kind == "1d" ? kLinear : kSheet; }

constexpr std::int64_t kAllRows = std::numeric_limits<std::int64_t>::max();

const json::Array* array_member(const json::Value& value, std::string_view key) {
  const json::Value* found = value.get(key);
  return found ? found->as_array() : nullptr;
}

const std::string* first_text(const json::Value& value, std::string_view key) {
  const json::Array* list = array_member(value, key);
  return list && !list->empty() ? list->front().as_string() : nullptr;
}

// The sheet solver opens every result's warnings with the same standing notice; it
// says nothing about why a layout failed, so it never becomes a run's error.
constexpr std::string_view kStandingSolverNotice =
    "This beta result is a deterministic heuristic, not a proof of globally optimal nesting.";

// Why a sheet solver reports a failed layout. A layout that broke a rule opens its
// warnings with whatever preparation noticed about other parts, then the standing
// notice: its reason is the first broken rule. A failure without a layout (unreadable
// or refused input, an internal fault) comes without the notice, and its warning says
// more than its invariant error. Without either, the ordinary checks word the refusal.
const std::string* sheet_failure(const json::Value& result) {
  const json::Value* solver = result.get("solver");
  const json::Value* status = solver ? solver->get("status") : nullptr;
  if (status == nullptr || !status->is_string() || *status->as_string() != "failed") return nullptr;
  const json::Array* warnings = array_member(result, "warnings");
  const bool laid_out = warnings != nullptr && std::ranges::any_of(*warnings, [](const json::Value& warning) {
    const std::string* text = warning.as_string();
    return text != nullptr && *text == kStandingSolverNotice;
  });
  if (!laid_out) {
    if (const std::string* reason = first_text(result, "warnings")) return reason;
  }
  return first_text(*solver, "invariantErrors");
}

// Why the linear optimizer did not attempt a plan it was asked for (a job above its
// cut-piece limit, an input it could not read): it answers with no plans and no
// unplaced parts, and its first warning gives the reason.
const std::string* linear_refusal(const json::Value& result) {
  const json::Value* status = result.get("solverStatus");
  if (status == nullptr || !status->is_string() || *status->as_string() != "not_attempted") return nullptr;
  return first_text(result, "warnings");
}

// Sum of the rows' quantities that are non-negative JSON integers.
unsigned __int128 requested_parts(const json::Array& rows) {
  unsigned __int128 total = 0;
  for (const json::Value& row : rows) {
    const json::Value* quantity = row.get("quantity");
    if (quantity == nullptr || !quantity->is_integer()) continue;
    if (auto count = quantity->as_u64()) total += *count;
  }
  return total;
}

unsigned __int128 placed_parts(const json::Array& pieces, std::string_view placed) {
  unsigned __int128 total = 0;
  for (const json::Value& piece : pieces) {
    if (const json::Array* parts = array_member(piece, placed)) total += parts->size();
  }
  return total;
}

Result<json::Value> optional_json(const sql::Statement& row) {
  auto text = row.get_optional_text(0);
  if (!text) return pass(text);
  return *text ? json_value(**text) : json::Value();
}

// One page of stored rows of a run: `items` selects one text column (NULL reads
// as null), filtered by the query over the whole payload.
Result<Page<json::Value>> stored_page(sql::Connection& conn, std::string_view table, std::string_view items,
                                      std::string_view run_id, std::string_view query, std::int64_t offset,
                                      std::int64_t limit) {
  // "%%" matches every payload (the column is NOT NULL), so an empty query leaves
  // the LIKE out and a deep page is counted and skipped on the index alone.
  std::string pattern = "%" + std::string(query) + "%";
  std::string filter = " FROM " + std::string(table) + " WHERE run_id=?1";
  if (!query.empty()) filter += " AND payload LIKE ?2";
  auto total = query.empty() ? conn.query_i64("SELECT count(*)" + filter, run_id)
                             : conn.query_i64("SELECT count(*)" + filter, run_id, pattern);
  if (!total) return pass(total);
  auto rows = conn.query_all("SELECT " + std::string(items) + filter + " ORDER BY position LIMIT ?3 OFFSET ?4",
                             optional_json, run_id, pattern, page_limit(limit), page_offset(offset));
  if (!rows) return pass(rows);
  return Page<json::Value>{std::move(*rows), *total};
}

// A summary row in SQLite's JSON functions, so the cut lists and outlines are
// never built as values. A payload that no longer parses gives NULL instead of
// failing the whole page.
constexpr std::string_view kSummaryItem =
    "CASE WHEN json_valid(payload) THEN "
    "json_set(json_remove(payload,'$.cuts','$.placements','$.geometry'),'$.partCount',"
    "coalesce(json_array_length(payload,'$.cuts'),json_array_length(payload,'$.placements'))) END";

}  // namespace

Result<void> Database::finish_run(std::string_view run_id, json::Value result) {
  auto found = run(run_id);
  if (!found) return pass(found);
  if (found->status != "running") return fail("This run is no longer active.");
  const ResultShape& shape = shape_of(found->kind);
  if (&shape == &kSheet) {
    // A failed solve accounts for no parts; its own reason tells the user more
    // than the accounting message would.
    if (const std::string* reason = sheet_failure(result)) return fail(*reason);
  }
  auto input = run_input(run_id);
  if (!input) return pass(input);

  const json::Array* requested_rows = array_member(*input, shape.parts_requested);
  if (requested_rows == nullptr) return fail("Missing parts");
  const json::Array* pieces = array_member(result, shape.pieces);
  if (pieces == nullptr) return fail("The solver did not return result details.");
  const json::Array* unplaced = array_member(result, shape.unplaced);
  if (unplaced == nullptr) return fail("Missing unplaced details");
  if (placed_parts(*pieces, shape.placed) + unplaced->size() != requested_parts(*requested_rows)) {
    if (&shape == &kLinear) {
      if (const std::string* reason = linear_refusal(result)) return fail(*reason);
    }
    return fail("The solver did not account for every requested part. This result was not saved as a valid plan.");
  }
  if (&shape == &kSheet) {
    const json::Value* solver = result.get("solver");
    const json::Value* valid = solver ? solver->get("invariantsValid") : nullptr;
    if (valid == nullptr || valid->as_bool() != std::optional(true)) {
      return fail("The layout failed its geometry checks.");
    }
  } else if (auto checked = material_groups::validate_result(*input, result); !checked) {
    return pass(checked);
  }

  json::Object metadata;
  for (const auto& [key, value] : *result.as_object()) {
    if (key == shape.pieces || key == shape.unplaced || key == "summary") continue;
    metadata.set(key, value);
  }
  const json::Value* draft_settings = found->metadata.get("draftSettings");
  metadata.set("draftSettings", draft_settings ? *draft_settings : json::Value());
  const json::Value* summary = result.get("summary");
  std::string summary_text = json::write(summary ? *summary : json::Value());

  auto transaction = sql::Transaction::begin(conn);
  if (!transaction) return pass(transaction);
  auto insert_piece = conn.prepare("INSERT INTO result_pieces VALUES(?1,?2,?3,?4)");
  if (!insert_piece) return pass(insert_piece);
  std::int64_t position = 0;
  for (const json::Value& piece : *pieces) {
    const json::Value* piece_id = piece.get(shape.piece_id);
    if (piece_id == nullptr || !piece_id->is_string()) return fail("Missing piece identifier");
    insert_piece->reset();
    if (auto bound = insert_piece->bind_all(run_id, *piece_id->as_string(), position++, json::write(piece)); !bound) {
      return pass(bound);
    }
    if (auto inserted = insert_piece->run(); !inserted) return pass(inserted);
  }
  auto insert_unplaced = conn.prepare("INSERT INTO unplaced VALUES(?1,?2,?3)");
  if (!insert_unplaced) return pass(insert_unplaced);
  position = 0;
  for (const json::Value& entry : *unplaced) {
    insert_unplaced->reset();
    if (auto bound = insert_unplaced->bind_all(run_id, position++, json::write(entry)); !bound) return pass(bound);
    if (auto inserted = insert_unplaced->run(); !inserted) return pass(inserted);
  }
  if (auto completed = conn.execute("UPDATE runs SET status='completed',summary=?2,metadata=?3 WHERE id=?1", run_id,
                                    summary_text, json::write(json::Value(std::move(metadata))));
      !completed) {
    return pass(completed);
  }
  return transaction->commit();
}

Result<Page<json::Value>> Database::result_page(std::string_view run_id, bool unplaced, std::string_view query,
                                                std::int64_t offset, std::int64_t limit) {
  return stored_page(conn, unplaced ? "unplaced" : "result_pieces", "payload", run_id, query, offset, limit);
}

Result<Page<json::Value>> Database::result_summaries(std::string_view run_id, std::string_view query,
                                                     std::int64_t offset, std::int64_t limit) {
  return stored_page(conn, "result_pieces", kSummaryItem, run_id, query, offset, limit);
}

Result<json::Value> Database::result_piece(std::string_view run_id, std::string_view piece_id) {
  auto text = conn.query_text("SELECT payload FROM result_pieces WHERE run_id=?1 AND id=?2", run_id, piece_id);
  if (!text) return pass(text);
  auto parsed = json::parse(*text);
  if (!parsed) return fail(json::to_app_error(parsed.error()));
  return std::move(*parsed);
}

Result<json::Value> Database::complete_result(std::string_view run_id) {
  auto found = run(run_id);
  if (!found) return pass(found);
  const ResultShape& shape = shape_of(found->kind);
  json::Object document;
  if (json::Object* metadata = found->metadata.as_object()) document = std::move(*metadata);
  document.set("summary", std::move(found->summary));
  auto pieces = result_page(run_id, false, "", 0, kAllRows);
  if (!pieces) return pass(pieces);
  document.set(std::string(shape.pieces), json::Value(std::move(pieces->items)));
  auto unplaced = result_page(run_id, true, "", 0, kAllRows);
  if (!unplaced) return pass(unplaced);
  document.set(std::string(shape.unplaced), json::Value(std::move(unplaced->items)));
  return json::Value(std::move(document));
}

}  // namespace trv::core
