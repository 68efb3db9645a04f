// The right-hand group of the workspace toolbar: Optimize while no run is followed; while one
// is, the way to end it (a sheet run can also be stopped with its best layout kept).
import { CircleStop, Play, Save, Trash2 } from 'lucide-react';
import type { RunControlState } from '../../../lib/task/runControl';

interface RunControlButtonsProps {
  kind: '1d' | '2d';
  locked: boolean;
  run: RunControlState;
  onOptimize: () => void;
  onStopAndKeep: () => void;
  onCancel: () => void;
}

function Caption({ title, line }: { title: string; line: string }) {
  return (
    <span className="run-button-text">
      <span>{title}</span>
      <small>{line}</small>
    </span>
  );
}

export function RunControlButtons({ kind, locked, run, onOptimize, onStopAndKeep, onCancel }: RunControlButtonsProps) {
  if (run.activeRunId === null) {
    return (
      <div className="run-control" role="group" aria-label="Run control">
        <button
          type="button"
          className="button primary run-button"
          title="Arrange parts onto stock to create a cutting plan"
          disabled={locked || run.preparing}
          onClick={onOptimize}
        >
          <Play aria-hidden="true" size={18} />
          <Caption title={run.preparing ? 'Preparing…' : 'Optimize'} line="Create your cutting plan" />
        </button>
      </div>
    );
  }
  if (kind === '1d') {
    return (
      <div className="run-control" role="group" aria-label="Run control">
        <button type="button" className="button run-button" onClick={onCancel}>
          <CircleStop aria-hidden="true" size={18} />
          <Caption title="Cancel run" line="Stop this optimization" />
        </button>
      </div>
    );
  }
  const hasPreview = run.preview !== null;
  return (
    <div className="run-control" role="group" aria-label="Run control">
      <button
        type="button"
        className="button primary run-button"
        disabled={!hasPreview || run.stopping}
        onClick={onStopAndKeep}
      >
        <Save aria-hidden="true" size={18} />
        <Caption
          title={run.stopping ? 'Saving current plan...' : 'Stop and keep plan'}
          line={hasPreview ? 'Save the best validated layout' : 'Waiting for the first valid layout'}
        />
      </button>
      <button type="button" className="button run-button" disabled={run.stopping} onClick={onCancel}>
        <Trash2 aria-hidden="true" size={18} />
        <span className="run-button-text">
          <span>Discard run</span>
        </span>
      </button>
    </div>
  );
}
