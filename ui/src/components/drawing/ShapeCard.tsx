import type { ShapeCardData } from '../../lib/drawing/rowFaces';
import { drawing_view_box } from '../../lib/drawing/rowFaces';
import type { Bounds } from '../../lib/drawing/types';

const FILL = '#b9d6c8';
const STROKE = '#31594d';

const box_text = (b: Bounds) => `${b.x} ${b.y} ${b.width} ${b.height}`;

export interface ShapeCardProps {
  card: ShapeCardData;
  /** The view box shared by all miter shapes of the grid page (`miter_view_box`). */
  miterViewBox: Bounds;
  onOpen?: () => void;
}

/** A small picture of a row beside its name: its imported drawing or its mitred bar. */
export function ShapeCard({ card, miterViewBox, onOpen }: ShapeCardProps) {
  const caption = card.badges.join(' · ');
  const picture = card.drawing ? (
    <svg viewBox={box_text(drawing_view_box(card.drawing.bounds))} className="h-10 w-16" aria-hidden="true">
      {card.drawing.paths.map((p, i) => (
        <path
          key={i}
          d={p.d}
          fill={p.filled ? FILL : 'none'}
          fillRule="evenodd"
          stroke={STROKE}
          strokeWidth={1.4}
          vectorEffect="non-scaling-stroke"
        />
      ))}
    </svg>
  ) : card.miter ? (
    <svg viewBox={box_text(miterViewBox)} className="h-10 w-24" aria-hidden="true" preserveAspectRatio="xMinYMid meet">
      <polygon
        points={card.miter.points.map((p) => `${p.x},${p.y}`).join(' ')}
        fill={FILL}
        fillRule="evenodd"
        stroke={STROKE}
        strokeWidth={1.4}
        vectorEffect="non-scaling-stroke"
      />
    </svg>
  ) : null;
  const body = (
    <>
      {picture}
      {caption && <span className="text-[10px] leading-none text-slate-600">{caption}</span>}
    </>
  );
  if (card.drawing) {
    return (
      <button
        type="button"
        aria-label={`Open larger preview of ${card.name}`}
        className="inline-flex flex-col items-center gap-0.5 rounded border border-slate-200 bg-white p-0.5"
        onClick={onOpen}
      >
        {body}
      </button>
    );
  }
  return <span className="inline-flex flex-col items-center gap-0.5 p-0.5">{body}</span>;
}
