// One planned bar or sheet in the overview: its figures at once, and its drawing while the
// card is near the visible area (fetched when it comes near, dropped when it leaves).
import { useEffect, useRef, useState } from 'react';
import { failure_text, send_request } from '../../../bridge/host';
import { BarThumbnail } from '../../../components/piece/BarThumbnail';
import { SheetThumbnail } from '../../../components/piece/SheetThumbnail';
import { ONE_DECIMAL, count_word, piece_key, stock_noun } from '../../../lib/results/figures';
import { material_caption_of } from '../../../lib/task/materialSpec';
import type { TaskKind } from '../../../records/types';
import { useNearView } from './useNearView';

// Cards load their drawing this far ahead of the visible area.
const NEAR_PX = 200;

export interface StockCardProps {
  runId: string;
  kind: TaskKind;
  item: Record<string, unknown>;
  number: number;
  unit: string;
  trimStart: number;
  disabled: boolean;
  onInspect: () => void;
}

type Preview = { state: 'loading' } | { state: 'failed'; error: string } | { state: 'ready'; piece: Record<string, unknown> };

function plain(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function StockCard({ runId, kind, item, number, unit, trimStart, disabled, onInspect }: StockCardProps) {
  const ref = useRef<HTMLButtonElement>(null);
  const near = useNearView(ref, NEAR_PX);
  const [preview, setPreview] = useState<Preview>({ state: 'loading' });
  const pieceId = piece_key(item, kind);

  useEffect(() => {
    if (!near) {
      setPreview({ state: 'loading' });
      return;
    }
    let live = true;
    send_request<Record<string, unknown>>({ type: 'result_piece', runId, pieceId }).then(
      (piece) => live && setPreview({ state: 'ready', piece }),
      (failure) => live && setPreview({ state: 'failed', error: failure_text(failure) }),
    );
    return () => {
      live = false;
    };
  }, [near, runId, pieceId]);

  const sheet = kind === '2d';
  const noun = stock_noun(kind);
  const parts = typeof item.partCount === 'number' ? item.partCount : 0;
  const caption = material_caption_of(item);
  const size = sheet ? `${plain(item.width)} × ${plain(item.height)}` : plain(item.stockLength);
  const partWord = sheet ? count_word(parts, 'part', 'parts') : count_word(parts, 'cut', 'cuts');
  const utilisation = typeof item.utilizationPercent === 'number' ? item.utilizationPercent : 0;
  return (
    <button
      ref={ref}
      type="button"
      className="stock-card"
      aria-label={`Inspect ${noun} ${number}`}
      disabled={disabled}
      onClick={onInspect}
    >
      <span className="stock-card-head">
        <strong>
          {noun} {number} · {plain(sheet ? item.sheetName : item.stockLabel)}
        </strong>
        <span className="stock-card-inspect">Inspect →</span>
      </span>
      {caption ? <span className="stock-card-caption">{caption}</span> : null}
      <span className="stock-card-size">
        {size} {sheet ? 'mm' : unit} · {parts} {partWord}
      </span>
      <span className={sheet ? 'stock-card-drawing sheet' : 'stock-card-drawing bar'}>
        {preview.state === 'ready' ? (
          sheet ? (
            <SheetThumbnail piece={preview.piece} />
          ) : (
            <BarThumbnail piece={preview.piece} unit={unit} trimStart={trimStart} />
          )
        ) : preview.state === 'failed' ? (
          <span className="stock-card-note">Preview unavailable: {preview.error}. Select to retry.</span>
        ) : (
          <span className="stock-card-note">Loading layout…</span>
        )}
      </span>
      <span className="stock-card-foot">
        {sheet ? `${ONE_DECIMAL.format(utilisation)}% used` : `${plain(item.waste)} ${unit} offcut`}
      </span>
    </button>
  );
}
