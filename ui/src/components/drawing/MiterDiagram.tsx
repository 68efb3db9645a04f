import { miter_outline, miter_spec_of, type MiterPoint } from '../../lib/task/miter';

const FILL = '#b9d6c8';
const STROKE = '#31594d';

function number_of(value: unknown): number {
  if (typeof value === 'number') return value;
  if (typeof value !== 'string' || value.trim() === '') return Number.NaN;
  return Number(value.trim());
}

export interface MiterDiagramProps {
  data: Record<string, unknown>;
  unit: string;
}

/** The End cuts dialog's diagram: the part's outline against its marked reference edge. */
export function MiterDiagram({ data, unit }: MiterDiagramProps) {
  const check = miter_spec_of(data);
  const length = number_of(data.length);
  const valid = check.ok && Number.isFinite(length) && length > 0;
  let points: MiterPoint[];
  let L: number;
  let width: number;
  if (valid && check.ok) {
    L = length;
    width = check.value.profileWidth || 1;
    points = miter_outline(L, { ...check.value, profileWidth: width });
  } else {
    L = 100;
    width = 1;
    points = [
      { x: 0, y: 0 },
      { x: 100, y: 0 },
      { x: 100, y: 1 },
      { x: 0, y: 1 },
    ];
  }
  const drawn = points.map((p) => `${45 + (p.x / L) * 490},${65 + (p.y / width) * 85}`).join(' ');
  const ownWidth = number_of(data.profileWidth);
  return (
    <figure className="flex flex-col gap-2">
      <svg viewBox="0 0 620 225" width={620} height={225} role="img" aria-label="End cut diagram" className="max-w-full">
        <defs>
          <marker id="miter-arrow" viewBox="0 0 10 10" refX="9" refY="5" markerWidth="8" markerHeight="8" orient="auto-start-reverse">
            <path d="M 0 0 L 10 5 L 0 10 z" fill={STROKE} />
          </marker>
        </defs>
        <text x={290} y={32} textAnchor="middle" fontSize={14} fill="#213c35">
          Marked reference edge
        </text>
        <polygon points={drawn} fill={FILL} stroke={STROKE} strokeWidth={2} />
        <line x1={45} y1={65} x2={535} y2={65} stroke={STROKE} strokeDasharray="6 4" />
        <line x1={45} y1={175} x2={45} y2={195} stroke={STROKE} />
        <line x1={535} y1={175} x2={535} y2={195} stroke={STROKE} />
        <line x1={45} y1={185} x2={535} y2={185} stroke={STROKE} markerStart="url(#miter-arrow)" markerEnd="url(#miter-arrow)" />
        <text x={290} y={212} textAnchor="middle" fontSize={13} fill="#213c35">
          {`Overall length: ${length > 0 ? length : 'Enter length'} ${unit}`}
        </text>
        <line x1={564} y1={65} x2={564} y2={150} stroke={STROKE} markerStart="url(#miter-arrow)" markerEnd="url(#miter-arrow)" />
        <text x={580} y={107} fontSize={12} fill="#213c35">
          {ownWidth > 0 ? String(ownWidth) : 'Width'}
        </text>
      </svg>
      {!check.ok && (
        <p role="alert" className="text-sm text-red-700">
          {check.error}
        </p>
      )}
      <figcaption className="text-xs text-slate-600">
        Length spans the furthest tips along the bar. Width is across the face in this cutting plane. Diagram
        proportions are adjusted for readability.
      </figcaption>
    </figure>
  );
}
