const LITTLE_ENDIAN = new Uint8Array(new Uint16Array([1]).buffer)[0] === 1;

/**
 * The positions of the keys in ascending order of key, equal keys (-0 and 0 among them) in their
 * own order: a radix sort by the keys' bits, eight passes of a byte each that carry the keys
 * along. Sorting positions with a comparison function costs a call per comparison and searching
 * a million sorted keys for each costs a cache miss per step: seconds either way. Keys must not
 * be NaN.
 */
export function ascending_order(keys: Float64Array): Uint32Array {
  const n = keys.length;
  const copy = new Float64Array(n);
  for (let k = 0; k < n; k += 1) copy[k] = (keys[k] as number) + 0;
  const words = new Uint32Array(copy.buffer);
  const highAt = LITTLE_ENDIAN ? 1 : 0;
  // The bits turned so that they order as unsigned numbers as the keys order as numbers: negative
  // keys all flipped, the others with their sign bit set.
  let high = new Uint32Array(n);
  let low = new Uint32Array(n);
  let order = new Uint32Array(n);
  for (let k = 0; k < n; k += 1) {
    const h = words[2 * k + highAt] as number;
    const l = words[2 * k + 1 - highAt] as number;
    const negative = (h & 0x80000000) !== 0;
    high[k] = negative ? ~h >>> 0 : (h | 0x80000000) >>> 0;
    low[k] = negative ? ~l >>> 0 : l;
    order[k] = k;
  }
  let nextHigh = new Uint32Array(n);
  let nextLow = new Uint32Array(n);
  let nextOrder = new Uint32Array(n);
  const counts = new Uint32Array(257);
  for (let pass = 0; pass < 8; pass += 1) {
    const source = pass < 4 ? low : high;
    const shift = (pass % 4) * 8;
    counts.fill(0);
    for (let i = 0; i < n; i += 1) {
      const digit = ((source[i] as number) >>> shift) & 0xff;
      counts[digit + 1] = (counts[digit + 1] as number) + 1;
    }
    // A byte that all keys share leaves the order as it is.
    let shared = false;
    for (let d = 1; d <= 256; d += 1) {
      if (counts[d] === n) shared = true;
      counts[d] = (counts[d] as number) + (counts[d - 1] as number);
    }
    if (shared) continue;
    for (let i = 0; i < n; i += 1) {
      const digit = ((source[i] as number) >>> shift) & 0xff;
      const at = counts[digit] as number;
      counts[digit] = at + 1;
      nextHigh[at] = high[i] as number;
      nextLow[at] = low[i] as number;
      nextOrder[at] = order[i] as number;
    }
    [high, nextHigh] = [nextHigh, high];
    [low, nextLow] = [nextLow, low];
    [order, nextOrder] = [nextOrder, order];
  }
  return order;
}
