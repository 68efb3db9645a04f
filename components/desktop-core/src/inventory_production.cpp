// The production list: every planned piece of an approved plan waiting to be cut or
// cut, with the records it belongs to, and the remnant lots kept from one piece.
#include "pass.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// The runs whose pieces the list shows, newest approval first (all reservations of a
// run come from its approval, so its greatest reservation rowid dates it), each with
// the number of its pieces not released. ?1 customer, ?2 project, ?3 job; a NULL
// filter lets every run through. Reservations need not be joined with their lot and
// stored piece to be counted: foreign keys make both exist.
constexpr std::string_view kListedRuns =
    "WITH newest AS (SELECT run_id,max(rowid) AS approval,sum(status<>'released') AS pieces "
    "FROM reservations GROUP BY run_id) "
    "SELECT n.run_id,n.pieces FROM newest n "
    "JOIN runs r ON r.id=n.run_id "
    "JOIN tasks t ON t.id=r.task_id "
    "JOIN entities j ON j.id=t.job_id "
    "LEFT JOIN entities p ON p.id=j.parent_id "
    "LEFT JOIN entities c ON c.id=CASE WHEN j.parent_id IS NOT NULL THEN p.customer_id ELSE j.customer_id END "
    "WHERE n.pieces>0 AND (?1 IS NULL OR c.id=?1) AND (?2 IS NULL OR p.id=?2) AND (?3 IS NULL OR j.id=?3) "
    "ORDER BY n.approval DESC";

// One run's listed pieces in stored order, a window of them.
constexpr std::string_view kRunPieces =
    "SELECT rp.id FROM result_pieces rp "
    "JOIN reservations res ON res.run_id=rp.run_id AND res.piece_id=rp.id "
    "WHERE rp.run_id=?1 AND res.status<>'released' ORDER BY rp.position LIMIT ?2 OFFSET ?3";

// Everything the list shows of one piece but its remnant count.
constexpr std::string_view kPieceDetails =
    "SELECT res.run_id,t.id,t.name,j.id,j.name,p.id,p.name,c.id,c.name,res.piece_id,l.id,l.name,res.status,0,"
    "CASE WHEN json_valid(r.metadata) AND json_type(r.metadata,'$.approvedAt')='text' "
    "THEN json_extract(r.metadata,'$.approvedAt') END,"
    "pr.created_at,rp.payload "
    "FROM reservations res "
    "JOIN runs r ON r.id=res.run_id "
    "JOIN tasks t ON t.id=r.task_id "
    "JOIN entities j ON j.id=t.job_id "
    "JOIN stock_lots l ON l.id=res.lot_id "
    "JOIN result_pieces rp ON rp.run_id=res.run_id AND rp.id=res.piece_id "
    "LEFT JOIN entities p ON p.id=j.parent_id "
    "LEFT JOIN entities c ON c.id=CASE WHEN j.parent_id IS NOT NULL THEN p.customer_id ELSE j.customer_id END "
    "LEFT JOIN production pr ON pr.run_id=res.run_id AND pr.piece_id=res.piece_id "
    "WHERE res.run_id=?1 AND res.piece_id=?2";

// Remnant lots per remnant key among the keys given as a JSON array: one pass over
// the lots for the whole page (no index serves `source`).
constexpr std::string_view kRemnantCounts =
    "SELECT source,count(*) FROM stock_lots WHERE is_remnant=1 AND source IN (SELECT value FROM json_each(?1)) "
    "GROUP BY source";

struct ListedRun {
  std::string run_id;
  std::int64_t pieces = 0;
};

