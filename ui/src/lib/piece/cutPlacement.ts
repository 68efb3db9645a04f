// Where each cut of a bar plan starts along the bar. The drawing, the overview thumbnails
// and anything else that draws a bar use this one rule, so they agree to the millimetre.

export interface PlacedCutFields {
  length?: unknown;
  startPosition?: unknown;
  blankStart?: unknown;
  consumedLength?: unknown;
}

function number_or(value: unknown, fallback: number): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : fallback;
}

/**
 * The start of every cut in order. A mitred plan states its own positions; otherwise the
 * cuts follow one another from the start trim with the plan's kerf loss shared evenly
 * between the gaps.
 */
export function cut_starts(cuts: readonly PlacedCutFields[], kerfLoss: unknown, trimStart: number): number[] {
  const gaps = cuts.length - 1;
  const kerf = gaps > 0 ? number_or(kerfLoss, 0) / gaps : 0;
  let running = trimStart;
  const starts: number[] = new Array(cuts.length);
  cuts.forEach((cut, index) => {
    const start = number_or(cut.startPosition, running);
    starts[index] = start;
    running =
      typeof cut.consumedLength === 'number'
        ? number_or(cut.blankStart, 0) + cut.consumedLength
        : running + number_or(cut.length, 0) + kerf;
  });
  return starts;
}
