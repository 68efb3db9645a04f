// A small workshop with every page filled, made by the real core and worker program through
// the command driver: customers, projects and jobs with long names; a linear and a sheet task
// with rows in both grids and a finished run each (still drafts, so results and approval are
// open); an approved bar plan, whose first bar is cut with one remnant kept, and an approved
// sheet plan for the production page; bar and sheet lots. Layout checks and the page
// screenshots open their pages on a copy of it.
import { DriverSession, approve_with, bar_lot, finished_run, linear_input, linear_settings, new_data_home, sheet_input, sheet_lot, sheet_settings } from './plans';

export const WORKSHOP = {
  acme: '00000000-0000-4000-8000-000000000501',
  borealis: '00000000-0000-4000-8000-000000000502',
  harbour: '00000000-0000-4000-8000-000000000503',
  mill: '00000000-0000-4000-8000-000000000504',
  gates: '00000000-0000-4000-8000-000000000505',
  plates: '00000000-0000-4000-8000-000000000506',
  roof: '00000000-0000-4000-8000-000000000507',
  gatesName: 'North harbour gate frames and railings',
  platesName: 'Machine base plates for the mill extension',
  linearTaskName: 'Gate frame bars',
  sheetTaskName: 'Base plates',
};

export interface Workshop {
  home: string;
  linearTask: string;
  sheetTask: string;
}

const PARTS = [
  { label: 'Top rail', length: 2450, quantity: 4 },
  { label: 'Bottom rail', length: 2450, quantity: 4 },
  { label: 'Upright post with cap plate', length: 1180, quantity: 8 },
  { label: 'Diagonal brace', length: 1630, quantity: 4 },
  { label: 'Picket', length: 960, quantity: 24 },
];

const PLATES = [
  { name: 'Base plate', w: 400, h: 300, quantity: 6 },
  { name: 'Gusset', w: 220, h: 180, quantity: 8 },
  { name: 'Mounting flange', w: 510, h: 260, quantity: 2 },
];

function linear_rows() {
  const parts = PARTS.map((part, index) => ({
    id: `part-${index + 1}`,
    section: 'parts',
    position: index,
    data: { id: `part-${index + 1}`, label: part.label, length: String(part.length), quantity: String(part.quantity), priority: '' },
  }));
  const stock = [
    { id: 'bar', section: 'stock', position: 0, data: { id: 'bar', label: 'Bar 6 m', length: '6000', quantity: '', cost: '12.5' } },
  ];
  return [...parts, ...stock];
}

function sheet_rows() {
  const parts = PLATES.map((plate, index) => ({
    id: `plate-${index + 1}`,
    section: 'parts',
    position: index,
    data: {
      id: `plate-${index + 1}`,
      name: plate.name,
      shape: 'rectangle',
      width: String(plate.w),
      height: String(plate.h),
      diameter: 0,
      quantity: String(plate.quantity),
      materialCode: 'Steel',
      grade: '',
      thickness: '10',
      rotationRule: 'right_angles',
      grainAxis: 'none',
      priority: 0,
    },
  }));
  const stock = [
    {
      id: 'sheet',
      section: 'stock',
      position: 0,
      data: { id: 'sheet', name: 'Sheet 2000 × 1000', width: '2000', height: '1000', quantity: '', materialCode: 'Steel', grade: '', thickness: '10', cost: '', grainAxis: 'none', isRemnant: false },
    },
  ];
  return [...parts, ...stock];
}

function bar_input() {
  return linear_input(
    [{ id: 'bar', label: 'Bar 6 m', length: 6000 }],
    PARTS.map((part, index) => ({ id: `part-${index + 1}`, label: part.label, length: part.length, quantity: part.quantity })),
  );
}

function plate_input() {
  return sheet_input(
    [{ id: 'sheet', name: 'Sheet 2000 × 1000', w: 2000, h: 1000 }],
    PLATES.map((plate, index) => ({ id: `plate-${index + 1}`, name: plate.name, w: plate.w, h: plate.h, quantity: plate.quantity })),
  );
}

/** Seeds a new data directory; the caller removes `home`. */
export function seed_workshop(): Workshop {
  const home = new_data_home('workshop');
  const answers = new DriverSession(home)
    .entity(WORKSHOP.acme, 'customer', 'Acme Steel Fabrication & Installation')
    .entity(WORKSHOP.borealis, 'customer', 'Borealis Marine')
    .entity(WORKSHOP.harbour, 'project', 'Harbour front renovation', null, WORKSHOP.acme)
    .entity(WORKSHOP.mill, 'project', 'Mill extension', null, WORKSHOP.borealis)
    .entity(WORKSHOP.gates, 'job', WORKSHOP.gatesName, WORKSHOP.harbour)
    .entity(WORKSHOP.plates, 'job', WORKSHOP.platesName, WORKSHOP.mill)
    .entity(WORKSHOP.roof, 'job', 'Roof trusses', null, WORKSHOP.acme)
    .request({ type: 'create_task', jobId: WORKSHOP.gates, name: WORKSHOP.linearTaskName, kind: '1d', settings: linear_settings() })
    .request({ type: 'create_task', jobId: WORKSHOP.plates, name: WORKSHOP.sheetTaskName, kind: '2d', settings: sheet_settings() })
    .request({ type: 'create_task', jobId: WORKSHOP.gates, name: 'Railing bars in production', kind: '1d', settings: linear_settings() })
    .request({ type: 'create_task', jobId: WORKSHOP.plates, name: 'Flange plates in production', kind: '2d', settings: sheet_settings() })
    .request(bar_lot('Steel bar 40x40 S235 delivery', 40))
    .request(sheet_lot('Steel plate 10 mm delivery', 12, 2000, 1000))
    .run() as { id: string }[];
  const [linearTask, sheetTask, railTask, flangeTask] = [answers[7]!.id, answers[8]!.id, answers[9]!.id, answers[10]!.id];
  const [barLot, sheetLot] = [answers[11]!.id, answers[12]!.id];
  new DriverSession(home)
    .request({ type: 'patch_rows', taskId: linearTask, revision: 0, patch: { upserts: linear_rows(), deletes: [], settings: null } })
    .request({ type: 'patch_rows', taskId: sheetTask, revision: 0, patch: { upserts: sheet_rows(), deletes: [], settings: null } })
    .run();
  finished_run(home, linearTask, bar_input(), 1);
  finished_run(home, sheetTask, plate_input(), 1);

  const railRun = finished_run(home, railTask, bar_input());
  const flangeRun = finished_run(home, flangeTask, plate_input());
  approve_with(home, railRun.id, '1d', barLot);
  approve_with(home, flangeRun.id, '2d', sheetLot);
  record_first_cut(home, railRun.id);
  return { home, linearTask, sheetTask };
}


function record_first_cut(home: string, runId: string): void {
  const [page] = new DriverSession(home)
    .request({ type: 'result_page', runId, unplaced: false, query: '', offset: 0, limit: 1, summaryOnly: true })
    .run() as [{ items: { stockInstanceId: string }[] }];
  const remnant = { name: 'Rail offcut', length: 100, width: null, geometry: null, location: 'Remnant store' };
  new DriverSession(home)
    .request({ type: 'record_cut', runId, pieceId: page.items[0]!.stockInstanceId, operationId: crypto.randomUUID(), remnants: [remnant] })
    .run();
}
