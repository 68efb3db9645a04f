// Where the results panel of the workspace goes, with what the workspace hands it: the task's
// editor, a re-run with the locks of an edited sheet, the review of an issue in the input
// grids and the way to the inventory. Until the panel stands, the stage shows the newest
// plan run's record and figures, or the empty plan with the newest run's error.
import type { EditorState, TaskEditor } from '../../../lib/task/editor';
import type { LockApply } from '../../../lib/task/runControl';
import { newest_plan_run } from '../../../lib/task/runs';
import type { StockIssue } from '../../../lib/stockValidation/validateStock';
import { local_date_time, grouped } from '../../../lib/text/locale';
import { ErrorBanner, StatusPill } from '../../../widgets';

export interface ResultsSlotProps {
  editor: TaskEditor;
  state: EditorState;
  /** Optimize again with the locked and moved placements of one edited sheet ("Apply & re-nest"). */
  onRenest: (locks: LockApply) => Promise<void>;
  /** Shows the row of an issue in the input grids (its stock row when `stock`). */
  onReview: (issue: StockIssue, stock: boolean) => void;
  onOpenInventory: () => void;
}

function figure(summary: Record<string, unknown> | null, key: string): string {
  const value = summary?.[key];
  return grouped(typeof value === 'number' && Number.isFinite(value) ? value : 0);
}

export function ResultsSlot({ state }: ResultsSlotProps) {
  const { task, runs } = state;
  const plan = newest_plan_run(runs);
  if (!plan) {
    const error = runs[0]?.error ?? '';
    return (
      <section className="panel results-slot" aria-label="Cutting plan">
        <ErrorBanner message={error} />
        <div className="empty-plan">
          <div className="empty-plan-marks" aria-hidden="true">
            <span />
            <span />
            <span />
            <span />
          </div>
          <h2>Your cutting plan, clearly laid out</h2>
          <p>Add parts and stock, then select Optimize to create the cutting plan. Open Results to review it.</p>
        </div>
      </section>
    );
  }
  const sheet = task?.kind === '2d';
  return (
    <section className="panel results-slot" aria-label="Cutting plan">
      <header className="panel-head results-slot-head">
        <h2>Your cutting plan</h2>
        <StatusPill value={plan.status} />
      </header>
      <p className="muted">
        {local_date_time(plan.createdAt)} · rev {plan.revision}
      </p>
      <dl className="results-figures">
        <div>
          <dt>{sheet ? 'Sheets used' : 'Bars used'}</dt>
          <dd>{figure(plan.summary, sheet ? 'sheetsUsed' : 'stockPiecesUsed')}</dd>
        </div>
        <div>
          <dt>Parts placed</dt>
          <dd>{figure(plan.summary, sheet ? 'placedParts' : 'totalCuts')}</dd>
        </div>
        <div>
          <dt>Unplaced parts</dt>
          <dd>{figure(plan.summary, sheet ? 'unplacedParts' : 'totalUnplacedCuts')}</dd>
        </div>
      </dl>
    </section>
  );
}
