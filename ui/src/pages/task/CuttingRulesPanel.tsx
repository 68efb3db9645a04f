// The task's cutting rules: units, kerf or gaps, goal, search quality and time, plan
// details and advanced rules. Every change replaces the whole settings document.
import { useState } from 'react';
import type { Task } from '../../records/types';
import {
  LINEAR_GOALS,
  ROTATION_POLICIES,
  SCRAP_STRATEGIES,
  SHEET_OBJECTIVES,
  SHEET_QUALITIES,
  SHEET_TIME_LIMIT_MS,
  SOLVER_MODES,
  is_object,
  options_of,
  settings_of,
  unit_of,
  type SettingsDocument,
} from '../../lib/task/settings';
import { LENGTH_UNITS } from '../../lib/units';
import { CheckSetting, ChoiceSetting, NumberSetting, TextSetting } from './settingFields';

const GOAL_TEXTS: Record<(typeof LINEAR_GOALS)[number], string> = {
  minimize_waste: 'Minimize waste',
  fewest_stock: 'Use fewer stock pieces',
  minimize_cost: 'Minimize cost',
};
const OBJECTIVE_TEXTS: Record<(typeof SHEET_OBJECTIVES)[number], string> = {
  fewest_sheets: 'Use fewer sheets',
  lowest_cost: 'Minimize cost',
  reusable_remnants: 'Preserve reusable remnants',
};
const SOLVER_MODE_TEXTS: Record<(typeof SOLVER_MODES)[number], string> = {
  fast: 'Fast',
  auto: 'Automatic',
  optimal: 'Prove optimal when feasible',
};
const QUALITY_TEXTS: Record<(typeof SHEET_QUALITIES)[number], string> = {
  fast: 'Fast',
  balanced: 'Balanced',
  best_within_time: 'Best within time',
};
const TIME_PRESETS = [1, 3, 5, 10, 30, 100, 300] as const;

const LINEAR_TIME_HINT =
  'This budget applies to each material / grade / profile group. Choose a preset or enter your own duration.';
const SHEET_TIME_HINT =
  'New 2D tasks start with 300 seconds. Longer searches can place more parts. During a run, you can stop and keep the latest validated layout.';

const LINEAR_JOB_FIELDS = [
  ['jobNumber', 'Job number'],
  ['jobName', 'Plan title'],
  ['customer', 'Customer'],
  ['revision', 'Drawing revision'],
  ['preparedBy', 'Prepared by'],
  ['notes', 'Shop notes'],
] as const;

/** A choice field: its label, the option it sets and the values offered with their texts. */
type Choices = [label: string, key: string, offered: (readonly [string, string])[]];

const choices = <T extends string>(values: readonly T[], texts: Record<T, string>) =>
  values.map((value) => [value, texts[value]] as const);
const underscored = (values: readonly string[]) => values.map((value) => [value, value.replaceAll('_', ' ')] as const);

/** A stored length as a number field shows it: the stored text or number, 0 when missing. */
function length_shown(value: unknown): string {
  if (typeof value === 'string') return value;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return '0';
}

/** The stored milliseconds for typed seconds, or null when the entry is no positive time. */
export function search_time_ms(text: string): number | null {
  if (text.trim() === '') return null;
  const ms = Math.round(Number(text) * 1000);
  return Number.isSafeInteger(ms) && ms > 0 ? ms : null;
}

export interface CuttingRulesPanelProps {
  task: Task;
  editable: boolean;
  onSettings: (settings: SettingsDocument) => void;
  onUnit: (unit: string) => void;
  /** True while a unit change runs. */
  converting: boolean;
}

