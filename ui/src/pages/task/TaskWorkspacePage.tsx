// The page on which one cutting task is edited. It owns the task's editor: every view
// reads the task through it and writes through it, and leaving the page saves first.
import { ArrowLeft, FlaskConical, Redo2, Undo2 } from 'lucide-react';
import { useCallback, useEffect, useState } from 'react';
import { export_to_file, failure_text, send_request } from '../../bridge/host';
import type { LeaveGuard } from '../../frame/LeaveGuard';
import type { TaskEditor } from '../../lib/task/editor';
import { load_example } from '../../lib/task/loadExample';
import { change_unit } from '../../lib/task/unitChange';
import type { Task } from '../../records/types';
import { BusyIndicator, ErrorBanner, StatusPill } from '../../widgets';
import { CuttingRulesPanel } from './CuttingRulesPanel';
import { MaterialDefaultsPanel } from './MaterialDefaultsPanel';
import { MiterSwitch } from './MiterSwitch';
import { RecoveryDialog } from './RecoveryDialog';
import { useTaskEditor } from './useTaskEditor';
import './taskWorkspace.css';

export const DRAWING_CHANGES_PENDING = 'Apply or discard drawing changes before leaving this task.';

export interface TaskWorkspacePageProps {
  taskId: string;
  /** Install the action that saves before the task is left; remove it when the page closes. */
  beforeLeave: LeaveGuard;
  onBack: () => void;
  onOpenTask: (task: Task) => void;
  onOpenInventory: () => void;
}

/**
 * Saves everything pending before the task is left. A task that is no longer a draft can
 * take no save: its edits stay in the recovery store and the user is let go.
 */
function leave_action(editor: TaskEditor) {
  return async () => {
    if (editor.state.layoutDirty) throw new Error(DRAWING_CHANGES_PENDING);
    try {
      await editor.flush();
    } catch (failure) {
      if (editor.state.editable) throw failure;
    }
  };
}

// Ctrl or Cmd with Z undoes, with Shift as well redoes, with S saves at once.
function useEditorKeys(editor: TaskEditor) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key === 'z') {
        event.preventDefault();
        if (event.shiftKey) editor.redo();
        else editor.undo();
      } else if (key === 's' && !event.shiftKey) {
        event.preventDefault();
        // A failed save shows itself in the banner.
        editor.flush().catch(() => undefined);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [editor]);
}

export function TaskWorkspacePage({ taskId, beforeLeave, onBack }: TaskWorkspacePageProps) {
  const { editor, state } = useTaskEditor(taskId);
  const [converting, setConverting] = useState(false);
  const [loadingExample, setLoadingExample] = useState(false);

  useEffect(() => {
    const action = leave_action(editor);
    beforeLeave.install(action);
    return () => beforeLeave.remove(action);
  }, [editor, beforeLeave]);
  useEditorKeys(editor);

  const show_failure = useCallback((failure: unknown) => editor.setError(failure_text(failure)), [editor]);

  const back = useCallback(() => {
    leave_action(editor)().then(onBack, show_failure);
  }, [editor, onBack, show_failure]);

  const onUnit = useCallback(
    (unit: string) => {
      setConverting(true);
      change_unit(editor, send_request, unit)
        .catch(show_failure)
        .finally(() => setConverting(false));
    },
    [editor, show_failure],
  );

  const onLoadExample = useCallback(() => {
    setLoadingExample(true);
    load_example(editor, send_request)
      .catch(show_failure)
      .finally(() => setLoadingExample(false));
  }, [editor, show_failure]);

  const { task, editable, recovery } = state;
  const dismissError = () => editor.setError('');

  if (!task) {
    return (
      <section className="page task-workspace">
        <button type="button" className="link-button back-link" onClick={onBack}>
          <ArrowLeft aria-hidden="true" size={16} /> Back to job
        </button>
        <ErrorBanner message={state.error} onDismiss={dismissError} />
        {state.error ? null : <BusyIndicator label="Opening task…" />}
      </section>
    );
  }

  const linear = task.kind !== '2d';
  return (
    <section className="page task-workspace">
      <header className="workspace-head">
        <div className="workspace-heading">
          <button type="button" className="link-button back-link" onClick={back}>
            <ArrowLeft aria-hidden="true" size={16} /> Back to job
          </button>
          <p className="eyebrow">{task.kind.toUpperCase()}</p>
          <div className="workspace-title">
            <h1>{task.name}</h1>
            <StatusPill value={task.status} />
          </div>
          <p className="workspace-meta">
            <span>Revision {task.revision}</span>
            <span aria-hidden="true">·</span>
            <span
              className={state.saveStatus === 'Could not save' ? 'save-status save-failed' : 'save-status'}
              role="status"
              aria-label="Save status"
            >
              {state.saveStatus}
            </span>
          </p>
        </div>
        {linear ? <MiterSwitch task={task} editable={editable} onSettings={editor.changeSettings} /> : null}
      </header>

      <ErrorBanner message={state.error} onDismiss={dismissError} />

      <div className="workspace-toolbar" role="toolbar" aria-label="Task editing">
        <button
          type="button"
          className="button"
          title="Undo (Ctrl/Cmd+Z)"
          disabled={!editable || !state.canUndo}
          onClick={editor.undo}
        >
          <Undo2 aria-hidden="true" size={16} /> Undo
        </button>
        <button type="button" className="button" title="Redo" disabled={!editable || !state.canRedo} onClick={editor.redo}>
          <Redo2 aria-hidden="true" size={16} /> Redo
        </button>
        <button type="button" className="button" disabled={!editable || loadingExample} onClick={onLoadExample}>
          <FlaskConical aria-hidden="true" size={16} /> Load example
        </button>
      </div>

      {linear ? <MaterialDefaultsPanel task={task} editable={editable} onSettings={editor.changeSettings} /> : null}

      <details className="fold rules-fold" open>
        <summary>Cutting rules &amp; units</summary>
        <CuttingRulesPanel
          task={task}
          editable={editable}
          converting={converting}
          onSettings={editor.changeSettings}
          onUnit={onUnit}
        />
      </details>

      {recovery ? (
        <RecoveryDialog
          draft={recovery}
          taskRevision={task.revision}
          canApply={editable}
          onApply={() => editor.resolveRecovery(true)}
          onKeep={() => editor.resolveRecovery(false)}
          onDownload={() => {
            export_to_file('trevamorix-recovered-edits.json', JSON.stringify(recovery, null, 2)).catch(show_failure);
          }}
        />
      ) : null}
    </section>
  );
}
