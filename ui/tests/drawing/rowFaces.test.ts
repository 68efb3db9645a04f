import { describe, expect, test } from 'vitest';
import { miter_view_box, row_faces, shape_cards, source_badge } from '../../src/lib/drawing/rowFaces';
import { miter_outline, miter_spec_of } from '../../src/lib/task/miter';

const face = (code: string, extra: Record<string, unknown> = {}) => ({
  code,
  paths: [{ d: 'M 0 0 L 10 0', layer: ' Cut ' }, { d: '  ' }],
  bounds: { x: 0, y: -5, width: 10, height: 5 },
  ...extra,
});

describe('row_faces', () => {
  test('keeps faces with a path and finite positive bounds, names them by code', () => {
    const faces = row_faces({
      sourcePreview: {
        faces: [
          face('v', { texts: [{ lines: ['A'], height: 2, matrix: [1, 0, 0, 1, 0, 0], anchor: 'weird', layer: 'Notes' }, { lines: [' '], height: 2, matrix: [1, 0, 0, 1, 0, 0] }] }),
          face('h', { bounds: { x: 0, y: 0, width: 0, height: 1 } }),
          { code: 'o', paths: [{ d: 'M 1 1 L 2 2', filled: 'yes' }] },
          face('o', { name: '  Flange  ', omitted: ['PU blocks'] }),
        ],
      },
    });
    expect(faces.map((f) => [f.code, f.name])).toEqual([
      ['v', 'Front'],
      ['o', 'Flange'],
    ]);
    expect(faces[0]?.drawing).toEqual({
      paths: [{ d: 'M 0 0 L 10 0', filled: false, layer: 'Cut' }],
      texts: [{ lines: ['A'], height: 2, matrix: [1, 0, 0, 1, 0, 0], anchor: 'start', layer: 'Notes' }],
      layers: ['Cut', 'Notes'],
      bounds: { x: 0, y: -5, width: 10, height: 5 },
      omitted: [],
    });
    expect(faces[1]?.drawing.omitted).toEqual(['PU blocks']);
  });

  test('a sheet row with an outline and no source preview has one face Outline', () => {
    const faces = row_faces({
      geometryMm: {
        outer: [{ x: 0, y: 0 }, { x: 20, y: 0 }, { x: 20, y: 10 }, { x: 0, y: 10 }],
        holes: [[{ x: 5, y: 5 }, { x: 6, y: 5 }], [{ x: 2, y: 2 }, { x: 4, y: 2 }, { x: 4, y: 4 }]],
      },
    });
    expect(faces).toEqual([
      {
        code: 'geometry',
        name: 'Outline',
        drawing: {
          paths: [{ d: 'M 0 0 L 20 0 L 20 -10 L 0 -10 Z M 2 -2 L 4 -2 L 4 -4 Z', filled: true, layer: 'Outline' }],
          texts: [],
          layers: ['Outline'],
          bounds: { x: 0, y: -10, width: 20, height: 10 },
          omitted: [],
        },
      },
    ]);
    expect(row_faces({ geometryMm: { outer: [{ x: 0, y: 0 }, { x: 1, y: 1 }] } })).toEqual([]);
  });

  test.each([
    [{ sourceFormat: 'DSTV' }, 'NC1'],
    [{ sourceFormat: 'nc1' }, 'NC1'],
    [{ sourceFileName: 'beam.NC' }, 'NC1'],
    [{ sourceFormat: 'dxf' }, 'DXF'],
    [{ sourceFileName: 'plate.DXF' }, 'DXF'],
    [{ sourceFormat: 'csv', sourceFileName: 'list.csv' }, null],
  ])('source badge of %j is %s', (data, badge) => {
    expect(source_badge(data)).toBe(badge);
  });
});

describe('shape cards', () => {
  test('miter shapes for linear parts, drawings for imported rows, nothing for plain rows', () => {
    const rows = [
      { id: 'a', data: { label: 'Rail', length: '1000', leftAngleDeg: '45', rightAngleDeg: '89', profileWidth: '50' } },
      { id: 'b', data: { label: '', name: 'Brace', length: '500' } },
      { id: 'c', data: { length: '0' } },
      { id: 'd', data: { length: '200', sourceFormat: 'dxf', sourcePreview: { faces: [face('dxf')] } } },
    ];
    const cards = shape_cards(rows, '1d', 'parts', true);
    expect(cards.map((c) => [c.id, c.name, c.badges, c.drawing !== null, c.miter?.width])).toEqual([
      ['a', 'Rail', ['Miter'], false, 50],
      ['b', 'Brace', [], false, 40],
      ['d', 'Untitled', ['DXF'], true, undefined],
    ]);
    // 89° is drawn square; 45° slopes by the width.
    expect(cards[0]?.miter?.points).toEqual(miter_outline(1000, { leftAngleDeg: 45, rightAngleDeg: 0, profileWidth: 50 }));
    expect(miter_view_box(cards)).toEqual({ x: -40, y: -40, width: 1080, height: 130 });
    expect(shape_cards(rows.slice(0, 2), '1d', 'parts', false)).toEqual([]);
  });
});

describe('miter_spec_of', () => {
  test.each([
    [{ label: 'Rail', leftAngleDeg: '90' }, 'Rail: end angles must be between -90° and 90°, excluding ±90°.'],
    [{ leftAngleDeg: 'abc' }, 'Part: end angles must be between -90° and 90°, excluding ±90°.'],
    [{ label: 'Rail', leftAngleDeg: '45', profileWidth: '' }, 'Rail: enter a positive profile width in the cutting plane.'],
    [{ label: 'Rail', leftAngleDeg: '60', rightAngleDeg: '60', profileWidth: '100', length: '100' }, 'Rail: the end cuts intersect. Increase overall length or reduce width/angles.'],
  ])('%j is refused', (data, message) => {
    expect(miter_spec_of(data)).toEqual({ ok: false, error: message });
  });

  test('square ends with an empty width are valid', () => {
    expect(miter_spec_of({ length: '100', profileWidth: '' })).toEqual({
      ok: true,
      value: { leftAngleDeg: 0, rightAngleDeg: 0, profileWidth: 0, lengthBasis: 'overall' },
    });
  });
});
