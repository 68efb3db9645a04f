import { describe, expect, test } from 'vitest';
import { fnv1a_hex } from '../../src/lib/fnv1a';
import { import_drawing } from '../../src/lib/drawing/importDrawing';
import { parse_dxf_contours } from '../../src/lib/drawing/dxfContours';
import type { Contour, DrawingImportReport } from '../../src/lib/drawing/types';
import { fixture_file } from './fixtures';

function sheet(name: string, unit = 'mm', role: 'part' | 'stock' = 'part'): DrawingImportReport {
  return import_drawing(fixture_file(name), unit, role);
}

function box(contour: Contour) {
  const xs = contour.map((p) => p.x);
  const ys = contour.map((p) => p.y);
  return [Math.min(...xs), Math.min(...ys), Math.max(...xs), Math.max(...ys)].map((v) => Math.round(v * 1000) / 1000);
}

/** A minimal ASCII DXF around the given entity lines. */
function dxf(entities: string[], header: string[] = ['9', '$INSUNITS', '70', '4'], blocks: string[] = []): string {
  return [
    '0', 'SECTION', '2', 'HEADER', ...header, '0', 'ENDSEC',
    ...(blocks.length ? ['0', 'SECTION', '2', 'BLOCKS', ...blocks, '0', 'ENDSEC'] : []),
    '0', 'SECTION', '2', 'ENTITIES', ...entities, '0', 'ENDSEC', '0', 'EOF', '',
  ].join('\n');
}

function lwpolyline(points: Array<[number, number]>, layer = '0', closed = true): string[] {
  return ['0', 'LWPOLYLINE', '8', layer, '90', String(points.length), '70', closed ? '1' : '0',
    ...points.flatMap(([x, y]) => ['10', String(x), '20', String(y)])];
}

describe('fnv1a_hex', () => {
  test.each([
    ['', '811c9dc5'],
    ['a', 'e40c292c'],
    ['foobar', 'bf9cf968'],
  ])('%j hashes to %s', (text, hash) => {
    expect(fnv1a_hex(text)).toBe(hash);
  });
});

