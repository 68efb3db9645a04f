/*
 * Defines the payload record of every data request, gathers them into the Request variant, lists
 * each alternative's tag in kRequestTags and tells the JSON reader, through one RecordInfo
 * specialization per payload, which key fills which member. read_request turns a parsed value into
 * a Request under request_read_options, so the caller must parse with repeated keys kept for
 * duplicate fields to be caught. One request is thus described in three places, its alternative's
 * position, its tag at that same position and its field list, and adding or moving one means
 * changing all three together.
 */
#pragma once
// The data request of the page command `command`: one of 56 variants, named by the
// member "type" (object form) or by the first element (array form). Each variant's
// payload is a record whose fields are read strictly, in declaration order for the
// array form; the reader's texts name a variant as "Request::<UpperCamelTag>".
#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "trv/common/json.hpp"
#include "trv/common/record.hpp"
#include "trv/common/records.hpp"
#include "trv/core/model.hpp"

namespace trv::app {

namespace requests {

// Records, settings and the dashboard.
struct Entities {
  // Each payload member is filled from the lower camel case key named in its TRV_REQUEST_PAYLOAD
  // entry at the end of this file, parent_id from "parentId" for example, and every field list
  // there follows its struct's member order, which is the order of the array form.
  std::string kind;
  std::string query;
  std::int64_t offset = 0;
  std::int64_t limit = 0;
  // The std::optional members can stand without a value, unlike the plain strings beside them,
  // whose empty text is still a value; the same holds for run_id, task_id, summary_only and the
  // Production filters below.
  std::optional<std::string> parent_id;
};
struct Entity {
  std::string entity_id;
};
struct SaveEntity {
  core::Entity entity;
};
struct DeleteCustomer {
  std::string customer_id;
};
struct DeleteProject {
  std::string project_id;
};
struct DeleteJob {
  std::string job_id;
};
struct FinishJob {
  std::string job_id;
};
// Dashboard, Settings, InventoryOptions and Info have no members: their TRV_REQUEST_PAYLOAD uses
// pass no field entries, so their fields tuple is empty and the tag alone selects them.
struct Dashboard {};
struct Settings {};
struct SetSetting {
  std::string key;
  // Kept as a json::Value, so the record does not fix the shape of the setting's value; whatever
  // the page sends under "value" is handed on as it is.
  json::Value value;
};

// Tasks, rows and attachments.
struct Tasks {
  std::string job_id;
};
struct Task {
  std::string task_id;
};
struct DeleteTask {
  std::string task_id;
};
struct CreateTask {
  std::string job_id;
  std::string name;
  std::string kind;
  // Like SetSetting's value, settings is any JSON value; this record does not check its shape
  // against kind.
  json::Value settings;
};
struct Rows {
  std::string task_id;
  std::string section;
  std::string query;
  std::int64_t offset = 0;
  std::int64_t limit = 0;
};
struct PatchRows {
  std::string task_id;
  core::RowPatch patch;
  std::int64_t revision = 0;
};
struct Snapshot {
  std::string task_id;
};
struct RowsByIds {
  std::string task_id;
  // Read from a JSON array of strings; an empty array gives an empty vector and no further check
  // is made on it here.
  std::vector<std::string> ids;
};
struct AddAttachment {
  std::string task_id;
  std::string name;
  // The attachment's bytes as base64 text; nothing in this record decodes or checks the encoding,
  // so a malformed text only fails wherever it is decoded.
  std::string base64;
  json::Value report;
};

// Runs and stored results.
struct Runs {
  std::string task_id;
};
struct Run {
  std::string run_id;
};
struct RunInput {
  std::string run_id;
};
struct ResultPiece {
  std::string run_id;
  std::string piece_id;
};
struct ResultStockUsage {
  std::string run_id;
};
struct ResultPage {
  std::string run_id;
  bool unplaced = false;
  std::string query;
  std::int64_t offset = 0;
  std::int64_t limit = 0;
  // An optional bool has three states, unset, true and false, so a request can leave summaryOnly
  // out where unplaced must be given.
  std::optional<bool> summary_only;
};
struct CompleteResult {
  std::string run_id;
};

// Material plans.
struct MaterialRequirements {
  std::string job_id;
  std::optional<std::string> run_id;
};
struct SaveMaterialPlan {
  std::string job_id;
  std::optional<std::string> run_id;
  std::string name;
  // A list of run ids read from "expectedRunIds"; duplicates and an empty list are both accepted
  // by the record itself.
  std::vector<std::string> expected_run_ids;
};
struct MaterialPlans {
  std::string job_id;
  std::optional<std::string> task_id;
  std::int64_t offset = 0;
  std::int64_t limit = 0;
};
struct MaterialPlan {
  std::string plan_id;
};

// Stock.
struct Lots {
  std::string query;
  std::int64_t offset = 0;
  std::int64_t limit = 0;
};
struct InventoryOptions {};
struct ReceiveStock {
  // ReceiveStock and UpdateStock have the same members and the same keys; only the tag,
  // "receive_stock" or "update_stock", tells them apart.
  trv::Lot lot;
  std::string reason;
};
struct ImportStock {
  std::vector<trv::Lot> lots;
  std::string reason;
};
struct UpdateStock {
  trv::Lot lot;
  std::string reason;
};
struct DeleteStock {
  std::string lot_id;
};
struct AdjustStock {
  std::string lot_id;
  // A signed 64-bit value, so a negative delta can be sent as well as a positive one.
  std::int64_t delta = 0;
  std::string reason;
};
struct Movements {
  std::string lot_id;
};

// Production.
struct ApproveRun {
  std::string run_id;
  std::vector<trv::Allocation> allocations;
};
struct Production {
  std::int64_t offset = 0;
  std::int64_t limit = 0;
  std::optional<std::string> customer_id;
  std::optional<std::string> project_id;
  std::optional<std::string> job_id;
};
struct ProductionRemnants {
  std::string run_id;
  std::string piece_id;
};
struct RecordCut {
  std::string run_id;
  std::string piece_id;
  std::string operation_id;
  // RecordCut and ConfirmRemnants share their four keys in the same order; a page that sends the
  // wrong tag gets the other request with no error from the reader.
  std::vector<trv::Remnant> remnants;
};
struct ConfirmRemnants {
  std::string run_id;
  std::string piece_id;
  std::string operation_id;
  std::vector<trv::Remnant> remnants;
};
struct ReleaseTask {
  std::string task_id;
  // The only member beside task_id; both values of cancel arrive under the one "release_task" tag.
  bool cancel = false;
};
struct ReplanRemaining {
  std::string task_id;
};

// Backups, portable files, export sessions and file access, information.
struct Backup {
  // Paths here are plain std::string texts, not std::filesystem::path, kept exactly as the page
  // sent them.
  std::string path;
};
struct Restore {
  std::string path;
};
struct ExportPortable {
  std::string entity_id;
  std::string path;
};
struct ImportPortable {
  std::string path;
};
struct BeginExport {
  std::string path;
};
struct WriteExportChunk {
  // The key of AppState::exports under which the session that begin_export opened is filed;
  // write_export_chunk, finish_export and cancel_export reach that session only through this text.
  std::string export_id;
  std::string base64;
};
struct FinishExport {
  std::string export_id;
};
struct CancelExport {
  std::string export_id;
};
struct ReadFile {
  std::string path;
};
struct WriteFile {
  std::string path;
  std::string base64;
};
struct Info {};

}  // namespace requests

// The variants in declaration order: the order of kRequestTags, of the reader's
// "unknown variant" list and of dispatch.
using Request = std::variant<
    requests::Entities, requests::Entity, requests::SaveEntity, requests::DeleteCustomer, requests::DeleteProject,
    requests::DeleteJob, requests::Tasks, requests::Task, requests::DeleteTask, requests::CreateTask, requests::Rows,
    requests::PatchRows, requests::Snapshot, requests::Runs, requests::Run, requests::RunInput, requests::RowsByIds,
    requests::ResultPiece, requests::ResultStockUsage, requests::ResultPage, requests::CompleteResult,
    requests::MaterialRequirements, requests::SaveMaterialPlan, requests::MaterialPlans, requests::MaterialPlan,
    requests::Lots, requests::InventoryOptions, requests::ReceiveStock, requests::ImportStock, requests::UpdateStock,
    requests::DeleteStock, requests::AdjustStock, requests::Movements, requests::ApproveRun, requests::Production,
    requests::ProductionRemnants, requests::RecordCut, requests::ConfirmRemnants, requests::ReleaseTask,
    requests::ReplanRemaining, requests::Settings, requests::SetSetting, requests::Backup, requests::Restore,
    requests::ExportPortable, requests::ImportPortable, requests::BeginExport, requests::WriteExportChunk,
    requests::FinishExport, requests::CancelExport, requests::ReadFile, requests::WriteFile, requests::AddAttachment,
    requests::Info, requests::Dashboard, requests::FinishJob>;

// Position i names alternative i of Request, not the struct declaration order above: index 0
// "entities" is requests::Entities, index 54 "dashboard" is requests::Dashboard and index 55
// "finish_job" is requests::FinishJob, although both structs are declared near the top.
inline constexpr std::array<std::string_view, 56> kRequestTags = {
    "entities",           "entity",                "save_entity",          "delete_customer",
    "delete_project",     "delete_job",            "tasks",                "task",
    "delete_task",        "create_task",           "rows",                 "patch_rows",
    "snapshot",           "runs",                  "run",                  "run_input",
    "rows_by_ids",        "result_piece",          "result_stock_usage",   "result_page",
    "complete_result",    "material_requirements", "save_material_plan",   "material_plans",
    "material_plan",      "lots",                  "inventory_options",    "receive_stock",
    "import_stock",       "update_stock",          "delete_stock",         "adjust_stock",
    "movements",          "approve_run",           "production",           "production_remnants",
    "record_cut",         "confirm_remnants",      "release_task",         "replan_remaining",
    "settings",           "set_setting",           "backup",               "restore",
    "export_portable",    "import_portable",       "begin_export",         "write_export_chunk",
    "finish_export",      "cancel_export",         "read_file",            "write_file",
    "add_attachment",     "info",                  "dashboard",            "finish_job"};
// This checks only that the counts agree: two tags swapped, or a tag put in the wrong place, still
// compile and would make one request read under another's name.
static_assert(kRequestTags.size() == std::variant_size_v<Request>);

// How request values are read: no positions, and a declared key given twice is
// refused with "duplicate field `x`". The value must come from json::parse with
// json::RepeatedKeys::Kept so that repeated keys are still there to be seen.
json::ReadOptions request_read_options();

// Reads a request; the error is the reader's text, without the command's prefix.
std::expected<Request, std::string> read_request(const json::Value& request);

// The tag of a request's variant.
std::string_view request_tag(const Request& request);

}  // namespace trv::app

