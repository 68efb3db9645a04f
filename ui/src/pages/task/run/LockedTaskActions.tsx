// On a task that is no longer a draft: give the uncut work back, cancel it, or plan the
// remaining work as a new task. No confirmation; failures go to the banner.
import { Ban, RefreshCcw, Undo } from 'lucide-react';
import { useState } from 'react';
import { failure_text, type DataRequest } from '../../../bridge/host';
import type { TaskEditor } from '../../../lib/task/editor';
import type { Task } from '../../../records/types';

interface LockedTaskActionsProps {
  editor: TaskEditor;
  request: <T>(request: DataRequest) => Promise<T>;
  onOpenTask: (task: Task) => void;
}

export function LockedTaskActions({ editor, request, onOpenTask }: LockedTaskActionsProps) {
  const [busy, setBusy] = useState(false);
  const act = (work: () => Promise<void>) => {
    setBusy(true);
    editor.setError('');
    work()
      .catch((failure: unknown) => editor.setError(failure_text(failure)))
      .finally(() => setBusy(false));
  };
  const release = (cancel: boolean) =>
    act(async () => {
      await request({ type: 'release_task', taskId: editor.taskId, cancel });
      await editor.refresh();
    });
  const replan = () =>
    act(async () => {
      onOpenTask(await request<Task>({ type: 'replan_remaining', taskId: editor.taskId }));
    });
  // One group, so that on a narrow window the three wrap to the next line together.
  return (
    <span className="locked-task-actions" role="group" aria-label="Approved work">
      <button type="button" className="button" disabled={busy} onClick={() => release(false)}>
        <Undo aria-hidden="true" size={16} /> Revise uncut plan
      </button>
      <button type="button" className="button" disabled={busy} onClick={replan}>
        <RefreshCcw aria-hidden="true" size={16} /> Replan remaining
      </button>
      <button type="button" className="button danger" disabled={busy} onClick={() => release(true)}>
        <Ban aria-hidden="true" size={16} /> Cancel work
      </button>
    </span>
  );
}
