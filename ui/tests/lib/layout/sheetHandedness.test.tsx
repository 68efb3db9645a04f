// @vitest-environment jsdom
// Every view of a sheet layout shows a part as its own preview and the nested DXF show it:
// y up, the sheet's origin at its lower left. An L-shaped part whose notch lies on its upper
// right, placed unturned near the sheet's lower left, must read the same in each view.
import { act } from 'react';
import { describe, expect, test } from 'vitest';
import { SheetDrawing } from '../../../src/components/piece/SheetDrawing';
import { SheetThumbnail as StockCardThumbnail } from '../../../src/components/piece/SheetThumbnail';
import { row_outline } from '../../../src/lib/drawing/rowFaces';
import { layout_svg } from '../../../src/lib/export/layoutSvg';
import { sheet_layout_pdf } from '../../../src/lib/export/pdfDocuments';
import { nested_dxf } from '../../../src/lib/export/sheetFiles';
import type { JsonObject } from '../../../src/lib/export/values';
import { rectangle_outline, type Point } from '../../../src/lib/layout/geometry';
import { SheetThumbnail as LivePreviewThumbnail } from '../../../src/pages/task/run/SheetThumbnail';
import { BRACKET_OUTER } from '../../helpers/bracket';
import { root_per_test } from '../../helpers/reactRoot';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const OWN_OUTLINE: Point[] = BRACKET_OUTER;
const AT = { x: 40, y: 30 };
const placedOuter = OWN_OUTLINE.map((p) => ({ x: p.x + AT.x, y: p.y + AT.y }));

const sheet = {
  sheetInstanceId: 'plate-1',
  sheetDefinitionId: 'plate',
  sheetName: 'Plate',
  materialGroup: 'steel::s235::10',
  width: 1000,
  height: 500,
  geometry: rectangle_outline(1000, 500),
  utilizationPercent: 9.4,
  estimatedLeftoverArea: 453200,
  placements: [
    {
      partDefinitionId: 'bracket',
      partInstanceId: 'bracket-1',
      partName: 'Bracket',
      x: AT.x,
      y: AT.y,
      rotationDeg: 0,
      outer: placedOuter,
      holes: [],
      bounds: { minX: AT.x, minY: AT.y, maxX: AT.x + 300, maxY: AT.y + 180 },
      locked: false,
      manuallyEdited: false,
    },
  ],
};
const result = {
  sheets: [sheet],
  unplaced: [],
  summary: { sheetsUsed: 1, placedParts: 1, unplacedParts: 0, utilizationPercent: 9.4 },
  warnings: [],
  solver: { status: 'completed', invariantsValid: true, invariantErrors: [] },
} as unknown as JsonObject;

type Axis = 'y-down' | 'y-up';

interface View {
  axis: Axis;
  sheet: Point[];
  part: Point[];
  /** Where the part's label is drawn, for views that label it. */
  label?: Point;
}

function points_of(numbers: readonly number[]): Point[] {
  const points: Point[] = [];
  for (let i = 0; i + 1 < numbers.length; i += 2) points.push({ x: numbers[i]!, y: numbers[i + 1]! });
  return points;
}

/** The first ring of SVG path data. */
function svg_ring(d: string): Point[] {
  const first = d.split('M').filter((ring) => ring.trim() !== '')[0] ?? '';
  return points_of((first.match(/-?\d+(\.\d+)?(e-?\d+)?/g) ?? []).map(Number));
}

function box_of(points: readonly Point[]) {
  const xs = points.map((p) => p.x);
  const ys = points.map((p) => p.y);
  return { minX: Math.min(...xs), maxX: Math.max(...xs), minY: Math.min(...ys), maxY: Math.max(...ys) };
}

/** The corner of the part's bounding box that is not one of its vertices, as seen upright. */
function notch_corner(view: View): string {
  const box = box_of(view.part);
  const corners = [
    { x: box.minX, y: box.minY },
    { x: box.maxX, y: box.minY },
    { x: box.minX, y: box.maxY },
    { x: box.maxX, y: box.maxY },
  ];
  const missing = corners.filter((c) => !view.part.some((p) => Math.abs(p.x - c.x) < 1e-6 && Math.abs(p.y - c.y) < 1e-6));
  expect(missing).toHaveLength(1);
  const corner = missing[0]!;
  const top = view.axis === 'y-up' ? box.maxY : box.minY;
  return `${corner.y === top ? 'upper' : 'lower'} ${corner.x === box.maxX ? 'right' : 'left'}`;
}

/** Which quarter of the sheet the part's centre lies in, as seen upright. */
function quarter_of_sheet(view: View): string {
  const sheetBox = box_of(view.sheet);
  const partBox = box_of(view.part);
  const cx = (partBox.minX + partBox.maxX) / 2;
  const cy = (partBox.minY + partBox.maxY) / 2;
  const upperHalf = view.axis === 'y-up' ? cy > (sheetBox.minY + sheetBox.maxY) / 2 : cy < (sheetBox.minY + sheetBox.maxY) / 2;
  return `${upperHalf ? 'upper' : 'lower'} ${cx > (sheetBox.minX + sheetBox.maxX) / 2 ? 'right' : 'left'}`;
}

const mounted = root_per_test();

async function rendered(node: React.ReactNode, selector = 'svg'): Promise<SVGSVGElement> {
  await act(async () => mounted.root.render(node));
  return mounted.host.querySelector<SVGSVGElement>(selector)!;
}

function text_point(text: Element | null | undefined): Point | undefined {
  return text ? { x: Number(text.getAttribute('x')), y: Number(text.getAttribute('y')) } : undefined;
}

