/**
 * A fixed sequence of small whole numbers (ranks) that answers, for any prefix of it, how many of
 * its values are at least a given rank, in time logarithmic in the largest rank (a wavelet
 * matrix). It holds about one bit per value and rank bit, so a million values fit in a few
 * megabytes.
 */
export class PrefixRanks {
  private readonly levels: number;
  /** Per level: the bits of the values in that level's order, 32 to a word. */
  private readonly bits: Uint32Array[] = [];
  /** Per level: the number of one bits before each word. */
  private readonly before: Uint32Array[] = [];
  /** Per level: how many values have a zero bit there. */
  private readonly zeros: number[] = [];

  /** `values` are whole numbers from 0 to below `limit`; the array is reordered in place. */
  constructor(values: Uint32Array, limit: number) {
    const n = values.length;
    this.levels = Math.max(1, Math.ceil(Math.log2(Math.max(2, limit))));
    const words = (n >>> 5) + 1;
    let current: Uint32Array = values;
    let next: Uint32Array = new Uint32Array(n);
    for (let level = 0; level < this.levels; level += 1) {
      const shift = this.levels - 1 - level;
      const bits = new Uint32Array(words);
      let zeroCount = 0;
      for (let i = 0; i < n; i += 1) {
        if (((current[i] as number) >>> shift) & 1) bits[i >>> 5] = (bits[i >>> 5] as number) | (1 << (i & 31));
        else zeroCount += 1;
      }
      // Values with a zero bit first, then those with a one, each in their order: the next level's order.
      let z = 0;
      let o = zeroCount;
      for (let i = 0; i < n; i += 1) {
        const v = current[i] as number;
        if ((v >>> shift) & 1) next[o++] = v;
        else next[z++] = v;
      }
      const before = new Uint32Array(words + 1);
      for (let w = 0; w < words; w += 1) before[w + 1] = (before[w] as number) + popcount(bits[w] as number);
      this.bits.push(bits);
      this.before.push(before);
      this.zeros.push(zeroCount);
      [current, next] = [next, current];
    }
  }

  /** How many of the first `count` values are at least `rank`. */
  atLeast(count: number, rank: number): number {
    if (count <= 0) return 0;
    if (rank <= 0) return count;
    if (rank >= 2 ** this.levels) return 0;
    let below = 0;
    let from = 0;
    let to = count;
    for (let level = 0; level < this.levels; level += 1) {
      const zerosFrom = from - this.ones(level, from);
      const zerosTo = to - this.ones(level, to);
      if ((rank >>> (this.levels - 1 - level)) & 1) {
        below += zerosTo - zerosFrom;
        const zeroCount = this.zeros[level] as number;
        from = zeroCount + (from - zerosFrom);
        to = zeroCount + (to - zerosTo);
      } else {
        from = zerosFrom;
        to = zerosTo;
      }
    }
    return count - below;
  }

  /** One bits among the first `position` bits of a level. */
  private ones(level: number, position: number): number {
    const word = position >>> 5;
    const offset = position & 31;
    const before = (this.before[level] as Uint32Array)[word] as number;
    if (offset === 0) return before;
    const bits = ((this.bits[level] as Uint32Array)[word] as number) & ((1 << offset) - 1 >>> 0);
    return before + popcount(bits);
  }
}

function popcount(word: number): number {
  let v = word - ((word >>> 1) & 0x55555555);
  v = (v & 0x33333333) + ((v >>> 2) & 0x33333333);
  return (Math.imul((v + (v >>> 4)) & 0x0f0f0f0f, 0x01010101) >>> 24) & 0xff;
}
