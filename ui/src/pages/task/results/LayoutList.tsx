// The detail presentation's list of the page's bars or sheets, beside the drawing of the one chosen.
import { ONE_DECIMAL, stock_noun } from '../../../lib/results/figures';
import { material_caption_of } from '../../../lib/task/materialSpec';
import type { TaskKind } from '../../../records/types';

export interface LayoutListProps {
  items: Record<string, unknown>[];
  kind: TaskKind;
  offset: number;
  selected: number;
  unit: string;
  locked: boolean;
  onSelect: (index: number) => void;
}

function plain(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function LayoutList({ items, kind, offset, selected, unit, locked, onSelect }: LayoutListProps) {
  const sheet = kind === '2d';
  const noun = stock_noun(kind);
  return (
    <ul className="layout-list" aria-label={sheet ? 'Sheets' : 'Bars'}>
      {items.map((item, index) => {
        const caption = material_caption_of(item);
        const parts = plain(item.partCount);
        const utilisation = typeof item.utilizationPercent === 'number' ? item.utilizationPercent : 0;
        return (
          <li key={index}>
            <button
              type="button"
              className={index === selected ? 'layout-item selected' : 'layout-item'}
              aria-pressed={index === selected}
              disabled={locked && index !== selected}
              onClick={() => onSelect(index)}
            >
              <strong>
                {noun} {offset + index + 1}
              </strong>
              <span>{plain(sheet ? item.sheetName : item.stockLabel)}</span>
              <span className="muted">
                {sheet ? `${plain(item.width)} × ${plain(item.height)} mm` : `${plain(item.stockLength)} ${unit}`}
              </span>
              {caption ? <span className="muted">{caption}</span> : null}
              <span className="muted">
                {sheet
                  ? `${parts} parts · ${ONE_DECIMAL.format(utilisation)}% used`
                  : `${parts} cuts · ${plain(item.waste)} ${unit} offcut`}
              </span>
            </button>
          </li>
        );
      })}
    </ul>
  );
}
