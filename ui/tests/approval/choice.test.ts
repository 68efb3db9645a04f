import { describe, expect, it } from 'vitest';
import { lot_fits, lot_key, lot_material_group, piece_demand, task_unit_factor } from '../../src/lib/approval/compatibility';
import {
  allocations,
  build_approval_model,
  LotShelf,
  choice_counts,
  default_choice,
  lot_finder,
  lot_search_text,
  missing_stock,
  offered_lots,
  missing_text,
  room_for,
  valid_choice,
} from '../../src/lib/approval/choice';
import { new_lot } from '../../src/lib/inventory/lot';
import { rectangle_outline } from '../../src/lib/layout/geometry';
import type { Lot, TaskRow } from '../../src/records/types';
import { random_source } from '../helpers/randomLayouts';

function lot(id: string, fields: Partial<Lot> = {}): Lot {
  return { ...new_lot(), id, name: `Lot ${id}`, material: 'Steel', grade: 'S235', profile: '40x40', location: 'Rack', ...fields };
}

const SPEC = { material: 'steel', grade: 's235', profile: '40x40' };

function linear_input(unit = 'mm', length = 6000) {
  return { unit, groupingVersion: 1, stock: [{ id: 'bar', label: 'Bar', length, materialSpec: SPEC }], cuts: [] };
}

function bar(id: string, stockLength = 6000, stockDefinitionId = 'bar') {
  return { stockInstanceId: id, stockLabel: 'Bar', stockLength, stockDefinitionId, materialSpec: SPEC };
}

function stock_row(id: string, inventoryLotId: string): TaskRow {
  return { id, section: 'stock', position: 0, data: { inventoryLotId } };
}

const LINEAR_TASK = { settings: { unit: 'mm' } };

/** The model over lots that arrive all at once, or in pages of the given sizes. */
function model_of(
  kind: '1d' | '2d',
  pieces: Record<string, unknown>[],
  lots: readonly Lot[],
  input: Record<string, unknown>,
  task: { settings: unknown },
  rows: readonly TaskRow[],
  pages: readonly number[] = [lots.length],
) {
  const shelf = new LotShelf(kind, task);
  let from = 0;
  for (const size of pages) {
    shelf.add(lots.slice(from, from + size));
    from += size;
  }
  shelf.add(lots.slice(from));
  return build_approval_model(pieces, shelf, input, task, rows);
}


describe('compatible lots', () => {
  it('matches a linear piece by material key and length in millimetres', () => {
    const pieces = [bar('p-1', 6)];
    const lots = [
      lot('exact'),
      lot('close', { length: 6000.0005 }),
      lot('long', { length: 6000.002 }),
      lot('spaced', { material: '\u00a0STEEL\u2003', grade: 'S235 ' }),
      lot('grade', { grade: 'S355' }),
      lot('sheet', { kind: '2d' }),
    ];
    const model = model_of('1d', pieces, lots, linear_input('meter', 6), LINEAR_TASK, []);
    expect(model.compatible[0]!.map((entry) => entry.id)).toEqual(['exact', 'close', 'spaced']);
  });

  it('offers nothing for a grouped piece whose stock row the input does not hold', () => {
    const model = model_of('1d', [bar('p-1', 6000, 'gone')], [lot('a')], linear_input(), LINEAR_TASK, []);
    expect(model.compatible[0]).toEqual([]);
  });

  it.each([
    ['centimetre task, 10 mm lot', 'cm', 10, '1'],
    ['inch task, 9.525 mm lot', 'inch', 9.525, '0.375'],
    ['millimetre task', 'mm', 2.5, '2.5'],
  ])('sheet thickness in the task unit: %s', (_name, unit, thickness, text) => {
    const group = lot_material_group({ material: ' Steel ', grade: '', thickness }, unit === 'cm' ? 10 : unit === 'inch' ? 25.4 : 1);
    expect(group).toBe(`steel::unspecified::${text}`);
  });

  it('matches sheets by group, size and outline; a lot without outline only serves a plain rectangle', () => {
    const irregular = { outer: [{ x: 0, y: 0 }, { x: 3000, y: 0 }, { x: 3000, y: 1500 }, { x: 0, y: 1000 }], holes: [] };
    const input = {
      unit: 'mm',
      sheets: [
        { id: 'rect', width: 3000, height: 1500, materialGroup: 'steel::unspecified::0.375', geometry: rectangle_outline(3000, 1500) },
        { id: 'odd', width: 3000, height: 1500, materialGroup: 'steel::unspecified::0.375', geometry: irregular },
      ],
    };
    const pieces = [
      { sheetInstanceId: 's-1', sheetDefinitionId: 'rect', sheetName: 'Plate', width: 3000, height: 1500 },
      { sheetInstanceId: 's-2', sheetDefinitionId: 'odd', sheetName: 'Offcut', width: 3000, height: 1500 },
    ];
    const sheetLot = (id: string, fields: Partial<Lot> = {}) =>
      lot(id, { kind: '2d', grade: '', profile: '', thickness: 9.525, length: 3000, width: 1500, ...fields });
    const lots = [
      sheetLot('plain'),
      sheetLot('shaped', { geometry: irregular }),
      sheetLot('turned', { length: 1500, width: 3000 }),
      sheetLot('thick', { thickness: 10 }),
    ];
    const model = model_of('2d', pieces, lots, input, { settings: { unit: 'inch' } }, []);
    expect(model.compatible.map((list) => list.map((entry) => entry.id))).toEqual([['plain'], ['shaped']]);
  });
});

