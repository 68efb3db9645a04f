// One planned bar at full length: its cuts where the saw makes them, their labels, the
// offcut and, on a mitred plan, the square blank and end cuts of the selected part.
import { useState, type KeyboardEvent } from 'react';
import { as_list, as_object } from '../../lib/export/values';
import { cut_starts } from '../../lib/piece/cutPlacement';
import { STOCK_FILL, palette_colour } from '../../lib/layout/palette';
import { material_caption_of } from '../../lib/task/materialSpec';
import { miter_caption, miter_outline_points, type MiterPiece } from '../../lib/task/miter';
import { grouped } from '../../lib/text/locale';
import { read_number } from '../../lib/text/numbers';
import { MiterDiagram } from '../drawing/MiterDiagram';

const SELECTED_EDGE = '#31594d';
const BAR_TOP = 70;
const BAR_HEIGHT = 120;
const CANVAS_HEIGHT = 260;

export interface BarDrawingProps {
  piece: Record<string, unknown>;
  /** The unit the plan's lengths are in. */
  unit: string;
  /** The start trim of the rules the plan was made with. */
  trimStart: number;
}

interface MiterFields {
  leftAngleDeg: number;
  rightAngleDeg: number;
  profileWidth: number;
}

function number_of(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

/** The end cuts of a planned cut, or null for a square-cut one. */
export function miter_of(cut: Record<string, unknown>): MiterFields | null {
  const miter = cut.miter;
  if (typeof miter !== 'object' || miter === null) return null;
  const m = miter as Record<string, unknown>;
  return { leftAngleDeg: number_of(m.leftAngleDeg), rightAngleDeg: number_of(m.rightAngleDeg), profileWidth: number_of(m.profileWidth) };
}

function plain(value: unknown): string {
  return typeof value === 'number' ? String(value) : String(value ?? '');
}

function grouped_of(value: unknown): string {
  return typeof value === 'number' && Number.isFinite(value) ? grouped(value) : plain(value);
}

/** The start trim of a settings `options` document: typed text or a number, 0 when unreadable. */
export function trim_start_of(options: Record<string, unknown>): number {
  const value = options.trimStart;
  const number = typeof value === 'number' ? value : typeof value === 'string' ? read_number(value) : 0;
  return Number.isFinite(number) ? number : 0;
}

export function BarDrawing({ piece, unit, trimStart }: BarDrawingProps) {
  const [selected, setSelected] = useState<number | null>(null);
  const cuts = as_list(piece.cuts).map(as_object);
  const L = number_of(piece.stockLength);
  const starts = cut_starts(cuts, piece.kerfLoss, trimStart);
  // Screen pixels: the stretched canvas would draw a width in bar units unevenly.
  const lineWidth = 1.5;
  const caption = material_caption_of(piece);
  const mitred = piece.miterPlanningVersion === 1;
  const chosen = selected !== null ? cuts[selected] : undefined;

  const keySelect = (index: number) => (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      setSelected(index);
    }
  };

  return (
    <figure className="piece-drawing bar-drawing">
      <figcaption className="piece-caption">
        <strong>{plain(piece.stockLabel)}</strong>
        {caption ? <span>{caption}</span> : null}
        <span>
          {grouped_of(piece.stockLength)} {unit}
        </span>
      </figcaption>
      {/* The bar keeps a readable height at any width: lengths scale to the width while the
          height stays fixed, and the labels are page text laid over their cuts, so a long bar
          in a narrow window still shows them at a size that can be read. */}
      <div className="bar-stage" role="group" aria-label={`Bar layout of ${plain(piece.stockLabel)}`}>
        <svg className="bar-canvas" viewBox={`0 0 ${L > 0 ? L : 1} ${CANVAS_HEIGHT}`} preserveAspectRatio="none">
          <rect x={0} y={BAR_TOP} width={L > 0 ? L : 0} height={BAR_HEIGHT} rx={5} fill={STOCK_FILL} />
          {cuts.map((cut, index) => {
            const miter = miter_of(cut);
            const length = number_of(cut.length);
            const shape: MiterPiece = { length, miter };
            const label = plain(cut.label);
            const tooltip = `${label} — ${plain(cut.length)} ${unit}${miter ? ` · ${miter_caption(miter)}` : ''}`;
            const isSelected = selected === index;
            const interactive = miter
              ? {
                  role: 'button',
                  tabIndex: 0,
                  'aria-label': `Inspect end cuts for ${label}`,
                  'aria-pressed': isSelected,
                  onKeyDown: keySelect(index),
                }
              : {};
            return (
              <g key={index} className="bar-cut" onClick={() => setSelected(index)} {...interactive}>
                <title>{tooltip}</title>
                <polygon
                  points={miter_outline_points(shape, starts[index]!, BAR_TOP, BAR_HEIGHT)}
                  fill={palette_colour(index)}
                  stroke={isSelected ? SELECTED_EDGE : '#ffffff'}
                  strokeWidth={lineWidth}
                  vectorEffect="non-scaling-stroke"
                />
              </g>
            );
          })}
        </svg>
        {cuts.map((cut, index) => {
          const length = number_of(cut.length);
          if (!(L > 0 && length > 0.07 * L)) return null;
          const place = { left: `${(starts[index]! / L) * 100}%`, width: `${(length / L) * 100}%` };
          return (
            <span key={index} className="bar-cut-label" style={place}>
              <span>{plain(cut.label)}</span>
              <small>
                {grouped_of(cut.length)} {unit}
              </small>
            </span>
          );
        })}
      </div>
      <ul className="piece-legend">
        <li>
          <span className="swatch" style={{ background: palette_colour(0) }} aria-hidden="true" /> Required cuts
        </li>
        <li>
          <span className="swatch" style={{ background: STOCK_FILL }} aria-hidden="true" /> Offcut: {grouped_of(piece.waste)}{' '}
          {unit}
        </li>
      </ul>
      {mitred ? (
        <div className="miter-notes">
          <p>
            Cut separate square blanks first, then finish the angled ends. Offcuts remain square-ended. Select a part to
            inspect its end cuts.
          </p>
          {chosen ? <BlankDetails cut={chosen} unit={unit} /> : null}
        </div>
      ) : null}
    </figure>
  );
}

function BlankDetails({ cut, unit }: { cut: Record<string, unknown>; unit: string }) {
  const miter = miter_of(cut);
  const blankStart = number_of(cut.blankStart);
  const end = blankStart + number_of(cut.blankLength);
  return (
    <section className="blank-details" aria-label={`End cuts of ${plain(cut.label)}`}>
      <h3>
        {plain(cut.label)} · Blank {plain(cut.blankLength)} {unit}
      </h3>
      <p>
        Square blank: {plain(cut.blankStart)}–{String(end)} {unit} along the bar. Reserve {plain(cut.separationKerf)} {unit}{' '}
        for the separating cut.
      </p>
      <MiterDiagram data={{ ...cut, ...as_object(cut.miter) }} unit={unit} />
      <p>
        {miter_caption(miter)} {unit}. End allowances: left {plain(cut.leftKerf)}, right {plain(cut.rightKerf)} {unit}.
      </p>
    </section>
  );
}
