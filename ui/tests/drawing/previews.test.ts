import { describe, expect, test } from 'vitest';
import { dstv_face_preview } from '../../src/lib/drawing/facePreview';
import { dxf_drawing_preview } from '../../src/lib/drawing/dxfPreview';
import { decode_dxf_text } from '../../src/lib/drawing/dxfText';
import { nc, RECTANGLE_AK } from './dstv';
import { fixture } from './fixtures';

function dxf(entities: string[], blocks: string[] = []): string {
  return [
    ...(blocks.length ? ['0', 'SECTION', '2', 'BLOCKS', ...blocks, '0', 'ENDSEC'] : []),
    '0', 'SECTION', '2', 'ENTITIES', ...entities, '0', 'ENDSEC', '0', 'EOF',
  ].join('\n');
}

describe('DSTV face preview', () => {
  test('outline and hole on the front face, y negated; PU blocks and notches listed', () => {
    const text = nc({}, [
      ...RECTANGLE_AK,
      'BO', '  v   100.00s   100.00    22.00',
      'PU', '  v   10.00  10.00',
      'AK', '  o  0.00 0.00', '  o  10.00o 0.00t 5 5', '  o  10 0', '  o 10 10', '  o 0 0',
    ]);
    const preview = dstv_face_preview(text);
    expect(preview.omitted).toEqual(['PU blocks']);
    expect(preview.faces.map((f) => [f.code, f.name])).toEqual([
      ['v', 'Front'],
      ['o', 'Top'],
    ]);
    const front = preview.faces[0]!.drawing;
    expect(front.paths.map((p) => [p.layer, p.filled])).toEqual([
      ['Outline', false],
      ['Holes', false],
    ]);
    expect(front.paths[0]?.d).toBe('M 0 0 L 300 0 L 300 -200 L 0 -200 L 0 0 Z');
    expect(front.paths[1]?.d).toBe('M 89 -100 A 11 11 0 1 0 111 -100 A 11 11 0 1 0 89 -100 Z');
    expect(front.bounds).toEqual({ x: 0, y: -200, width: 300, height: 200 });
    expect(front.layers).toEqual(['Outline', 'Holes']);
    expect(front.omitted).toEqual([]);
    expect(preview.faces[1]?.drawing.omitted).toEqual(['Tool notches']);
  });

  test('radii bend edges into arcs; an open contour and a too small radius are reported', () => {
    const arc = dstv_face_preview(['AK', 'v 0 0', 'v 10 0', 'v 10 10 -8', 'v 0 0', 'EN'].join('\n'));
    expect(arc.omitted).toEqual([]);
    expect(arc.faces[0]?.drawing.paths[0]?.d).toBe('M 0 0 L 10 0 L 10 -10 A 8 8 0 0 1 0 0 Z');
    const open = dstv_face_preview(['AK', 'v 0 0', 'v 10 0', 'v 10 10', 'v 0 10', 'EN'].join('\n'));
    expect(open.omitted).toEqual(['Invalid or open contours']);
    const small = dstv_face_preview(['AK', 'v 0 0', 'v 10 0 2', 'v 10 10', 'v 0 0', 'EN'].join('\n'));
    expect(small.omitted).toEqual(['Invalid contour radii']);
  });

  test('markings, slotted holes, punch marks, records without a face', () => {
    const preview = dstv_face_preview(
      ['BO', '10 10 5', 'v 0 0 0', 'v 50 50 10 0 20 0', 'v 20 20 8', 'SI', 'v 5.0o 7.0u 90 10r A12', 'v 1 2 bad', 'EN'].join('\n'),
    );
    expect(preview.omitted).toEqual(['Records without a standard face']);
    const front = preview.faces[0]!.drawing;
    expect(front.omitted).toEqual(['Punch marks', 'Slotted or rectangular holes', 'Invalid markings']);
    expect(front.texts).toEqual([
      { layer: 'Markings', lines: ['A12'], height: 10, anchor: 'start', matrix: [Math.cos(Math.PI / 2), -1, 1, Math.cos(Math.PI / 2), 5, -7] },
    ]);
    expect(front.layers).toEqual(['Holes', 'Markings']);
  });

  test('a hole reaching beyond the size a drawing can have is left out as the plate reader leaves it out', () => {
    const preview = dstv_face_preview(['BO', 'v 100 100 22', 'v 150 100 20000000000000', 'v 9007199254730 0 22', 'EN'].join('\n'));
    const front = preview.faces[0]!.drawing;
    expect(front.paths.map((p) => p.d)).toEqual(['M 89 -100 A 11 11 0 1 0 111 -100 A 11 11 0 1 0 89 -100 Z']);
    expect(front.bounds).toEqual({ x: 89, y: -111, width: 22, height: 22 });
    expect(front.omitted).toEqual(['Invalid coordinates']);
  });
});