describe('the proposed choice', () => {
  it('gives a linked lot to its piece first, even when an earlier piece could use it', () => {
    const pieces = [bar('first-1', 6000, 'plain'), bar('second-1', 6000, 'linked')];
    const input = {
      ...linear_input(),
      stock: [
        { id: 'plain', length: 6000, materialSpec: SPEC },
        { id: 'linked', length: 6000, materialSpec: SPEC },
      ],
    };
    const lots = [lot('A'), lot('B')];
    const withLink = model_of('1d', pieces, lots, input, LINEAR_TASK, [stock_row('linked', 'A')]);
    expect(default_choice(withLink)).toEqual(['B', 'A']);
    const withoutLink = model_of('1d', pieces, lots, input, LINEAR_TASK, []);
    expect(default_choice(withoutLink)).toEqual(['A', 'B']);
  });

  it('finds the linked row of a piece without a stock definition by its id', () => {
    const pieces = [{ ...bar('bar-1'), stockDefinitionId: undefined }, { ...bar('bar-2'), stockDefinitionId: undefined }];
    const input = { unit: 'mm', stock: [], cuts: [] };
    const task = { settings: { material: 'Steel', grade: 'S235', profile: '40x40', unit: 'mm' } };
    const model = model_of('1d', pieces, [lot('A'), lot('B')], input, task, [stock_row('bar', 'B')]);
    expect(default_choice(model)).toEqual(['B', 'A']);
  });

  it('counts units already reserved elsewhere and lists the pieces left without stock', () => {
    const pieces = [bar('p-1'), bar('p-2'), bar('p-3')];
    const lots = [lot('A', { quantity: 3, reserved: 2 }), lot('B', { quantity: 1 })];
    const model = model_of('1d', pieces, lots, linear_input(), LINEAR_TASK, []);
    expect(default_choice(model)).toEqual(['A', 'B', '']);
    const missing = missing_stock(model);
    expect(missing.pieces).toBe(1);
    expect(missing_text(missing.groups)).toBe('Bar (1 piece)');
  });
});

