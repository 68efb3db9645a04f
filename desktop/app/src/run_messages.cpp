/*
 * Builds the JSON texts and documents the runner sends and stores. progress_message writes a flat
 * message whose keys come in a fixed order, with an optional nested preview. keep_preview edits a
 * preview document in place so it can be stored as a stopped run's result.
 */
#include "run_messages.hpp"

#include "trv/common/build_info.hpp"

namespace trv::app::runner {

namespace {

// Written into every kept result's desktopEngine header.
constexpr std::string_view kEngineVersion = "0.1.0";
constexpr std::string_view kTimeLimitReason = "time_limit";
constexpr std::string_view kStoppedPartMessage = "Optimization was stopped before this part was placed.";
constexpr std::string_view kStoppedWarning =
    "Optimization was stopped by the user. This is the best validated layout saved so far; unplaced parts may "
    "still fit with more search time.";

}  // namespace

std::string progress_message(std::string_view run_id, std::string_view phase, std::uint64_t elapsed_ms,
                             std::string_view label, const json::Value* preview) {
  json::Writer out;
  out.begin_object();
  out.key("runId").string(run_id);
  out.key("phase").string(phase);
  out.key("elapsedMs").unsigned_integer(elapsed_ms);
  out.key("label").string(label);
  // Only the preview is written with sorted keys; the outer keys keep the order written here.
  if (preview) out.key("preview").value(*preview, json::KeyOrder::Sorted);
  out.end_object();
  return out.take();
}

json::Value keep_preview(json::Value preview) {
  json::Object* document = preview.as_object();
  if (document == nullptr) return preview;

  json::Value* solver = document->find("solver");
  // A `solver` that is missing or not an object is replaced by an empty object, which then gets
  // only the status.
  if (solver == nullptr || !solver->is_object()) solver = &document->set("solver", json::Object());
  solver->as_object()->set("status", std::string(kPhaseCancelled));

  document->set("stoppedEarly", true);

  json::Object engine;
  engine.push_back("runtime", std::string(build_info::kRuntime));
  engine.push_back("version", std::string(kEngineVersion));
  // Replaces any desktopEngine the worker wrote.
  document->set("desktopEngine", std::move(engine));

  // A missing or non-array `unplaced` is left untouched.
  if (json::Array* unplaced = document->find("unplaced") ? document->find("unplaced")->as_array() : nullptr) {
    for (json::Value& part : *unplaced) {
      json::Object* entry = part.as_object();
      if (entry == nullptr) continue;
      const json::Value* reason = entry->find("reason");
      // Only parts left for reason "time_limit" are changed; entries with other reasons, or with
      // none, keep theirs.
      if (reason == nullptr || !reason->is_string() || *reason->as_string() != kTimeLimitReason) continue;
      entry->set("reason", std::string(kPhaseCancelled));
      entry->set("message", std::string(kStoppedPartMessage));
    }
  }

  // The warning is added only to an existing array; no `warnings` member is created.
  if (json::Value* warnings = document->find("warnings"); warnings && warnings->is_array()) {
    warnings->as_array()->emplace_back(std::string(kStoppedWarning));
  }
  return preview;
}

}  // namespace trv::app::runner
