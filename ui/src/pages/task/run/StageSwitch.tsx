// The two stages of the workspace, and the line that says what to do next.
import type { Run, Task } from '../../../records/types';
import { grouped } from '../../../lib/text/locale';
import { unplaced_count } from '../../../lib/task/runs';

export type Stage = 'inputs' | 'results';

interface StageSwitchProps {
  stage: Stage;
  kind: Task['kind'];
  planRun: Run | null;
  onStage: (stage: Stage) => void;
}

export function StageSwitch({ stage, kind, planRun, onStage }: StageSwitchProps) {
  const unplaced = planRun ? unplaced_count(planRun, kind) : 0;
  let line = 'Your cutting plan appears here after you optimize';
  if (planRun) {
    line = unplaced > 0 ? `${grouped(unplaced)} unplaced pieces need review` : 'Review the cutting plan and approve it for production';
  }
  return (
    <nav className="stage-switch" aria-label="Workspace stages">
      <button type="button" className="stage-button" aria-pressed={stage === 'inputs'} onClick={() => onStage('inputs')}>
        <span className="stage-step" aria-hidden="true">
          1
        </span>
        <span className="stage-text">
          <strong>Parts &amp; stock</strong>
          <small>Enter the pieces to cut and the bars or sheets you have</small>
        </span>
      </button>
      <button type="button" className="stage-button" aria-pressed={stage === 'results'} onClick={() => onStage('results')}>
        <span className="stage-step" aria-hidden="true">
          2
        </span>
        <span className="stage-text">
          <strong>Results</strong>
          <small>{line}</small>
        </span>
        {planRun ? (
          <span className={unplaced > 0 ? 'stage-badge warning' : 'stage-badge'}>{unplaced > 0 ? 'Needs review' : 'Plan ready'}</span>
        ) : null}
      </button>
    </nav>
  );
}

interface CueLineProps {
  stage: Stage;
  kind: Task['kind'];
  following: boolean;
  locked: boolean;
  planRun: Run | null;
}

export function cue_text({ stage, kind, following, locked, planRun }: CueLineProps): string {
  if (following) return 'Optimization is running. The cutting plan will appear in Results.';
  if (stage === 'inputs') {
    return locked
      ? 'This work is approved. Open Results to review the plan.'
      : 'When your parts and stock are ready, select Optimize to create the cutting plan.';
  }
  if (!planRun) return 'No cutting plan yet. Select Optimize to arrange parts onto stock.';
  const unplaced = unplaced_count(planRun, kind);
  return unplaced > 0
    ? `${grouped(unplaced)} pieces remain unplaced. Review their reasons and correct the highlighted inputs.`
    : 'Review material requirements to plan purchases, or approve the layout for production.';
}

export function CueLine(props: CueLineProps) {
  return <p className="stage-cue">{cue_text(props)}</p>;
}
