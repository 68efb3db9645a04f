import { LENGTH_UNITS } from '../../../lib/units';

export interface UnitSelectProps {
  value: string;
  onChange: (unit: string) => void;
  /** The text of an "auto" choice before the units; none without it. */
  autoLabel?: string;
  disabled?: boolean;
}

/** A choice of the length units, with "auto" first where the file may say for itself. */
export function UnitSelect({ value, onChange, autoLabel, disabled }: UnitSelectProps) {
  return (
    <select value={value} disabled={disabled} onChange={(event) => onChange(event.target.value)}>
      {autoLabel !== undefined ? <option value="auto">{autoLabel}</option> : null}
      {LENGTH_UNITS.map((unit) => (
        <option key={unit} value={unit}>
          {unit}
        </option>
      ))}
    </select>
  );
}
