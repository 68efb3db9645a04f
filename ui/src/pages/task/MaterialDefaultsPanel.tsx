// The material, grade and profile that a linear task's rows inherit until edited.
import type { Task } from '../../records/types';
import { settings_of, type SettingsDocument } from '../../lib/task/settings';
import { TextSetting } from './settingFields';

const FIELDS = [
  ['material', 'Default material', 'e.g. Steel, Aluminium, Wood'],
  ['grade', 'Default grade', 'e.g. S275, 6061-T6'],
  ['profile', 'Default profile / section', 'e.g. RHS 50 × 30 × 3 mm'],
] as const;

export interface MaterialDefaultsPanelProps {
  task: Task;
  editable: boolean;
  onSettings: (settings: SettingsDocument) => void;
}

export function MaterialDefaultsPanel({ task, editable, onSettings }: MaterialDefaultsPanelProps) {
  const settings = settings_of(task);
  return (
    <section className="panel" aria-labelledby="material-defaults-title">
      <header className="panel-head">
        <h2 id="material-defaults-title">Material defaults</h2>
        <p>Rows inherit these values until edited. Each material, grade and profile is optimized separately.</p>
      </header>
      <div className="settings-grid three">
        {FIELDS.map(([key, label, placeholder]) => (
          <TextSetting
            key={key}
            label={label}
            placeholder={placeholder}
            value={settings[key]}
            disabled={!editable}
            onChange={(text) => onSettings({ ...settings, [key]: text })}
          />
        ))}
      </div>
      <p className="panel-note">
        An empty grade or profile means unspecified, and only matches unspecified stock. Use Bulk edit → Use task default to
        restore inheritance.
      </p>
    </section>
  );
}
