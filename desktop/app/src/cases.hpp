#pragma once
// One case of handle_request per request variant. Each runs with the database
// locked by the frame, calls its operation with the payload's fields unchanged and
// turns the outcome into the reply value. A family of requests lives in one file
// (cases_<family>.cpp).
#include <string>
#include <variant>

#include "trv/app/app_state.hpp"
#include "trv/app/file_destination.hpp"
#include "trv/app/handle_request.hpp"
#include "trv/app/request.hpp"

namespace trv::app::cases {

struct Context {
  AppState& state;
  core::Database& db;
  // The content of the file that read_file or import_portable names, read before the
  // frame took the database lock (see read_before_lock).
  std::optional<Result<std::vector<std::uint8_t>>> file_content = std::nullopt;
};

// What a case answers: a value, which is written with sorted keys once the database
// is free again, or, for the largest lists, that text written as the rows are read.
using Reply = Result<app::Reply>;

// cases_records.cpp
Reply run(Context&, requests::Entities&);
Reply run(Context&, requests::Entity&);
Reply run(Context&, requests::SaveEntity&);
Reply run(Context&, requests::DeleteCustomer&);
Reply run(Context&, requests::DeleteProject&);
Reply run(Context&, requests::DeleteJob&);
Reply run(Context&, requests::FinishJob&);
Reply run(Context&, requests::Dashboard&);
Reply run(Context&, requests::Settings&);
Reply run(Context&, requests::SetSetting&);

// cases_tasks.cpp
Reply run(Context&, requests::Tasks&);
Reply run(Context&, requests::Task&);
Reply run(Context&, requests::DeleteTask&);
Reply run(Context&, requests::CreateTask&);
Reply run(Context&, requests::Rows&);
Reply run(Context&, requests::PatchRows&);
Reply run(Context&, requests::Snapshot&);
Reply run(Context&, requests::RowsByIds&);
Reply run(Context&, requests::AddAttachment&);

// cases_runs.cpp
Reply run(Context&, requests::Runs&);
Reply run(Context&, requests::Run&);
Reply run(Context&, requests::RunInput&);
Reply run(Context&, requests::ResultPiece&);
Reply run(Context&, requests::ResultPage&);
Reply run(Context&, requests::CompleteResult&);
Reply run(Context&, requests::ResultStockUsage&);

// cases_files.cpp
// Reads the file of a request that reads one (read_file, import_portable); nothing
// for any other request. The frame calls it before it takes the database lock, so a
// slow disk holds up no other request.
std::optional<Result<std::vector<std::uint8_t>>> read_before_lock(const Request&);
// The place a write renames over (see open_write_place); refuses with `refusal` a
// destination that names the live database, a file SQLite keeps beside it or another
// of the program's own files (own_files.hpp).
Result<WritePlace> write_place(Context&, const std::filesystem::path& destination,
                               MissingFolders missing = MissingFolders::Fail,
                               std::string_view refusal = kChooseDifferentFileLocation);
Reply run(Context&, requests::BeginExport&);
Reply run(Context&, requests::WriteExportChunk&);
Reply run(Context&, requests::FinishExport&);
Reply run(Context&, requests::CancelExport&);
Reply run(Context&, requests::ReadFile&);
Reply run(Context&, requests::WriteFile&);

// cases_backup.cpp
Reply run(Context&, requests::Backup&);
Reply run(Context&, requests::Restore&);
Reply run(Context&, requests::Info&);

// cases_stock.cpp
Reply run(Context&, requests::Lots&);
Reply run(Context&, requests::InventoryOptions&);
Reply run(Context&, requests::ReceiveStock&);
Reply run(Context&, requests::ImportStock&);
Reply run(Context&, requests::UpdateStock&);
Reply run(Context&, requests::DeleteStock&);
Reply run(Context&, requests::AdjustStock&);
Reply run(Context&, requests::Movements&);

// cases_production.cpp
Reply run(Context&, requests::ApproveRun&);
Reply run(Context&, requests::Production&);
Reply run(Context&, requests::ProductionRemnants&);
Reply run(Context&, requests::RecordCut&);
Reply run(Context&, requests::ConfirmRemnants&);
Reply run(Context&, requests::ReleaseTask&);
Reply run(Context&, requests::ReplanRemaining&);

// cases_portable.cpp
Reply run(Context&, requests::ExportPortable&);
Reply run(Context&, requests::ImportPortable&);

// cases_material_plans.cpp
Reply run(Context&, requests::MaterialRequirements&);
Reply run(Context&, requests::SaveMaterialPlan&);
Reply run(Context&, requests::MaterialPlans&);
Reply run(Context&, requests::MaterialPlan&);

// A unit outcome becomes null.
inline Reply null_on_success(Result<void> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return json::Value();
}

// Any outcome that core::to_json can write.
template <class T>
Reply as_json(Result<T> outcome) {
  if (!outcome) return std::unexpected(std::move(outcome.error()));
  return core::to_json(*outcome);
}

}  // namespace trv::app::cases