// Specializes trv::json::RecordInfo for one payload type: R lets the field list write &R::member,
// name is the type's own spelling and expecting is the text the reader shows for that variant. It
// is written at global scope with fully qualified names, as C++17 allows for an explicit
// specialization, and the variadic part becomes the fields tuple.
#define TRV_REQUEST_PAYLOAD(Type, ...)                                                      \
  template <>                                                                               \
  struct trv::json::RecordInfo<trv::app::requests::Type> {                                  \
    using R = trv::app::requests::Type;                                                     \
    static constexpr std::string_view name = #Type;                                         \
    static constexpr std::string_view expecting = "struct variant Request::" #Type;        \
    static constexpr auto fields = std::make_tuple(__VA_ARGS__);                            \
  };

// One use per payload type; a payload added to Request without a use here has no RecordInfo, and a
// use with no field entries, as for Dashboard, gives an empty tuple.
TRV_REQUEST_PAYLOAD(Entities, field("kind", &R::kind), field("query", &R::query), field("offset", &R::offset),
                    field("limit", &R::limit), field("parentId", &R::parent_id))
TRV_REQUEST_PAYLOAD(Entity, field("entityId", &R::entity_id))
TRV_REQUEST_PAYLOAD(SaveEntity, field("entity", &R::entity))
TRV_REQUEST_PAYLOAD(DeleteCustomer, field("customerId", &R::customer_id))
TRV_REQUEST_PAYLOAD(DeleteProject, field("projectId", &R::project_id))
TRV_REQUEST_PAYLOAD(DeleteJob, field("jobId", &R::job_id))
TRV_REQUEST_PAYLOAD(FinishJob, field("jobId", &R::job_id))
TRV_REQUEST_PAYLOAD(Dashboard)
TRV_REQUEST_PAYLOAD(Settings)
TRV_REQUEST_PAYLOAD(SetSetting, field("key", &R::key), field("value", &R::value))
TRV_REQUEST_PAYLOAD(Tasks, field("jobId", &R::job_id))
TRV_REQUEST_PAYLOAD(Task, field("taskId", &R::task_id))
TRV_REQUEST_PAYLOAD(DeleteTask, field("taskId", &R::task_id))
TRV_REQUEST_PAYLOAD(CreateTask, field("jobId", &R::job_id), field("name", &R::name), field("kind", &R::kind),
                    field("settings", &R::settings))