describe('choosing lots by hand', () => {
  it('limits a lot to its free units and tells which choices are valid', () => {
    const pieces = [bar('p-1'), bar('p-2')];
    const model = model_of('1d', pieces, [lot('A', { quantity: 1 }), lot('B', { quantity: 1 })], linear_input(), LINEAR_TASK, []);
    const good = ['A', 'B'];
    expect(valid_choice(model, good, choice_counts(good))).toBe(true);
    expect(allocations(model, good)).toEqual([
      { pieceId: 'p-1', lotId: 'A' },
      { pieceId: 'p-2', lotId: 'B' },
    ]);
    const twice = ['A', 'A'];
    const counts = choice_counts(twice);
    expect(valid_choice(model, twice, counts)).toBe(false);
    // Each piece sees A as open only by its own choice; another lot is full for neither.
    expect(room_for(model.lotsById.get('A')!, counts, 'A')).toBe(0);
    expect(room_for(model.lotsById.get('B')!, counts, 'A')).toBe(1);
    expect(valid_choice(model, ['A', 'gone'], choice_counts(['A', 'gone']))).toBe(false);
  });
});

// ---- the per-piece scan the lot index stands in for ----------------------------------------

/** Every lot tried against every piece by the rule itself, as the dialog once worked it out. */
function scanned_compatible(kind: '1d' | '2d', pieces: Record<string, unknown>[], lots: Lot[], input: Record<string, unknown>, task: { settings: Record<string, unknown> }) {
  const factor = task_unit_factor(task);
  return pieces.map((piece) => {
    const demand = piece_demand(piece, kind, input, task.settings);
    if (!demand) return [];
    return lots.filter((candidate) => candidate.kind === kind && lot_key(candidate, kind, factor) === demand.key && lot_fits(candidate, demand));
  });
}

/** The proposed choice and missing pieces worked out on those lists, step by step as the rule reads. */
function scanned_choice(compatible: Lot[][], linked: string[], useLinks: boolean): string[] {
  const given = new Map<string, number>();
  const left = (entry: Lot) => entry.quantity - entry.reserved - (given.get(entry.id) ?? 0);
  const choice = compatible.map(() => '');
  if (useLinks) {
    linked.forEach((id, index) => {
      const found = compatible[index]!.find((entry) => entry.id === id);
      if (id && found && left(found) > 0) {
        choice[index] = id;
        given.set(id, (given.get(id) ?? 0) + 1);
      }
    });
  }
  compatible.forEach((list, index) => {
    if (choice[index]) return;
    const found = list.find((entry) => left(entry) > 0);
    if (found) {
      choice[index] = found.id;
      given.set(found.id, (given.get(found.id) ?? 0) + 1);
    }
  });
  return choice;
}

