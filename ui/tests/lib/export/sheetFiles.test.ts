import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { sheet_settings } from '../../../src/lib/export/context';
import { area_text, layout_svg } from '../../../src/lib/export/layoutSvg';
import { layer_token, nested_dxf, placement_csv, placement_workbook } from '../../../src/lib/export/sheetFiles';
import type { JsonObject } from '../../../src/lib/export/values';
import { import_drawing } from '../../../src/lib/drawing/importDrawing';
import { fnv1a_hex } from '../../../src/lib/fnv1a';
import { decode_xstring } from '../../../src/lib/xlsx/xstring';
import { copy, fixture_run } from '../../helpers/exportFixtures';
import { describe_with_python } from '../../helpers/python';
import { temp_dir } from '../../helpers/tempDirs';

function write_temp(name: string, text: string): string {
  const path = join(temp_dir('trevamorix-sheet'), name);
  writeFileSync(path, text);
  return path;
}

function many_placements(count: number): JsonObject {
  const sheet = fixture_run('sheet-run');
  const result = copy(sheet.result);
  const first = (result.sheets as JsonObject[])[0]!;
  first.placements = Array.from({ length: count }, (_, i) => {
    const x = 10 + (i % 30) * 20;
    const y = 10 + Math.floor(i / 30) * 20;
    return {
      partDefinitionId: 'A', partInstanceId: `A-${i + 1}`, partName: `Part ${i + 1}`, x, y, rotationDeg: 0,
      outer: [{ x, y }, { x: x + 15, y }, { x: x + 15, y: y + 15 }, { x, y: y + 15 }], holes: [],
      bounds: { minX: x, minY: y, maxX: x + 15, maxY: y + 15 },
    };
  });
  result.sheets = [first];
  return result;
}

describe('nested DXF', () => {
  const sheet = fixture_run('sheet-run');
  const dxf = nested_dxf(sheet.result);

  test('layer tokens: runs of other characters become one underscore; long ids keep 11 characters and a hash', () => {
    expect(layer_token('P 1/2')).toBe('P_1_2');
    expect(layer_token('')).toBe('item');
    const long = 'a'.repeat(40);
    expect(layer_token(long)).toBe(`${'a'.repeat(11)}_${fnv1a_hex(long)}`);
    expect(layer_token(long)).toHaveLength(20);
  });

  test('the second sheet lies 50 mm below the first sheet’s height', () => {
    expect(dxf).toContain('8\nSHEET_R-1\n100\nAcDbPolyline\n90\n4\n70\n1\n10\n0.000\n20\n1050.000\n');
    expect(dxf).toContain('8\nPART_P_1_2\n');
  });

  test('ezdxf reads every polyline with its layer from an R2000 file', () => {
    const script = [
      'import ezdxf, json, sys',
      'doc = ezdxf.readfile(sys.argv[1])',
      'print(json.dumps([doc.dxfversion, doc.header.get("$INSUNITS"), [[e.dxftype(), e.dxf.layer, len(e), e.closed] for e in doc.modelspace()]]))',
    ].join('\n');
    const [version, units, entities] = JSON.parse(execFileSync('/usr/bin/python3', ['-c', script, write_temp('nested.dxf', dxf)], { encoding: 'utf8' }));
    expect([version, units]).toEqual(['AC1015', 4]);
    expect(entities).toEqual([
      ['LWPOLYLINE', 'SHEET_S-1', 4, true],
      ['LWPOLYLINE', 'SHEET_VOID_S-1', 4, true],
      ['LWPOLYLINE', 'PART_P_1_2', 4, true],
      ['LWPOLYLINE', 'PART_HOLE_P_1_2', 4, true],
      ['LWPOLYLINE', 'PART_A-2', 4, true],
      ['LWPOLYLINE', `PART_${layer_token('gusset-with-a-rather-long-instance-id-1')}`, 3, true],
      ['LWPOLYLINE', 'SHEET_R-1', 4, true],
      ['LWPOLYLINE', 'PART_C-1', 4, true],
    ]);
  });

  test('the drawing import reads it back as one outline per sheet and per part, holes kept', () => {
    const report = import_drawing({ name: 'layout.dxf', text: dxf, size: dxf.length }, 'mm', 'part');
    const items = report.items.map((item) => [item.layerName, item.sourceGeometryMm.holes.length, item.widthMm, item.heightMm]);
    expect(items).toEqual([
      ['SHEET_S-1', 1, 2000, 1000],
      ['PART_P_1_2', 1, 600, 400],
      ['PART_A-2', 0, 400, 600],
      [`PART_${layer_token('gusset-with-a-rather-long-instance-id-1')}`, 0, 200, 200],
      ['SHEET_R-1', 0, 800, 600],
      ['PART_C-1', 0, 700, 500],
    ]);
  });
});

