/** A DSTV NC text: ST, the header fields (padded to 24), the given block lines and EN. */
export function nc(header: Partial<Record<number, string>>, blocks: string[] = [], extra: { comment?: boolean } = {}): string {
  const defaults: Record<number, string> = {
    1: 'ORDER1', 2: 'DRW1', 3: '1', 4: 'PM-7', 5: 'S355', 6: '2', 7: 'PL12', 8: 'B', 9: '300', 10: '200',
  };
  const fields: string[] = [];
  for (let n = 1; n <= 24; n += 1) fields.push(`  ${header[n] ?? defaults[n] ?? '0'}`);
  return ['ST', ...(extra.comment ? ['** written by a test'] : []), ...fields, ...blocks, 'EN', ''].join('\r\n');
}

export const RECTANGLE_AK = ['AK', '  v     0.00u     0.00     0.00', '  v   300.00u     0.00     0.00',
  '  v   300.00u   200.00     0.00', '  v     0.00u   200.00     0.00', '  v     0.00u     0.00     0.00'];
