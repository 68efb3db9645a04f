// Material requirements of a job, or of one run's task: the stock lines its current
// cutting results consume, what is already reserved or cut for them, the free
// compatible inventory that covers the rest and what is left to purchase.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <unordered_set>

#include "pass.hpp"
#include "trv/common/unicode.hpp"
#include "trv/core/db.hpp"

namespace trv::core {

namespace {

// Returned when a scoped run belongs to another job or is not usable for its task.
constexpr std::string_view kOutdated =
    "Optimize the current task before planning materials. This result is outdated or is a reference plan.";
// Pieces fetched per result_summaries call.
constexpr std::int64_t kSummaryPage = 500;
// Passed as the limit to lots() so that one call returns all lots.
constexpr std::int64_t kAllLots = std::numeric_limits<std::int64_t>::max();

using json::member;

// Any non-string, numbers included, gives the fallback.
std::string text_or(const json::Value& value, std::string_view fallback) {
  const std::string* text = value.as_string();
  return text ? *text : std::string(fallback);
}

// Missing, non-numeric, NaN, infinite and negative values give nullopt. Zero is kept.
std::optional<double> finite_non_negative(const json::Value& value) {
  auto number = value.as_f64();
  if (!number || !std::isfinite(*number) || *number < 0) return std::nullopt;
  return number;
}

// A whole count, as an integer or as a double without fraction (the merged summary of
// a grouped linear run writes every sum as a double, 3.0 for three), that fits a
// signed 64-bit value.
std::optional<std::int64_t> whole_count(const json::Value& value) {
  if (value.is_integer()) return value.as_i64();
  auto number = value.is_double() ? value.as_f64() : std::nullopt;
  // 3.0 gives 3; 3.5 or a NaN gives nullopt.
  if (!number || !std::isfinite(*number) || std::trunc(*number) != *number) return std::nullopt;
  // 2^63 is the first double outside the range; every double below it converts exactly.
  if (*number < -9223372036854775808.0 || *number >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(*number);
}

// A decimal floating-point text as a whole: an optional sign, digits with an
// optional point and exponent, or inf, infinity and nan in any case.
std::optional<double> read_float(std::string_view text) {
  // std::from_chars does not take a leading '+', so one is dropped, but not before another sign.
  // "+2.5" reads as 2.5, while "+-3" and "++3" fail.
  if (text.size() > 1 && text.front() == '+' && text[1] != '-' && text[1] != '+') text.remove_prefix(1);
  // std::from_chars also accepts the nan(chars) form; rejecting '(' keeps only plain nan.
  if (text.find('(') != std::string_view::npos) return std::nullopt;
  double value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be used, so "3mm" gives nullopt.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// The parts of a sheet material group split at "::" from the right, at most three,
// rightmost first.
std::vector<std::string_view> group_parts_from_right(std::string_view group) {
  // Splits at most twice. "steel::S235::3" gives ["3","S235","steel"], "a::b::c::d" gives
  // ["d","c","a::b"], and text without "::" gives just itself.
  std::vector<std::string_view> parts;
  while (parts.size() < 2) {
    std::size_t at = group.rfind("::");
    if (at == std::string_view::npos) break;
    parts.push_back(group.substr(at + 2));
    group = group.substr(0, at);
  }
  parts.push_back(group);
  return parts;
}

// Two outline coordinates are equal when both are the same number or neither is a number.
bool same_coordinate(const json::Value& point, std::string_view axis, std::optional<double> expected) {
  const json::Value& coordinate = member(point, axis);
  // A non-numeric coordinate matches only when no number is expected.
  if (!coordinate.is_number()) return !expected;
  return expected && coordinate.as_f64() == *expected;
}

// A sheet row is plain stock when its outline is its own rectangle from the origin,
// without holes, and it is no remnant; anything else cannot simply be bought.
bool special_sheet(const json::Value& row, std::optional<double> width, std::optional<double> height) {
  if (member(row, "isRemnant").as_bool() == std::optional(true)) return true;
  const json::Value& geometry = member(row, "geometry");
  const json::Array* holes = member(geometry, "holes").as_array();
  const json::Array* outer = member(geometry, "outer").as_array();
  // Holes must be present and empty, and the outer ring must have exactly four points.
  if (holes == nullptr || !holes->empty() || outer == nullptr || outer->size() != 4) return true;
  const std::optional<double> zero = 0.0;
  // Corners are expected starting at the origin, then (width,0), (width,height) and (0,height).
  // The same rectangle starting elsewhere or wound the other way counts as special.
  const std::optional<double> corners[4][2] = {{zero, zero}, {width, zero}, {width, height}, {zero, height}};
  for (std::size_t i = 0; i < 4; ++i) {
    if (!same_coordinate((*outer)[i], "x", corners[i][0]) || !same_coordinate((*outer)[i], "y", corners[i][1])) {
      return true;
    }
  }
  return false;
}

// Trimmed and lowercased so that lines match regardless of case and surrounding spaces.
std::string folded(std::string_view text) { return unicode::to_lower(unicode::trim(text)); }

// An absent number becomes a JSON null in the line key.
json::Value optional_number(std::optional<double> number) { return number ? json::Value(*number) : json::Value(); }

// One task and the run whose result stands for it.
struct Contribution {
  // Replaced by the run's draftSettings when the run has them.
  Task task;  // with the settings the run was made with
  Run run;
  // Filled from run_input before any piece is counted.
  json::Value input{};
  // Piece ids of this run whose reservations are reserved or cut.
  std::unordered_set<std::string> committed{};  // pieces reserved or cut
  // Points into input. It stays valid only while this Contribution is neither moved nor given
  // another input.
  const json::Array* stock = nullptr;           // the input's stock or sheet rows
  // Keys are views of id strings inside input and depend on it the same way.
  std::unordered_map<std::string_view, const json::Value*> rows_by_id{};
  // Caches each definition's line, so its source row is turned into a line only once per
  // contribution.
  std::unordered_map<std::string, std::size_t> line_of_definition{};  // definition id -> line index
};

// One stock line while the answer is built.
struct Line {
  MaterialRequirement requirement;
  // Index into the contributions vector.
  std::size_t contribution;
  // Kept to test lots against with ensure_compatible.
  json::Value piece;  // the first planned piece of the line, to test lots against
  // The last contribution that added its task name; the maximum means none yet.
  std::size_t last_named = std::numeric_limits<std::size_t>::max();
};

// count must see every planned piece before allocate runs. allocate moves each line into the
// answer, so it runs once per builder.
class RequirementsBuilder {
 public:
  // Keeps a reference, so the answer must outlive the builder.
  explicit RequirementsBuilder(MaterialRequirements& answer) : answer_(answer) {}

  Result<void> count(std::vector<Contribution>& contributions, std::size_t index, const json::Value& piece) {
    Contribution& contribution = contributions[index];
    const bool linear = contribution.task.kind == "1d";
    // A run input without a stock or sheets array fails on its first piece.
    if (contribution.stock == nullptr) return fail("Missing source stock");

    auto definition = definition_id(piece, linear);
    if (!definition) return pass(definition);
    std::size_t line_index;
    if (auto known = contribution.line_of_definition.find(*definition);
        known != contribution.line_of_definition.end()) {
      line_index = known->second;
    } else {
      auto row = contribution.rows_by_id.find(*definition);
      if (row == contribution.rows_by_id.end()) return fail("Missing source stock");
      auto found = line_for(contribution, index, *row->second, piece);
      if (!found) return pass(found);
      line_index = *found;
      contribution.line_of_definition.emplace(std::move(*definition), line_index);
    }

    Line& line = lines_[line_index];
    // Skips the name search for consecutive pieces of one contribution. The search still keeps a
    // name from being listed twice when contributions interleave or tasks share a name.
    if (line.last_named != index) {
      line.last_named = index;
      auto& names = line.requirement.task_names;
      if (std::find(names.begin(), names.end(), contribution.task.name) == names.end()) {
        names.push_back(contribution.task.name);
      }
    }
    line.requirement.required += 1;
    const std::string* instance = member(piece, linear ? "stockInstanceId" : "sheetInstanceId").as_string();
    if (instance == nullptr) return fail("Missing stock instance");
    // A piece counts as committed only if its instance id is in this run's reserved or cut set.
    if (contribution.committed.contains(*instance)) line.requirement.committed += 1;
    return {};
  }

  // Shares the free lots out over the lines in the order they were first met, each
  // free piece to one line only.
  Result<void> allocate(const std::vector<Contribution>& contributions, const std::vector<Lot>& lots) {
    // Free stock is quantity minus reserved, floored at 0.
    std::vector<std::int64_t> free(lots.size());
    for (std::size_t i = 0; i < lots.size(); ++i) free[i] = std::max<std::int64_t>(lots[i].quantity - lots[i].reserved, 0);
    // Lines are in the order they were first met, so earlier lines get first pick of earlier lots.
    for (Line& line : lines_) {
      MaterialRequirement& requirement = line.requirement;
      const Contribution& contribution = contributions[line.contribution];
      // Committed pieces already have stock, so only the rest needs lots.
      std::int64_t need = requirement.required - requirement.committed;
      for (std::size_t i = 0; i < lots.size() && need > 0; ++i) {
        if (free[i] == 0) continue;
        // A lot is skipped when ensure_compatible fails for the line's first piece.
        if (!ensure_compatible(lots[i], contribution.task, contribution.input, line.piece)) continue;
        // With 5 free and a need of 8, 5 are taken, leaving the lot at 0 and the need at 3 for
        // later lots.
        std::int64_t take = std::min(free[i], need);
        requirement.available += take;
        free[i] -= take;
        need -= take;
      }
      requirement.to_purchase = need;
      if (need > 0 && requirement.special_stock) {
        answer_.warnings.push_back(requirement.label + " requires " + std::to_string(need) +
                                   " matching remnant or shaped stock pieces. Confirm a source or re-optimize "
                                   "using purchasable stock.");
      }
      // A need of 3 at a unit cost of 12.5 adds 37.5. Lines without a cost add their count to
      // unpriced_pieces instead.
      if (requirement.unit_cost) {
        answer_.known_purchase_cost += static_cast<double>(need) * *requirement.unit_cost;
      } else {
        answer_.unpriced_pieces += need;
      }
      answer_.lines.push_back(std::move(requirement));
    }
    return {};
  }

 private:
  // An explicit definition id comes first. Otherwise it falls back to stockInstanceId for both
  // kinds.
  static Result<std::string> definition_id(const json::Value& piece, bool linear) {
    if (const std::string* id = member(piece, linear ? "stockDefinitionId" : "sheetDefinitionId").as_string()) {
      return *id;
    }
    // An instance id is its definition id, "-" and a counter.
    const std::string* instance = member(piece, "stockInstanceId").as_string();
    // "bar-12-3" gives the definition "bar-12".
    std::size_t dash = instance ? instance->rfind('-') : std::string::npos;
    if (dash == std::string::npos) return fail("Missing stock definition");
    return instance->substr(0, dash);
  }

  // The line of a source row, made when it is first met.
  Result<std::size_t> line_for(const Contribution& contribution, std::size_t index, const json::Value& row,
                               const json::Value& piece) {
    MaterialRequirement requirement;
    requirement.kind = contribution.task.kind;
    requirement.unit_cost = finite_non_negative(member(row, "cost"));
    if (requirement.kind == "1d") {
      requirement.label = text_or(member(row, "label"), "Stock");
      // Grouped inputs carry a materialSpec on each row; otherwise the task settings hold the
      // material.
      const json::Value& spec = grouped(contribution.input) ? member(row, "materialSpec") : contribution.task.settings;
      requirement.material = text_or(member(spec, "material"), "generic");
      requirement.grade = text_or(member(spec, "grade"), "");
      requirement.profile = text_or(member(spec, "profile"), "");
      auto length = member(row, "length").as_f64();
      if (!length) return fail("Invalid stock length");
      // Scaled by unit_scale of the input's unit, which is "mm" when absent.
      requirement.length = *length * unit_scale(text_or(member(contribution.input, "unit"), "mm"));
    } else {
      requirement.label = text_or(member(row, "name"), "Stock");
      std::string group = text_or(member(row, "materialGroup"), "");
      auto parts = group_parts_from_right(group);
      // The rightmost part is the thickness when it parses as a number, scaled by the settings'
      // unit rather than the input's.
      if (auto thickness = read_float(parts[0])) {
        requirement.thickness = *thickness * unit_scale(text_or(member(contribution.task.settings, "unit"), "mm"));
      }
      if (parts.size() >= 2 && parts[1] != "unspecified") requirement.grade = std::string(parts[1]);
      // "steel::S235::3" gives thickness 3, grade S235 and material steel. With fewer than three
      // parts the whole group string is the material.
      requirement.material = parts.size() == 3 ? std::string(parts[2]) : group;
      auto width = member(row, "width").as_f64();
      if (!width) return fail("Invalid sheet width");
      // For sheets, length holds the row's width, unscaled, and width holds its height.
      requirement.length = *width;
      requirement.width = member(row, "height").as_f64();
      requirement.special_stock = special_sheet(row, width, requirement.width);
    }

    // Rows with equal keys share one line, even across tasks. Label and name are not part of the
    // key, so the first row's label is the one kept.
    json::Array key{json::Value(requirement.kind),
                    json::Value(folded(requirement.material)),
                    json::Value(folded(requirement.grade)),
                    json::Value(folded(requirement.profile)),
                    optional_number(requirement.thickness),
                    json::Value(requirement.length),
                    optional_number(requirement.width),
                    member(row, "geometry"),
                    optional_number(requirement.unit_cost),
                    json::Value(requirement.special_stock)};
    // The key's JSON text identifies the line. Only the first row met creates it, recording its
    // contribution and piece.
    auto [found, added] = line_by_key_.try_emplace(json::write(json::Value(std::move(key))), lines_.size());
    if (added) lines_.push_back(Line{std::move(requirement), index, piece});
    return found->second;
  }

  MaterialRequirements& answer_;
  std::vector<Line> lines_;
  std::unordered_map<std::string, std::size_t> line_by_key_;
};

std::string warning_unplaced(const std::string& task_name, std::int64_t count) {
  return task_name + ": " + std::to_string(count) +
         " unplaced parts are not covered by these stock quantities. Adjust stock and optimize again.";
}

}  // namespace

// The run must match the task's current revision, the task must not be superseded or cancelled,
// and the run must be approved, in production or completed.
bool usable(const Task& task, const Run& run) {
  return run.revision == task.revision && task.status != "superseded" && task.status != "cancelled" &&
         (run.status == "approved" || run.status == "in_production" || run.status == "completed");
}

// Only an integer groupingVersion of exactly 1 counts as grouped.
bool grouped(const json::Value& input) {
  const json::Value& version = member(input, "groupingVersion");
  return version.is_integer() && version.as_i64() == 1;
}

// Walks runs in the order given. A draft task takes the first usable run. Otherwise the first
// usable run that is approved or in production, or completed with reserved or cut pieces, wins. If
// none qualifies, the first usable run is used, or none at all.
Result<std::optional<Run>> counting_run(sql::Connection& conn, const Task& task, const std::vector<Run>& runs) {
  const Run* newest = nullptr;
  for (const Run& run : runs) {
    if (!usable(task, run)) continue;
    if (newest == nullptr) newest = &run;
    if (task.status == "draft") break;
    if (run.status == "approved" || run.status == "in_production") return run;
    auto reserved = conn.query_i64(
        "SELECT EXISTS(SELECT 1 FROM reservations WHERE run_id=?1 AND status IN ('reserved','cut'))", run.id);
    if (!reserved) return pass(reserved);
    // A completed run is chosen directly only while it still holds reserved or cut pieces.
    if (*reserved != 0) return run;
  }
  if (newest == nullptr) return std::nullopt;
  return *newest;
}

Result<MaterialRequirements> Database::material_requirements(std::string_view job_id,
                                                             const std::optional<std::string>& run_id) {
  auto job_name = conn.query_text("SELECT name FROM entities WHERE id=?1 AND kind='job'", job_id);
  if (!job_name) return pass(job_name);
  MaterialRequirements answer;
  answer.job_id = std::string(job_id);
  answer.job_name = std::move(*job_name);
  answer.generated_at = now();
  // Starts complete. It is cleared below for each task without a run, for unplaced parts, and when
  // nothing contributes.
  answer.complete = true;

  std::vector<Contribution> contributions;
  if (run_id) {
    auto scoped_run = run(*run_id);
    if (!scoped_run) return pass(scoped_run);
    auto scoped_task = task(scoped_run->task_id);
    if (!scoped_task) return pass(scoped_task);
    // The run must belong to this job and be usable for its task.
    if (scoped_task->job_id != job_id || !usable(*scoped_task, *scoped_run)) return fail(std::string(kOutdated));
    answer.scope_task_id = scoped_task->id;
    // A run-scoped answer tracks only its own task's revision.
    answer.task_revisions[scoped_task->id] = scoped_task->revision;
    contributions.push_back(Contribution{std::move(*scoped_task), std::move(*scoped_run)});
  } else {
    auto job_tasks = tasks(job_id);
    if (!job_tasks) return pass(job_tasks);
    for (Task& job_task : *job_tasks) {
      // Excluded tasks get no revision entry, matching the live count in
      // material_plan_inputs_changed.
      if (job_task.status == "superseded" || job_task.status == "cancelled") continue;
      // Recorded even when the task has no counting run, so a run that appears later can be
      // detected.
      answer.task_revisions[job_task.id] = job_task.revision;
      auto task_runs = runs(job_task.id);
      if (!task_runs) return pass(task_runs);
      auto counted = counting_run(conn, job_task, *task_runs);
      if (!counted) return pass(counted);
      if (*counted) {
        contributions.push_back(Contribution{std::move(job_task), std::move(**counted)});
      } else {
        answer.complete = false;
        answer.warnings.push_back(job_task.name + ": optimize the current inputs to include this task.");
      }
    }
  }
  // The answer is still returned, with no lines.
  if (contributions.empty()) {
    answer.complete = false;
    answer.warnings.push_back("No current cutting results are available.");
  }

  RequirementsBuilder builder(answer);
  for (std::size_t index = 0; index < contributions.size(); ++index) {
    Contribution& contribution = contributions[index];
    Task& counted_task = contribution.task;
    const Run& counted_run = contribution.run;
    const bool linear = counted_task.kind == "1d";
    // The settings the run was made with decide its materials and units.
    if (const json::Value* draft = counted_run.metadata.get("draftSettings"); draft && draft->is_object()) {
      counted_task.settings = *draft;
    }
    auto input = run_input(counted_run.id);
    if (!input) return pass(input);
    contribution.input = std::move(*input);
    // Points into the contribution, which stays in place because the vector is not resized after
    // this loop begins.
    contribution.stock = member(contribution.input, linear ? "stock" : "sheets").as_array();
    if (contribution.stock != nullptr) {
      for (const json::Value& row : *contribution.stock) {
        // try_emplace keeps the first row with a given id, and rows without a string id are
        // skipped.
        if (const std::string* id = member(row, "id").as_string()) contribution.rows_by_id.try_emplace(*id, &row);
      }
    }

    // Only this page's total is used, as the unplaced count.
    auto unplaced = result_page(counted_run.id, true, "", 0, 1);
    if (!unplaced) return pass(unplaced);
    if (unplaced->total > 0) {
      answer.complete = false;
      answer.warnings.push_back(warning_unplaced(counted_task.name, unplaced->total));
    }

    PlanningTask planning;
    planning.task_id = counted_task.id;
    planning.task_name = counted_task.name;
    planning.run_id = counted_run.id;
    planning.revision = counted_run.revision;
    planning.kind = counted_task.kind;
    planning.unplaced = unplaced->total;
    if (linear) {
      // A waste of 12.5 gives a utilization of 87.5.
      if (auto waste = member(counted_run.summary, "wastePercent").as_f64()) planning.utilization = 100 - *waste;
      // Empty when the count is not a whole number that fits.
      planning.reusable_offcuts = whole_count(member(counted_run.summary, "reusableOffcutCount"));
    } else {
      planning.utilization = member(counted_run.summary, "utilizationPercent").as_f64();
    }
    answer.tasks.push_back(std::move(planning));

    auto committed = conn.query_all("SELECT piece_id FROM reservations WHERE run_id=?1 AND status IN ('reserved','cut')",
                                    [](const sql::Statement& row) { return row.get_text(0); }, counted_run.id);
    if (!committed) return pass(committed);
    contribution.committed.insert(committed->begin(), committed->end());

    // A total of 1200 fetches offsets 0, 500 and 1000, then stops. An empty page also stops the
    // loop.
    for (std::int64_t offset = 0;; offset += kSummaryPage) {
      auto page = result_summaries(counted_run.id, "", offset, kSummaryPage);
      if (!page) return pass(page);
      if (page->items.empty()) break;
      for (const json::Value& piece : page->items) {
        if (auto counted = builder.count(contributions, index, piece); !counted) return pass(counted);
      }
      if (offset + kSummaryPage >= page->total) break;
    }
  }

  // Lots are shared out only after every contribution is counted, so lines from different tasks
  // draw on the same free stock.
  auto lots_page = lots("", 0, kAllLots);
  if (!lots_page) return pass(lots_page);
  if (auto allocated = builder.allocate(contributions, lots_page->items); !allocated) return pass(allocated);
  // A very large need times unit cost can reach infinity; such a total is rejected.
  if (!std::isfinite(answer.known_purchase_cost)) return fail("The estimated purchase cost is too large.");
  return answer;
}

}  // namespace trv::core
