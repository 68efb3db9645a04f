/*
 * Holds the database schema as ordered scripts, one per version, each ending by setting
 * user_version to its own number. Version 1 creates every core table and stamps an application id.
 * Later scripts each add one table or column. Entities form a hierarchy, tasks hang off entities
 * and own their rows, runs own their result pieces and unplaced entries, and reservations,
 * production and remnant confirmations chain onto pieces by (run_id, piece_id).
 */
#include "trv/core/schema.hpp"

namespace trv::core::schema {

// Deleting a task removes its rows, and deleting a run removes its pieces and unplaced entries.
// Reservations, movements and production carry no cascade, so a run that has them cannot simply be
// removed. The task_rows_page index follows the paged order of task_id, section, position and id.
// The result_page index and the unplaced key both start with run_id then position, which serves
// the ordered result pages. Stock quantity may be zero but never negative, and length must be
// positive.
const std::string_view kVersion1 = R"sql(
CREATE TABLE entities(
  id TEXT PRIMARY KEY,
  kind TEXT NOT NULL CHECK(kind IN ('customer','project','job')),
  name TEXT NOT NULL,
  parent_id TEXT REFERENCES entities(id),
  customer_id TEXT REFERENCES entities(id),
  data TEXT NOT NULL DEFAULT '{}',
  updated_at TEXT NOT NULL
);
CREATE INDEX entities_kind ON entities(kind,updated_at);
CREATE TABLE tasks(
  id TEXT PRIMARY KEY,
  job_id TEXT NOT NULL REFERENCES entities(id),
  name TEXT NOT NULL,
  kind TEXT NOT NULL CHECK(kind IN ('1d','2d')),
  revision INTEGER NOT NULL DEFAULT 0,
  settings TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'draft',
  source_task_id TEXT REFERENCES tasks(id)
);
CREATE TABLE task_rows(
  id TEXT NOT NULL,
  task_id TEXT NOT NULL REFERENCES tasks(id) ON DELETE CASCADE,
  section TEXT NOT NULL CHECK(section IN ('parts','stock')),
  position INTEGER NOT NULL,
  data TEXT NOT NULL,
  PRIMARY KEY(task_id,id)
);
CREATE INDEX task_rows_page ON task_rows(task_id,section,position,id);
CREATE TABLE runs(
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id),
  revision INTEGER NOT NULL,
  kind TEXT NOT NULL,
  status TEXT NOT NULL,
  input TEXT NOT NULL,
  summary TEXT NOT NULL DEFAULT '{}',
  metadata TEXT NOT NULL DEFAULT '{}',
  error TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX runs_task ON runs(task_id,created_at);
CREATE TABLE result_pieces(
  run_id TEXT NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  id TEXT NOT NULL,
  position INTEGER NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY(run_id,id)
);
CREATE INDEX result_page ON result_pieces(run_id,position);
CREATE TABLE unplaced(
  run_id TEXT NOT NULL REFERENCES runs(id) ON DELETE CASCADE,
  position INTEGER NOT NULL,
  payload TEXT NOT NULL,
  PRIMARY KEY(run_id,position)
);
CREATE TABLE stock_lots(
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  kind TEXT NOT NULL,
  material TEXT NOT NULL,
  grade TEXT NOT NULL,
  profile TEXT NOT NULL,
  thickness REAL,
  length REAL NOT NULL CHECK(length>0),
  width REAL,
  quantity INTEGER NOT NULL CHECK(quantity>=0),
  cost REAL,
  location TEXT NOT NULL,
  geometry TEXT,
  is_remnant INTEGER NOT NULL DEFAULT 0,
  source TEXT
);
CREATE TABLE reservations(
  run_id TEXT NOT NULL REFERENCES runs(id),
  piece_id TEXT NOT NULL,
  lot_id TEXT NOT NULL REFERENCES stock_lots(id),
  status TEXT NOT NULL CHECK(status IN ('reserved','cut','released')),
  PRIMARY KEY(run_id,piece_id),
  FOREIGN KEY(run_id,piece_id) REFERENCES result_pieces(run_id,id)
);
CREATE INDEX reservations_lot ON reservations(lot_id,status);
CREATE TABLE movements(
  id TEXT PRIMARY KEY,
  lot_id TEXT NOT NULL REFERENCES stock_lots(id),
  delta INTEGER NOT NULL,
  reason TEXT NOT NULL,
  run_id TEXT REFERENCES runs(id),
  piece_id TEXT,
  created_at TEXT NOT NULL
);
CREATE TABLE production(
  run_id TEXT NOT NULL,
  piece_id TEXT NOT NULL,
  operation_id TEXT NOT NULL UNIQUE,
  produced TEXT NOT NULL,
  created_at TEXT NOT NULL,
  PRIMARY KEY(run_id,piece_id),
  FOREIGN KEY(run_id,piece_id) REFERENCES reservations(run_id,piece_id)
);
CREATE TABLE attachments(
  id TEXT PRIMARY KEY,
  task_id TEXT NOT NULL REFERENCES tasks(id),
  name TEXT NOT NULL,
  content BLOB NOT NULL,
  report TEXT NOT NULL DEFAULT '{}'
);
CREATE TABLE settings(
  key TEXT PRIMARY KEY,
  value TEXT NOT NULL
);
PRAGMA application_id=1414682200;
PRAGMA user_version=1;
)sql";

// Confirmations are keyed by operation id and each points at a production row; nothing stops one
// piece from having several.
const std::string_view kVersion2 = R"sql(
CREATE TABLE remnant_confirmations(
  operation_id TEXT PRIMARY KEY,
  run_id TEXT NOT NULL,
  piece_id TEXT NOT NULL,
  created_at TEXT NOT NULL,
  FOREIGN KEY(run_id,piece_id) REFERENCES production(run_id,piece_id)
);
PRAGMA user_version=2;
)sql";

// A material plan always belongs to a job and may also name a task.
const std::string_view kVersion3 = R"sql(
CREATE TABLE material_plans(
  id TEXT PRIMARY KEY,
  job_id TEXT NOT NULL REFERENCES entities(id),
  task_id TEXT REFERENCES tasks(id),
  name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  payload TEXT NOT NULL
);
CREATE INDEX material_plans_job ON material_plans(job_id,created_at);
PRAGMA user_version=3;
)sql";

// Existing lots get archived 0, and the CHECK keeps the flag to 0 or 1. The index lets lots be
// listed by archive state, then name and id.
const std::string_view kVersion4 = R"sql(
ALTER TABLE stock_lots ADD COLUMN archived INTEGER NOT NULL DEFAULT 0 CHECK(archived IN (0,1));
CREATE INDEX stock_lots_archived_name ON stock_lots(archived,name,id);
PRAGMA user_version=4;
)sql";

}  // namespace trv::core::schema