export function CuttingRulesPanel({ task, editable, onSettings, onUnit, converting }: CuttingRulesPanelProps) {
  const settings = settings_of(task);
  const options = options_of(settings);
  const unit = unit_of(settings);
  const linear = task.kind !== '2d';
  const disabled = !editable;
  const [preset, setPreset] = useState('');

  const set = (key: string, value: unknown) => onSettings({ ...settings, [key]: value });
  const setOption = (key: string, value: unknown) => onSettings({ ...settings, options: { ...options, [key]: value } });
  const setJob = (key: string, value: string) =>
    onSettings({ ...settings, job: { ...(is_object(settings.job) ? settings.job : {}), [key]: value } });
  // A linear task keeps the typed text; a sheet task stores the number (an emptied field 0).
  const lengthOption = (key: string, label: string) => (
    <NumberSetting
      key={key}
      label={`${label} (${unit})`}
      shown={length_shown(options[key])}
      disabled={disabled}
      onInput={(text) => setOption(key, linear ? text : text === '' ? 0 : Number(text))}
    />
  );
  const choiceFields: Choices[] = [
    linear
      ? ['Optimization goal', 'goal', choices(LINEAR_GOALS, GOAL_TEXTS)]
      : ['Optimization goal', 'objective', choices(SHEET_OBJECTIVES, OBJECTIVE_TEXTS)],
    linear
      ? ['Search quality', 'solverMode', choices(SOLVER_MODES, SOLVER_MODE_TEXTS)]
      : ['Search quality', 'quality', choices(SHEET_QUALITIES, QUALITY_TEXTS)],
  ];
  const timeLimit = typeof options.timeLimitMs === 'number' ? options.timeLimitMs : null;

  return (
    <section className="panel rules-panel" aria-labelledby="cutting-rules-title">
      <header className="panel-head">
        <h2 id="cutting-rules-title">Cutting rules</h2>
        <p>Set up the cut once. Save these settings with your task.</p>
      </header>
      <div className="settings-grid">
        <ChoiceSetting
          label="Units"
          hint="Changing units converts your existing dimensions."
          value={unit}
          choices={LENGTH_UNITS.map((value) => [value, value] as const)}
          disabled={disabled || converting}
          onChange={onUnit}
        />
        {linear ? (
          <>
            <TextSetting
              label="Default material"
              placeholder="e.g. Steel, Aluminium, Wood"
              value={settings.material}
              disabled={disabled}
              onChange={(text) => set('material', text)}
            />
            <TextSetting label="Default material grade" value={settings.grade} disabled={disabled} onChange={(text) => set('grade', text)} />
            <TextSetting
              label="Default profile"
              placeholder="e.g. RHS 50 × 25"
              value={settings.profile}
              disabled={disabled}
              onChange={(text) => set('profile', text)}
            />
            {lengthOption('kerf', 'Saw kerf')}
          </>
        ) : (
          <>
            {lengthOption('partGap', 'Gap between parts')}
            {lengthOption('edgeMargin', 'Sheet edge margin')}
          </>
        )}
        {choiceFields.map(([label, key, offered]) => (
          <ChoiceSetting
            key={key}
            label={label}
            value={options[key]}
            choices={offered}
            disabled={disabled}
            onChange={(value) => setOption(key, value)}
          />
        ))}
        <div className="search-time">
          {/* An empty, zero or negative entry is not stored: a stored time must always reach the solver. */}
          <NumberSetting
            label="Search time (seconds)"
            hint={linear ? LINEAR_TIME_HINT : SHEET_TIME_HINT}
            min="0.001"
            shown={timeLimit === null ? '' : String(timeLimit / 1000)}
            disabled={disabled}
            onInput={(text) => {
              const ms = search_time_ms(text);
              if (ms !== null) setOption('timeLimitMs', ms);
            }}
          />
          <select
            aria-label="Search time presets"
            value={preset}
            disabled={disabled}
            onChange={(e) => {
              setPreset('');
              if (e.target.value) setOption('timeLimitMs', Number(e.target.value) * 1000);
            }}
          >
            <option value="" disabled>
              Presets
            </option>
            {TIME_PRESETS.map((seconds) => (
              <option key={seconds} value={seconds}>
                {seconds} seconds
              </option>
            ))}
          </select>
        </div>
        {!linear && editable && timeLimit !== null && timeLimit < SHEET_TIME_LIMIT_MS ? (
          <div className="recommend">
            <button type="button" className="button" onClick={() => setOption('timeLimitMs', SHEET_TIME_LIMIT_MS)}>
              Use recommended 300 seconds for this task
            </button>
          </div>
        ) : null}
      </div>

      <details className="fold">
        <summary>Plan details</summary>
        <div className="settings-grid">
          {linear ? (
            LINEAR_JOB_FIELDS.map(([key, label]) => (
              <TextSetting
                key={key}
                label={label}
                multiline={key === 'notes'}
                value={is_object(settings.job) ? settings.job[key] : ''}
                disabled={disabled}
                onChange={(text) => setJob(key, text)}
              />
            ))
          ) : (
            <TextSetting
              label="Plan title"
              value={typeof settings.jobName === 'string' ? settings.jobName : task.name}
              disabled={disabled}
              onChange={(text) => set('jobName', text)}
            />
          )}
        </div>
      </details>

      <details className="fold">
        <summary>Advanced rules</summary>
        <div className="settings-grid">
          {linear ? (
            <>
              {lengthOption('trimStart', 'Start trim')}
              {lengthOption('trimEnd', 'End trim')}
              {lengthOption('reusableOffcutThreshold', 'Minimum reusable offcut')}
              <ChoiceSetting
                label="Offcut strategy"
                value={options.scrapStrategy}
                choices={underscored(SCRAP_STRATEGIES)}
                disabled={disabled}
                onChange={(value) => setOption('scrapStrategy', value)}
              />
              <CheckSetting
                label="Allow mixed stock lengths"
                checked={options.allowMixedStockLengths === true}
                disabled={disabled}
                onChange={(checked) => setOption('allowMixedStockLengths', checked)}
              />
            </>
          ) : (
            <>
              <ChoiceSetting
                label="Rotation policy"
                value={options.rotationPolicy}
                choices={underscored(ROTATION_POLICIES)}
                disabled={disabled}
                onChange={(value) => setOption('rotationPolicy', value)}
              />
              <CheckSetting
                label="Prefer existing remnants"
                checked={options.preferRemnants === true}
                disabled={disabled}
                onChange={(checked) => setOption('preferRemnants', checked)}
              />
            </>
          )}
        </div>
      </details>
    </section>
  );
}
