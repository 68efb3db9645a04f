import { Download, Pencil, Trash2 } from 'lucide-react';
import { local_month_day } from '../../lib/text/locale';
import { data_text } from '../../records/entityData';
import type { LinkedNames } from '../../records/linkedNames';
import type { Entity } from '../../records/types';

interface EntityCardProps {
  entity: Entity;
  names: LinkedNames;
  /** "Jobs: …" of a project card. */
  progress?: string;
  onOpen: () => void;
  onEdit: () => void;
  onExport: () => void;
  onDelete: () => void;
}


/** Notes, else the e-mail address; a customer card always has the line. */
function detail_line(entity: Entity): string | null {
  const notes = data_text(entity, 'notes');
  const email = data_text(entity, 'email');
  if (notes) return notes;
  if (email) return email;
  return entity.kind === 'customer' ? 'Ready for your next step' : null;
}

export function EntityCard({ entity, names, progress, onOpen, onEdit, onExport, onDelete }: EntityCardProps) {
  const detail = detail_line(entity);
  return (
    <article className="entity-card">
      <button type="button" className="entity-main" onClick={onOpen}>
        <span className="entity-name">{entity.name}</span>
        {entity.kind !== 'customer' ? (
          <span className="entity-line">
            {`Customer: ${names.customer}`}
            {entity.kind === 'job' ? ` · Project: ${names.project}` : ''}
          </span>
        ) : null}
        {entity.kind === 'project' ? <span className="entity-line">{`Jobs: ${progress ?? ''}`}</span> : null}
        {detail !== null ? <span className="entity-detail">{detail}</span> : null}
      </button>
      <footer className="entity-foot">
        <span className="entity-date">{local_month_day(entity.updatedAt)}</span>
        <span className="entity-actions">
          <button type="button" className="icon-button" aria-label={`Edit ${entity.name}`} title="Edit" onClick={onEdit}>
            <Pencil aria-hidden="true" size={16} />
          </button>
          {entity.kind !== 'customer' ? (
            <button
              type="button"
              className="icon-button"
              aria-label={`Export ${entity.name}`}
              title="Export"
              onClick={onExport}
            >
              <Download aria-hidden="true" size={16} />
            </button>
          ) : null}
          <button
            type="button"
            className="icon-button danger"
            aria-label={`Delete ${entity.name}`}
            title={`Delete ${entity.kind}`}
            onClick={onDelete}
          >
            <Trash2 aria-hidden="true" size={16} />
          </button>
        </span>
      </footer>
    </article>
  );
}
