// The best layout a running sheet search has validated so far, read-only: its figures, one
// card per sheet and, for a chosen card, the sheet at full size. The choice follows the
// same sheet across updates and goes away when the sheet leaves the layout.
import { X } from 'lucide-react';
import { useState } from 'react';
import { grouped } from '../../../lib/text/locale';
import { placements_of, SheetThumbnail, size_of, type LayoutSheetView } from './SheetThumbnail';

function count_of(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

export function one_decimal(value: number): string {
  return value.toLocaleString(undefined, { minimumFractionDigits: 1, maximumFractionDigits: 1 });
}

function sheet_key(sheet: LayoutSheetView, index: number): string {
  return typeof sheet.sheetInstanceId === 'string' ? `id:${sheet.sheetInstanceId}` : `index:${index}`;
}

function sheet_title(sheet: LayoutSheetView, index: number): string {
  const name = typeof sheet.sheetName === 'string' && sheet.sheetName !== '' ? sheet.sheetName : 'Stock';
  return `Sheet ${index + 1} · ${name}`;
}

export function LivePreview({ preview }: { preview: Record<string, unknown> }) {
  const [chosen, setChosen] = useState<string | null>(null);
  const sheets = Array.isArray(preview.sheets) ? (preview.sheets as LayoutSheetView[]) : [];
  const summary = (preview.summary ?? {}) as Record<string, unknown>;
  const solver = (preview.solver ?? {}) as Record<string, unknown>;
  const seconds = (count_of(solver.searchTimeMs) / 1000).toFixed(0);
  const sheetsUsed = typeof summary.sheetsUsed === 'number' ? summary.sheetsUsed : sheets.length;
  const chosenIndex = chosen === null ? -1 : sheets.findIndex((sheet, index) => sheet_key(sheet, index) === chosen);
  const detail = chosenIndex >= 0 ? sheets[chosenIndex]! : null;

  return (
    <section className="panel live-preview" aria-labelledby="live-preview-title">
      <header className="panel-head">
        <h2 id="live-preview-title">Best validated layout so far</h2>
        <p>Updated after {seconds} seconds. The search continues. Stop and keep to save this version as a cutting plan.</p>
      </header>
      <ul className="preview-metrics">
        <li>
          <strong>{grouped(count_of(sheetsUsed))}</strong> sheets used
        </li>
        <li>
          <strong>{grouped(count_of(summary.placedParts))}</strong> parts placed
        </li>
        <li>
          <strong>{grouped(count_of(summary.unplacedParts))}</strong> unplaced parts
        </li>
        <li>
          <strong>{one_decimal(count_of(summary.utilizationPercent))}%</strong> material used
        </li>
      </ul>
      <div className="preview-sheets-head">
        <h3>Sheets in this layout ({grouped(sheets.length)})</h3>
        <p>New sheets appear here as the search updates the plan.</p>
      </div>
      <ul className="preview-sheets">
        {sheets.map((sheet, index) => {
          const parts = placements_of(sheet).length;
          const key = sheet_key(sheet, index);
          return (
            <li key={key}>
              <button
                type="button"
                className={key === chosen ? 'preview-sheet chosen' : 'preview-sheet'}
                aria-label={`Inspect Sheet ${index + 1}`}
                aria-pressed={key === chosen}
                onClick={() => setChosen(key)}
              >
                <span className="preview-sheet-head">
                  <strong>{sheet_title(sheet, index)}</strong>
                  <span className="inspect">Inspect →</span>
                </span>
                <span className="preview-sheet-size">
                  {grouped(size_of(sheet.width))} × {grouped(size_of(sheet.height))} mm · {grouped(parts)} {parts === 1 ? 'part' : 'parts'}
                </span>
                <SheetThumbnail sheet={sheet} />
                <span className="preview-sheet-use">{one_decimal(count_of(sheet.utilizationPercent))}% used</span>
              </button>
            </li>
          );
        })}
      </ul>
      {detail ? (
        <section className="preview-detail" aria-label="Sheet detail">
          <header>
            <h3>{sheet_title(detail, chosenIndex)}</h3>
            <button type="button" className="button" onClick={() => setChosen(null)}>
              <X aria-hidden="true" size={16} /> Close detail
            </button>
          </header>
          <SheetThumbnail sheet={detail} className="sheet-detail-drawing" />
        </section>
      ) : null}
    </section>
  );
}
