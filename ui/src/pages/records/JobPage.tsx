import { ArrowRight, Download, Trash2 } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { MaterialRequirementsPanel } from '../../components/requirements/MaterialRequirementsPanel';
import { failure_text, send_request } from '../../bridge/host';
import { accounted_tasks, can_finish_job, data_text, is_job_completed, new_task_settings } from '../../records/entityData';
import { LOADING } from '../../records/linkedNames';
import type { Entity, Task, TaskKind } from '../../records/types';
import { BusyIndicator, EmptyState, ErrorBanner, StatusPill } from '../../widgets';
import { ConfirmDeleteDialog } from './ConfirmDeleteDialog';
import { DeleteEntityDialog } from './DeleteEntityDialog';
import { NewTaskDialog, TASK_KIND_NAMES } from './NewTaskDialog';
import { export_portable_file } from './portable';
import { useLinkedNames } from './useLinkedNames';
import '../page.css';

export interface JobPageProps {
  job: Entity;
  onBack: () => void;
  onOpenTask: (task: Task) => void;
}

type View = 'tasks' | 'planning';

const TASK_DELETE_TEXTS = [
  'This permanently removes this task, its parts and stock inputs, imported files, and saved cutting and material plans. This cannot be undone.',
  'Any reserved stock will become available again. Tasks with recorded production cannot be deleted.',
];

const ADD_TASK_BUTTONS: readonly { kind: TaskKind; title: string; text: string }[] = [
  { kind: '1d', title: 'Add linear cutting', text: 'Bars, pipes, profiles and timber' },
  { kind: '2d', title: 'Add sheet nesting', text: 'Sheets, plates and irregular parts' },
];

