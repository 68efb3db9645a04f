// The page and the desktop program must group rows and size mitred blanks identically;
// the material-groups library's tests read the same vectors.
import { readFileSync } from 'node:fs';
import { describe, expect, test } from 'vitest';
import { material_spec_caption, material_spec_key, material_spec_of } from '../../src/lib/task/materialSpec';
import { miter_allowances } from '../../src/lib/task/miter';

interface Vectors {
  materialSpecs: { material: string; grade: string; profile: string; key: string; caption: string }[];
  miterAllowances: {
    length: number;
    leftAngleDeg: number;
    rightAngleDeg: number;
    kerf: number;
    left: number;
    right: number;
    separation: number;
    consumedLength: number;
  }[];
}

const vectors = JSON.parse(
  readFileSync(new URL('../../../components/material-groups/tests/golden/material_and_miter.json', import.meta.url), 'utf8'),
) as Vectors;

describe('vectors shared with the material-groups library', () => {
  test('material keys and captions', () => {
    for (const { material, grade, profile, key, caption } of vectors.materialSpecs) {
      const spec = material_spec_of({ material, grade, profile }, {});
      expect([material_spec_key(spec), material_spec_caption(spec)], JSON.stringify(material)).toEqual([key, caption]);
    }
  });

  test('miter allowances', () => {
    for (const v of vectors.miterAllowances) {
      expect(miter_allowances(v.length, v, v.kerf), JSON.stringify(v)).toEqual({
        left: v.left,
        right: v.right,
        separation: v.separation,
        consumedLength: v.consumedLength,
      });
    }
  });
});
