// Throughput and allocations of the common JSON layer: parse, the sorted and the
// inserted writer, and record reading from text, over two shapes:
//   - the runner's interim layout (2,000 placements, about 1.1 MiB), and
//   - a long linear list (100,000 cut rows, flat objects with short keys).
// A plain program: it prints MB/s (best of the repetitions) and allocations per call.
//
// Usage: json_bench [repetitions]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "trv/common/json.hpp"
#include "trv/common/record.hpp"
#include "interim_layout.hpp"

namespace {

// Every allocation of the program is counted; the figures read the difference
// around one call.
std::size_t g_allocations = 0;

}  // namespace

// Counts every call, including the default array forms, which call this function. A request of
// size zero is raised to one byte so that malloc returns a usable pointer.
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both deletes free what the counting new got from malloc. The sized form ignores the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

using namespace trv;
using trv::bench::layout_with;

namespace {

// One row of the cut list. Its members match the keys that cut_rows writes, and `note` is empty
// where the text holds null.
struct CutRow {
  std::string piece_id;
  std::string label;
  std::string material;
  double length = 0;
  std::int64_t quantity = 0;
  double angle_left = 0;
  double angle_right = 0;
  std::optional<std::string> note;
};

}  // namespace

// Maps each JSON key to its CutRow member, so that from_text can read a whole array of rows.
template <>
struct trv::json::RecordInfo<CutRow> {
  static constexpr std::string_view name = "CutRow";
  static constexpr auto fields = std::make_tuple(
      json::field("pieceId", &CutRow::piece_id), json::field("label", &CutRow::label),
      json::field("material", &CutRow::material), json::field("length", &CutRow::length),
      json::field("quantity", &CutRow::quantity), json::field("angleLeft", &CutRow::angle_left),
      json::field("angleRight", &CutRow::angle_right), json::field("note", &CutRow::note));
};

namespace {

// A cut list in the inserted order of its declaration, one note with escapes in ten.
std::string cut_rows(int rows) {
  // Writes the keys in declaration order. pieceId runs from PC-100000 upward, and row 1201 gets
  // length 350 + 1·1.25 = 351.25. Rows whose index is a multiple of ten carry a note with an
  // escaped quote, a tab and a backslash, and all other rows carry null.
  json::Writer out;
  out.begin_array();
  for (int i = 0; i < rows; ++i) {
    out.begin_object().key("pieceId").string("PC-" + std::to_string(100000 + i));
    out.key("label").string("Frame rail " + std::to_string(i % 97)).key("material").string("alu-6060-t66");
    out.key("length").number(350.0 + (i % 1200) * 1.25).key("quantity").integer(1 + i % 7);
    out.key("angleLeft").number(i % 2 ? 45.0 : 90.0).key("angleRight").number(90.0).key("note");
    if (i % 10 == 0)
      out.string("cut \"before\" drilling\tsee sheet\\2");
    else
      out.null();
    out.end_object();
  }
  out.end_array();
  return out.take();
}

struct Figures {
  double best_ms = 0;
  double median_ms = 0;
  std::size_t allocations = 0;
};

// Times `call`; `prepare` runs before each call, untimed.
Figures measure(int repetitions, const std::function<void()>& call, const std::function<void()>& prepare = [] {}) {
  // `prepare` runs outside both the clock and the allocation count. Only the last repetition's
  // allocation count is kept. The best time is the fastest entry and the median is entry size/2,
  // so 20 repetitions give entry 10.
  std::vector<double> millis;
  std::size_t allocations = 0;
  for (int i = 0; i < repetitions; ++i) {
    prepare();
    const std::size_t before = g_allocations;
    const auto begin = std::chrono::steady_clock::now();
    call();
    const auto end = std::chrono::steady_clock::now();
    allocations = g_allocations - before;
    millis.push_back(std::chrono::duration<double, std::milli>(end - begin).count());
  }
  std::sort(millis.begin(), millis.end());
  return {millis.front(), millis[millis.size() / 2], allocations};
}

void report(const char* what, std::size_t bytes, const Figures& f) {
  // Throughput comes from the best time: 1 MiB in 2 ms reports 500 MB/s.
  const double mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
  std::printf("%-34s %8.2f ms median %8.2f ms best %8.1f MB/s %10zu allocations\n", what, f.median_ms, f.best_ms,
              mb / (f.best_ms / 1000.0), f.allocations);
}

int run_shape(const char* name, const std::string& text, int repetitions, bool with_records) {
  std::printf("%s: %.1f KiB\n", name, text.size() / 1024.0);
  // Parses once, untimed, to get the value that the write timings use. A parse failure ends this
  // shape with status 1.
  auto parsed = json::parse(text);
  if (!parsed) {
    std::fprintf(stderr, "parse failed: %s\n", parsed.error().text().c_str());
    return 1;
  }
  const json::Value value = std::move(*parsed);
  // Collects the sizes of the results and prints them as a checksum, so the timed work is not
  // dropped.
  std::size_t sink = 0;

  // The parse timing includes the move into `kept`. `prepare` frees the previous value first, so
  // its release is not counted. The next timing swaps the two roles to time the release alone.
  std::optional<json::Value> kept;
  report("  parse", text.size(), measure(
                                      repetitions, [&] { kept = std::move(*json::parse(text)); },
                                      [&] { kept.reset(); }));
  report("  free the parsed value", text.size(),
         measure(repetitions, [&] { kept.reset(); }, [&] { kept = std::move(*json::parse(text)); }));
  report("  write sorted", text.size(),
         measure(repetitions, [&] { sink += json::write(value, json::KeyOrder::Sorted).size(); }));
  report("  write inserted", text.size(),
         measure(repetitions, [&] { sink += json::write(value, json::KeyOrder::Inserted).size(); }));
  // This timing also includes destroying the temporary parsed value.
  report("  parse + write sorted", text.size(), measure(repetitions, [&] {
           sink += json::write(*json::parse(text), json::KeyOrder::Sorted).size();
         }));
  // Only the flat cut list has a record type to read into.
  if (with_records) {
    report("  from_text<vector<CutRow>>", text.size(), measure(repetitions, [&] {
             auto rows = json::from_text<std::vector<CutRow>>(text);
             sink += rows ? rows->size() : 0;
           }));
    json::ReadOptions whole;
    whole.positions = false;
    report("  from_text (positions off)", text.size(), measure(repetitions, [&] {
             auto rows = json::from_text<std::vector<CutRow>>(text, whole);
             sink += rows ? rows->size() : 0;
           }));
  }
  // Checks that text written in inserted order parses and writes back to exactly the same text.
  if (json::write(*json::parse(json::write(value, json::KeyOrder::Inserted)), json::KeyOrder::Inserted) !=
      json::write(value, json::KeyOrder::Inserted)) {
    std::fprintf(stderr, "%s: the written text does not read back to itself\n", name);
    return 1;
  }
  std::printf("  (checksum %zu)\n", sink);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // A missing argument gives 20 repetitions, and a zero or unreadable argument gives 1.
  const int repetitions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  int status = 0;
  // The status becomes 1 if either shape fails its parse or its round trip.
  status |= run_shape("runner preview, 2,000 placements", layout_with(2000), repetitions, false);
  status |= run_shape("cut list, 100,000 rows", cut_rows(100000), repetitions, true);
  return status;
}
