import { useState } from 'react';

interface CoordinateFieldProps {
  label: string;
  value: number;
  disabled: boolean;
  /** Receives how far the typed value lies from the current one. */
  onMove: (delta: number) => void;
}

/**
 * A position typed in millimetres. The typed text stays as typed while the field has the
 * focus, so "-", "1." or an emptied field can be typed through; an empty field reads as 0.
 */
export function CoordinateField({ label, value, disabled, onMove }: CoordinateFieldProps) {
  const [draft, setDraft] = useState<string | null>(null);
  return (
    <label className="field">
      <span className="field-label">{label}</span>
      <input
        type="number"
        step={0.001}
        value={draft ?? String(value)}
        disabled={disabled}
        onChange={(event) => {
          const text = event.target.value;
          setDraft(text);
          const typed = text.trim() === '' ? 0 : Number(text);
          if (Number.isFinite(typed) && typed !== value) onMove(typed - value);
        }}
        onBlur={() => setDraft(null)}
      />
    </label>
  );
}
