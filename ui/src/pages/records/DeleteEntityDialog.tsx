import { send_request } from '../../bridge/host';
import type { Entity } from '../../records/types';
import { ConfirmDeleteDialog } from './ConfirmDeleteDialog';
import { DELETE_TEXTS } from './kindTexts';

export interface DeleteEntityDialogProps {
  entity: Entity;
  onClose: () => void;
  onDeleted: (entity: Entity) => void;
}

function delete_request(entity: Entity) {
  switch (entity.kind) {
    case 'customer':
      return { type: 'delete_customer', customerId: entity.id };
    case 'project':
      return { type: 'delete_project', projectId: entity.id };
    default:
      return { type: 'delete_job', jobId: entity.id };
  }
}

export function DeleteEntityDialog({ entity, onClose, onDeleted }: DeleteEntityDialogProps) {
  return (
    <ConfirmDeleteDialog
      title={`Delete ${entity.name}?`}
      texts={DELETE_TEXTS[entity.kind]}
      actionLabel={`Delete ${entity.kind}`}
      onConfirm={() => send_request(delete_request(entity))}
      onClose={onClose}
      onDeleted={() => onDeleted(entity)}
    />
  );
}
