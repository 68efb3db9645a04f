/** 'Length (mm)' becomes 'length_mm', 'Qty.' becomes 'qty'. */
export function normalize_header(text: string): string {
  return text
    .replace(/^\uFEFF/, '')
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '_')
    .replace(/^_+|_+$/g, '');
}
