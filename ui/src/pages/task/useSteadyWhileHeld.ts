// Views of the workspace stand still while the editor holds their reads (an import saving
// batch after batch); they follow again, once, when the hold ends.
import { useRef } from 'react';

/** The value as it was when the reads were last not held. */
export function useSteadyWhileHeld<T>(value: T, held: boolean): T {
  const last = useRef(value);
  if (!held) last.current = value;
  return last.current;
}