describe('DXF drawing preview', () => {
  test('the ezdxf fixture: model space only, block inserted on its layer, MTEXT lines decoded', () => {
    const preview = dxf_drawing_preview(fixture('preview.dxf'));
    expect(preview.layers).toEqual(['MARKS', 'NOTES', 'OUTLINE']);
    expect(preview.paths).toHaveLength(3);
    expect(preview.paths[0]).toEqual({ layer: 'OUTLINE', filled: false, d: 'M 0 0 L 100 0' });
    expect(preview.texts).toEqual([{ layer: 'NOTES', lines: ['Cut', 'list Ø20'], height: 4, anchor: 'start', matrix: [1, 0, 0, 1, 10, -60] }]);
    expect(preview.omitted).toEqual([]);
    expect(preview.bounds).toEqual({ x: 0, y: -64, width: 100, height: 64 });
  });

  test('what cannot be drawn is named, sorted', () => {
    const preview = dxf_drawing_preview(
      dxf([
        '0', 'SPLINE', '8', 'A',
        '0', 'INSERT', '2', 'NOPE',
        '0', 'CIRCLE', '10', '0', '20', '0', '40', '0',
        '0', 'LINE', '10', '0', '20', '0', '11', '1', '21', '1', '210', '1', '220', '0', '230', '0',
        '0', 'INSERT', '2', 'B', '70', '0',
        '0', 'POLYLINE', '70', '8', '0', 'VERTEX', '10', '1', '20', '1', '0', 'SEQEND',
        '0', 'LINE', '10', 'x', '20', '0', '11', '1', '21', '1',
      ], ['0', 'BLOCK', '2', 'B', '0', 'LINE', '10', '0', '20', '0', '11', '1', '21', '0', '0', 'ENDBLK']),
    );
    expect(preview.omitted).toEqual([
      '3D POLYLINE', 'INSERT NOPE', 'SPLINE', 'invalid CIRCLE', 'invalid INSERT array', 'invalid coordinates', 'non-planar entities',
    ]);
    expect(preview.paths).toEqual([]);
    expect(preview.bounds).toEqual({ x: 0, y: 0, width: 1, height: 1 });
  });

  test('INSERT arrays, rotation and layer 0 inheritance; a self-referencing block is cut off', () => {
    const blocks = ['0', 'BLOCK', '2', 'B', '10', '0', '20', '0', '0', 'LINE', '8', '0', '10', '0', '20', '0', '11', '1', '21', '0',
      '0', 'INSERT', '2', 'B', '0', 'ENDBLK'];
    const preview = dxf_drawing_preview(
      dxf(['0', 'INSERT', '2', 'b', '8', 'PARTS', '10', '10', '20', '0', '50', '90', '70', '2', '71', '1', '44', '5'], blocks),
    );
    const numbers = (d: string) => d.split(' ').filter((t) => t !== 'M' && t !== 'L').map((t) => Math.round(Number(t) * 1e9) / 1e9 + 0);
    // Rotated by 90°: the block's x axis points up (−y in the preview); the second column is 5 further along it.
    expect(preview.paths.map((p) => [p.layer, numbers(p.d)])).toEqual([
      ['PARTS', [10, 0, 10, -1]],
      ['PARTS', [10, -5, 10, -6]],
    ]);
    expect(preview.omitted).toEqual(['INSERT B']);
  });

  test.each([
    ['%%d %%p %%c %%u%%o', '° ± Ø '],
    ['A\\PB\\~C', 'A\nB C'],
    ['{\\fArial|b1;\\H2.5;Bold} \\S1^2;', 'Bold 1/2'],
    ['\\U+00E9t\\Le', 'éte'],
  ])('decodes %j', (raw, text) => {
    expect(decode_dxf_text(raw)).toBe(text);
  });

  test('TEXT justification picks the alignment point and the anchor', () => {
    const preview = dxf_drawing_preview(
      dxf(['0', 'TEXT', '8', 'T', '10', '0', '20', '0', '11', '50', '21', '5', '40', '2', '1', 'Mid', '72', '1', '41', '2']),
    );
    expect(preview.texts).toEqual([{ layer: 'T', lines: ['Mid'], height: 2, anchor: 'middle', matrix: [2, 0, 0, 1, 50, -5] }]);
  });
});
