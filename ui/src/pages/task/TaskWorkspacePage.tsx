import type { LeaveGuard } from '../../frame/LeaveGuard';
import type { Task } from '../../records/types';
import { PendingPage } from '../PendingPage';

export interface TaskWorkspacePageProps {
  taskId: string;
  /** Install the action that saves before the task is left; remove it when the page closes. */
  beforeLeave: LeaveGuard;
  onBack: () => void;
  onOpenTask: (task: Task) => void;
  onOpenInventory: () => void;
}

export function TaskWorkspacePage({ onBack }: TaskWorkspacePageProps) {
  return (
    <PendingPage eyebrow="TASK" title="Task workspace">
      <button type="button" className="link-button" onClick={onBack}>
        ← Back to job
      </button>
    </PendingPage>
  );
}