describe('DXF outlines from ezdxf drawings', () => {
  test('four LINEs on one layer close into one outline; over two layers they give none', () => {
    const one = sheet('lines-one-layer.dxf');
    expect(one.items).toHaveLength(1);
    expect(one.items[0]?.layerName).toBe('CUT');
    expect([one.items[0]?.widthMm, one.items[0]?.heightMm]).toEqual([100, 50]);

    const two = sheet('lines-two-layers.dxf');
    expect(two.items).toEqual([]);
    expect(two.issues.map((i) => [i.code, i.message])).toContainEqual([
      'parse_failed',
      'lines-two-layers.dxf has no supported closed contour.',
    ]);
  });

  test('a circle inside a rectangle is a hole, a circle inside that hole is a second part', () => {
    const report = sheet('circle-in-rectangle.dxf');
    expect(report.items.map((i) => i.name)).toEqual(['circle-in-rectangle 1', 'circle-in-rectangle 2']);
    const [plate, inner] = report.items;
    expect(plate?.collisionGeometryMm.holes).toHaveLength(1);
    box(plate!.collisionGeometryMm.holes[0]!).forEach((v, i) => expect(Math.abs(v - [30, 20, 90, 80][i]!)).toBeLessThan(0.1));
    expect(inner?.collisionGeometryMm.holes).toEqual([]);
    expect(inner?.widthMm).toBeCloseTo(20, 0);
    expect(report.items.every((i) => i.status === 'ready' && i.reviewAccepted)).toBe(true);
    expect(report.physicalDimensionsMm).toEqual({ width: 200, height: 100 });
  });

  test('$INSUNITS inch scales by 25.4 and is declared', () => {
    const report = sheet('inch-rectangle.dxf', 'cm');
    expect([report.detectedUnit, report.interpretedUnit, report.unitStatus]).toEqual(['inch', 'inch', 'declared']);
    expect([report.items[0]?.widthMm, report.items[0]?.heightMm]).toEqual([254, 127]);
  });

  test('without a unit the task unit is used and every item needs review', () => {
    const report = sheet('no-units.dxf', 'cm');
    expect([report.detectedUnit, report.interpretedUnit, report.unitStatus]).toEqual([null, 'cm', 'requires_confirmation']);
    const item = report.items[0]!;
    expect([item.widthMm, item.heightMm]).toEqual([300, 200]);
    expect(item.issues.map((i) => i.code)).toEqual(['unit_confirmation_required', 'unit_assumption']);
    expect(item.issues[1]?.message).toBe('no-units.dxf has no supported DXF unit declaration; cm was used.');
    expect([item.status, item.reviewAccepted]).toEqual(['needs_review', false]);
  });

  test('a block inserted twice at 90° lands at both insertion points; an undefined block is named', () => {
    const report = sheet('block-inserts.dxf');
    expect(report.items.map((i) => [i.layerName, i.sourceOriginMm, i.widthMm, i.heightMm])).toEqual([
      ['TABS', { x: 80, y: 0 }, 20, 40],
      ['TABS', { x: 180, y: 0 }, 20, 40],
    ]);
    expect(report.items[1]?.issues.map((i) => i.code)).toEqual(['duplicate_contour']);

    const undefinedInsert = sheet('undefined-insert.dxf');
    expect(undefinedInsert.issues).toEqual([
      {
        code: 'source_geometry_review',
        message: 'Unsupported DXF entities were ignored: INSERT GHOST.',
        severity: 'warning',
      },
    ]);
    expect(undefinedInsert.items[0]?.status).toBe('needs_review');
  });

  test('extrusion (0, 0, -1) mirrors x and a non-planar extrusion drops the entity', () => {
    const report = sheet('extrusion.dxf');
    expect(report.items).toHaveLength(1);
    expect(report.items[0]?.sourceOriginMm.x).toBeCloseTo(-60, 6);
    expect(report.issues[0]?.message).toBe('Unsupported DXF entities were ignored: CIRCLE with non-planar OCS.');
  });

  test('the second of two identical outlines is a duplicate', () => {
    const report = sheet('duplicate-outlines.dxf');
    expect(report.items[0]?.geometryHash).toBe(report.items[1]?.geometryHash);
    expect(report.items.map((i) => i.issues.map((x) => x.code))).toEqual([[], ['duplicate_contour']]);
  });

  test('bulges become half circles within the chord tolerance', () => {
    const item = sheet('bulge-slot.dxf').items[0]!;
    expect(item.widthMm).toBeCloseTo(140, 6);
    expect(item.heightMm).toBeCloseTo(40, 6);
    expect(item.sourceOriginMm.x).toBeCloseTo(-20, 6);
    // A half circle of radius 20 at 0.1 mm chord error needs about 18 segments per end.
    expect(item.collisionGeometryMm.outer.length).toBeGreaterThan(30);
  });
});

