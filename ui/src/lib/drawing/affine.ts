import type { Point } from './types';

/** x' = a·x + c·y + tx, y' = b·x + d·y + ty */
export interface Affine {
  a: number;
  b: number;
  c: number;
  d: number;
  tx: number;
  ty: number;
}

export const IDENTITY: Affine = { a: 1, b: 0, c: 0, d: 1, tx: 0, ty: 0 };
export const MIRROR_X: Affine = { a: -1, b: 0, c: 0, d: 1, tx: 0, ty: 0 };

/** outer ∘ inner: apply `inner` first. */
export function compose(outer: Affine, inner: Affine): Affine {
  return {
    a: outer.a * inner.a + outer.c * inner.b,
    b: outer.b * inner.a + outer.d * inner.b,
    c: outer.a * inner.c + outer.c * inner.d,
    d: outer.b * inner.c + outer.d * inner.d,
    tx: outer.a * inner.tx + outer.c * inner.ty + outer.tx,
    ty: outer.b * inner.tx + outer.d * inner.ty + outer.ty,
  };
}

export function apply(t: Affine, p: Point): Point {
  return { x: t.a * p.x + t.c * p.y + t.tx, y: t.b * p.x + t.d * p.y + t.ty };
}

/** Block insertion: scale, rotate about the block's base point and move to the insertion point. */
export function insert_transform(
  x: number,
  y: number,
  sx: number,
  sy: number,
  rotationDeg: number,
  baseX: number,
  baseY: number,
): Affine {
  const theta = (rotationDeg * Math.PI) / 180;
  const cos = Math.cos(theta);
  const sin = Math.sin(theta);
  return {
    a: cos * sx,
    b: sin * sx,
    c: -sin * sy,
    d: cos * sy,
    tx: x - cos * sx * baseX + sin * sy * baseY,
    ty: y - sin * sx * baseX - cos * sy * baseY,
  };
}
