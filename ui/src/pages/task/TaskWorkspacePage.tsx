// The page on which one cutting task is edited. It owns the task's editor: every view
// reads the task through it and writes through it, and leaving the page saves first.
import { ArrowLeft, FileUp, FlaskConical, Redo2, Undo2 } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type RefObject } from 'react';
import { export_to_file, failure_text, in_desktop_shell, listen_file_drop, send_request } from '../../bridge/host';
import type { LeaveGuard } from '../../frame/LeaveGuard';
import { clear_section } from '../../lib/task/clearSection';
import type { TaskEditor } from '../../lib/task/editor';
import { newest_plan_run } from '../../lib/task/runs';
import { load_example } from '../../lib/task/loadExample';
import { change_unit } from '../../lib/task/unitChange';
import type { StockIssue } from '../../lib/stockValidation/validateStock';
import type { RowSection, Task } from '../../records/types';
import { BusyIndicator, ErrorBanner, KeepsBelowInPlace, StatusPill } from '../../widgets';
import { ClearSectionDialog } from './ClearSectionDialog';
import { CuttingRulesPanel } from './CuttingRulesPanel';
import { RowGrid } from './grid/RowGrid';
import { ImportDialog } from './import/ImportDialog';
import { ResultsSlot } from './results/ResultsSlot';
import { LivePreview } from './run/LivePreview';
import { LockedTaskActions } from './run/LockedTaskActions';
import { RunControlButtons } from './run/RunControlButtons';
import { RunNotice } from './run/RunNotice';
import { RunProgressLine } from './run/RunProgressLine';
import { CueLine, StageSwitch, type Stage } from './run/StageSwitch';
import { useRunControl } from './useRunControl';
import './run/run.css';
import { MaterialDefaultsPanel } from './MaterialDefaultsPanel';
import { MiterSwitch } from './MiterSwitch';
import { RecoveryDialog } from './RecoveryDialog';
import { StockValidationPanel } from './StockValidationPanel';
import { useTaskEditor } from './useTaskEditor';
import { useTaskInputs } from './useTaskInputs';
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
 * Saves everything pending before the task is left; an import that is saving its rows ends
 * first, so none of its rows is left behind. A task that is no longer a draft can take no
 * save: its edits stay in the recovery store and the user is let go.
 */
function leave_action(editor: TaskEditor) {
  return async () => {
    if (editor.state.layoutDirty) throw new Error(DRAWING_CHANGES_PENDING);
    try {
      await editor.workDone();
      await editor.flush();
    } catch (failure) {
      if (editor.state.editable) throw failure;
    }
  };
}

/**
 * Ctrl or Cmd with Z undoes, with Shift as well redoes, with S saves at once. While the
 * import dialog reads or saves, the keys leave the task alone (their browser action is
 * still suppressed): the import is adding rows to it.
 */
function useEditorKeys(editor: TaskEditor, importBusy: RefObject<boolean>) {
  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (!(event.ctrlKey || event.metaKey) || event.altKey) return;
      const key = event.key.toLowerCase();
      if (key === 'z') {
        event.preventDefault();
        if (importBusy.current) return;
        if (event.shiftKey) editor.redo();
        else editor.undo();
      } else if (key === 's' && !event.shiftKey) {
        event.preventDefault();
        if (importBusy.current) return;
        // A failed save shows itself in the banner.
        editor.flush().catch(() => undefined);
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [editor, importBusy]);
}

/** The list a Clear empties, as its confirmation names it. */
function list_name(kind: Task['kind'], section: RowSection): string {
  if (section === 'parts') return kind === '2d' ? 'parts' : 'cut list';
  return kind === '2d' ? 'sheet stock' : 'stock lengths';
}

/** Files dropped on the window open the import while the task can take them. */
function useFileDrops(editor: TaskEditor, onDrop: (paths: string[]) => void) {
  useEffect(() => {
    if (!in_desktop_shell) return undefined;
    let stop: (() => Promise<void>) | null = null;
    let closed = false;
    listen_file_drop((paths) => {
      if (paths.length > 0 && editor.state.editable) onDrop(paths);
    }).then(
      (unlisten) => {
        if (closed) void unlisten();
        else stop = unlisten;
      },
      () => undefined,
    );
    return () => {
      closed = true;
      void stop?.();
    };
  }, [editor, onDrop]);
}