TRV_REQUEST_PAYLOAD(Rows, field("taskId", &R::task_id), field("section", &R::section), field("query", &R::query),
                    field("offset", &R::offset), field("limit", &R::limit))
TRV_REQUEST_PAYLOAD(PatchRows, field("taskId", &R::task_id), field("patch", &R::patch),
                    field("revision", &R::revision))
TRV_REQUEST_PAYLOAD(Snapshot, field("taskId", &R::task_id))
TRV_REQUEST_PAYLOAD(RowsByIds, field("taskId", &R::task_id), field("ids", &R::ids))
TRV_REQUEST_PAYLOAD(AddAttachment, field("taskId", &R::task_id), field("name", &R::name),
                    field("base64", &R::base64), field("report", &R::report))
TRV_REQUEST_PAYLOAD(Runs, field("taskId", &R::task_id))
TRV_REQUEST_PAYLOAD(Run, field("runId", &R::run_id))
TRV_REQUEST_PAYLOAD(RunInput, field("runId", &R::run_id))
TRV_REQUEST_PAYLOAD(ResultPiece, field("runId", &R::run_id), field("pieceId", &R::piece_id))
TRV_REQUEST_PAYLOAD(ResultStockUsage, field("runId", &R::run_id))
TRV_REQUEST_PAYLOAD(ResultPage, field("runId", &R::run_id), field("unplaced", &R::unplaced),
                    field("query", &R::query), field("offset", &R::offset), field("limit", &R::limit),
                    field("summaryOnly", &R::summary_only))