describe('what a drawing holds besides the part', () => {
  test.each(['paper-space-r12.dxf', 'paper-space-r2000.dxf'])(
    '%s: only model space is read; the paper-space frame and title block are not parts',
    (name) => {
      const report = sheet(name);
      expect(report.items.map((i) => [i.layerName, i.widthMm, i.heightMm, i.collisionGeometryMm.holes.length])).toEqual([
        ['PLATE', 100, 50, 1],
      ]);
      // R12 has no unit declaration; nothing else is reported.
      expect(report.issues.map((i) => i.code).filter((code) => !code.startsWith('unit_'))).toEqual([]);
    },
  );

  test('a paper-space block is not drawn even where an INSERT names it', () => {
    const frame = ['0', 'BLOCK', '2', '*Paper_Space0', '10', '0', '20', '0', ...lwpolyline([[0, 0], [420, 0], [420, 297], [0, 297]]), '0', 'ENDBLK'];
    const text = dxf([...lwpolyline([[0, 0], [100, 0], [100, 50], [0, 50]]), '0', 'INSERT', '2', '*Paper_Space0'], undefined, frame);
    const report = import_drawing({ name: 'x.dxf', text, size: text.length }, 'mm', 'part');
    expect(report.items.map((i) => [i.widthMm, i.heightMm])).toEqual([[100, 50]]);
    expect(report.issues).toEqual([]);
  });

  test('R12 POLYLINE outlines inside a block are read as at the top level, with their holes', () => {
    const report = sheet('r12-block-polylines.dxf');
    expect(report.items.map((i) => [i.layerName, i.sourceOriginMm, i.widthMm, i.heightMm])).toEqual([
      ['PLATES', { x: 0, y: 0 }, 200, 100],
      ['PLATES', { x: 500, y: 0 }, 200, 100],
    ]);
    expect(report.items.map((i) => i.collisionGeometryMm.holes.map(box))).toEqual([[[20, 20, 50, 50]], [[20, 20, 50, 50]]]);
    expect(report.issues.map((i) => i.code)).toEqual(['unit_confirmation_required', 'unit_assumption']);
  });

  test('a polyline whose last vertex repeats its first within the tolerance is closed', () => {
    const report = sheet('repeated-first-vertex.dxf');
    expect(report.items.map((i) => [i.layerName, i.widthMm, i.heightMm, i.collisionGeometryMm.outer.length])).toEqual([
      ['PLATE', 120, 80, 4],
      ['SLOTS', 100, 40, 4],
    ]);
    // Only the polyline that really stays open is reported.
    expect(report.issues.map((i) => i.message)).toEqual(['repeated-first-vertex.dxf contains an open polyline that was ignored.']);
    // A gap beyond the tolerance keeps a polyline open.
    const gap = dxf(lwpolyline([[0, 0], [10, 0], [10, 10], [0, 10], [0, 0.05]], '0', false));
    expect(import_drawing({ name: 'gap.dxf', text: gap, size: gap.length }, 'mm', 'part').items).toEqual([]);
  });

  test('the bulge of the edge into the repeated vertex shapes the closing edge', () => {
    // (0, 0) → (100, 0) bulge 1 → (100, 40) → (0, 40) bulge 1 → (0, 0) again, without the closed flag.
    const text = dxf([
      '0', 'LWPOLYLINE', '8', '0', '90', '5', '70', '0',
      '10', '0', '20', '0', '10', '100', '20', '0', '42', '1', '10', '100', '20', '40', '10', '0', '20', '40', '42', '1',
      '10', '0', '20', '0',
    ]);
    const item = import_drawing({ name: 'slot.dxf', text, size: text.length }, 'mm', 'part').items[0]!;
    expect(item.widthMm).toBeCloseTo(140, 6);
    expect(item.heightMm).toBeCloseTo(40, 6);
  });
});

