// A request that runs out of memory at any point answers that it did, and leaves
// nothing held: the database lock stays usable, no transaction stays open and the
// database holds what it held before. The allocations of this test's thread can be
// made to fail one at a time; every other thread allocates as usual.
#include <sqlite3.h>

#include <cstdlib>
#include <new>

#include "test_support.hpp"
#include "trv/app/page_commands.hpp"

namespace {
// The number of allocations still to succeed before one fails; -1 for none.
thread_local long allocations_before_failure = -1;
}  // namespace

void* operator new(std::size_t size) {
  if (allocations_before_failure >= 0 && allocations_before_failure-- == 0) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
// The compiler sees std::free meet memory from operator new, not that this file
// replaces both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept { std::free(memory); }
void operator delete(void* memory, std::size_t) noexcept { std::free(memory); }
#pragma GCC diagnostic pop

namespace trv::app::testing {
namespace {

class OutOfMemoryTest : public StateTest {
 protected:
  std::string id_of(const std::string& reply) {
    auto parsed = json::parse(reply);
    const json::Value* id = parsed ? parsed->get("id") : nullptr;
    return id && id->is_string() ? *id->as_string() : "";
  }
  std::string quoted(const fs::path& path) { return json::write(json::Value(path.string())); }
};

TEST_F(OutOfMemoryTest, ARequestThatRunsOutOfMemoryAnywhereReleasesEverythingItHeld) {
  const std::string job = id_of(
      answer(R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Frame","data":{},"updatedAt":""}})"));
  const std::string task =
      id_of(answer(R"({"type":"create_task","jobId":")" + job + R"(","name":"Cut","kind":"1d","settings":{}})"));
  const fs::path job_file = home_ / "frame.trevamorix";
  ASSERT_EQ(answer(R"({"type":"export_portable","entityId":")" + job + R"(","path":)" + quoted(job_file) + "}"),
            "null");

  // Each request writes in one transaction; `state` reads what it changed.
  struct Case {
    std::string request;
    std::string state;
  };
  const Case cases[] = {
      {R"({"type":"patch_rows","taskId":")" + task +
           R"(","revision":0,"patch":{"upserts":[)"
           R"({"id":"a","section":"parts","position":0,"data":{"length":5,"label":"Top rail, left"}},)"
           R"({"id":"b","section":"stock","position":1,"data":{"length":6000}}],"deletes":[]}})",
       R"({"type":"task","taskId":")" + task + R"("})"},
      {R"({"type":"import_portable","path":)" + quoted(job_file) + "}",
       R"({"type":"entities","kind":"job","query":"","offset":0,"limit":10})"},
  };
  for (const Case& c : cases) {
    for (long failing = 0;; ++failing) {
      const std::string before = answer(c.state);
      Request sent = request(c.request);
      allocations_before_failure = failing;
      auto reply = handle_request(*state_, std::move(sent));
      const bool ran_out = allocations_before_failure < 0;
      allocations_before_failure = -1;
      // Some allocations may fail without harm (tearing down a document falls back
      // to its members' destructors); the request then succeeds.
      if (reply) {
        EXPECT_NE(answer(c.state), before) << "allocation " << failing << " of " << c.request;
        if (!ran_out) break;
        continue;
      }
      EXPECT_TRUE(ran_out) << reply.error().message;
      EXPECT_EQ(reply.error().message, kOutOfMemoryFinishing) << "allocation " << failing << " of " << c.request;
      auto database = state_->database.lock();
      ASSERT_TRUE(database) << "allocation " << failing << " poisoned the database lock";
      EXPECT_NE(sqlite3_get_autocommit((*database)->conn.handle()), 0) << "allocation " << failing;
      database.reset();
      ASSERT_EQ(answer(c.state), before) << "allocation " << failing;
    }
  }
}

}  // namespace
}  // namespace trv::app::testing
