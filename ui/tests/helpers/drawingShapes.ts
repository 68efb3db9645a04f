// Shared inputs for the drawing tests: a seeded number sequence and a self-crossing star.
import type { Contour } from '../../src/lib/drawing/types';

/** A fixed sequence in (0, 1) from a seed (Lehmer's generator, multiplier 48271), so that every run reads the same numbers. */
export function random_sequence(seed: number): () => number {
  let state = seed;
  return () => (state = (state * 48271) % 2147483647) / 2147483647;
}

/** A star polygon of `n` vertices on a circle of `radius` about the origin, each edge stepping (n - 1) / 2 of n parts round it. */
export const polygram = (n: number, radius: number): Contour =>
  Array.from({ length: n }, (_, k) => {
    const angle = (2 * Math.PI * ((k * (n - 1)) / 2 % n)) / n;
    return { x: radius * Math.cos(angle), y: radius * Math.sin(angle) };
  });
