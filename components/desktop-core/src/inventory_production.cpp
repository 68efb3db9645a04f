// The production list: every planned piece of an approved plan waiting to be cut or
// cut, with the records it belongs to, and the remnant lots kept from one piece.
#include "pass.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// How a reservation reaches the records the list shows and the filters test.
constexpr std::string_view kPieceJoins =
    "JOIN runs r ON r.id=res.run_id "
    "JOIN tasks t ON t.id=r.task_id "
    "JOIN entities j ON j.id=t.job_id "
    "JOIN stock_lots l ON l.id=res.lot_id "
    "JOIN result_pieces rp ON rp.run_id=res.run_id AND rp.id=res.piece_id "
    "LEFT JOIN entities p ON p.id=j.parent_id "
    "LEFT JOIN entities c ON c.id=CASE WHEN j.parent_id IS NOT NULL THEN p.customer_id ELSE j.customer_id END ";

// ?1 customer, ?2 project, ?3 job; a NULL filter lets every row through.
constexpr std::string_view kPieceFilter =
    "WHERE res.status<>'released' AND (?1 IS NULL OR c.id=?1) AND (?2 IS NULL OR p.id=?2) "
    "AND (?3 IS NULL OR j.id=?3)";

std::string page_query() {
  // The page is chosen from the sort keys alone, so the details (payloads, and the
  // remnant count, which scans the lots) are worked out for the rows shown only. Runs
  // come newest approval first: all reservations of a run come from its approval.
  return "WITH newest AS (SELECT run_id,max(rowid) AS approval FROM reservations GROUP BY run_id), "
         "page AS (SELECT res.run_id AS run_id,res.piece_id AS piece_id,n.approval AS approval,"
         "rp.position AS position FROM reservations res JOIN newest n ON n.run_id=res.run_id " +
         std::string(kPieceJoins) + std::string(kPieceFilter) +
         " ORDER BY n.approval DESC,rp.position LIMIT ?4 OFFSET ?5) "
         "SELECT res.run_id,t.id,t.name,j.id,j.name,p.id,p.name,c.id,c.name,res.piece_id,l.id,l.name,res.status,"
         "(SELECT count(*) FROM stock_lots s WHERE s.is_remnant=1 AND s.source=res.run_id||'/'||res.piece_id),"
         "CASE WHEN json_valid(r.metadata) AND json_type(r.metadata,'$.approvedAt')='text' "
         "THEN json_extract(r.metadata,'$.approvedAt') END,"
         "pr.created_at,rp.payload "
         "FROM page JOIN reservations res ON res.run_id=page.run_id AND res.piece_id=page.piece_id " +
         std::string(kPieceJoins) +
         "LEFT JOIN production pr ON pr.run_id=res.run_id AND pr.piece_id=res.piece_id "
         "ORDER BY page.approval DESC,page.position";
}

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
  auto total = conn.query_i64("SELECT count(*) FROM reservations res " + std::string(kPieceJoins) +
                                  std::string(kPieceFilter),
                              customer_id, project_id, job_id);
  if (!total) return pass(total);
  auto items = conn.query_all(page_query(), production_row, customer_id, project_id, job_id, page_limit(limit),
                              page_offset(offset));
  if (!items) return pass(items);
  return Page<ProductionPiece>{std::move(*items), *total};
}

Result<std::vector<Lot>> Database::production_remnants(std::string_view run_id, std::string_view piece_id) {
  return conn.query_all(std::string(kLotQuery).append(" WHERE l.is_remnant=1 AND l.source=?1 ORDER BY l.name,l.id"),
                        lot_row, std::string(run_id) + "/" + std::string(piece_id));
}

}  // namespace trv::core
