import { useEffect, useState, type FormEvent } from 'react';
import { ALL_RECORDS_LIMIT, failure_text, send_request } from '../../bridge/host';
import { data_text, entity_for_save } from '../../records/entityData';
import { LOADING, NO_CUSTOMER, UNAVAILABLE } from '../../records/linkedNames';
import type { Entity, EntityKind, Page } from '../../records/types';
import { ErrorBanner, Field, Modal } from '../../widgets';
import { capitalised, NAME_PLACEHOLDERS } from './kindTexts';

export interface EntityEditorProps {
  kind: EntityKind;
  existing?: Entity;
  /** The project proposed for a new job. */
  parentId?: string | null;
  onClose: () => void;
  onSaved: (entity: Entity) => void;
}

function all_of_kind(kind: EntityKind): Promise<Page<Entity>> {
  return send_request<Page<Entity>>({ type: 'entities', kind, query: '', offset: 0, limit: ALL_RECORDS_LIMIT });
}

type ProjectState = { id: string; record: Entity | null; failed: boolean };

interface RecordSelectProps {
  value: string | null;
  onChange: (id: string | null) => void;
  noneLabel: string;
  /** Names the chosen record while it is not among the loaded ones. */
  missingLabel: string;
  records: Entity[] | null;
}

/** A choice of none, the current record when it is not loaded, then the loaded records in order. */
function RecordSelect({ value, onChange, noneLabel, missingLabel, records }: RecordSelectProps) {
  const missing = value !== null && !(records ?? []).some((entry) => entry.id === value);
  return (
    <select value={value ?? ''} onChange={(event) => onChange(event.target.value || null)}>
      <option value="">{noneLabel}</option>
      {missing ? <option value={value}>{missingLabel}</option> : null}
      {(records ?? []).map((entry) => (
        <option key={entry.id} value={entry.id}>
          {entry.name}
        </option>
      ))}
    </select>
  );
}

export function EntityEditor({ kind, existing, parentId, onClose, onSaved }: EntityEditorProps) {
  const [name, setName] = useState(existing?.name ?? '');
  const [notes, setNotes] = useState(data_text(existing, 'notes'));
  const [email, setEmail] = useState(data_text(existing, 'email'));
  const [phone, setPhone] = useState(data_text(existing, 'phone'));
  const [customerId, setCustomerId] = useState<string | null>(existing?.customerId ?? null);
  const [projectId, setProjectId] = useState<string | null>(existing?.parentId ?? parentId ?? null);
  const [customers, setCustomers] = useState<Entity[] | null>(null);
  const [projects, setProjects] = useState<Entity[] | null>(null);
  const [project, setProject] = useState<ProjectState | null>(null);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState('');
  const [projectError, setProjectError] = useState('');

  useEffect(() => {
    if (kind === 'customer') return;
    let shown = true;
    const fail = (failure: unknown) => shown && setError(failure_text(failure));
    all_of_kind('customer').then((page) => shown && setCustomers(page.items), fail);
    if (kind === 'job') all_of_kind('project').then((page) => shown && setProjects(page.items), fail);
    return () => {
      shown = false;
    };
  }, [kind]);

  // The chosen project decides the job's customer, so it is read whenever it changes.
  useEffect(() => {
    if (kind !== 'job' || projectId === null) return;
    let shown = true;
    setProject({ id: projectId, record: null, failed: false });
    setProjectError('');
    send_request<Entity>({ type: 'entity', entityId: projectId }).then(
      (record) => shown && setProject({ id: projectId, record, failed: false }),
      (failure) => {
        if (!shown) return;
        setProject({ id: projectId, record: null, failed: true });
        setProjectError(`Could not load project customer: ${failure_text(failure)}`);
      },
    );
    return () => {
      shown = false;
    };
  }, [kind, projectId]);

  const inProject = kind === 'job' && projectId !== null;
  const canSave = !saving && name.trim() !== '';

  const save = async (event: FormEvent) => {
    event.preventDefault();
    if (!canSave) return;
    setSaving(true);
    setError('');
    try {
      const entity = entity_for_save(kind, existing, { name, notes, email, phone, customerId, projectId });
      onSaved(await send_request<Entity>({ type: 'save_entity', entity }));
    } catch (failure) {
      setError(failure_text(failure));
      setSaving(false);
    }
  };

  const projectCustomer = (): string => {
    if (!project || project.id !== projectId || (!project.record && !project.failed)) return LOADING;
    if (!project.record) return UNAVAILABLE;
    const id = project.record.customerId;
    if (!id) return NO_CUSTOMER;
    if (customers === null) return LOADING;
    return customers.find((customer) => customer.id === id)?.name ?? UNAVAILABLE;
  };

  return (
    <Modal title={`${existing ? 'Edit' : 'New'} ${kind}`} onClose={() => (saving ? undefined : onClose())}>
      <form className="modal-form" onSubmit={(event) => void save(event)}>
        <ErrorBanner message={error} onDismiss={() => setError('')} />
        <ErrorBanner message={projectError} onDismiss={() => setProjectError('')} />
        <Field label={`${capitalised(kind)} name`}>
          <input
            required
            value={name}
            placeholder={NAME_PLACEHOLDERS[kind]}
            onChange={(event) => setName(event.target.value)}
          />
        </Field>
        {kind === 'customer' ? (
          <>
            <Field label="Email">
              <input type="email" value={email} onChange={(event) => setEmail(event.target.value)} />
            </Field>
            <Field label="Phone">
              <input value={phone} onChange={(event) => setPhone(event.target.value)} />
            </Field>
          </>
        ) : null}
        {kind === 'job' ? (
          <Field label="Project">
            <RecordSelect
              value={projectId}
              onChange={setProjectId}
              noneLabel="Standalone job"
              missingLabel={project?.id === projectId && project.record ? project.record.name : 'Selected project'}
              records={projects}
            />
          </Field>
        ) : null}
        {kind !== 'customer' && !inProject ? (
          <Field label="Customer (optional)">
            <RecordSelect
              value={customerId}
              onChange={setCustomerId}
              noneLabel={NO_CUSTOMER}
              missingLabel="Current customer"
              records={customers}
            />
          </Field>
        ) : null}
        {inProject ? (
          <div className="field readonly-field">
            <span className="field-label">Customer</span>
            <span className="readonly-value">{`${projectCustomer()} — from project`}</span>
          </div>
        ) : null}
        <Field label="Notes">
          <textarea rows={3} value={notes} onChange={(event) => setNotes(event.target.value)} />
        </Field>
        <div className="modal-actions">
          <button type="button" className="button" disabled={saving} onClick={onClose}>
            Cancel
          </button>
          <button type="submit" className="button primary" disabled={!canSave}>
            {saving ? 'Saving…' : existing ? 'Save changes' : `Create ${kind}`}
          </button>
        </div>
      </form>
    </Modal>
  );
}
