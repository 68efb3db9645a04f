// A planned sheet on its stock card, in the sheet's own millimetres with y up: the stock with
// its voids and every part in its palette colour, labelled inside its own outline.
import { useId } from 'react';
import { rectangle_outline, type Point } from '../../lib/layout/geometry';
import { bounds_size, label_font_size, plain3, short_part_name } from '../../lib/piece/labels';
import { STOCK_FILL, palette_colour } from '../../lib/layout/palette';
import { sheet_outline_path, type OutlineRings } from '../../lib/piece/paths';
import { drawn_centre } from '../../lib/layout/sheetView';
import type { Placement } from '../../lib/piece/placementEdit';

const LABEL_INK = '#20382f';

function number_of(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function rings_of(value: unknown): OutlineRings | null {
  if (typeof value !== 'object' || value === null) return null;
  const { outer, holes } = value as { outer?: unknown; holes?: unknown };
  if (!Array.isArray(outer) || outer.length === 0) return null;
  return { outer: outer as Point[], holes: Array.isArray(holes) ? (holes as Point[][]) : [] };
}

export function SheetThumbnail({ piece }: { piece: Record<string, unknown> }) {
  const clipBase = useId();
  const width = number_of(piece.width);
  const height = number_of(piece.height);
  const placements = Array.isArray(piece.placements) ? (piece.placements as Placement[]) : [];
  const stock = rings_of(piece.geometry) ?? rectangle_outline(width, height);
  const line = Math.max(width, height) / 500;
  return (
    <svg className="sheet-thumbnail" viewBox={`0 0 ${width || 1} ${height || 1}`} aria-hidden="true">
      <path d={sheet_outline_path(stock, height)} fill={STOCK_FILL} fillRule="evenodd" />
      {placements.map((placement, index) => {
        const rings = { outer: placement.outer ?? [], holes: placement.holes ?? [] };
        const { w, h } = placement.bounds ? bounds_size(placement.bounds) : { w: 0, h: 0 };
        const name = String(placement.partName ?? '');
        const size = `${plain3(w)} × ${plain3(h)} mm`;
        const shortName = short_part_name(name);
        const f = label_font_size(width / 24, w, h, [shortName, size]);
        const { x: cx, y: cy } = placement.bounds ? drawn_centre(placement.bounds, height) : { x: 0, y: 0 };
        const clipId = `${clipBase}-${index}`;
        const path = sheet_outline_path(rings, height);
        return (
          <g key={placement.partInstanceId ?? index}>
            <path d={path} fill={palette_colour(index)} fillRule="evenodd" stroke="#ffffff" strokeWidth={line}>
              <title>{`${name} · ${size}`}</title>
            </path>
            {f > 0 ? (
              <>
                <clipPath id={clipId}>
                  <path d={path} clipRule="evenodd" />
                </clipPath>
                <text clipPath={`url(#${clipId})`} x={cx} y={cy - 0.65 * f} fontSize={f} textAnchor="middle" fill={LABEL_INK} pointerEvents="none">
                  <tspan x={cx}>{shortName}</tspan>
                  <tspan x={cx} dy={1.4 * f} fontSize={0.85 * f}>
                    {size}
                  </tspan>
                </text>
              </>
            ) : null}
          </g>
        );
      })}
    </svg>
  );
}
