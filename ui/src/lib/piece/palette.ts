// The colours every layout picture shares, so a part keeps its colour from the overview
// thumbnails to the full drawing and the live preview.

export const PIECE_PALETTE = ['#8bbaa9', '#aec4e4', '#e4c49a', '#bbb2d3', '#d4aaa2', '#a8c8c8'] as const;

/** The stock itself: a bar, a sheet or an offcut. */
export const STOCK_FILL = '#e9e4db';

/** Item i of a list (counted from 0) takes colour i modulo 6. */
export function palette_colour(index: number): string {
  return PIECE_PALETTE[((index % PIECE_PALETTE.length) + PIECE_PALETTE.length) % PIECE_PALETTE.length]!;
}