describe('report model', () => {
  test('ids, roles, statistics and independent geometry copies', () => {
    const file = fixture_file('duplicate-outlines.dxf');
    const report = import_drawing(file, 'mm', 'stock');
    const id = `import-${fnv1a_hex(`${file.name}:${file.size}:${file.text.length}`)}`;
    expect(report.id).toBe(id);
    expect(report.items.map((i) => [i.id, i.role])).toEqual([
      [`${id}-item-1`, 'stock'],
      [`${id}-item-2`, 'stock'],
    ]);
    expect(report.statistics.vertexCount).toBe(8);
    expect(report.statistics.elapsedMs).toBeGreaterThanOrEqual(0);
    const item = report.items[0]!;
    expect(item.sourceGeometryMm).toEqual(item.collisionGeometryMm);
    expect(item.sourceGeometryMm.outer).not.toBe(item.collisionGeometryMm.outer);
    expect([item.materialCode, item.grade, item.thicknessMm, item.quantity]).toEqual(['', '', null, 1]);
  });

  test('entity count: DXF lines holding only 0, not directly after a counted one', () => {
    const text = ['0', 'SECTION', '2', 'ENTITIES', '0', 'LINE', '10', '0', '0', 'ENDSEC', '0', 'EOF'].join('\n');
    // "0" at index 8 follows the "0" value line at index 7, which was counted.
    expect(import_drawing({ name: 'a.dxf', text, size: text.length }, 'mm', 'part').statistics.entityCount).toBe(4);
    // Blanks of every kind around the 0 count as the trimming of a line does; a lone blank line does not count.
    const padded = ['\u00a0 0\r', '8', '\t0\u3000\ufeff', '5', '\u20280', '', '00', '0x', ' '].join('\n');
    expect(import_drawing({ name: 'a.dxf', text: padded, size: padded.length }, 'mm', 'part').statistics.entityCount).toBe(3);
  });

  test.each([
    ['not a DXF', 'hello\nworld\n', 'x.dxf is not an ASCII DXF file.'],
    ['no ENTITIES', '0\nSECTION\n2\nHEADER\n0\nENDSEC\n0\nEOF\n', 'x.dxf does not contain a DXF ENTITIES section.'],
    ['open lines only', dxf(['0', 'LINE', '10', '0', '20', '0', '11', '5', '21', '0']), 'x.dxf has no supported closed contour.'],
  ])('%s fails as a parse_failed issue', (_label, text, message) => {
    const report = import_drawing({ name: 'x.dxf', text, size: text.length }, 'mm', 'part');
    expect(report.items).toEqual([]);
    expect(report.physicalDimensionsMm).toBeNull();
    expect(report.issues.at(-1)).toEqual({ code: 'parse_failed', message, severity: 'error' });
  });

  test('an open LWPOLYLINE is reported and skipped', () => {
    const text = dxf([...lwpolyline([[0, 0], [10, 0], [10, 10]], '0', false), ...lwpolyline([[0, 0], [10, 0], [10, 10]])]);
    const report = import_drawing({ name: 'x.dxf', text, size: text.length }, 'mm', 'part');
    expect(report.items).toHaveLength(1);
    expect(report.issues).toEqual([
      { code: 'source_geometry_review', message: 'x.dxf contains an open polyline that was ignored.', severity: 'warning' },
    ]);
  });

  test('CRLF lines and space-padded group codes read the unit and geometry alike', () => {
    const text = dxf(lwpolyline([[0, 0], [2, 0], [2, 1], [0, 1]]), ['9', '$INSUNITS', '70', '5'])
      .split('\n')
      .map((line) => (/^\d+$/.test(line) ? `  ${line}` : line))
      .join('\r\n');
    const report = import_drawing({ name: 'crlf.dxf', text, size: text.length }, 'mm', 'part');
    expect([report.detectedUnit, report.items[0]?.widthMm, report.items[0]?.heightMm]).toEqual(['cm', 20, 10]);
  });
});

describe('nested layout DXF', () => {
  test('reads back one outline per sheet with its voids and one per part with its holes', () => {
    const entities = [
      ...lwpolyline([[0, 0], [1000, 0], [1000, 500], [0, 500]], 'SHEET_s1'),
      ...lwpolyline([[800, 300], [900, 300], [900, 400], [800, 400]], 'SHEET_VOID_s1'),
      ...lwpolyline([[10, 10], [210, 10], [210, 110], [10, 110]], 'PART_p1'),
      ...lwpolyline([[50, 50], [60, 50], [60, 60], [50, 60]], 'PART_HOLE_p1'),
      ...lwpolyline([[300, 10], [400, 10], [400, 60], [300, 60]], 'PART_p2'),
      ...lwpolyline([[0, 550], [500, 550], [500, 800], [0, 800]], 'SHEET_s2'),
    ];
    const text = dxf(entities, ['9', '$INSUNITS', '70', '4', '999', 'trevamorix_nested_dxf_v1']);
    const outcome = parse_dxf_contours('layout.dxf', text, 'mm');
    expect(outcome.ok).toBe(true);
    if (!outcome.ok) return;
    expect(outcome.value.parts.map((p) => [p.name, p.layerName, p.geometry.holes.length, p.widthMm])).toEqual([
      ['layout 1', 'SHEET_s1', 1, 1000],
      ['layout 2', 'PART_p1', 1, 200],
      ['layout 3', 'PART_p2', 0, 100],
      ['layout 4', 'SHEET_s2', 0, 500],
    ]);
  });

  test('without the marker the same contours group by containment', () => {
    const entities = [
      ...lwpolyline([[0, 0], [1000, 0], [1000, 500], [0, 500]], 'SHEET_s1'),
      ...lwpolyline([[10, 10], [210, 10], [210, 110], [10, 110]], 'PART_p1'),
    ];
    const outcome = parse_dxf_contours('layout.dxf', dxf(entities), 'mm');
    expect(outcome.ok && outcome.value.parts.map((p) => p.geometry.holes.length)).toEqual([1]);
  });
});

