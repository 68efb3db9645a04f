/*
 * Writes a synthetic interim sheet layout as JSON text with a fixed schema version, sheets,
 * placements, empty unplaced and holes lists, one warning and a running solver status. Placements
 * fill sheets of 100, each placed on a 10 by 10 grid with an eight-point outline and bounds. The
 * same `placements` value always gives the same text.
 */
#pragma once
// The sheet worker's interim layout at a chosen size, shared by the benchmarks that
// read, write or serve previews.
#include <algorithm>
#include <string>

#include "trv/common/json.hpp"

namespace trv::bench {

// A layout in the worker's form: sheets of 100 placements, each an outline of eight
// points with its bounds, as the sheet solver writes them.
inline std::string layout_with(int placements) {
  json::Writer out;
  out.begin_object().key("schemaVersion").integer(1).key("sheets").begin_array();
  const int per_sheet = 100;
  // The sheet count rounds up: 250 placements give sheets S-1 to S-3, and the last of them holds
  // 50.
  for (int sheet = 0; sheet * per_sheet < placements; ++sheet) {
    const std::string sheet_id = "S-" + std::to_string(sheet + 1);
    out.begin_object().key("sheetInstanceId").string(sheet_id).key("sheetDefinitionId").string("S");
    out.key("sheetName").string("Sheet 3000 x 1500").key("width").number(3000.0).key("height").number(1500.0);
    out.key("materialGroup").string("steel::s235::2").key("cost").number(120.5).key("isRemnant").boolean(false);
    out.key("placements").begin_array();
    for (int i = sheet * per_sheet; i < std::min(placements, (sheet + 1) * per_sheet); ++i) {
      // Placements sit on a 10 by 10 grid per sheet. For i = 23, x = 10 + 3·290.3 = 880.9 and y =
      // 10 + 2·140.7 = 291.4.
      const double x = 10.0 + (i % 10) * 290.3, y = 10.0 + ((i / 10) % 10) * 140.7;
      // Part definitions cycle through 37 ids, so instance ids stay unique only through the
      // trailing index.
      out.begin_object().key("partDefinitionId").string("P" + std::to_string(i % 37));
      out.key("partInstanceId").string("P" + std::to_string(i % 37) + "-" + std::to_string(i));
      out.key("partName").string("Bracket " + std::to_string(i % 37)).key("sheetInstanceId").string(sheet_id);
      out.key("x").number(x).key("y").number(y).key("rotationDeg").number(90.0).key("mirrored").boolean(false);
      out.key("outer").begin_array();
      // The eight outline points form two rows of four: p % 4 picks the column and p / 4 picks the
      // row.
      for (int p = 0; p < 8; ++p) {
        out.begin_object().key("x").number(x + (p % 4) * 70.125 + 0.3333).key("y").number(y + (p / 4) * 120.0625);
        out.end_object();
      }
      out.end_array().key("holes").begin_array().end_array();
      out.key("bounds").begin_object().key("minX").number(x).key("minY").number(y).key("maxX").number(x + 280.0);
      out.key("maxY").number(y + 130.0).end_object();
      out.key("area").number(25431.25).key("locked").boolean(false).key("manuallyEdited").boolean(false);
      out.end_object();
    }
    out.end_array().end_object();
  }
  out.end_array().key("unplaced").begin_array().end_array();
  out.key("warnings").begin_array().string("Interim layout.").end_array();
  out.key("solver").begin_object().key("status").string("running").key("invariantsValid").boolean(true);
  out.end_object().end_object();
  return out.take();
}

}  // namespace trv::bench
