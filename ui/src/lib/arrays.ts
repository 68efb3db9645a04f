/**
 * Appends every item of `items` to `target`. A spread into `push` passes each item as a call
 * argument, which overflows the stack for lists of tens of thousands of rows.
 */
export function append<T>(target: T[], items: Iterable<T>): T[] {
  for (const item of items) target.push(item);
  return target;
}

/** The largest of the values, or -Infinity for none; `Math.max(...values)` fails on long lists. */
export function largest(values: Iterable<number>): number {
  let best = -Infinity;
  for (const value of values) if (value > best || Number.isNaN(value)) best = value;
  return best;
}
