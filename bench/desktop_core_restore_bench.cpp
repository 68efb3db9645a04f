// Restore of a large backup: a workshop database of 10 tasks with 50,000 rows each,
// 100,000 lots and 10 runs of 5,000 planned bars, backed up to a file and restored
// into the live database three times; then the same backup re-saved with 8192-byte
// pages, which is rewritten to the live page size on its way in. Prints the file's
// size and each restore's time (the check of the file, the safety copy of the live
// database and the copy into it). Run without arguments.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "desktop_core_workspace.hpp"
#include "trv/core/db.hpp"
#include "trv/core/sqlite.hpp"

namespace {

namespace fs = std::filesystem;

void must(const trv::Result<void>& result, const char* what) {
  if (result) return;
  std::fprintf(stderr, "failed: %s: %s\n", what, result.error().message.c_str());
  std::exit(1);
}

// The content, made by SQL in one transaction so the set-up takes seconds.
void fill(trv::core::Database& db, const std::string& job_id) {
  const std::string script =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10)"
      " INSERT INTO tasks(id,job_id,name,kind,revision,settings,status)"
      " SELECT 'task-'||i,'" +
      job_id +
      "','Task '||i,'1d',3,'{\"unit\":\"mm\",\"kerf\":3}','draft' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<499999)"
      " INSERT INTO task_rows SELECT 'row-'||i,'task-'||(i%10+1),CASE WHEN i%5=0 THEN 'stock' ELSE 'parts' END,i,"
      " '{\"label\":\"Part '||i||'\",\"length\":'||(500+i%3000)||',\"quantity\":'||(1+i%7)||"
      "',\"material\":\"S235\",\"profile\":\"RHS 40x40x3\"}' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<99999)"
      " INSERT INTO stock_lots(id,name,kind,material,grade,profile,thickness,length,width,quantity,cost,location,"
      "is_remnant,source,archived)"
      " SELECT 'lot-'||i,'Lot '||i,'bar','Steel','S235','RHS 40x40x3',NULL,6000.0+i%100,NULL,1+i%9,12.5,"
      "'Rack '||(i%40),0,'delivery',0 FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<10)"
      " INSERT INTO runs(id,task_id,revision,kind,status,input,summary,metadata,created_at)"
      " SELECT 'run-'||i,'task-'||i,3,'1d','completed','{\"parts\":[],\"stock\":[]}','{\"bars\":5000}','{}',"
      "'2026-01-01T00:00:00+00:00' FROM n;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i+1 FROM n WHERE i<49999)"
      " INSERT INTO result_pieces SELECT 'run-'||(i%10+1),'bar-'||i,i,"
      " '{\"cuts\":[{\"label\":\"A\",\"length\":1200},{\"label\":\"B\",\"length\":900}],"
      "\"stockLabel\":\"6 m\",\"stockLength\":6000,\"waste\":3890}' FROM n;"
      "COMMIT;";
  must(db.conn.execute_batch(script), "fill");
}

}  // namespace

int main() {
  trv_bench::DatabaseWorkspace workspace;
  trv::core::Database& db = workspace.db();
  fill(db, workspace.job_id());
  const fs::path backup = db.path.parent_path() / "saved" / "large.sqlite";
  must(db.backup(backup), "backup");
  std::printf("backup file: %.1f MB\n", static_cast<double>(fs::file_size(backup)) / 1e6);
  auto timed_restore = [&](const fs::path& file, const std::string& label) {
    const auto start = std::chrono::steady_clock::now();
    must(db.restore(file), "restore");
    const auto elapsed = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start);
    std::printf("%s: %.0f ms\n", label.c_str(), elapsed.count());
    // Each restore leaves a safety copy of the live database; it is not part of the figure.
    for (const auto& entry : fs::directory_iterator(db.path.parent_path())) {
      if (entry.path().filename().string().starts_with("before-restore-")) fs::remove(entry.path());
    }
  };
  for (int round = 1; round <= 3; ++round) timed_restore(backup, "restore " + std::to_string(round));

  const fs::path other_pages = backup.parent_path() / "large-8192.sqlite";
  {
    auto saved = trv::core::sql::Connection::open(backup.string(), SQLITE_OPEN_READONLY);
    if (!saved) must(std::unexpected(saved.error()), "open backup");
    must(saved->execute_batch("PRAGMA page_size=8192"), "page size");
    auto rewritten = saved->execute("VACUUM INTO ?1", other_pages.string());
    if (!rewritten) must(std::unexpected(rewritten.error()), "re-save");
  }
  timed_restore(other_pages, "restore at 8192-byte pages");
  return 0;
}
