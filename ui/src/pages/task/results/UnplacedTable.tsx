// The parts a plan left out, each with the reason the run's own input gives for it.
import { explain_unplaced, type ExplanationContext, type UnplacedExplanation } from '../../../lib/results/explanation';
import { material_caption_of } from '../../../lib/task/materialSpec';
import type { TaskKind } from '../../../records/types';

export interface UnplacedTableProps {
  items: Record<string, unknown>[];
  kind: TaskKind;
  context: ExplanationContext | null;
  unit: string;
  stale: boolean;
  onReview: (explanation: UnplacedExplanation, stockSide: boolean) => void;
}

export function UnplacedTable({ items, kind, context, unit, stale, onReview }: UnplacedTableProps) {
  if (items.length === 0) return <p className="muted results-empty">Every requested part was placed.</p>;
  return (
    <div className="table-wrap">
      <table className="data-table unplaced-table">
        <thead>
          <tr>
            <th scope="col">Part</th>
            <th scope="col">Reason</th>
            <th scope="col">Details</th>
          </tr>
        </thead>
        <tbody>
          {items.map((item, index) => {
            const explanation = explain_unplaced(item, context, kind);
            const caption = material_caption_of(item);
            return (
              <tr key={index}>
                <td>
                  <div className="cell-main">{String(item.label ?? item.partName ?? '')}</div>
                  {caption ? <div className="cell-sub">{caption}</div> : null}
                </td>
                <td>
                  <div className="cell-main">{explanation.title}</div>
                  {item.length !== undefined && item.length !== null ? (
                    <div className="cell-sub">
                      {String(item.length)} {unit}
                    </div>
                  ) : null}
                </td>
                <td>
                  <p className="unplaced-message">{explanation.message}</p>
                  {!stale && explanation.fields.length > 0 ? (
                    <div className="unplaced-actions">
                      <button type="button" className="button small" onClick={() => onReview(explanation, false)}>
                        Review part fields
                      </button>
                      {explanation.stockIds.length > 0 ? (
                        <button type="button" className="button small" onClick={() => onReview(explanation, true)}>
                          Review stock fields
                        </button>
                      ) : null}
                    </div>
                  ) : null}
                </td>
              </tr>
            );
          })}
        </tbody>
      </table>
    </div>
  );
}
