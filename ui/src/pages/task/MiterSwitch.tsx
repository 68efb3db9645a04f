// The header switch that turns mitred end cuts on for a linear task.
import { useId } from 'react';
import type { Task } from '../../records/types';
import { miter_cuts_of, settings_of, type SettingsDocument } from '../../lib/task/settings';

export interface MiterSwitchProps {
  task: Task;
  editable: boolean;
  onSettings: (settings: SettingsDocument) => void;
}

export function MiterSwitch({ task, editable, onSettings }: MiterSwitchProps) {
  const settings = settings_of(task);
  const descriptionId = useId();
  return (
    <label className="miter-switch">
      <input
        type="checkbox"
        role="switch"
        checked={miter_cuts_of(settings)}
        disabled={!editable}
        aria-describedby={descriptionId}
        onChange={(e) => onSettings({ ...settings, miterCuts: e.target.checked })}
      />
      <span className="miter-switch-text">
        <span className="miter-switch-label">Enable miter cuts</span>
        <small id={descriptionId}>
          Overall length spans the furthest tips along the bar. Cut separate square blanks, then finish their angled ends.
          Remnants remain square-ended.
        </small>
      </span>
    </label>
  );
}