function page_view(svg: SVGSVGElement, partPath: Element): View {
  // No part of the drawing is flipped by a transform, which would mirror its texts too.
  expect(svg.querySelector('[transform]')).toBeNull();
  return {
    axis: 'y-down',
    sheet: svg_ring(svg.querySelector('path')!.getAttribute('d')!),
    part: svg_ring(partPath.getAttribute('d')!),
    label: text_point(svg.querySelector('text')),
  };
}

function pdf_view(): View {
  const text = new TextDecoder('latin1').decode(sheet_layout_pdf({ name: 'Brackets', kind: '2d', settings: {} }, { summary: {}, metadata: {}, createdAt: '2025-01-02T03:04:05Z' }, result));
  const content = text.slice(text.indexOf('stream\n') + 7, text.indexOf('\nendstream'));
  const paths = content.split('\n').filter((line) => line.includes(' B* '));
  const ring = (line: string) => points_of((line.match(/(-?[\d.]+ -?[\d.]+) [ml]/g) ?? []).flatMap((pair) => pair.split(' ').slice(0, 2).map(Number)));
  const label = content.split('\n').find((line) => line.endsWith('(1) Tj ET'))!.match(/Tf (-?[\d.]+) (-?[\d.]+) Td/)!;
  // PDF user space counts y upwards.
  return { axis: 'y-up', sheet: ring(paths[0]!), part: ring(paths[1]!), label: { x: Number(label[1]), y: Number(label[2]) } };
}

function svg_document_view(): View {
  const doc = new DOMParser().parseFromString(layout_svg({ jobName: 'Brackets' }, result), 'image/svg+xml');
  const titled = (title: string) => [...doc.querySelectorAll('path')].find((path) => path.querySelector('title')?.textContent === title)!;
  expect(doc.querySelector('[transform]')).toBeNull();
  const label = [...doc.querySelectorAll('text')].find((text) => text.textContent === 'Bracket');
  return {
    axis: 'y-down',
    sheet: svg_ring(titled('plate-1 Plate').getAttribute('d')!),
    part: svg_ring(titled('bracket-1 Bracket').getAttribute('d')!),
    label: text_point(label),
  };
}

function dxf_view(): View {
  const lines = nested_dxf(result).split('\n');
  // The vertices of the polyline on a layer: its group codes 10 and 20 up to the next entity.
  const polyline = (layer: string) => {
    const xs: number[] = [];
    const ys: number[] = [];
    for (let i = lines.findIndex((line, k) => line === layer && lines[k - 1] === '8') + 1; lines[i] !== '0'; i += 2) {
      if (lines[i] === '10') xs.push(Number(lines[i + 1]));
      if (lines[i] === '20') ys.push(Number(lines[i + 1]));
    }
    return xs.map((x, k) => ({ x, y: ys[k]! }));
  };
  return { axis: 'y-up', sheet: polyline('SHEET_plate-1'), part: polyline('PART_bracket-1') };
}

describe('sheet layouts drawn with y up', () => {
  test('the part preview shows the notch on the upper right', () => {
    const preview = row_outline({ geometryMm: { outer: OWN_OUTLINE, holes: [] } })!;
    const part = svg_ring(preview.paths[0]!.d);
    expect(notch_corner({ axis: 'y-down', sheet: part, part })).toBe('upper right');
  });

  test.each<[string, () => Promise<View> | View]>([
    ['nested DXF', dxf_view],
    ['sheet layout PDF', pdf_view],
    ['layout SVG', svg_document_view],
    [
      'sheet drawing',
      async () => {
        const svg = await rendered(<SheetDrawing piece={sheet} gap={0} margin={0} editable={false} />, 'svg.sheet-canvas');
        return page_view(svg, svg.querySelector('.placement')!);
      },
    ],
    [
      'stock card thumbnail',
      async () => {
        const svg = await rendered(<StockCardThumbnail piece={sheet} />);
        return page_view(svg, svg.querySelectorAll('path')[1]!);
      },
    ],
    [
      'live preview thumbnail',
      async () => {
        const svg = await rendered(<LivePreviewThumbnail sheet={sheet} />);
        return page_view(svg, svg.querySelectorAll('path')[1]!);
      },
    ],
  ])('%s: notch on the upper right, the part at the sheet’s lower left, its label upright on it', async (_name, view_of) => {
    const view = await view_of();
    expect(notch_corner(view)).toBe('upper right');
    expect(quarter_of_sheet(view)).toBe('lower left');
    if (view.label) {
      const box = box_of(view.part);
      expect(view.label.x).toBeGreaterThan(box.minX);
      expect(view.label.x).toBeLessThan(box.maxX);
      expect(view.label.y).toBeGreaterThan(box.minY);
      expect(view.label.y).toBeLessThan(box.maxY);
    }
  });

  test('"90°" turns the part counter-clockwise on screen: the notch moves to the upper left', async () => {
    const svg = await rendered(
      <SheetDrawing piece={sheet} gap={0} margin={0} editable allowedRotations={new Map([['bracket', [0, 90, 180, 270]]])} />,
      'svg.sheet-canvas',
    );
    const part = () => svg.querySelector('.placement')!;
    await act(async () => part().dispatchEvent(new MouseEvent('pointerdown', { bubbles: true, button: 0 })));
    const turn = [...mounted.host.querySelectorAll('button')].find((button) => button.textContent?.trim() === '90°')!;
    await act(async () => turn.click());
    expect(notch_corner(page_view(svg, part()))).toBe('upper left');
    expect((mounted.host.querySelector('input[type=number]') as HTMLInputElement).value).toBe(String(AT.x + 60));
  });
});
