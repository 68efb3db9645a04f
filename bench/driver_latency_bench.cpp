// Round-trip latency of data requests through trevamorix-driver, the way a test
// script or a host sees it: a page of 100 rows among 100,000, a save of 500 upserted
// rows, the snapshot of a task with 10,000 rows, and one 512 KiB export chunk in
// Base64. Prints p50 and p95 per request; asserts nothing.
//
//   driver_latency_bench [path of trevamorix-driver]
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "driver_client.hpp"
#include "trv/common/base64.hpp"

namespace {

namespace fs = std::filesystem;
using trv::driver::client::Answer;
using trv::driver::client::DriverProcess;
using trv::driver::client::TempDir;
using trv::driver::client::quoted;
using Clock = std::chrono::steady_clock;

// Reads the answer's success text as JSON, or as null when there is none, and takes its string
// "id". When that is missing or not a string, it prints the answer's error text and ends the
// program with status 1.
std::string id_of(const Answer& answer) {
  auto parsed = trv::json::parse(answer.ok.value_or("null"));
  if (!parsed || !parsed->get("id") || !parsed->get("id")->is_string()) {
    std::fprintf(stderr, "unexpected answer: %s\n", answer.err.c_str());
    std::exit(1);
  }
  return *parsed->get("id")->as_string();
}

// Ends the program with status 1 when the request failed. Otherwise it hands the answer back, so
// calls can be chained into id_of or read through `.ok`.
Answer checked(const Answer& answer) {
  if (!answer.ok) {
    std::fprintf(stderr, "request failed: %s\n", answer.err.c_str());
    std::exit(1);
  }
  return answer;
}

// Builds a JSON array of `count` part rows numbered from `first`. Row n gets id "r<n>", position n
// and length 100 + n % 3000. For example, upserts(5000, 2) yields r5000 and r5001 with lengths
// 2100 and 2101.
std::string upserts(int first, int count) {
  std::string out = "[";
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ',';
    const int n = first + i;
    out += R"({"id":"r)" + std::to_string(n) + R"(","section":"parts","position":)" + std::to_string(n) +
           R"(,"data":{"label":"Part )" + std::to_string(n) + R"(","length":)" + std::to_string(100 + n % 3000) +
           R"(,"quantity":2,"material":"steel"}})";
  }
  return out + "]";
}

// Fills a task with `rows` rows in saves of 5,000; answers the task's revision.
long fill(DriverProcess& driver, const std::string& task, int rows) {
  // Each save is sent with the current revision, and the loop then adds one to it. This relies on
  // every save advancing the task's revision by exactly one. Every save carries 5,000 rows, so a
  // `rows` value that is not a multiple of 5,000 rounds up to a full last save. fill(…, 100000)
  // sends 20 saves and answers 20.
  long revision = 0;
  for (int first = 0; first < rows; first += 5000, ++revision) {
    checked(driver.request(R"({"type":"patch_rows","taskId":)" + quoted(task) + R"(,"revision":)" +
                           std::to_string(revision) + R"(,"patch":{"upserts":)" + upserts(first, 5000) +
                           R"(,"deletes":[]}})"));
  }
  return revision;
}

// Times each call of `send`, sorts the samples and picks the entry at index q·(n−1), truncated.
// With 200 samples, p50 is entry 99 and p95 is entry 189. `samples` must be at least one, because
// `ms.size() - 1` is taken unchecked.
template <class Send>
void measure(const char* name, int samples, Send send) {
  std::vector<double> ms;
  for (int i = 0; i < samples; ++i) {
    auto start = Clock::now();
    send(i);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  auto at = [&](double q) { return ms[static_cast<std::size_t>(q * static_cast<double>(ms.size() - 1))]; };
  std::printf("%-34s samples %4d   p50 %8.3f ms   p95 %8.3f ms\n", name, samples, at(0.5), at(0.95));
}

}  // namespace

