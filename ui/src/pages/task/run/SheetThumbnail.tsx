// A sheet of a nesting layout drawn in its own millimetres with y up: the stock with its
// voids, and every placed part in its palette colour, titled with its part name.
import { palette_colour, STOCK_FILL } from '../../../lib/layout/palette';
import { drawn_point } from '../../../lib/layout/sheetView';

interface Point {
  x: number;
  y: number;
}

export interface LayoutPlacementView {
  partName?: unknown;
  partInstanceId?: unknown;
  outer?: unknown;
  holes?: unknown;
}

export interface LayoutSheetView {
  sheetInstanceId?: unknown;
  sheetName?: unknown;
  width?: unknown;
  height?: unknown;
  geometry?: { outer?: unknown; holes?: unknown } | null;
  placements?: unknown;
  utilizationPercent?: unknown;
}

function points_of(ring: unknown): Point[] {
  if (!Array.isArray(ring)) return [];
  const out: Point[] = [];
  for (const point of ring) {
    const { x, y } = (point ?? {}) as { x?: unknown; y?: unknown };
    if (typeof x === 'number' && typeof y === 'number' && Number.isFinite(x) && Number.isFinite(y)) out.push({ x, y });
  }
  return out;
}

function ring_path(ring: unknown, height: number): string {
  const points = points_of(ring).map((point) => drawn_point(point, height));
  if (points.length < 2) return '';
  let path = `M${points[0]!.x} ${points[0]!.y}`;
  for (let i = 1; i < points.length; i += 1) path += `L${points[i]!.x} ${points[i]!.y}`;
  return `${path}Z`;
}

/** One path of an outline and its holes on a sheet `height` high, to be filled by the even-odd rule. */
export function outline_path(outer: unknown, holes: unknown, height: number): string {
  let path = ring_path(outer, height);
  if (Array.isArray(holes)) for (const hole of holes) path += ring_path(hole, height);
  return path;
}

export function size_of(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 ? value : 0;
}

export function placements_of(sheet: LayoutSheetView): LayoutPlacementView[] {
  return Array.isArray(sheet.placements) ? (sheet.placements as LayoutPlacementView[]) : [];
}

export function SheetThumbnail({ sheet, className }: { sheet: LayoutSheetView; className?: string }) {
  const width = size_of(sheet.width);
  const height = size_of(sheet.height);
  const line = Math.max(width, height) / 500;
  const geometry = sheet.geometry ?? null;
  const stock = geometry ? outline_path(geometry.outer, geometry.holes, height) : `M0 0H${width}V${height}H0Z`;
  return (
    <svg
      className={className ?? 'sheet-thumbnail'}
      viewBox={`0 0 ${width || 1} ${height || 1}`}
      preserveAspectRatio="xMidYMid meet"
      aria-hidden="true"
    >
      <path d={stock} fill={STOCK_FILL} fillRule="evenodd" />
      {placements_of(sheet).map((placement, index) => (
        <path
          key={typeof placement.partInstanceId === 'string' ? placement.partInstanceId : index}
          d={outline_path(placement.outer, placement.holes, height)}
          fill={palette_colour(index)}
          fillRule="evenodd"
          stroke="#fff"
          strokeWidth={line}
        >
          <title>{typeof placement.partName === 'string' ? placement.partName : ''}</title>
        </path>
      ))}
    </svg>
  );
}
