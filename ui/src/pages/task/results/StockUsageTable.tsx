// The stock a plan uses, one row per stock description, with what inventory still has free.
import { useEffect, useState } from 'react';
import { failure_text, send_request } from '../../../bridge/host';
import { count_word, usage_number, usage_material_text } from '../../../lib/results/figures';
import { grouped } from '../../../lib/text/locale';
import type { Task, TaskKind } from '../../../records/types';
import { ErrorBanner } from '../../../widgets';

type Row = Record<string, unknown>;
type Usage = { state: 'loading' } | { state: 'failed'; error: string } | { state: 'ready'; rows: Row[] };

export interface StockUsageTableProps {
  runId: string;
  generation: number;
  kind: TaskKind;
  runTask: Task;
  unit: string;
  used: number;
}

function count_text(value: unknown, sheet: boolean): string {
  if (typeof value !== 'number' || !Number.isFinite(value)) return 'Unavailable';
  const noun = sheet ? count_word(value, 'sheet', 'sheets') : count_word(value, 'bar', 'bars');
  return `${usage_number(value)} ${noun}`;
}

export function StockUsageTable({ runId, generation, kind, runTask, unit, used }: StockUsageTableProps) {
  const [usage, setUsage] = useState<Usage>({ state: 'loading' });
  useEffect(() => {
    let live = true;
    setUsage({ state: 'loading' });
    send_request<Row[]>({ type: 'result_stock_usage', runId }).then(
      (rows) => live && setUsage({ state: 'ready', rows: Array.isArray(rows) ? rows : [] }),
      (failure) => live && setUsage({ state: 'failed', error: failure_text(failure) }),
    );
    return () => {
      live = false;
    };
  }, [runId, generation]);

  const sheet = kind === '2d';
  const noun = sheet ? count_word(used, 'sheet', 'sheets') : count_word(used, 'bar', 'bars');
  return (
    <section className="stock-usage" aria-label="Stock used in this plan">
      <div className="stock-usage-head">
        <h3>Stock used in this plan</h3>
        <span className="muted">Stock required for the cutting layouts below. Available stock excludes reservations.</span>
        <span className="stock-usage-count">
          {grouped(used)} {noun} used
        </span>
      </div>
      {usage.state === 'loading' ? <p className="muted">Loading stock usage…</p> : null}
      {usage.state === 'failed' ? <ErrorBanner message={`Could not load stock usage: ${usage.error}`} /> : null}
      {usage.state === 'ready' && usage.rows.length === 0 ? <p className="muted">No stock was used in this plan.</p> : null}
      {usage.state === 'ready' && usage.rows.length > 0 ? (
        <div className="table-wrap">
          <table className="data-table stock-usage-table">
            <thead>
              <tr>
                <th scope="col">Stock</th>
                <th scope="col">{sheet ? 'Sheet size' : 'Length'}</th>
                <th scope="col">Material &amp; specification</th>
                <th scope="col">Quantity used</th>
                <th scope="col">Available stock</th>
                <th scope="col">Parts placed</th>
              </tr>
            </thead>
            <tbody>
              {usage.rows.map((row, index) => (
                <tr key={index}>
                  <td>
                    {typeof row.label === 'string' && row.label !== '' ? row.label : 'Unnamed stock'}
                    {row.isRemnant === true || row.isRemnant === 1 ? <span className="cell-note">Remnant</span> : null}
                  </td>
                  <td>
                    {usage_number(row.length)}
                    {sheet ? ` × ${usage_number(row.width)}` : ''} {sheet ? 'mm' : unit}
                  </td>
                  <td>{usage_material_text(row, kind, runTask)}</td>
                  <td>{count_text(row.quantityUsed, sheet)}</td>
                  <td>{count_text(row.quantityAvailable, sheet)}</td>
                  <td>{usage_number(row.partsPlaced)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : null}
    </section>
  );
}
