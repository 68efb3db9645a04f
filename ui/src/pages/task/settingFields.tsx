// The controls of the settings panels. Each committed change is one settings change.
import { useState, type ReactNode } from 'react';
import { Field } from '../../widgets';

interface TextSettingProps {
  label: string;
  value: unknown;
  onChange: (text: string) => void;
  disabled: boolean;
  placeholder?: string;
  multiline?: boolean;
}

export function TextSetting({ label, value, onChange, disabled, placeholder, multiline = false }: TextSettingProps) {
  const text = typeof value === 'string' ? value : value === undefined || value === null ? '' : String(value);
  return (
    <Field label={label}>
      {multiline ? (
        <textarea value={text} rows={3} placeholder={placeholder} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
      ) : (
        <input value={text} placeholder={placeholder} disabled={disabled} onChange={(e) => onChange(e.target.value)} />
      )}
    </Field>
  );
}

interface NumberSettingProps {
  label: string;
  /** The stored value as the field shows it while it is not being typed in. */
  shown: string;
  /** Each keystroke's text; the caller decides what (if anything) is stored. */
  onInput: (text: string) => void;
  disabled: boolean;
  min?: string;
  hint?: ReactNode;
}

/**
 * A number input that keeps what is being typed ("0." on the way to "0.5") while it has
 * the focus and shows the stored value again when it is left.
 */
export function NumberSetting({ label, shown, onInput, disabled, min = '0', hint }: NumberSettingProps) {
  const [typing, setTyping] = useState<string | null>(null);
  return (
    <Field label={label} hint={hint}>
      <input
        type="number"
        inputMode="decimal"
        min={min}
        step="any"
        value={typing ?? shown}
        disabled={disabled}
        onChange={(e) => {
          setTyping(e.target.value);
          onInput(e.target.value);
        }}
        onBlur={() => setTyping(null)}
      />
    </Field>
  );
}

interface ChoiceSettingProps {
  label: string;
  value: unknown;
  choices: readonly (readonly [string, string])[];
  onChange: (value: string) => void;
  disabled: boolean;
  hint?: ReactNode;
}

export function ChoiceSetting({ label, value, choices, onChange, disabled, hint }: ChoiceSettingProps) {
  const current = typeof value === 'string' ? value : '';
  const known = choices.some(([choice]) => choice === current);
  return (
    <Field label={label} hint={hint}>
      <select value={current} disabled={disabled} onChange={(e) => onChange(e.target.value)}>
        {/* A stored value the page does not offer is shown as it is rather than silently replaced. */}
        {known ? null : <option value={current}>{current}</option>}
        {choices.map(([choice, text]) => (
          <option key={choice} value={choice}>
            {text}
          </option>
        ))}
      </select>
    </Field>
  );
}

interface CheckSettingProps {
  label: string;
  checked: boolean;
  onChange: (checked: boolean) => void;
  disabled: boolean;
}

export function CheckSetting({ label, checked, onChange, disabled }: CheckSettingProps) {
  return (
    <label className="check-setting">
      <input type="checkbox" checked={checked} disabled={disabled} onChange={(e) => onChange(e.target.checked)} />
      <span>{label}</span>
    </label>
  );
}
