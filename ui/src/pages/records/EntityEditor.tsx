import type { Entity, EntityKind } from '../../records/types';
import { Modal } from '../../widgets';

export interface EntityEditorProps {
  kind: EntityKind;
  existing?: Entity;
  parentId?: string | null;
  onClose: () => void;
  onSaved: (entity: Entity) => void;
}

export function EntityEditor({ kind, existing, onClose }: EntityEditorProps) {
  return (
    <Modal title={`${existing ? 'Edit' : 'New'} ${kind}`} onClose={onClose}>
      <div className="modal-actions">
        <button type="button" className="button" onClick={onClose}>
          Cancel
        </button>
      </div>
    </Modal>
  );
}