describe('layout SVG', () => {
  const sheet = fixture_run('sheet-run');
  const settings = sheet_settings(sheet.task, sheet.run);

  test('xmllint and rsvg-convert accept it, with forbidden characters dropped from part names', () => {
    const svg = layout_svg(settings, sheet.result);
    expect(svg).toContain('<title>gusset-with-a-rather-long-instance-id-1 Gusset &quot;L&quot;</title>');
    expect(svg).toContain('aria-label="Base plates &amp; &lt;brackets&gt; nested layout"');
    const path = write_temp('layout.svg', svg);
    execFileSync('/usr/bin/xmllint', ['--noout', path]);
    const png = execFileSync('/usr/bin/rsvg-convert', ['-w', '200', path]);
    expect(png.subarray(1, 4).toString()).toBe('PNG');
  });

  test('a layout of 301 placements has no remnant candidate; 300 still has one', () => {
    expect(layout_svg(settings, many_placements(300))).toContain('Reusable remnant candidate');
    expect(layout_svg(settings, many_placements(301))).not.toContain('Reusable remnant candidate');
  });

  test('a name too long for its part is left out while the part is drawn', () => {
    const result = many_placements(1);
    const placement = ((result.sheets as JsonObject[])[0]!.placements as JsonObject[])[0]!;
    placement.partName = 'A name far too long for a fifteen millimetre part';
    const svg = layout_svg(settings, result);
    expect(svg).toContain('<title>A-1 A name far too long for a fifteen millimetre part</title>');
    expect(svg).not.toContain('>A name far too long');
  });

  test('sizes that are not numbers leave no non-finite attribute', () => {
    const result = copy(sheet.result);
    const first = (result.sheets as JsonObject[])[0]!;
    first.width = null;
    first.utilizationPercent = Number.NaN;
    ((first.placements as JsonObject[])[0]!.outer as JsonObject[])[1]!.x = Number.POSITIVE_INFINITY;
    const svg = layout_svg(settings, result);
    expect(svg).not.toMatch(/NaN|Infinity/);
    execFileSync('/usr/bin/xmllint', ['--noout', write_temp('odd.svg', svg)]);
  });

  test.each([
    [1_250_000, '1.25 m2'],
    [850_000, '850,000 mm2'],
  ])('a leftover of %i mm² reads %s', (area, text) => {
    expect(area_text(area)).toBe(text);
  });
});

describe('placement files', () => {
  const sheet = fixture_run('sheet-run');

  test('the CSV lists every placement with its flags, quoting where needed', () => {
    const lines = placement_csv(sheet_settings(sheet.task, sheet.run), sheet.result).split('\n');
    expect(lines[0]).toBe('job_name,sheet_instance,sheet_name,part_instance,part_name,x_mm,y_mm,rotation_deg,quantity,locked,material_group,source_file,warnings');
    expect(lines[1]).toBe('Base plates & <brackets>,S-1,Sheet 2000 × 1000,P 1/2,Base plate,5,5,0,1,true,steel::s235::10,,');
    expect(lines[2]).toBe('Base plates & <brackets>,S-1,Sheet 2000 × 1000,A-2,Base plate,605,5,90,1,false,steel::s235::10,,manually edited placement');
    expect(lines[3]).toContain('"Gusset\u000b ""L"""');
    expect(lines).toHaveLength(6);
    expect(lines[5]).toBe('');
  });

  test('openpyxl reads the placement workbook with numbers as numbers', () => {
    const [described] = describe_with_python({ 'placements.xlsx': placement_workbook(sheet.result) });
    const placements = described!.sheets![0]!;
    expect(placements.title).toBe('Placements');
    // Text cells with their escapes decoded: this openpyxl leaves those of inline strings as written.
    const value = (cell: { value: unknown }) => (typeof cell.value === 'string' ? decode_xstring(cell.value) : cell.value);
    expect(placements.rows.map((row) => row.map(value))).toEqual([
      ['Sheet', 'Part', 'X mm', 'Y mm', 'Rotation'],
      ['Sheet 2000 × 1000', 'Base plate', 5, 5, 0],
      ['Sheet 2000 × 1000', 'Base plate', 605, 5, 90],
      // The control character XML cannot hold is kept, as an escape, as the CSV above keeps it.
      ['Sheet 2000 × 1000', 'Gusset\u000b "L"', 5, 405, 0],
      ['Remnant', 'Cover', 5, 5, 0],
    ]);
  });
});
