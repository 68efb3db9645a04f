import { grouped, grouped_decimals, local_date_time } from '../../lib/text/locale';
import { requirement_specification_text } from '../../lib/purchaseList';
import type { Requirements } from './types';

function unit_price(value: number | null): string {
  return value === null ? 'Not entered' : grouped_decimals(value, 2, 10);
}

function utilization(value: number | null): string {
  return value === null ? '—' : `${grouped_decimals(value, 1)}%`;
}

/** The figures, stock lines and included tasks of one requirements document. */
export function RequirementsView({ requirements }: { requirements: Requirements }) {
  const toPurchase = requirements.lines.reduce((sum, line) => sum + line.toPurchase, 0);
  const checkedAt = local_date_time(requirements.generatedAt);
  return (
    <div className="requirements-view">
      {!requirements.complete ? (
        <div className="warning-note" role="note">
          <p>Incomplete material requirements. The quantities below cover only the layouts available for the included tasks.</p>
          {requirements.warnings.length > 0 ? (
            <ul>
              {requirements.warnings.map((warning, index) => (
                <li key={index}>{warning}</li>
              ))}
            </ul>
          ) : null}
        </div>
      ) : null}

      <div className="requirement-figures">
        <div className="figure">
          <span className="figure-label">Stock pieces to purchase / source</span>
          <strong className="figure-value">{grouped(toPurchase)}</strong>
        </div>
        <div className="figure">
          <span className="figure-label">
            {requirements.unpricedPieces > 0 ? 'Known purchase cost (partial)' : 'Estimated purchase cost'}
          </span>
          <strong className="figure-value">{grouped_decimals(requirements.knownPurchaseCost, 2)}</strong>
        </div>
        <div className="figure">
          <span className="figure-label">Pieces without a purchase price</span>
          <strong className="figure-value">{grouped(requirements.unpricedPieces)}</strong>
        </div>
      </div>
      <p className="muted small">
        Dimensions are in mm. Costs use the prices entered in your stock rows; use one currency. Delivery and taxes are
        excluded.
      </p>

      {requirements.lines.length > 0 ? (
        <div className="table-scroll">
          <table className="data-table requirement-lines">
            <thead>
              <tr>
                <th scope="col">Stock specification</th>
                <th scope="col" className="number">Required</th>
                <th scope="col" className="number">Reserved / cut</th>
                <th scope="col" className="number">Available to use</th>
                <th scope="col" className="number">To purchase / source</th>
                <th scope="col" className="number">Unit price</th>
              </tr>
            </thead>
            <tbody>
              {requirements.lines.map((line, index) => (
                <tr key={index}>
                  <td>
                    <strong>{line.label}</strong>
                    <div className="cell-sub">{requirement_specification_text(line)}</div>
                    <div className="cell-sub">{line.taskNames.join(', ')}</div>
                  </td>
                  <td className="number">{grouped(line.required)}</td>
                  <td className="number">{grouped(line.committed)}</td>
                  <td className="number">{grouped(line.available)}</td>
                  <td className="number">
                    <strong>{grouped(line.toPurchase)}</strong>
                  </td>
                  <td className="number">{unit_price(line.unitCost)}</td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
      ) : (
        <p className="muted">No stock is used by these results. Optimize the outstanding parts to calculate their requirements.</p>
      )}
      <p className="muted small">
        {`Availability checked ${checkedAt}. Available to use is capped at this plan’s remaining need. Saving or exporting does not reserve stock. Reserved / cut material is already accounted for.`}
      </p>

      <details className="included-tasks">
        <summary>{`Included tasks, utilization and expected offcuts (${grouped(requirements.tasks.length)})`}</summary>
        <div className="table-scroll">
          <table className="data-table">
            <thead>
              <tr>
                <th scope="col">Task</th>
                <th scope="col" className="number">Revision</th>
                <th scope="col" className="number">Utilization</th>
                <th scope="col" className="number">Unplaced parts</th>
                <th scope="col" className="number">Expected reusable offcuts</th>
              </tr>
            </thead>
            <tbody>
              {requirements.tasks.map((task) => (
                <tr key={`${task.taskId}:${task.runId}`}>
                  <td>{task.taskName}</td>
                  <td className="number">{grouped(task.revision)}</td>
                  <td className="number">{utilization(task.utilization)}</td>
                  <td className="number">{grouped(task.unplaced)}</td>
                  <td className="number">
                    {task.reusableOffcuts === null || task.reusableOffcuts === undefined
                      ? 'Not estimated'
                      : grouped(task.reusableOffcuts)}
                  </td>
                </tr>
              ))}
            </tbody>
          </table>
        </div>
        <p className="muted small">
          Expected offcuts are not available inventory until confirmed after cutting. Cancelled and superseded tasks are
          excluded from job requirements.
        </p>
      </details>
    </div>
  );
}