describe('INSERT fan-out and recursion', () => {
  test('a self-inserting block stops after eight levels', () => {
    const blocks = ['0', 'BLOCK', '2', 'LOOP', '10', '0', '20', '0', ...lwpolyline([[0, 0], [1, 0], [1, 1], [0, 1]]),
      '0', 'INSERT', '2', 'LOOP', '10', '2', '20', '0', '0', 'ENDBLK'];
    const text = dxf(['0', 'INSERT', '2', 'loop', '10', '0', '20', '0'], undefined, blocks);
    const outcome = parse_dxf_contours('loop.dxf', text, 'mm');
    expect(outcome.ok && outcome.value.parts.length).toBe(8);
    expect(outcome.ok && outcome.value.warnings).toContain('Unsupported DXF entities were ignored: recursive INSERT.');
  });

  test('an exponential INSERT tree is cut off with a warning instead of exhausting the worker', () => {
    // Each level inserts the next one 10 times: 10^8 visits if nothing stopped it.
    const blocks: string[] = [];
    for (let level = 0; level < 8; level += 1) {
      blocks.push('0', 'BLOCK', '2', `L${level}`, '10', '0', '20', '0');
      for (let k = 0; k < 10; k += 1) {
        if (level === 7) blocks.push('0', 'TEXT', '1', 'leaf');
        else blocks.push('0', 'INSERT', '2', `L${level + 1}`, '10', '0', '20', String(k));
      }
      blocks.push('0', 'ENDBLK');
    }
    const text = dxf([...lwpolyline([[0, 0], [5, 0], [5, 5], [0, 5]]), '0', 'INSERT', '2', 'L0'], undefined, blocks);
    const outcome = parse_dxf_contours('tree.dxf', text, 'mm');
    expect(outcome.ok).toBe(true);
    if (!outcome.ok) return;
    expect(outcome.value.warnings).toContain(
      'tree.dxf has more drawing entities than can be read; only the first 1,000,000 were used.',
    );
  });
});

