import { describe, expect, it } from 'vitest';
import { cut_starts } from '../../src/lib/piece/cutPlacement';
import { label_font_size, short_part_name } from '../../src/lib/piece/labels';
import {
  lock_list,
  move_placement,
  quarter_turn_allowed,
  rotate_placement,
  turn_between,
  turn_targets,
  zoom_in,
  zoom_out,
  type Placement,
} from '../../src/lib/piece/placementEdit';

function rectangle(id: string, x: number, y: number, w: number, h: number, extra: Partial<Placement> = {}): Placement {
  const outer = [
    { x, y },
    { x: x + w, y },
    { x: x + w, y: y + h },
    { x, y: y + h },
  ];
  return {
    partDefinitionId: 'def',
    partInstanceId: id,
    partName: id,
    x,
    y,
    rotationDeg: 0,
    outer,
    holes: [],
    bounds: { minX: x, minY: y, maxX: x + w, maxY: y + h },
    solverScore: 7,
    ...extra,
  };
}

describe('cut placement along a bar', () => {
  it.each([
    ['one cut has no kerf gap', [{ length: 500 }], 12, 10, [10]],
    ['three cuts share the kerf loss', [{ length: 100 }, { length: 200 }, { length: 300 }], 6, 5, [5, 108, 311]],
    ['no trim starts at 0', [{ length: 100 }, { length: 100 }], 3, 0, [0, 103]],
  ])('%s', (_name, cuts, kerfLoss, trimStart, starts) => {
    expect(cut_starts(cuts, kerfLoss, trimStart)).toEqual(starts);
  });

  it('mitred cuts take their own start and continue after their consumed blank', () => {
    const cuts = [
      { length: 1000, startPosition: 12.5, blankStart: 10, consumedLength: 1020 },
      { length: 400, startPosition: 1035, blankStart: 1030, consumedLength: 415 },
      { length: 100 },
    ];
    expect(cut_starts(cuts, 9, 10)).toEqual([12.5, 1035, 1445]);
  });
});

describe('sheet zoom steps', () => {
  it('clamps at 8 going in and 0.25 going out', () => {
    let zoom = 1;
    for (let i = 0; i < 9; i += 1) zoom = zoom_in(zoom);
    expect(zoom).toBeCloseTo(7.45, 2);
    expect(zoom_in(zoom)).toBe(8);
    expect(zoom_in(8)).toBe(8);
    zoom = 1;
    for (let i = 0; i < 6; i += 1) zoom = zoom_out(zoom);
    expect(zoom).toBeCloseTo(0.262, 3);
    expect(zoom_out(zoom)).toBe(0.25);
  });
});

describe('moving and turning a placement', () => {
  it('moves outline, holes, position and bounds, rounded to the thousandth, and marks the edit', () => {
    const placement = { ...rectangle('a', 10, 20, 100, 50), holes: [[{ x: 30, y: 30 }, { x: 40, y: 30 }, { x: 40, y: 40 }]] };
    const moved = move_placement(placement, 0.12345, -5.0004);
    expect(moved.x).toBe(10.123);
    expect(moved.y).toBe(15);
    expect(moved.outer[2]).toEqual({ x: 110.123, y: 65 });
    expect(moved.holes[0]![0]).toEqual({ x: 30.123, y: 25 });
    expect(moved.bounds).toEqual({ minX: 10.123, minY: 15, maxX: 110.123, maxY: 65 });
    expect(moved.manuallyEdited).toBe(true);
    // Fields the page does not know travel along unchanged.
    expect(moved.solverScore).toBe(7);
  });

  it('turns clockwise about the centre of its bounds and comes back after four turns', () => {
    const start = rectangle('a', 0, 0, 100, 50);
    const once = rotate_placement(start, 90);
    expect(once.bounds).toEqual({ minX: 25, minY: -25, maxX: 75, maxY: 75 });
    expect([once.x, once.y, once.rotationDeg]).toEqual([25, -25, 90]);
    // With y pointing down, the top-left corner goes to the top-right.
    expect(once.outer[0]).toEqual({ x: 75, y: -25 });
    let turned = start;
    const angles: number[] = [];
    for (let i = 0; i < 4; i += 1) {
      turned = rotate_placement(turned, 90);
      angles.push(turned.rotationDeg);
    }
    expect(angles).toEqual([90, 180, 270, 0]);
    for (let i = 0; i < 4; i += 1) {
      expect(turned.outer[i]!.x).toBeCloseTo(start.outer[i]!.x, 3);
      expect(turned.outer[i]!.y).toBeCloseTo(start.outer[i]!.y, 3);
    }
  });

  it('offers only the allowed orientations, and none to a part with a fixed rotation', () => {
    expect(turn_targets(0, [0])).toEqual([]);
    expect(turn_targets(0, undefined)).toEqual([]);
    expect(quarter_turn_allowed(0, [0])).toBe(false);
    expect(turn_targets(0, [0, 90])).toEqual([90]);
    expect(quarter_turn_allowed(0, [0, 90])).toBe(true);
    // Turned once, the way back is the only choice: a further quarter turn would be 180°.
    expect(turn_targets(90, [0, 90])).toEqual([0]);
    expect(quarter_turn_allowed(90, [0, 90])).toBe(false);
    expect(turn_between(90, 0)).toBe(270);
    const any = Array.from({ length: 24 }, (_, k) => k * 15);
    expect(turn_targets(345, any)).toHaveLength(23);
    expect(quarter_turn_allowed(345, any)).toBe(true);
  });
});

describe('the lock list', () => {
  it('keeps locked and moved placements in drawing order, all sent locked', () => {
    const untouched = rectangle('free', 0, 0, 10, 10);
    const locked = rectangle('locked', 20, 0, 10, 10, { locked: true });
    const moved = move_placement(rectangle('moved', 40, 0, 10, 10), 5, 0);
    const unlockedAfterMove = { ...move_placement(rectangle('unlocked', 60, 0, 10, 10, { locked: true }), 1, 1), locked: false };
    const list = lock_list('sheet-def', [untouched, locked, moved, unlockedAfterMove]);
    expect(list.map((entry) => entry.placement.partInstanceId)).toEqual(['locked', 'moved', 'unlocked']);
    expect(list.every((entry) => entry.sheetDefinitionId === 'sheet-def' && entry.placement.locked === true)).toBe(true);
    expect(list[1]!.placement.x).toBe(45);
  });
});

describe('placement labels', () => {
  it('shortens long names and sizes the font to the box', () => {
    expect(short_part_name('Eighteen chars ok!')).toBe('Eighteen chars ok!');
    expect(short_part_name('Nineteen characters')).toBe('Nineteen charact…');
    // 100 wide: 85 / (0.6 × 10) = 14.17; 30 high: 10.
    expect(label_font_size(30, 100, 30, ['Short', '100 × 30 mm'])).toBe(10);
    expect(label_font_size(12, 1000, 1000, ['a', 'b'])).toBe(12);
  });
});
