import { Plus, Upload } from 'lucide-react';
import { useEffect, useMemo, useState } from 'react';
import { failure_text, send_request } from '../../bridge/host';
import { grouped } from '../../lib/text/locale';
import { LOADING } from '../../records/linkedNames';
import type { Entity, EntityKind, Page } from '../../records/types';
import { BusyIndicator, EmptyState, ErrorBanner, MutedStatus, Pager, SearchBox } from '../../widgets';
import { DeleteEntityDialog } from './DeleteEntityDialog';
import { EntityCard } from './EntityCard';
import { EntityEditor } from './EntityEditor';
import { FIRST_RECORD_TEXTS, HEADINGS, PLURALS } from './kindTexts';
import { export_portable_file, import_portable_file } from './portable';
import { useLinkedNames, useProjectProgress } from './useLinkedNames';
import '../page.css';

export interface ListPageProps {
  kind: EntityKind;
  onOpen: (entity: Entity) => void;
  /** The project whose jobs this page shows (the project workspace). */
  parent?: Entity;
  onParentDeleted?: () => void;
}

const PAGE_SIZE = 24;

type Editor = { existing?: Entity };

export function ListPage({ kind, onOpen, parent, onParentDeleted }: ListPageProps) {
  const [query, setQuery] = useState('');
  const [offset, setOffset] = useState(0);
  const [reloads, setReloads] = useState(0);
  const [page, setPage] = useState<Page<Entity> | null>(null);
  const [loading, setLoading] = useState(true);
  const [importing, setImporting] = useState(false);
  const [error, setError] = useState('');
  const [status, setStatus] = useState('');
  const [editor, setEditor] = useState<Editor | null>(null);
  const [deleting, setDeleting] = useState<Entity | null>(null);
  const parentId = parent?.id;

  useEffect(() => {
    // A reply for a search text or page the user has already left is dropped, so the
    // newest query's list is the one that shows whatever order the replies come in.
    let current = true;
    setLoading(true);
    send_request<Page<Entity>>({
      type: 'entities',
      kind,
      query,
      offset,
      limit: PAGE_SIZE,
      ...(parentId ? { parentId } : {}),
    }).then(
      (reply) => {
        if (!current) return;
        setPage(reply);
        setLoading(false);
      },
      (failure) => {
        if (!current) return;
        setError(failure_text(failure));
        setLoading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [kind, query, offset, parentId, reloads]);

  // The open project is resolved with its jobs, so its customer is looked up once for both.
  const shown = useMemo(() => (page ? [...page.items, ...(parent ? [parent] : [])] : undefined), [page, parent]);
  const names = useLinkedNames(shown);
  const progress = useProjectProgress(kind === 'project' ? page?.items : undefined);
  const reload = () => setReloads((count) => count + 1);
  const plural = PLURALS[kind];

  const search = (text: string) => {
    setQuery(text);
    setOffset(0);
  };

  const exportEntity = (entity: Entity) => {
    export_portable_file(entity).catch((failure) => setError(failure_text(failure)));
  };

  const importProject = async () => {
    setImporting(true);
    try {
      if ((await import_portable_file()) !== null) reload();
    } catch (failure) {
      setError(failure_text(failure));
    } finally {
      setImporting(false);
    }
  };

  const afterDelete = (entity: Entity) => {
    setDeleting(null);
    if (parent && entity.id === parent.id) {
      onParentDeleted?.();
      return;
    }
    setError('');
    setStatus(`Deleted ${entity.name}.`);
    if (page && page.items.length === 1 && offset > 0) setOffset(Math.max(0, offset - PAGE_SIZE));
    reload();
  };

  const afterSave = (saved: Entity) => {
    setEditor(null);
    reload();
    if (saved.kind !== 'customer') onOpen(saved);
  };

  const items = page?.items ?? [];
  const heading = parent ? null : HEADINGS[kind];

  return (
    <section className="page list-page">
      <header className="page-head">
        <div>
          <p className="eyebrow">{parent ? 'PROJECT WORKSPACE' : 'YOUR WORKSHOP'}</p>
          <h1>{parent ? parent.name : heading!.title}</h1>
          {parent ? (
            <>
              <p className="lead">{`Customer: ${names.get(parent.id)?.customer ?? LOADING}`}</p>
              <p className="lead">Organize this project into separate or mixed cutting jobs.</p>
            </>
          ) : (
            <p className="lead">{heading!.text}</p>
          )}
        </div>
        <div className="page-actions">
          {parent ? (
            <button type="button" className="button" onClick={() => setDeleting(parent)}>
              Delete project
            </button>
          ) : null}
          {kind !== 'customer' ? (
            <button type="button" className="button" disabled={importing} onClick={() => void importProject()}>
              <Upload aria-hidden="true" size={16} />
              Import project
            </button>
          ) : null}
          <button type="button" className="button primary" onClick={() => setEditor({})}>
            <Plus aria-hidden="true" size={16} />
            {`New ${kind}`}
          </button>
        </div>
      </header>

      <ErrorBanner message={error} onDismiss={() => setError('')} />
      <MutedStatus message={status} />

      <div className="toolbar">
        <SearchBox value={query} onChange={search} placeholder={`Search ${plural}…`} />
        {page ? <span className="toolbar-total">{`${grouped(page.total)} ${plural}`}</span> : null}
        {loading ? <BusyIndicator /> : null}
      </div>

      {page && items.length === 0 && !loading ? (
        query !== '' ? (
          <EmptyState title="No matches yet">Try another name.</EmptyState>
        ) : (
          <EmptyState
            title={`Your first ${kind} starts here`}
            action={
              <button type="button" className="button primary" onClick={() => setEditor({})}>
                {`Create ${kind}`}
              </button>
            }
          >
            {FIRST_RECORD_TEXTS[kind]}
          </EmptyState>
        )
      ) : null}

      {items.length > 0 ? (
        <>
          <div className="entity-grid">
            {items.map((entity) => (
              <EntityCard
                key={entity.id}
                entity={entity}
                names={names.get(entity.id) ?? { customer: '', project: '' }}
                progress={progress.get(entity.id)}
                onOpen={() => (entity.kind === 'customer' ? setEditor({ existing: entity }) : onOpen(entity))}
                onEdit={() => setEditor({ existing: entity })}
                onExport={() => exportEntity(entity)}
                onDelete={() => setDeleting(entity)}
              />
            ))}
          </div>
          <Pager offset={offset} total={page?.total ?? 0} size={PAGE_SIZE} onChange={setOffset} />
        </>
      ) : null}

      {editor ? (
        <EntityEditor
          kind={kind}
          existing={editor.existing}
          parentId={parentId ?? null}
          onClose={() => setEditor(null)}
          onSaved={afterSave}
        />
      ) : null}
      {deleting ? (
        <DeleteEntityDialog entity={deleting} onClose={() => setDeleting(null)} onDeleted={afterDelete} />
      ) : null}
    </section>
  );
}