Result<ProductionPiece> production_row(const sql::Statement& row) {
  ProductionPiece piece;
  auto text = [&](int index, std::string& into) -> Result<void> {
    auto value = row.get_text(index);
    if (!value) return pass(value);
    into = std::move(*value);
    return {};
  };
  auto optional_text = [&](int index, std::optional<std::string>& into) -> Result<void> {
    auto value = row.get_optional_text(index);
    if (!value) return pass(value);
    into = std::move(*value);
    return {};
  };
  for (auto read : {text(0, piece.run_id), text(1, piece.task_id), text(2, piece.task_name), text(3, piece.job_id),
                    text(4, piece.job_name), optional_text(5, piece.project_id), optional_text(6, piece.project_name),
                    optional_text(7, piece.customer_id), optional_text(8, piece.customer_name),
                    text(9, piece.piece_id), text(10, piece.lot_id), text(11, piece.lot_name), text(12, piece.status),
                    optional_text(14, piece.approved_at), optional_text(15, piece.cut_at)}) {
    if (!read) return pass(read);
  }
  auto remnants = row.get_i64(13);
  if (!remnants) return pass(remnants);
  piece.remnant_count = *remnants;
  auto payload = row.get_text(16);
  if (!payload) return pass(payload);
  piece.payload = json_value(*payload);
  return piece;
}

}  // namespace

Result<Page<ProductionPiece>> Database::production_filtered(std::int64_t offset, std::int64_t limit,
                                                            const std::optional<std::string>& customer_id,
                                                            const std::optional<std::string>& project_id,
                                                            const std::optional<std::string>& job_id) {
  auto runs = conn.query_all(
      kListedRuns,
      [](const sql::Statement& s) -> Result<ListedRun> {
        auto run_id = s.get_text(0);
        if (!run_id) return pass(run_id);
        auto pieces = s.get_i64(1);
        if (!pieces) return pass(pieces);
        return ListedRun{std::move(*run_id), *pieces};
      },
      customer_id, project_id, job_id);
  if (!runs) return pass(runs);
  Page<ProductionPiece> page;
  for (const auto& listed : *runs) page.total += listed.pieces;

  // Whole runs before the window are skipped by their counts alone.
  std::vector<std::pair<std::string, std::string>> keys;
  std::int64_t skip = page_offset(offset);
  std::int64_t wanted = page_limit(limit);
  auto run_pieces = conn.prepare(kRunPieces);
  if (!run_pieces) return pass(run_pieces);
  for (const auto& listed : *runs) {
    if (wanted == 0) break;
    if (skip >= listed.pieces) {
      skip -= listed.pieces;
      continue;
    }
    run_pieces->reset();
    if (auto bound = run_pieces->bind_all(listed.run_id, wanted, skip); !bound) return pass(bound);
    skip = 0;
    for (;;) {
      auto has_row = run_pieces->step();
      if (!has_row) return pass(has_row);
      if (!*has_row) break;
      auto piece_id = run_pieces->get_text(0);
      if (!piece_id) return pass(piece_id);
      keys.emplace_back(listed.run_id, std::move(*piece_id));
      --wanted;
    }
  }
  if (keys.empty()) return page;

  json::Array remnant_keys;
  for (const auto& [run_id, piece_id] : keys) {
    auto piece = conn.query_row(kPieceDetails, production_row, run_id, piece_id);
    if (!piece) return pass(piece);
    page.items.push_back(std::move(*piece));
    remnant_keys.emplace_back(run_id + "/" + piece_id);
  }
  auto counts = conn.query_all(
      kRemnantCounts,
      [](const sql::Statement& s) -> Result<std::pair<std::string, std::int64_t>> {
        auto source = s.get_text(0);
        if (!source) return pass(source);
        auto count = s.get_i64(1);
        if (!count) return pass(count);
        return std::pair{std::move(*source), *count};
      },
      json::write(json::Value(std::move(remnant_keys))));
  if (!counts) return pass(counts);
  for (auto& piece : page.items) {
    std::string key = piece.run_id + "/" + piece.piece_id;
    for (const auto& [source, count] : *counts) {
      if (source == key) piece.remnant_count = count;
    }
  }
  return page;
}

Result<std::vector<Lot>> Database::production_remnants(std::string_view run_id, std::string_view piece_id) {
  return conn.query_all(std::string(kLotQuery).append(" WHERE l.is_remnant=1 AND l.source=?1 ORDER BY l.name,l.id"),
                        lot_row, std::string(run_id) + "/" + std::string(piece_id));
}

}  // namespace trv::core
