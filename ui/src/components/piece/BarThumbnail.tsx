// A planned bar as a strip on its stock card: cuts where the saw makes them, coloured like
// the full drawing, and named where there is room. The strip stretches to the card; the
// names are laid over it as text of their own size so they stay readable at any width.
import { as_list, as_object } from '../../lib/export/values';
import { cut_starts } from '../../lib/piece/cutPlacement';
import { STOCK_FILL, palette_colour } from '../../lib/layout/palette';
import { miter_outline_points } from '../../lib/task/miter';
import { miter_of } from './BarDrawing';

const FRAME_WIDTH = 1000;
const FRAME_HEIGHT = 48;
// A name needs this much of the frame's width; its box keeps 4 units clear on each side.
const LABEL_ROOM = 120;
const INSET = 4;

function number_of(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** A frame x as a share of the strip's width. */
function percent(value: number): string {
  return `${(value / FRAME_WIDTH) * 100}%`;
}

export function BarThumbnail({ piece, unit, trimStart }: { piece: Record<string, unknown>; unit: string; trimStart: number }) {
  const cuts = as_list(piece.cuts).map(as_object);
  const length = number_of(piece.stockLength);
  const scale = length > 0 ? FRAME_WIDTH / length : 0;
  const starts = cut_starts(cuts, piece.kerfLoss, trimStart);
  return (
    <span className="bar-thumbnail">
      <svg viewBox={`0 0 ${FRAME_WIDTH} ${FRAME_HEIGHT}`} preserveAspectRatio="none" aria-hidden="true">
        <rect x={0} y={0} width={FRAME_WIDTH} height={FRAME_HEIGHT} fill={STOCK_FILL} />
        {cuts.map((cut, index) => (
          <polygon
            key={index}
            points={miter_outline_points({ length: number_of(cut.length), miter: miter_of(cut) }, starts[index]!, 0, FRAME_HEIGHT, scale)}
            fill={palette_colour(index)}
            stroke="#ffffff"
            strokeWidth={1}
            vectorEffect="non-scaling-stroke"
          >
            <title>{`${String(cut.label ?? '')} · ${String(cut.length ?? '')} ${unit}`}</title>
          </polygon>
        ))}
      </svg>
      {cuts.map((cut, index) => {
        const x = starts[index]! * scale;
        const w = number_of(cut.length) * scale;
        if (!(w > LABEL_ROOM)) return null;
        return (
          <span
            key={index}
            className="bar-thumbnail-label"
            style={{ left: percent(x + INSET), width: percent(w - 2 * INSET) }}
            aria-hidden="true"
          >
            <span className="bar-thumbnail-name">{String(cut.label ?? '').slice(0, 16)}</span>
            <span className="bar-thumbnail-size">
              {String(cut.length ?? '')} {unit}
            </span>
          </span>
        );
      })}
    </span>
  );
}