int main(int argc, char** argv) {
  // TRV_DRIVER is the build's default driver path, used when no argument is given.
  const std::string program = argc > 1 ? argv[1] : TRV_DRIVER;
  TempDir home;
  // All of the driver's data goes under the temporary home, and its error output goes to a file
  // there.
  DriverProcess driver(program, {{"XDG_DATA_HOME", (home / "data").string()}}, home / "stderr.txt");

  const std::string job = id_of(checked(driver.request(
      R"({"type":"save_entity","entity":{"id":"","kind":"job","name":"Bench","data":{},"updatedAt":""}})")));
  auto make_task = [&](const char* name) {
    return id_of(checked(driver.request(R"({"type":"create_task","jobId":)" + quoted(job) + R"(,"name":")" + name +
                                        R"(","kind":"1d","settings":{}})")));
  };
  // The "saves" task is left empty, so the timed saves below start at revision 0.
  const std::string big = make_task("100,000 rows");
  const std::string medium = make_task("10,000 rows");
  const std::string saves = make_task("saves");
  fill(driver, big, 100000);
  fill(driver, medium, 10000);

  // A fixed seed makes the row offsets the same on every run.
  std::mt19937 random(7);
  measure("rows (100 of 100,000)", 200, [&](int) {
    // The largest offset is 99,900, so every page of 100 lies inside the 100,000 rows.
    const int offset = std::uniform_int_distribution<int>(0, 99900)(random);
    checked(driver.request(R"({"type":"rows","taskId":)" + quoted(big) + R"(,"section":"parts","query":"","offset":)" +
                           std::to_string(offset) + R"(,"limit":100})"));
  });
  // Sample i sends revision i, which matches the number of saves made so far on the empty task. It
  // also uses fresh ids: sample 3 inserts r1500 through r1999 at revision 3.
  measure("patch_rows (500 upserts)", 100, [&](int i) {
    checked(driver.request(R"({"type":"patch_rows","taskId":)" + quoted(saves) + R"(,"revision":)" +
                           std::to_string(i) + R"(,"patch":{"upserts":)" + upserts(i * 500, 500) +
                           R"(,"deletes":[]}})"));
  });
  measure("snapshot (10,000 rows)", 30, [&](int) {
    checked(driver.request(R"({"type":"snapshot","taskId":)" + quoted(medium) + "}"));
  });

  // The chunk is filled with a repeating byte pattern, (i·131 + 7) mod 256. It is encoded once,
  // outside every timing.
  std::vector<std::uint8_t> chunk(512 * 1024);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 131 + 7);
  const std::string base64 = trv::base64::encode(chunk);
  // The success text is used as it stands, without quoting, in the later requests. It is therefore
  // already a JSON value.
  const std::string export_id =
      *checked(driver.request(R"({"type":"begin_export","path":)" + quoted((home / "export.bin").string()) + "}")).ok;
  // All 50 chunks go to the same open export, which is finished once afterwards.
  measure("write_export_chunk (512 KiB)", 50, [&](int) {
    checked(driver.request(R"({"type":"write_export_chunk","exportId":)" + export_id + R"(,"base64":")" + base64 +
                           "\"}"));
  });
  checked(driver.request(R"({"type":"finish_export","exportId":)" + export_id + "}"));

  // Whole writes, each with its checks, temporary file, sync and rename.
  const fs::path folder = home / "writes";
  fs::create_directories(folder);
  // Every sample overwrites the same file.
  measure("write_file (512 KiB)", 50, [&](int) {
    checked(driver.request(R"({"type":"write_file","path":)" + quoted((folder / "whole.bin").string()) +
                           R"(,"base64":")" + base64 + "\"}"));
  });
  // Each sample times a complete session: begin, one chunk, finish.
  measure("export session (one 512 KiB chunk)", 50, [&](int) {
    const std::string id =
        *checked(driver.request(R"({"type":"begin_export","path":)" + quoted((folder / "session.bin").string()) + "}"))
             .ok;
    checked(driver.request(R"({"type":"write_export_chunk","exportId":)" + id + R"(,"base64":")" + base64 + "\"}"));
    checked(driver.request(R"({"type":"finish_export","exportId":)" + id + "}"));
  });
  measure("export_portable (one job)", 10, [&](int) {
    checked(driver.request(R"({"type":"export_portable","entityId":)" + quoted(job) + R"(,"path":)" +
                           quoted((folder / "job.json").string()) + "}"));
  });
  // Each sample backs up into a new folder b<i>. The size printed below is the size of the first
  // one, b0.
  measure("backup (new folder each time)", 10, [&](int i) {
    checked(driver.request(R"({"type":"backup","path":)" +
                           quoted((folder / ("b" + std::to_string(i)) / "copy.sqlite").string()) + "}"));
  });
  std::printf("backup size: %.1f MB\n", static_cast<double>(fs::file_size(folder / "b0" / "copy.sqlite")) / 1e6);
  // The program's exit status is whatever the driver's finish reports.
  return driver.finish();
}
