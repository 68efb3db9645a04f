// Colours of sheet and bar drawings: item i of a list takes colour i modulo six; stock is
// drawn in one warm grey. Result views, the live preview and the layout editor share them.
export const PALETTE = ['#8bbaa9', '#aec4e4', '#e4c49a', '#bbb2d3', '#d4aaa2', '#a8c8c8'] as const;
export const STOCK_FILL = '#e9e4db';

export function palette_colour(index: number): string {
  return PALETTE[index % PALETTE.length]!;
}
