import { useId } from 'react';

interface ChoiceInputProps {
  value: string;
  onChange: (value: string) => void;
  choices: readonly string[];
  required?: boolean;
}

/** A free text input that offers the catalog's values as choices; any other value may be typed. */
export function ChoiceInput({ value, onChange, choices, required }: ChoiceInputProps) {
  const listId = useId();
  return (
    <>
      <input list={listId} value={value} required={required} onChange={(event) => onChange(event.target.value)} />
      <datalist id={listId}>
        {choices.map((choice) => (
          <option key={choice} value={choice} />
        ))}
      </datalist>
    </>
  );
}
