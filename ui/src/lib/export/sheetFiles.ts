// The sheet layout as files for other programs: a placement CSV and workbook for spreadsheets
// and machine software, and the nested DXF whose marker lets the drawing import read the
// layout back as separate sheets and parts.
import { NESTED_DXF_MARKER } from '../drawing/dxfContours';
import { fnv1a_hex } from '../fnv1a';
import { split_long_sheets, write_xlsx, type CellValue } from '../xlsx/xlsxWriter';
import { as_list, as_number, as_object, csv_row, fixed, id_token, type JsonObject } from './values';
import { cell } from './productionPackage';

function sheets_of(result: JsonObject): JsonObject[] {
  return as_list(result.sheets).map(as_object);
}

function placements_of(sheet: JsonObject): JsonObject[] {
  return as_list(sheet.placements).map(as_object);
}

export function placement_csv(settings: JsonObject, result: JsonObject): string {
  const lines = [
    csv_row([
      'job_name', 'sheet_instance', 'sheet_name', 'part_instance', 'part_name', 'x_mm', 'y_mm', 'rotation_deg',
      'quantity', 'locked', 'material_group', 'source_file', 'warnings',
    ]),
  ];
  for (const sheet of sheets_of(result)) {
    for (const placement of placements_of(sheet)) {
      lines.push(
        csv_row([
          settings.jobName,
          sheet.sheetInstanceId,
          sheet.sheetName,
          placement.partInstanceId,
          placement.partName,
          placement.x,
          placement.y,
          placement.rotationDeg,
          1,
          placement.locked === true,
          sheet.materialGroup,
          // The export settings carry no part rows, so no source file is known here.
          '',
          placement.manuallyEdited === true ? 'manually edited placement' : '',
        ]),
      );
    }
  }
  return `${lines.join('\n')}\n`;
}

export function placement_workbook(result: JsonObject, time?: Date): Uint8Array {
  const rows: CellValue[][] = [];
  for (const sheet of sheets_of(result)) {
    for (const placement of placements_of(sheet)) {
      rows.push([cell(sheet.sheetName), cell(placement.partName), cell(placement.x), cell(placement.y), cell(placement.rotationDeg)]);
    }
  }
  const sheets = split_long_sheets([{ name: 'Placements', headers: ['Sheet', 'Part', 'X mm', 'Y mm', 'Rotation'], rows }]);
  return write_xlsx(sheets, time);
}

// ---- nested DXF ---------------------------------------------------------------------------

const SHEET_SPACING_MM = 50;
const MAX_TOKEN = 20;
const MAX_LAYER = 31;

/** A layer token of an id: long ones keep 11 characters and the hash of the whole token. */
export function layer_token(id: unknown): string {
  const token = id_token(id);
  return token.length > MAX_TOKEN ? `${token.slice(0, 11)}_${fnv1a_hex(token)}` : token;
}

export function layer_name(name: string): string {
  const cleaned = name.replace(/[^A-Za-z0-9_-]+/g, '_').slice(0, MAX_LAYER);
  return cleaned === '' ? 'NEST' : cleaned;
}

function lwpolyline(out: string[], layer: string, contour: readonly unknown[], offset: number): void {
  // Subclass markers let standard readers keep each polyline's layer.
  out.push('0', 'LWPOLYLINE', '100', 'AcDbEntity', '8', layer_name(layer), '100', 'AcDbPolyline', '90', String(contour.length), '70', '1');
  for (const value of contour) {
    const point = as_object(value);
    out.push('10', fixed(as_number(point.x), 3), '20', fixed(as_number(point.y) + offset, 3));
  }
}

export function nested_dxf(result: JsonObject): string {
  const out: string[] = [
    '0', 'SECTION', '2', 'HEADER',
    '9', '$ACADVER', '1', 'AC1015',
    '9', '$INSUNITS', '70', '4',
    '999', NESTED_DXF_MARKER,
    '0', 'ENDSEC',
    '0', 'SECTION', '2', 'ENTITIES',
  ];
  let offset = 0;
  for (const sheet of sheets_of(result)) {
    const sheetToken = layer_token(sheet.sheetInstanceId);
    const geometry = as_object(sheet.geometry);
    lwpolyline(out, `SHEET_${sheetToken}`, as_list(geometry.outer), offset);
    for (const hole of as_list(geometry.holes)) lwpolyline(out, `SHEET_VOID_${sheetToken}`, as_list(hole), offset);
    for (const placement of placements_of(sheet)) {
      const partToken = layer_token(placement.partInstanceId);
      lwpolyline(out, `PART_${partToken}`, as_list(placement.outer), offset);
      for (const hole of as_list(placement.holes)) lwpolyline(out, `PART_HOLE_${partToken}`, as_list(hole), offset);
    }
    const height = as_number(sheet.height);
    offset += (Number.isFinite(height) ? height : 0) + SHEET_SPACING_MM;
  }
  out.push('0', 'ENDSEC', '0', 'EOF');
  return `${out.join('\n')}\n`;
}
