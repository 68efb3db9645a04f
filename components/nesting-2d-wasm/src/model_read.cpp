// The strict reader of the nesting input document. Records are declared once; the
// common record reader supplies the fixed error texts, the array forms and the
// skipping of unknown keys.
#include <array>

#include "nesting_2d_wasm/model.hpp"
#include "trv/common/record.hpp"

namespace nesting_2d_wasm::model {
namespace {

// The document itself may only be an object; this stand-in carries its declared
// fields so the object form can be read while the array form is refused.
struct DocumentFields : NestingInput {};

// The decoder casts the index of the matched name straight to the enum. The position of each name
// must therefore equal its enumerator's value.
constexpr std::array<std::string_view, 3> kQualityNames{"fast", "balanced", "best_within_time"};
// Kept in enumerator order for the same index-to-enum cast as the quality names.
constexpr std::array<std::string_view, 3> kObjectiveNames{"fewest_sheets", "lowest_cost", "reusable_remnants"};

}  // namespace
}  // namespace nesting_2d_wasm::model

namespace trv::json {

namespace m = nesting_2d_wasm::model;

// Each RecordInfo gives the record's name for error texts and pairs each wire key with its member.
// Keys declared with field are required; keys declared with field_or_default may be absent.
template <>
struct RecordInfo<m::Point> {
  static constexpr std::string_view name = "Point";
  // These keys match what write_point emits.
  static constexpr auto fields = std::make_tuple(field("x", &m::Point::x), field("y", &m::Point::y));
};

template <>
struct RecordInfo<m::PolygonGeometry> {
  static constexpr std::string_view name = "PolygonGeometry";
  // Only the outer ring is required; holes may be left out of an input geometry.
  static constexpr auto fields = std::make_tuple(field("outer", &m::PolygonGeometry::outer),
                                                 field_or_default("holes", &m::PolygonGeometry::holes));
};

template <>
struct RecordInfo<m::Bounds> {
  static constexpr std::string_view name = "Bounds";
  static constexpr auto fields =
      std::make_tuple(field("minX", &m::Bounds::min_x), field("minY", &m::Bounds::min_y),
                      field("maxX", &m::Bounds::max_x), field("maxY", &m::Bounds::max_y));
};

template <>
struct RecordInfo<m::Placement> {
  // The keys and their order match write_placement. A placement copied out of a result document
  // can therefore be fed back as a locked placement. Unlike the geometry record, holes is required
  // here.
  static constexpr std::string_view name = "Placement";
  static constexpr auto fields = std::make_tuple(
      field("partDefinitionId", &m::Placement::part_definition_id),
      field("partInstanceId", &m::Placement::part_instance_id), field("partName", &m::Placement::part_name),
      field("sheetInstanceId", &m::Placement::sheet_instance_id), field("x", &m::Placement::x),
      field("y", &m::Placement::y), field("rotationDeg", &m::Placement::rotation_deg),
      field("mirrored", &m::Placement::mirrored), field("outer", &m::Placement::outer),
      field("holes", &m::Placement::holes), field("bounds", &m::Placement::bounds), field("area", &m::Placement::area),
      field_or_default("locked", &m::Placement::locked),
      field_or_default("manuallyEdited", &m::Placement::manually_edited));
};

template <>
struct RecordInfo<m::LockedPlacementInput> {
  static constexpr std::string_view name = "LockedPlacementInput";
  // The construction pass looks up the sheet to open by sheetDefinitionId, while the placement
  // itself carries the sheet instance id.
  static constexpr auto fields = std::make_tuple(field("sheetDefinitionId", &m::LockedPlacementInput::sheet_definition_id),
                                                 field("placement", &m::LockedPlacementInput::placement));
};

template <>
struct RecordInfo<m::PartInput> {
  static constexpr std::string_view name = "PartInput";
  // allowedRotations and priority are optional; every other part key must be present.
  static constexpr auto fields = std::make_tuple(
      field("id", &m::PartInput::id), field("name", &m::PartInput::name), field("quantity", &m::PartInput::quantity),
      field("geometry", &m::PartInput::geometry), field_or_default("allowedRotations", &m::PartInput::allowed_rotations),
      field("materialGroup", &m::PartInput::material_group), field_or_default("priority", &m::PartInput::priority));
};

template <>
struct RecordInfo<m::SheetInput> {
  static constexpr std::string_view name = "SheetInput";
  // isRemnant is the only optional sheet key.
  static constexpr auto fields = std::make_tuple(
      field("id", &m::SheetInput::id), field("name", &m::SheetInput::name), field("width", &m::SheetInput::width),
      field("height", &m::SheetInput::height), field("quantity", &m::SheetInput::quantity),
      field("materialGroup", &m::SheetInput::material_group), field("cost", &m::SheetInput::cost),
      field_or_default("isRemnant", &m::SheetInput::is_remnant), field("geometry", &m::SheetInput::geometry));
};

template <>
struct RecordInfo<m::NestingOptions> {
  static constexpr std::string_view name = "NestingOptions";
  // The options require every key except preferRemnants.
  static constexpr auto fields = std::make_tuple(
      field("partGap", &m::NestingOptions::part_gap), field("edgeMargin", &m::NestingOptions::edge_margin),
      field("quality", &m::NestingOptions::quality), field("objective", &m::NestingOptions::objective),
      field("timeLimitMs", &m::NestingOptions::time_limit_ms),
      field_or_default("preferRemnants", &m::NestingOptions::prefer_remnants));
};

// The document record is registered on DocumentFields rather than NestingInput. This lets
// Decoder<NestingInput> check the value kind first and then read the fields through this record.
// The member pointers name NestingInput members, which DocumentFields inherits.
template <>
struct RecordInfo<m::DocumentFields> {
  // The name stays "NestingInput" so error texts name the document type.
  static constexpr std::string_view name = "NestingInput";
  static constexpr auto fields = std::make_tuple(
      field("schemaVersion", &m::NestingInput::schema_version), field("jobId", &m::NestingInput::job_id),
      field("unit", &m::NestingInput::unit), field_or_default("deterministicSeed", &m::NestingInput::deterministic_seed),
      field_or_default("lockedPlacements", &m::NestingInput::locked_placements),
      field("parts", &m::NestingInput::parts), field("sheets", &m::NestingInput::sheets),
      field("options", &m::NestingInput::options));
};

template <>
struct Decoder<m::NestingQuality> {
  // read_variant yields the index of the matched name; any error from it is passed on unchanged.
  static std::expected<m::NestingQuality, Error> read(Reader& reader) {
    auto index = reader.read_variant(m::kQualityNames);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<m::NestingQuality>(*index);
  }
};

template <>
struct Decoder<m::NestingObjective> {
  static std::expected<m::NestingObjective, Error> read(Reader& reader) {
    auto index = reader.read_variant(m::kObjectiveNames);
    if (!index) return std::unexpected(std::move(index.error()));
    return static_cast<m::NestingObjective>(*index);
  }
};

template <>
struct Decoder<m::NestingInput> {
  // Peeks before reading so that any non-object value gets a type error before the record reader
  // sees it.
  static std::expected<m::NestingInput, Error> read(Reader& reader) {
    auto kind = reader.peek();
    if (!kind) return std::unexpected(std::move(kind.error()));
    if (*kind != Reader::Kind::Object) return std::unexpected(reader.invalid_type("struct NestingInput"));
    auto document = reader.read<m::DocumentFields>();
    if (!document) return std::unexpected(std::move(document.error()));
    // Moves the base part out of the derived record, giving a plain NestingInput.
    return static_cast<m::NestingInput&&>(std::move(*document));
  }
};

}  // namespace trv::json

namespace nesting_2d_wasm::model {

// A failure comes back as the reader's Error; solve_text puts its text into the failed result's
// warning.
std::expected<NestingInput, trv::json::Error> read_nesting_input(std::string_view text) {
  return trv::json::from_text<NestingInput>(text);
}

}  // namespace nesting_2d_wasm::model
