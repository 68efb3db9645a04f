import type { Entity, Task } from '../../records/types';
import { PendingPage } from '../PendingPage';

export interface JobPageProps {
  job: Entity;
  onBack: () => void;
  onOpenTask: (task: Task) => void;
}

export function JobPage({ job, onBack }: JobPageProps) {
  return (
    <PendingPage eyebrow="CUTTING JOB" title={job.name}>
      <button type="button" className="link-button" onClick={onBack}>
        ← All jobs
      </button>
    </PendingPage>
  );
}
