import { useLayoutEffect, useRef, useState, type FormEvent } from 'react';
import type { TaskKind } from '../../records/types';
import { Field, Modal } from '../../widgets';

/** What each kind of task is called; also the name a new task of that kind proposes. */
export const TASK_KIND_NAMES: Record<TaskKind, string> = { '1d': 'Linear cutting', '2d': 'Sheet nesting' };

interface NewTaskDialogProps {
  kind: TaskKind;
  /** Creates the task; a failure shows on the job page behind the dialog, which stays open. */
  onCreate: (name: string) => Promise<void>;
  onClose: () => void;
}

export function NewTaskDialog({ kind, onCreate, onClose }: NewTaskDialogProps) {
  const [name, setName] = useState(TASK_KIND_NAMES[kind]);
  const [creating, setCreating] = useState(false);
  const nameField = useRef<HTMLInputElement>(null);
  // The dialog puts the focus in the name field as it opens (its own effect runs first); with
  // the proposed name selected, typing replaces it instead of adding to it.
  useLayoutEffect(() => nameField.current?.select(), []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setCreating(true);
    try {
      await onCreate(name);
    } finally {
      setCreating(false);
    }
  };

  return (
    <Modal title={`New ${kind.toUpperCase()} task`} onClose={() => (creating ? undefined : onClose())}>
      <form className="modal-form" onSubmit={(event) => void submit(event)}>
        <Field label="Task name">
          <input ref={nameField} required value={name} onChange={(event) => setName(event.target.value)} />
        </Field>
        <div className="modal-actions">
          <button type="button" className="button" disabled={creating} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={creating}>
            Create task
          </button>
        </div>
      </form>
    </Modal>
  );
}
