// The rows a grid draws, a new page in two steps: first the rows the grid shows without
// scrolling, drawn over the top rows of the page before, then, once those have been painted,
// the rest. A page turn then shows after laying out and painting a fraction of a page.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { TaskRow } from '../../../records/types';

/** Rows of a new page drawn in the first step: more than the tallest grid shows unscrolled. */
export const FIRST_DRAWN = 24;

/** When the second step comes at the latest if no frame is drawn meanwhile. */
const UNPAINTED_STEP_MS = 200;

export interface DrawnRow {
  row: TaskRow;
  /** The number shown in the row's first column. */
  number: number;
}

export interface DrawnRows {
  rows: DrawnRow[];
  /** False while rows of the page before still stand after the first ones. */
  complete: boolean;
}

/**
 * `rows` of the page `pageKey` starting at `offset`, as drawn. While the second step is to
 * come, the rows after the first ones are those drawn before, unchanged. A page never grows
 * in its second step, so a grid scrolled to its end stays there.
 */
export function useDrawnRows(rows: readonly TaskRow[], offset: number, pageKey: string | undefined): DrawnRows {
  const before = useRef<readonly DrawnRow[]>([]);
  const wholeKey = useRef<string | undefined>(undefined);
  const [, setStep] = useState(0);

  const drawn = rows.map((row, index) => ({ row, number: offset + index + 1 }));
  const stepwise = pageKey !== wholeKey.current && drawn.length > FIRST_DRAWN && before.current.length >= drawn.length;
  if (stepwise) {
    for (let index = FIRST_DRAWN; index < drawn.length; index += 1) drawn[index] = before.current[index]!;
  }

  useLayoutEffect(() => {
    before.current = drawn;
    if (!stepwise) wholeKey.current = pageKey;
  });
  useEffect(() => {
    if (!stepwise) return undefined;
    const draw_the_rest = () => {
      wholeKey.current = pageKey;
      setStep((step) => step + 1);
    };
    // The next task after the frame that shows the first step; a view that draws no frames
    // (a hidden window) gets the rest a little later all the same.
    let timer = 0;
    const frame = requestAnimationFrame(() => {
      clearTimeout(timer);
      timer = window.setTimeout(draw_the_rest, 0);
    });
    timer = window.setTimeout(draw_the_rest, UNPAINTED_STEP_MS);
    return () => {
      cancelAnimationFrame(frame);
      clearTimeout(timer);
    };
  }, [stepwise, pageKey]);
  return { rows: drawn, complete: !stepwise };
}
