import { useEffect, useId, useState } from 'react';
import { MiterDiagram } from '../../../components/drawing/MiterDiagram';
import { angle_for_direction, is_falling, preset_angle, shown_angle, typed_angle } from '../../../lib/task/gridEdits';
import { row_name } from '../../../lib/task/gridColumns';
import type { TaskRow } from '../../../records/types';
import { Field, Modal } from '../../../widgets';

const PRESETS: readonly [label: string, angle: number][] = [
  ['Square', 0],
  ['22.5°', 22.5],
  ['30°', 30],
  ['45°', 45],
  ['60°', 60],
];

export interface EndCutsDialogProps {
  row: TaskRow;
  unit: string;
  editable: boolean;
  onChange: (row: TaskRow, key: string, value: string) => void;
  onClose: () => void;
}

interface EndProps {
  label: string;
  value: unknown;
  editable: boolean;
  onAngle: (text: string) => void;
}

/** One end: the size of its angle, whether it rises or falls, and the usual angles. */
function EndField({ label, value, editable, onAngle }: EndProps) {
  const falling = is_falling(value);
  const [text, setText] = useState(() => shown_angle(value));
  const group = useId();
  // Follow changes made elsewhere (a direction, a preset, undo) without fighting the typing.
  useEffect(() => {
    const shown = shown_angle(value);
    setText((current) => (Number(current.trim() || '0') === Number(shown) ? current : shown));
  }, [value]);
  return (
    <fieldset className="end-field" disabled={!editable}>
      <legend>{label}</legend>
      <input
        type="number"
        min={0}
        max={89.999}
        step="any"
        aria-label={`${label} angle`}
        value={text}
        onChange={(event) => {
          setText(event.target.value);
          onAngle(typed_angle(event.target.value, falling));
        }}
      />
      <span className="end-direction">
        <label>
          <input type="radio" name={group} checked={!falling} onChange={() => onAngle(angle_for_direction(value, false))} /> /
          Rising
        </label>
        <label>
          <input type="radio" name={group} checked={falling} onChange={() => onAngle(angle_for_direction(value, true))} /> \
          Falling
        </label>
      </span>
      <span className="end-presets">
        {PRESETS.map(([name, angle]) => (
          <button key={name} type="button" className="button" onClick={() => onAngle(preset_angle(angle, falling))}>
            {name}
          </button>
        ))}
      </span>
    </fieldset>
  );
}

/** "End cuts · <label>": the mitred ends of one part, drawn against its reference edge. */
export function EndCutsDialog({ row, unit, editable, onChange, onClose }: EndCutsDialogProps) {
  const text = (key: string) => {
    const value = row.data[key];
    return value === undefined || value === null ? '' : String(value);
  };
  return (
    <Modal title={`End cuts · ${row_name(row.data)}`} onClose={onClose} wide>
      <MiterDiagram data={row.data} unit={unit} />
      <div className="end-fields">
        <EndField label="Left end" value={row.data.leftAngleDeg} editable={editable} onAngle={(v) => onChange(row, 'leftAngleDeg', v)} />
        <EndField label="Right end" value={row.data.rightAngleDeg} editable={editable} onAngle={(v) => onChange(row, 'rightAngleDeg', v)} />
      </div>
      <div className="end-fields">
        <Field label={`Overall length (${unit})`}>
          <input value={text('length')} inputMode="decimal" disabled={!editable} onChange={(event) => onChange(row, 'length', event.target.value)} />
        </Field>
        <Field label={`Width in cutting plane (${unit})`}>
          <input
            value={text('profileWidth')}
            inputMode="decimal"
            disabled={!editable}
            onChange={(event) => onChange(row, 'profileWidth', event.target.value)}
          />
        </Field>
      </div>
      <p className="muted-text">
        Keep the marked reference edge consistent when finishing each blank. Angles describe the slopes shown in the
        diagram; 0° means square.
      </p>
      <div className="modal-actions">
        <button type="button" className="button primary" onClick={onClose}>
          Done
        </button>
      </div>
    </Modal>
  );
}