describe('values that are not finite numbers', () => {
  const square = (): Array<[number | string, number | string]> => [[0, 0], [100, 0], [100, 100], [0, 100]];
  const polyline = (points: Array<[number | string, number | string]>, layer = 'CUT', extra: string[] = []) => [
    '0', 'LWPOLYLINE', '8', layer, '5', '2A', '70', '1', ...extra, ...points.flatMap(([x, y]) => ['10', String(x), '20', String(y)]),
  ];
  const withBadVertex = (value: string) => polyline([[0, 0], [100, 0], [value, 100], [0, 100]]);
  const r12 = (value: string) => [
    '0', 'POLYLINE', '8', 'CUT', '70', '1',
    ...[[0, 0], [100, 0], [100, value], [0, 100]].flatMap(([x, y]) => ['0', 'VERTEX', '8', 'CUT', '10', String(x), '20', String(y)]),
    '0', 'SEQEND',
  ];
  const lines = (bad: string) => [[0, 0, 50, 0], [50, 0, 50, bad], [50, 50, 0, 50], [0, 50, 0, 0]].flatMap(([x1, y1, x2, y2]) => [
    '0', 'LINE', '8', 'FRAME', '10', String(x1), '20', String(y1), '11', String(x2), '21', String(y2),
  ]);
  const plate = polyline([[200, 0], [300, 0], [300, 100], [200, 100]], 'PLATE');
  const block = (value: string) => ['0', 'BLOCK', '2', 'B', '10', '0', '20', '0', ...withBadVertex(value), '0', 'ENDBLK'];
  const insert = (x: string) => ['0', 'INSERT', '2', 'B', '8', 'CUT', '10', x, '20', '0'];
  const dropped = (what: string, entity = 'LWPOLYLINE on layer CUT (handle 2A)') =>
    `bad.dxf: ${entity} has ${what} that is not a finite number; the vertex was dropped.`;
  const ignored = (entity: string, what: string) => `bad.dxf: ${entity} has ${what} that is not a finite number; it was ignored.`;

  // Each drawing keeps what it can read, names what it left out and why, and is never ready.
  test.each<[string, string[], string[], string, number[]]>([
    ['a NaN vertex in an LWPOLYLINE', withBadVertex('NaN'), [], dropped('a vertex'), [3]],
    ['an Infinity vertex in an LWPOLYLINE', withBadVertex('Infinity'), [], dropped('a vertex'), [3]],
    ['a 1e309 vertex in an LWPOLYLINE', withBadVertex('1e309'), [], dropped('a vertex'), [3]],
    // DXF numbers are decimal: a hexadecimal, octal or binary literal is no number, not 16.
    ['a vertex written 0x10 in an LWPOLYLINE', withBadVertex('0x10'), [], dropped('a vertex'), [3]],
    ['a vertex written 0B1 in an LWPOLYLINE', withBadVertex('0B1'), [], dropped('a vertex'), [3]],
    ['a -1e309 VERTEX in a POLYLINE', r12('-1e309'), [], dropped('a vertex', 'POLYLINE on layer CUT'), [3]],
    ['a LINE end of 1e309', [...lines('1e309'), ...plate], [], ignored('LINE on layer FRAME', 'an end point'), [4]],
    ['a CIRCLE of infinite radius', ['0', 'CIRCLE', '8', 'CUT', '10', '50', '20', '50', '40', 'Infinity', ...plate], [], ignored('CIRCLE on layer CUT', 'a centre or radius'), [4]],
    ['a CIRCLE with a NaN centre', ['0', 'CIRCLE', '8', 'CUT', '10', 'NaN', '20', '50', '40', '5', ...plate], [], ignored('CIRCLE on layer CUT', 'a centre or radius'), [4]],
    ['an ARC with a NaN end angle', ['0', 'ARC', '8', 'CUT', '10', '0', '20', '0', '40', '5', '50', '0', '51', 'NaN', ...plate], [], ignored('ARC on layer CUT', 'a centre, radius or angle'), [4]],
    ['a NaN vertex inside an inserted block', insert('0'), block('NaN'), dropped('a vertex', 'LWPOLYLINE on layer CUT in block B (handle 2A)'), [3]],
    ['an INSERT at 1e309', [...insert('1e309'), ...plate], block('5'), ignored('INSERT on layer CUT', 'an insertion point, scale, rotation or block base point'), [4]],
    ['a bulge of Infinity', polyline(square(), 'CUT', []).concat(['42', 'Infinity']), [], 'bad.dxf: LWPOLYLINE on layer CUT (handle 2A) has a bulge that is not a finite number; that edge was read as straight.', [4]],
  ])('%s', (_label, entities, blocks, message, vertices) => {
    const text = dxf(entities, undefined, blocks);
    const report = import_drawing({ name: 'bad.dxf', text, size: text.length }, 'mm', 'part');
    expect(report.issues).toContainEqual({ code: 'import_warning', message, severity: 'warning' });
    expect(report.items.map((i) => i.sourceGeometryMm.outer.length)).toEqual(vertices);
    expect(report.items.map((i) => [i.status, i.reviewAccepted])).toEqual(vertices.map(() => ['needs_review', false]));
  });

  test('a coordinate that is finite in inches but not in millimetres is dropped and named', () => {
    const text = dxf(polyline([[0, 0], [100, 0], ['1e308', 100], [0, 100]]), ['9', '$INSUNITS', '70', '1']);
    const report = import_drawing({ name: 'bad.dxf', text, size: text.length }, 'mm', 'part');
    expect(report.items.map((i) => [i.status, i.sourceGeometryMm.outer.length, i.widthMm])).toEqual([['needs_review', 3, 2540]]);
    expect(report.issues.map((i) => i.message)).toContain(dropped('a vertex'));
  });

  // An extrusion whose z is no number, a size that only overflows once converted, and a file
  // left with no outline by such values: the report names each value, and keeps naming it when
  // the whole file fails.
  const inch = ['9', '$INSUNITS', '70', '1'];
  const tooLarge = (entity: string, what: string, outcome: string) => `bad.dxf: ${entity} has ${what} that is too large in millimetres; ${outcome}.`;
  const lwpolyline = 'LWPOLYLINE on layer CUT (handle 2A)';
  test.each<[string, string[], string[], string, string[], Array<[string, number]>]>([
    ['an LWPOLYLINE extruded along a NaN z', [...polyline(square(), 'CUT', ['230', 'NaN']), ...plate], [],
      ignored(lwpolyline, 'an extrusion direction'), ['import_warning'], [['needs_review', 4]]],
    ['a CIRCLE extruded along an infinite z', ['0', 'CIRCLE', '8', 'CUT', '10', '0', '20', '0', '40', '5', '230', '-Infinity', ...plate], [],
      ignored('CIRCLE on layer CUT', 'an extrusion direction'), ['import_warning'], [['needs_review', 4]]],
    ['an LWPOLYLINE extruded along an infinite x', [...polyline(square(), 'CUT', ['210', 'Infinity']), ...plate], [],
      ignored(lwpolyline, 'an extrusion direction'), ['import_warning'], [['needs_review', 4]]],
    ['a CIRCLE extruded along a NaN y', ['0', 'CIRCLE', '8', 'CUT', '10', '0', '20', '0', '40', '5', '220', 'NaN', ...plate], [],
      ignored('CIRCLE on layer CUT', 'an extrusion direction'), ['import_warning'], [['needs_review', 4]]],
    ['a vertex of 1e306 in an inch drawing', polyline([[0, 0], [100, 0], ['1e306', 100], [0, 100]]), inch,
      tooLarge(lwpolyline, 'a vertex', 'the vertex was dropped'), ['import_warning'], [['needs_review', 3]]],
    ['a CIRCLE of radius 1e306 in an inch drawing', ['0', 'CIRCLE', '8', 'CUT', '10', '0', '20', '0', '40', '1e306', ...plate], inch,
      tooLarge('CIRCLE on layer CUT', 'a centre or radius', 'it was ignored'), ['import_warning'], [['needs_review', 4]]],
    ['a LINE end of 1e306 in an inch drawing', [...lines('1e306'), ...plate], inch,
      tooLarge('LINE on layer FRAME', 'an end point', 'it was ignored'), ['import_warning'], [['needs_review', 4]]],
    ['a drawing whose only outline is extruded along a NaN z', polyline(square(), 'CUT', ['230', 'NaN']), [],
      ignored(lwpolyline, 'an extrusion direction'), ['import_warning', 'parse_failed'], []],
    ['a drawing whose only outline is extruded along a y of 0x0', polyline(square(), 'CUT', ['220', '0x0']), [],
      ignored(lwpolyline, 'an extrusion direction'), ['import_warning', 'parse_failed'], []],
    ['a drawing whose only outline is a CIRCLE of infinite radius', ['0', 'CIRCLE', '8', 'CUT', '5', '2B', '10', '0', '20', '0', '40', 'Infinity'], [],
      ignored('CIRCLE on layer CUT (handle 2B)', 'a centre or radius'), ['import_warning', 'parse_failed'], []],
    ['a drawing in inches whose only outline is a CIRCLE of radius 1e306', ['0', 'CIRCLE', '8', 'CUT', '10', '0', '20', '0', '40', '1e306'], inch,
      tooLarge('CIRCLE on layer CUT', 'a centre or radius', 'it was ignored'), ['import_warning', 'parse_failed'], []],
  ])('%s', (_label, entities, header, message, codes, items) => {
    const text = dxf(entities, header.length > 0 ? header : undefined);
    const report = import_drawing({ name: 'bad.dxf', text, size: text.length }, 'mm', 'part');
    expect(report.issues.map((i) => i.code)).toEqual(codes);
    expect(report.issues[0]).toEqual({ code: 'import_warning', message, severity: 'warning' });
    if (codes.includes('parse_failed')) expect(report.issues[1]?.message).toBe('bad.dxf has no supported closed contour.');
    expect(report.items.map((i) => [i.status, i.sourceGeometryMm.outer.length])).toEqual(items);
    for (const item of report.items) expect(Math.max(item.widthMm, item.heightMm)).toBeLessThanOrEqual(2540 * 100);
  });
});
