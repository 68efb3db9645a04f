// What the followed run is doing: its last progress label and time, over a moving track.
import type { Progress } from '../../../bridge/host';

interface RunProgressLineProps {
  kind: '1d' | '2d';
  progress: Progress | null;
  hasPreview: boolean;
}

function note_of(kind: '1d' | '2d', hasPreview: boolean): string {
  if (kind === '1d') return 'You can keep reviewing the job while optimization runs.';
  return hasPreview
    ? 'This preview is provisional. The search continues until the time limit or until you stop it.'
    : 'Building the first validated layout. Stop and keep becomes available when it is ready.';
}

export function RunProgressLine({ kind, progress, hasPreview }: RunProgressLineProps) {
  const seconds = ((progress?.elapsedMs ?? 0) / 1000).toFixed(1);
  return (
    <section className="run-progress" aria-label="Optimization progress">
      <p className="run-progress-line">
        {progress?.label ?? ''} · {seconds} s
      </p>
      <div className="run-track" aria-hidden="true">
        <span />
      </div>
      <p className="run-progress-note">{note_of(kind, hasPreview)}</p>
    </section>
  );
}