TRV_REQUEST_PAYLOAD(CompleteResult, field("runId", &R::run_id))
TRV_REQUEST_PAYLOAD(MaterialRequirements, field("jobId", &R::job_id), field("runId", &R::run_id))
TRV_REQUEST_PAYLOAD(SaveMaterialPlan, field("jobId", &R::job_id), field("runId", &R::run_id),
                    field("name", &R::name), field("expectedRunIds", &R::expected_run_ids))
TRV_REQUEST_PAYLOAD(MaterialPlans, field("jobId", &R::job_id), field("taskId", &R::task_id),
                    field("offset", &R::offset), field("limit", &R::limit))
TRV_REQUEST_PAYLOAD(MaterialPlan, field("planId", &R::plan_id))
TRV_REQUEST_PAYLOAD(Lots, field("query", &R::query), field("offset", &R::offset), field("limit", &R::limit))
TRV_REQUEST_PAYLOAD(InventoryOptions)
TRV_REQUEST_PAYLOAD(ReceiveStock, field("lot", &R::lot), field("reason", &R::reason))
TRV_REQUEST_PAYLOAD(ImportStock, field("lots", &R::lots), field("reason", &R::reason))
TRV_REQUEST_PAYLOAD(UpdateStock, field("lot", &R::lot), field("reason", &R::reason))
TRV_REQUEST_PAYLOAD(DeleteStock, field("lotId", &R::lot_id))
TRV_REQUEST_PAYLOAD(AdjustStock, field("lotId", &R::lot_id), field("delta", &R::delta),
                    field("reason", &R::reason))
TRV_REQUEST_PAYLOAD(Movements, field("lotId", &R::lot_id))
TRV_REQUEST_PAYLOAD(ApproveRun, field("runId", &R::run_id), field("allocations", &R::allocations))
TRV_REQUEST_PAYLOAD(Production, field("offset", &R::offset), field("limit", &R::limit),
                    field("customerId", &R::customer_id), field("projectId", &R::project_id),
                    field("jobId", &R::job_id))
TRV_REQUEST_PAYLOAD(ProductionRemnants, field("runId", &R::run_id), field("pieceId", &R::piece_id))
TRV_REQUEST_PAYLOAD(RecordCut, field("runId", &R::run_id), field("pieceId", &R::piece_id),
                    field("operationId", &R::operation_id), field("remnants", &R::remnants))
TRV_REQUEST_PAYLOAD(ConfirmRemnants, field("runId", &R::run_id), field("pieceId", &R::piece_id),
                    field("operationId", &R::operation_id), field("remnants", &R::remnants))
TRV_REQUEST_PAYLOAD(ReleaseTask, field("taskId", &R::task_id), field("cancel", &R::cancel))
TRV_REQUEST_PAYLOAD(ReplanRemaining, field("taskId", &R::task_id))
TRV_REQUEST_PAYLOAD(Backup, field("path", &R::path))
TRV_REQUEST_PAYLOAD(Restore, field("path", &R::path))
TRV_REQUEST_PAYLOAD(ExportPortable, field("entityId", &R::entity_id), field("path", &R::path))
TRV_REQUEST_PAYLOAD(ImportPortable, field("path", &R::path))
TRV_REQUEST_PAYLOAD(BeginExport, field("path", &R::path))
TRV_REQUEST_PAYLOAD(WriteExportChunk, field("exportId", &R::export_id), field("base64", &R::base64))
TRV_REQUEST_PAYLOAD(FinishExport, field("exportId", &R::export_id))
TRV_REQUEST_PAYLOAD(CancelExport, field("exportId", &R::export_id))
TRV_REQUEST_PAYLOAD(ReadFile, field("path", &R::path))
TRV_REQUEST_PAYLOAD(WriteFile, field("path", &R::path), field("base64", &R::base64))
TRV_REQUEST_PAYLOAD(Info)

#undef TRV_REQUEST_PAYLOAD
