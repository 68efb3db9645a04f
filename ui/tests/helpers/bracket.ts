// An asymmetric part for tests of how sheet layouts are drawn: an L-shaped bracket, 300 × 180 mm
// in its own coordinates (y up), with a 120 × 60 notch taken from its upper right.
export const BRACKET_OUTER = [
  { x: 0, y: 0 },
  { x: 300, y: 0 },
  { x: 300, y: 120 },
  { x: 180, y: 120 },
  { x: 180, y: 180 },
  { x: 0, y: 180 },
];
