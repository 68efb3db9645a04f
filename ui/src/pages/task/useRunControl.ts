// The run control of the open task, and following a run that was already running when the
// task was opened (its progress channel belongs to the page that started it).
import { createContext, useContext, useEffect, useMemo, useRef, useSyncExternalStore } from 'react';
import * as bridge from '../../bridge/host';
import { build_in_worker } from '../../lib/solverInput/normalizeWorker';
import type { EditorState, TaskEditor } from '../../lib/task/editor';
import { RunControl, type RunControlDependencies, type RunControlState } from '../../lib/task/runControl';

export type RunControlFactory = (editor: TaskEditor, deps: RunControlDependencies) => RunControl;

export const page_run_control_factory: RunControlFactory = (editor, deps) => new RunControl(editor, deps);

/** How the workspace makes its run control; a test page may hand in its own to reach it. */
export const RunControlFactoryContext = createContext<RunControlFactory>(page_run_control_factory);

export function useRunControl(
  editor: TaskEditor,
  state: EditorState,
  onStarted: () => void,
): { control: RunControl; run: RunControlState } {
  const factory = useContext(RunControlFactoryContext);
  const started = useRef(onStarted);
  started.current = onStarted;
  const control = useMemo(
    () =>
      factory(editor, {
        request: bridge.send_request,
        start_optimization: bridge.start_optimization,
        cancel_optimization: bridge.cancel_optimization,
        stop_and_keep_optimization: bridge.stop_and_keep_optimization,
        optimization_preview: bridge.optimization_preview,
        build_input: (snapshot) => build_in_worker(snapshot),
        onStarted: () => started.current(),
      }),
    [factory, editor],
  );
  useEffect(() => {
    control.open();
    return () => control.close();
  }, [control]);
  const run = useSyncExternalStore(control.subscribe, () => control.state);

  const loaded = state.task !== null;
  const running = state.runs.find((candidate) => candidate.status === 'running')?.id ?? null;
  useEffect(() => {
    if (loaded && running !== null) control.follow(running);
  }, [control, loaded, running]);
  return { control, run };
}
