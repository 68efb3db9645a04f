// Where the results panel of the workspace goes. Until it stands, the stage shows the newest
// plan run's record and figures, or the empty plan with the newest run's error.
import { local_date_time, grouped } from '../../../lib/text/locale';
import { newest_plan_run } from '../../../lib/task/runs';
import type { Run, Task } from '../../../records/types';
import { ErrorBanner, StatusPill } from '../../../widgets';

function figure(summary: Record<string, unknown> | null, key: string): string {
  const value = summary?.[key];
  return grouped(typeof value === 'number' && Number.isFinite(value) ? value : 0);
}

export function ResultsSlot({ task, runs }: { task: Task; runs: readonly Run[] }) {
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
  const sheet = task.kind === '2d';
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