describe('lots indexed by their key', () => {
  it('propose what a scan of every lot for every piece proposes, on random tables of bars and sheets and pages of lots', () => {
    const source = random_source(5);
    const random = (n: number) => Math.floor(source() * n);
    const pick = <T>(values: readonly T[]): T => values[random(values.length)]!;
    const MATERIALS = ['Steel', ' steel', 'STEEL ', 'Alu', 'Straße', 'STRASSE'];
    const GRADES = ['S235', 's235', '', 'S355'];
    const PROFILES = ['40x40', '40X40', '', '60x40'];
    const irregular = { outer: [{ x: 0, y: 0 }, { x: 3000, y: 0 }, { x: 3000, y: 1500 }, { x: 0, y: 1000 }], holes: [] };
    for (let round = 0; round < 120; round += 1) {
      const kind = random(2) === 0 ? '1d' : '2d';
      const unit = pick(['mm', 'cm', 'inch']);
      const factor = unit === 'mm' ? 1 : unit === 'cm' ? 10 : 25.4;
      const task = { settings: { unit, material: pick(MATERIALS), grade: pick(GRADES), profile: pick(PROFILES) } };
      const lots: Lot[] = Array.from({ length: random(40) }, (_, n) =>
        lot(`L${n}`, {
          kind: random(6) === 0 ? (kind === '1d' ? '2d' : '1d') : kind,
          material: pick(MATERIALS),
          grade: pick(GRADES),
          profile: pick(PROFILES),
          thickness: pick([null, 10, 9.525, 25.4, 0, -0]),
          length: pick([6000, 6000.0005, 6000.002, 3000, 1500]),
          width: pick([null, 1500, 3000, 1500.0004]),
          geometry: random(5) === 0 ? irregular : null,
          quantity: 1 + random(3),
          reserved: random(2),
        }),
      );
      let input: Record<string, unknown>;
      let pieces: Record<string, unknown>[];
      if (kind === '1d') {
        const stock = ['a', 'b', 'c'].map((id) => ({ id, length: pick([6000, 3000]) / factor, materialSpec: { material: pick(MATERIALS), grade: pick(GRADES), profile: pick(PROFILES) } }));
        input = { unit, stock, cuts: [], ...(random(3) === 0 ? {} : { groupingVersion: 1 }) };
        pieces = Array.from({ length: random(12) }, (_, n) => {
          const definition = pick([...stock, { id: 'gone', length: 6000 / factor }]);
          return { stockInstanceId: `${definition.id}-${n}`, stockLabel: 'Bar', stockLength: definition.length, stockDefinitionId: definition.id };
        });
      } else {
        const sheets = ['a', 'b'].map((id) => ({
          id,
          width: pick([3000, 1500]),
          height: pick([1500, 3000]),
          materialGroup: `${pick(['steel', 'alu', 'straße'])}::${pick(['unspecified', 's235'])}::${pick(['unspecified', '10', '1', '0.375', '0', '-0'])}`,
          geometry: random(4) === 0 ? irregular : null,
        }));
        for (const sheet of sheets) sheet.geometry ??= rectangle_outline(sheet.width, sheet.height) as typeof irregular;
        input = { unit, sheets };
        pieces = Array.from({ length: random(12) }, (_, n) => {
          const definition = pick([...sheets, { id: 'gone', width: 1, height: 1 }]);
          return { sheetInstanceId: `s-${n}`, sheetDefinitionId: definition.id, sheetName: 'Plate', width: definition.width, height: definition.height };
        });
      }
      const rows = ['a', 'b', 'c'].filter(() => random(2) === 0).map((id) => stock_row(id, `L${random(Math.max(1, lots.length))}`));
      // The lots come in pages of random sizes, as the dialog asks for them.
      const pages = Array.from({ length: random(4) }, () => random(15));
      const model = model_of(kind, pieces, lots, input, task, rows, pages);
      const compatible = scanned_compatible(kind, pieces, lots, input, task);
      expect(model.compatible.map((list) => list.map((entry) => entry.id))).toEqual(compatible.map((list) => list.map((entry) => entry.id)));
      expect(default_choice(model)).toEqual(scanned_choice(compatible, model.linked, true));
      const unserved = scanned_choice(compatible, model.linked, false).filter((id) => id === '').length;
      expect(missing_stock(model).pieces).toBe(unserved);
    }
  });
});

describe('the lots a selector offers', () => {
  it('are what the search finds, with the piece\'s own choice in its place, whatever the list', () => {
    const source = random_source(11);
    const random = (n: number) => Math.floor(source() * n);
    const WORDS = ['Steel', 'Alu', 'Rack 7', 'Rack 17', 'Yard'];
    for (let round = 0; round < 200; round += 1) {
      const lots = Array.from({ length: random(30) }, (_, n) => lot(`L${n}`, { location: WORDS[random(WORDS.length)]!, material: WORDS[random(2)]! }));
      const needle = ['', 'rack 7', 'alu', 'yard', 'nothing'][random(5)]!;
      const chosen = random(4) === 0 ? undefined : lots[random(lots.length)];
      // The rule as the dialog states it: every lot the search finds, and the chosen one.
      const plain = needle === '' ? lots : lots.filter((entry) => entry === chosen || lot_search_text(entry).includes(needle));
      const find = lot_finder(needle);
      expect(offered_lots(lots, find(lots), chosen)).toEqual(plain);
      // Pieces asking for the same stock share the search's work.
      expect(find(lots)).toBe(find(lots));
    }
  });
});
