import { guard_formula, quoted_csv_cell } from './text/csv';
import { number_text } from './text/numbers';

export interface RequirementLine {
  kind: '1d' | '2d' | string;
  label: string;
  material: string;
  grade: string;
  profile: string;
  thickness: number | null;
  length: number | null;
  width: number | null;
  specialStock: boolean;
  required: number;
  committed: number;
  available: number;
  toPurchase: number;
  unitCost: number | null;
  taskNames: string[];
}

export interface RequirementTask {
  taskName: string;
  runId: string;
  revision: number;
  unplaced: number;
  utilization: number | null;
  reusableOffcuts: number | null;
}

export interface MaterialRequirements {
  jobName: string;
  generatedAt: string;
  complete: boolean;
  knownPurchaseCost: number;
  unpricedPieces: number;
  warnings: string[];
  lines: RequirementLine[];
  tasks: RequirementTask[];
}

type Cell = string | number | boolean | null | undefined;

/** Material, grade, profile, thickness, dimensions and special-stock note of a line, joined by " · ". */
export function requirement_specification_text(line: RequirementLine): string {
  const parts = [line.material, line.grade, line.profile];
  if (line.thickness !== null) parts.push(`${number_text(line.thickness)} mm thick`);
  const dimensions = [line.length, line.width].filter((value): value is number => value !== null);
  if (dimensions.length > 0) parts.push(`${dimensions.map(number_text).join(' × ')} mm`);
  if (line.specialStock) parts.push('Matching remnant / shape required');
  return parts.filter((part) => part !== '').join(' · ');
}

function cell_text(value: Cell): string {
  if (value === null || value === undefined) return '';
  return typeof value === 'number' ? number_text(value) : String(value);
}

/** Every cell quoted; one a spreadsheet would take for a formula starts with an apostrophe. */
function csv_cell(value: Cell): string {
  return quoted_csv_cell(guard_formula(cell_text(value)));
}

function estimated_cost(line: RequirementLine): Cell {
  if (line.unitCost === null && line.toPurchase > 0) return 'Unknown';
  return (line.unitCost ?? 0) * line.toPurchase;
}

export function purchase_list_csv(
  requirements: MaterialRequirements,
  planName: string,
  savedPlan: boolean = false,
  inputsChanged: boolean = false,
): string {
  const rows: Cell[][] = [
    ['Material plan', planName],
    ['Job', requirements.jobName],
    ['Calculated at', requirements.generatedAt],
    ['Coverage', requirements.complete ? 'All included demand placed' : 'INCOMPLETE - requirements exclude uncovered demand'],
    [
      'Availability',
      savedPlan
        ? 'Historical snapshot; refresh current requirements before purchasing'
        : 'Estimate only; stock is not reserved',
    ],
    ['Input status', inputsChanged ? 'OUTDATED - inputs or cutting results have changed' : 'See task revisions below'],
    ['Known purchase cost', requirements.knownPurchaseCost],
    ['Unpriced stock pieces to source', requirements.unpricedPieces],
    ['Cost basis', 'Stock prices entered in the task; use one currency. Excludes delivery and taxes.'],
    ...requirements.warnings.map((warning) => ['Warning', warning]),
    [],
    [
      'Type', 'Stock', 'Specification', 'Required', 'Reserved / already cut', 'Available to use',
      'To purchase / source', 'Unit price', 'Estimated purchase cost', 'Tasks',
    ],
    ...requirements.lines.map((line) => [
      line.kind.toUpperCase(),
      line.label,
      requirement_specification_text(line),
      line.required,
      line.committed,
      line.available,
      line.toPurchase,
      line.unitCost,
      estimated_cost(line),
      line.taskNames.join('; '),
    ]),
    [],
    ['Task', 'Run', 'Revision', 'Unplaced parts', 'Utilization %', 'Expected reusable offcuts'],
    ...requirements.tasks.map((task) => [
      task.taskName,
      task.runId,
      task.revision,
      task.unplaced,
      task.utilization,
      task.reusableOffcuts ?? 'Not estimated',
    ]),
    [],
    ['Note', 'Expected offcuts are not available inventory until confirmed after cutting.'],
  ];
  return `\uFEFF${rows.map((row) => row.map(csv_cell).join(',')).join('\r\n')}`;
}