export function TaskWorkspacePage({ taskId, beforeLeave, onBack, onOpenTask, onOpenInventory }: TaskWorkspacePageProps) {
  const { editor, state } = useTaskEditor(taskId);
  const [stage, setStage] = useState<Stage>('inputs');
  const { control, run } = useRunControl(editor, state, () => setStage('results'));
  const [converting, setConverting] = useState(false);
  const [loadingExample, setLoadingExample] = useState(false);
  const inputs = useTaskInputs(editor, state);
  const [importing, setImporting] = useState<{ paths: string[] | null } | null>(null);
  const [clearing, setClearing] = useState<RowSection | null>(null);
  const [clearBusy, setClearBusy] = useState(false);
  const [clearCounts, setClearCounts] = useState<Record<RowSection, number>>({ parts: 0, stock: 0 });
  const onDrop = useCallback((paths: string[]) => setImporting({ paths }), []);
  useFileDrops(editor, onDrop);
  // An issue opened for review shows its row in the input grids.
  const { review: reviewRow } = inputs;
  const review = useCallback(
    (issue: StockIssue, stock: boolean) => {
      if (reviewRow(issue, stock)) setStage('inputs');
    },
    [reviewRow],
  );

  useEffect(() => {
    const action = leave_action(editor);
    beforeLeave.install(action);
    return () => beforeLeave.remove(action);
  }, [editor, beforeLeave]);
  const importBusy = useRef(false);
  const onImportBusy = useCallback((busy: boolean) => {
    importBusy.current = busy;
  }, []);
  useEditorKeys(editor, importBusy);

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

  const onClear = useCallback(() => {
    const section = clearing;
    if (!section) return;
    setClearBusy(true);
    editor.setError('');
    clear_section(editor, send_request, section)
      .then(async () => {
        setClearCounts((counts) => ({ ...counts, [section]: counts[section] + 1 }));
        await editor.refresh();
        setClearing(null);
      })
      .catch(show_failure)
      .finally(() => setClearBusy(false));
  }, [clearing, editor, show_failure]);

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
  const following = run.activeRunId !== null;
  const planRun = newest_plan_run(state.runs);
  const viewResults = () => {
    setStage('results');
    window.scrollTo({ top: 0, behavior: 'smooth' });
  };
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
      <RunNotice message={run.notice} onDismiss={control.dismissNotice} />

      <StageSwitch stage={stage} kind={task.kind} planRun={planRun} onStage={setStage} />
      <CueLine stage={stage} kind={task.kind} following={following} locked={!editable} planRun={planRun} />

      <div className="workspace-bar">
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
          <button type="button" className="button import-button" disabled={!editable} onClick={() => setImporting({ paths: null })}>
            <FileUp aria-hidden="true" size={16} />
            {linear ? (
              'Import files'
            ) : (
              <span className="button-lines">
                <span>Import files</span>
                <small>Part lists &amp; irregular shapes</small>
                <small>CSV / XLSX lists · DXF / NC1 shapes</small>
              </span>
            )}
          </button>
          <button type="button" className="button" disabled={!editable || loadingExample} onClick={onLoadExample}>
            <FlaskConical aria-hidden="true" size={16} /> Load example
          </button>
          {editable ? null : <LockedTaskActions editor={editor} request={send_request} onOpenTask={onOpenTask} />}
        </div>
        <RunControlButtons
          kind={task.kind}
          locked={!editable}
          run={run}
          onOptimize={() => void control.optimize()}
          onStopAndKeep={control.stopAndKeep}
          onCancel={control.cancel}
        />
      </div>

      {following ? <RunProgressLine kind={task.kind} progress={run.progress} hasPreview={run.preview !== null} /> : null}

      {stage === 'results' ? (
        <>
          {following && !linear && run.preview ? <LivePreview preview={run.preview} /> : null}
          <ResultsSlot
            editor={editor}
            state={state}
            onRenest={control.optimize}
            onReview={review}
            onOpenInventory={onOpenInventory}
          />
        </>
      ) : (
        <>
          {/* The panel comes and goes and notes grow the grids' rows as the user types into the grids: the cell typed in stays where it is. */}
          <KeepsBelowInPlace watch={[inputs.stockIssues, inputs.fieldMessages, inputs.fieldLabels]}>
            <StockValidationPanel issues={inputs.stockIssues} onReview={review} />
          </KeepsBelowInPlace>

          {linear ? <MaterialDefaultsPanel task={task} editable={editable} onSettings={editor.changeSettings} /> : null}

          {(['parts', 'stock'] as const).map((section) => (
            <RowGrid
              key={section}
              editor={editor}
              state={state}
              section={section}
              onClear={() => setClearing(section)}
              clearCount={clearCounts[section]}
              fieldMessages={inputs.fieldMessages}
              fieldLabels={inputs.fieldLabels}
              choices={inputs.choices}
              reviewTarget={inputs.reviewTarget}
            />
          ))}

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
          <button type="button" className="button primary floating-results" aria-label="View results" onClick={viewResults}>
            Results
          </button>
        </>
      )}

      {clearing ? (
        <ClearSectionDialog
          listName={list_name(task.kind, clearing)}
          busy={clearBusy}
          error={state.error}
          onClear={onClear}
          onCancel={() => setClearing(null)}
        />
      ) : null}

      {importing ? (
        <ImportDialog
          editor={editor}
          task={task}
          paths={importing.paths}
          onClose={() => setImporting(null)}
          onBusyChange={onImportBusy}
        />
      ) : null}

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
