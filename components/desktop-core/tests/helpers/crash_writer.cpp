// Writes transactions of kRowsPerTransaction rows into the given database until
// it is killed. It announces "ready" once the database is open, so the test can
// kill it at a random moment inside a transaction.
#include <unistd.h>

#include <cstdio>
#include <string>

#include "trv/core/db.hpp"

namespace {
constexpr int kRowsPerTransaction = 2000;
}

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  auto db = trv::core::Database::open(argv[1]);
  if (!db) {
    std::fprintf(stderr, "%s\n", db.error().message.c_str());
    return 1;
  }
  if (write(STDOUT_FILENO, "ready\n", 6) != 6) return 1;
  std::string prefix = std::to_string(getpid());
  for (long transaction_number = 0;; ++transaction_number) {
    auto transaction = trv::core::sql::Transaction::begin(db->conn);
    if (!transaction) return 1;
    auto insert = db->conn.prepare("INSERT INTO settings VALUES(?1,'0')");
    if (!insert) return 1;
    std::string group = prefix + "-" + std::to_string(transaction_number) + ":";
    for (int row = 0; row < kRowsPerTransaction; ++row) {
      if (!insert->bind(1, group + std::to_string(row)) || !insert->run()) return 1;
      insert->reset();
    }
    if (!transaction->commit()) return 1;
  }
}