export function JobPage({ job: handedJob, onBack, onOpenTask }: JobPageProps) {
  // The frame hands over the record it had when the job was opened; creating a task
  // reopens a finished job, so the page reads the record afresh each time it is shown.
  const [job, setJob] = useState(handedJob);
  const [tasks, setTasks] = useState<Task[] | null>(null);
  const [completed, setCompleted] = useState(is_job_completed(handedJob));
  const [view, setView] = useState<View>('tasks');
  const [error, setError] = useState('');
  const [finishing, setFinishing] = useState(false);
  const [newTaskKind, setNewTaskKind] = useState<TaskKind | null>(null);
  const [deletingJob, setDeletingJob] = useState(false);
  const [deletingTask, setDeletingTask] = useState<Task | null>(null);
  const jobId = handedJob.id;

  useEffect(() => {
    let shown = true;
    const fail = (failure: unknown) => shown && setError(failure_text(failure));
    send_request<Entity>({ type: 'entity', entityId: jobId }).then((record) => {
      if (!shown) return;
      setJob(record);
      setCompleted(is_job_completed(record));
    }, fail);
    send_request<Task[]>({ type: 'tasks', jobId }).then((list) => shown && setTasks(list), fail);
    return () => {
      shown = false;
    };
  }, [jobId]);

  const records = useMemo(() => [job], [job]);
  const customer = useLinkedNames(records).get(job.id)?.customer ?? LOADING;
  const taskList = tasks ?? [];
  const notes = data_text(job, 'notes');

  const finishJob = async () => {
    setFinishing(true);
    try {
      await send_request({ type: 'finish_job', jobId });
      setCompleted(true);
    } catch (failure) {
      setError(failure_text(failure));
    } finally {
      setFinishing(false);
    }
  };

  const createTask = async (kind: TaskKind, name: string) => {
    try {
      const settings = new_task_settings(kind, name, job.name);
      onOpenTask(await send_request<Task>({ type: 'create_task', jobId, name, kind, settings }));
    } catch (failure) {
      setError(failure_text(failure));
    }
  };

  const exportJob = () => {
    export_portable_file(job).catch((failure) => setError(failure_text(failure)));
  };

  return (
    <section className="page job-page">
      <button type="button" className="link-button back-link" onClick={onBack}>
        ← All jobs
      </button>
      <header className="page-head">
        <div>
          <p className="eyebrow">CUTTING JOB</p>
          <h1>{job.name}</h1>
          <p className="lead">{`Customer: ${customer}`}</p>
          <p className="lead">{notes || 'Add 1D and 2D tasks to plan this job and track production.'}</p>
        </div>
        <div className="page-actions">
          <button type="button" className="button" onClick={() => setDeletingJob(true)}>
            <Trash2 aria-hidden="true" size={16} />
            Delete job
          </button>
          <button type="button" className="button" onClick={exportJob}>
            <Download aria-hidden="true" size={16} />
            Export job
          </button>
        </div>
      </header>

      <ErrorBanner message={error} />

      <div className="view-switch" role="group" aria-label="Job view">
        <button type="button" aria-pressed={view === 'tasks'} onClick={() => setView('tasks')}>
          Tasks &amp; production
        </button>
        <button type="button" aria-pressed={view === 'planning'} onClick={() => setView('planning')}>
          Material planning
        </button>
      </div>

      {view === 'planning' ? (
        <MaterialRequirementsPanel jobId={jobId} />
      ) : (
        <>
          {/* The counts and Finish job come with the task list, so a list still loading or
              refused never reads as a job without tasks. */}
          {tasks !== null ? (
            <div className="job-progress">
              <span>{`${accounted_tasks(tasks)} of ${tasks.length} tasks accounted for`}</span>
              <button
                type="button"
                className="button primary"
                disabled={finishing || !can_finish_job(tasks, completed)}
                onClick={() => void finishJob()}
              >
                {completed ? 'Job completed' : 'Finish job'}
              </button>
            </div>
          ) : null}

          <div className="add-task">
            {ADD_TASK_BUTTONS.map((entry) => (
              <button key={entry.kind} type="button" className="add-task-button" onClick={() => setNewTaskKind(entry.kind)}>
                <span className="add-task-kind">{entry.kind.toUpperCase()}</span>
                <span className="add-task-title">{entry.title}</span>
                <span className="add-task-text">{entry.text}</span>
              </button>
            ))}
          </div>

          <section className="job-tasks" aria-labelledby="job-tasks-heading">
            <div className="section-head">
              <h2 id="job-tasks-heading">Tasks in this job</h2>
              {tasks !== null ? <span className="muted">{`${tasks.length} tasks`}</span> : null}
            </div>
            {tasks === null && !error ? <BusyIndicator /> : null}
            {tasks !== null && taskList.length === 0 ? (
              <EmptyState title="One job. Any combination of cuts.">
                Add a 1D task, a 2D task, or both. Each task keeps its own parts, rules and cutting plans.
              </EmptyState>
            ) : (
              <ul className="task-list">
                {taskList.map((task) => (
                  <li key={task.id} className="task-card">
                    <button type="button" className="task-main" onClick={() => onOpenTask(task)}>
                      <span className="task-kind">{task.kind.toUpperCase()}</span>
                      <span className="task-text">
                        <span className="task-name">{task.name}</span>
                        <span className="task-meta">{`${TASK_KIND_NAMES[task.kind] ?? task.kind} · Revision ${task.revision}`}</span>
                      </span>
                      <StatusPill value={task.status} />
                      <ArrowRight aria-hidden="true" size={16} />
                    </button>
                    {!completed && task.status === 'draft' ? (
                      <button
                        type="button"
                        className="icon-button danger"
                        aria-label={`Delete ${task.name}`}
                        title={`Delete ${task.name}`}
                        onClick={() => setDeletingTask(task)}
                      >
                        <Trash2 aria-hidden="true" size={16} />
                      </button>
                    ) : (
                      // Keeps the status pills of all cards in one column.
                      <span className="task-action-slot" aria-hidden="true" />
                    )}
                  </li>
                ))}
              </ul>
            )}
          </section>
        </>
      )}

      {newTaskKind ? (
        <NewTaskDialog
          kind={newTaskKind}
          onCreate={(name) => createTask(newTaskKind, name)}
          onClose={() => setNewTaskKind(null)}
        />
      ) : null}
      {deletingJob ? (
        <DeleteEntityDialog entity={job} onClose={() => setDeletingJob(false)} onDeleted={onBack} />
      ) : null}
      {deletingTask ? (
        <ConfirmDeleteDialog
          title={`Delete ${deletingTask.name}?`}
          texts={TASK_DELETE_TEXTS}
          actionLabel="Delete task"
          onConfirm={() => send_request({ type: 'delete_task', taskId: deletingTask.id })}
          onClose={() => setDeletingTask(null)}
          onDeleted={() => {
            setTasks((list) => (list ?? []).filter((task) => task.id !== deletingTask.id));
            setDeletingTask(null);
          }}
        />
      ) : null}
    </section>
  );
}
