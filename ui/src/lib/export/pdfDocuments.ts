// The three printed shop documents: the cutting plan of a linear task (A4 landscape, a block
// per bar), its piece labels (A4 portrait, ten a page) and the sheet layout of a sheet task
// (A4 portrait, a drawing page and list pages per sheet).
import { drawn_y } from '../layout/sheetView';
import { miter_outline } from '../task/miter';
import { check_linear_complete, type ExportRun, type ExportTask, type LinearContext } from './context';
import { new_page, write_pdf, type PdfPage, type PdfPoint } from './pdfWriter';
import { miter_of, miter_text, production_package, type Table } from './productionPackage';
import { as_list, as_number, as_object, fixed, grouped_en as N, or_else, text_or, value_text, type JsonObject } from './values';

export const NO_LABELS = 'There are no placed pieces to label.';

/** Words into lines of at most n characters; a longer word stands alone; empty text gives one empty line. */
export function wrap_words(text: string, n: number): string[] {
  const words = text.split(/\s+/).filter((word) => word !== '');
  const lines: string[] = [];
  let line = '';
  for (const word of words) {
    if (line === '') line = word;
    else if (line.length + 1 + word.length <= n) line += ` ${word}`;
    else {
      lines.push(line);
      line = word;
    }
  }
  lines.push(line);
  return lines;
}

/** Texts longer than n become their first n − 3 characters and "...". */
export function shorten(text: string, n: number): string {
  return text.length > n ? `${text.slice(0, n - 3)}...` : text;
}

function not_specified(value: unknown): string {
  return text_or(value, 'Not specified');
}

// ---- shop cutting plan ----------------------------------------------------------------------

const PLAN_WIDTH = 842;
const PLAN_HEIGHT = 595;
const FLOW_TOP = 94;
const FLOW_BOTTOM = 552;
const BAR_BREAK = 515;

class PlanFlow {
  readonly pages: PdfPage[] = [];
  page!: PdfPage;
  y = FLOW_TOP;

  constructor(private readonly header: (page: PdfPage, number: number) => void) {
    this.newPage();
  }

  newPage(): void {
    this.page = new_page();
    this.pages.push(this.page);
    this.header(this.page, this.pages.length);
    this.y = FLOW_TOP;
  }

  line(text: string, options: { indent?: number; size?: number; bold?: boolean } = {}): void {
    if (this.y > FLOW_BOTTOM) this.newPage();
    const size = options.size ?? 9;
    this.page.texts.push({ x: 34 + (options.indent ?? 0), y: this.y, text, size, bold: options.bold });
    this.y += size + 4;
  }

  lines(texts: readonly string[], options: { indent?: number; size?: number; bold?: boolean }): void {
    for (const text of texts) this.line(text, options);
  }
}

function spec_line(spec: JsonObject, empty: string): [string, string, string] {
  return [value_text(spec.material), text_or(spec.grade, empty), text_or(spec.profile, empty)];
}

export function shop_plan_pdf(context: LinearContext): Uint8Array {
  const { job, unit, result } = context;
  check_linear_complete(result);
  const summary = as_object(result.summary);
  const plans = as_list(result.plans).map(as_object);
  const unplaced = as_list(result.unplacedCuts).map(as_object);
  const materialLine = Object.hasOwn(result, 'materialGroups')
    ? `Materials, grades and profiles are listed with each bar. Unit: ${unit}`
    : `Material: ${value_text(context.material)}   Grade: ${not_specified(job.materialGrade)}   Profile: ${not_specified(job.profile)}   Unit: ${unit}`;
  const flow = new PlanFlow((page, number) => {
    page.texts.push(
      { x: 34, y: 32, text: 'Trevamorix shop cutting plan', size: 18, bold: true },
      {
        x: 34,
        y: 53,
        text: `Job: ${not_specified(job.jobNumber)}   Revision: ${not_specified(job.revision)}   Customer: ${not_specified(job.customer)}`,
        size: 9,
      },
      { x: 34, y: 68, text: materialLine, size: 9 },
      { x: 720, y: 32, text: `Page ${number}`, size: 9, bold: true },
      { x: 34, y: 578, text: 'Always verify lengths, kerf, trim, profile and machine setup before production.', size: 8, bold: true },
    );
  });

  flow.line(text_or(job.jobName, 'Production cutting plan'), { bold: true, size: 13 });
  const unplacedCount = or_else(summary.totalUnplacedCuts, unplaced.length);
  flow.line(
    `Stock pieces: ${value_text(summary.stockPiecesUsed)}   Placed cuts: ${value_text(summary.totalCuts)}   Unplaced: ${value_text(unplacedCount)}`,
    { bold: true },
  );
  flow.line(
    `Stock: ${N(summary.totalStockLength)} ${unit}   Waste: ${N(summary.totalWaste)} ${unit} (${N(summary.wastePercent)}%)   Kerf: ${N(summary.totalKerfLoss)} ${unit}`,
  );
  const notes = value_text(job.notes);
  if (notes !== '') flow.lines(wrap_words(`Notes: ${notes}`, 125), {});
  flow.y += 5;

  plans.forEach((plan, index) => {
    if (flow.y > BAR_BREAK) flow.newPage();
    const cuts = as_list(plan.cuts).map(as_object);
    flow.line(
      `BAR ${String(index + 1).padStart(4, '0')}  ${value_text(plan.stockLabel)}  ${N(plan.stockLength)} ${unit}  Cuts: ${cuts.length}  Waste: ${N(plan.waste)} ${unit} (${value_text(plan.wasteClass)})`,
      { bold: true, size: 10 },
    );
    if (plan.miterPlanningVersion === 1) {
      const top = flow.y;
      const stockLength = as_number(plan.stockLength);
      flow.page.rects.push({ x: 45, y: top, width: 730, height: 20 });
      for (const cut of cuts) {
        const miter = miter_of(cut);
        if (!miter) continue;
        const width = miter.profileWidth === 0 ? 1 : miter.profileWidth;
        const start = as_number(or_else(cut.startPosition, 0));
        const ring = miter_outline(as_number(cut.length), miter).map(
          (p): PdfPoint => ({ x: 45 + ((start + p.x) * 730) / stockLength, y: top + (p.y / width) * 20 }),
        );
        flow.page.paths.push({ rings: [ring] });
      }
      flow.y += 30;
      flow.line(
        'Separate square blanks first; finish end angles with the marked edge kept at the top. Lengths are overall tip-to-tip spans.',
        { indent: 12, size: 8 },
      );
    }
    if (plan.materialSpec !== undefined && plan.materialSpec !== null) {
      const [material, grade, profile] = spec_line(as_object(plan.materialSpec), 'Unspecified');
      flow.lines(wrap_words(`Material: ${material} | Grade: ${grade} | Profile: ${profile}`, 125), { indent: 12, size: 9 });
    }
    const cutTexts = cuts.map((cut, i) => {
      const miter = miter_of(cut);
      const base = `${i + 1}. ${value_text(cut.label)} ${N(cut.length)} ${unit}`;
      if (!miter) return base;
      return `${base} | ${miter_text(miter)} ${unit} | Square blank ${N(or_else(cut.blankLength, cut.length))} ${unit} at ${N(or_else(cut.blankStart, 0))}`;
    });
    flow.lines(wrap_words(cutTexts.join('  |  '), 130), { indent: 12, size: 8 });
    flow.line(
      `Kerf loss: ${N(plan.kerfLoss)} ${unit}   Trim loss: ${N(plan.trimLoss)} ${unit}   Stock ID: ${value_text(plan.stockInstanceId)}`,
      { indent: 12, size: 8 },
    );
    flow.y += 4;
  });

  if (unplaced.length > 0) {
    flow.line('UNPLACED PIECES - DO NOT RELEASE JOB AS COMPLETE', { bold: true, size: 11 });
    unplaced.forEach((cut, i) => {
      let text = `${i + 1}. ${value_text(cut.label)} - ${N(cut.length)} ${unit} (${value_text(cut.sourceCutId)})`;
      if (cut.materialSpec !== undefined && cut.materialSpec !== null) {
        text += ` | ${spec_line(as_object(cut.materialSpec), 'Unspecified').map((part) => (part === '' ? 'Unspecified' : part)).join(' / ')}`;
      }
      const miter = miter_of(cut);
      if (miter) text += ` | ${miter_text(miter)} ${unit}`;
      flow.line(text, { indent: 12 });
    });
  }
  const warnings = as_list(result.warnings);
  if (warnings.length > 0) {
    flow.line('Warnings', { bold: true, size: 11 });
    for (const warning of warnings) flow.lines(wrap_words(`- ${value_text(warning)}`, 125), { indent: 12, size: 8 });
  }
  return write_pdf(PLAN_WIDTH, PLAN_HEIGHT, flow.pages);
}

// ---- piece labels -------------------------------------------------------------------------

const A4_WIDTH = 595;
const A4_HEIGHT = 842;
const LABEL_MARGIN = 24;
const LABEL_GAP = 8;
const LABEL_WIDTH = (A4_WIDTH - 2 * LABEL_MARGIN - LABEL_GAP) / 2;
const LABEL_HEIGHT = (A4_HEIGHT - 2 * LABEL_MARGIN - 4 * LABEL_GAP) / 5;
const LABELS_PER_PAGE = 10;

function label_angle(value: unknown): string {
  const angle = typeof value === 'number' ? value : Number(value === '' || value === null || value === undefined ? 0 : value);
  if (angle === 0 || !Number.isFinite(angle)) return 'Square';
  return `${String(Math.abs(angle))} deg ${angle > 0 ? '/' : '\\'}`;
}

export function labels_pdf(context: LinearContext): Uint8Array {
  const tables = production_package(context);
  const sequence = tables.find((table) => table.fileName === 'cut_sequence.csv') as Table;
  if (sequence.rows.length === 0) throw new Error(NO_LABELS);
  const column = (name: string) => sequence.headers.indexOf(name);
  const at = (row: readonly unknown[], name: string) => (column(name) < 0 ? undefined : row[column(name)]);
  const miterResult = context.result.miterPlanningVersion === 1;
  const { unit } = context;
  const pages: PdfPage[] = [];
  sequence.rows.forEach((row, index) => {
    const slot = index % LABELS_PER_PAGE;
    if (slot === 0) pages.push(new_page());
    const page = pages[pages.length - 1]!;
    const x = LABEL_MARGIN + (slot % 2) * (LABEL_WIDTH + LABEL_GAP);
    const y = LABEL_MARGIN + Math.floor(slot / 2) * (LABEL_HEIGHT + LABEL_GAP);
    page.rects.push({ x, y, width: LABEL_WIDTH, height: LABEL_HEIGHT });
    const label = at(row, 'part_label');
    page.texts.push(
      { x: x + 10, y: y + 20, text: shorten(text_or(at(row, 'job_number'), 'CUTTING JOB'), 28), size: 10, bold: true },
      { x: x + LABEL_WIDTH - 78, y: y + 20, text: `REV ${text_or(at(row, 'revision'), '-')}`, size: 8, bold: true },
      {
        x: x + 10,
        y: y + 48,
        text: shorten(label === undefined || label === null ? 'Unnamed part' : value_text(label), 34),
        size: 14,
        bold: true,
      },
      { x: x + 10, y: y + 72, text: `${N(at(row, 'finished_length'))} ${unit}`, size: 16, bold: true },
      {
        x: x + 10,
        y: y + (miterResult ? 112 : 94),
        text: shorten(
          `${value_text(at(row, 'material'))} / ${text_or(at(row, 'material_grade'), 'Unspecified grade')} / ${text_or(at(row, 'profile'), 'Unspecified profile')}`,
          50,
        ),
        size: 8,
      },
      {
        x: x + 10,
        y: y + (miterResult ? 124 : 112),
        text: `Bar ${text_or(at(row, 'stock_piece_number'), '-')} / Cut ${text_or(at(row, 'sequence_number'), '-')}`,
        size: 9,
      },
      { x: x + 10, y: y + (miterResult ? 136 : 130), text: shorten(value_text(at(row, 'piece_id')), 48), size: miterResult ? 7 : 8 },
      { x: x + LABEL_WIDTH - 110, y: y + LABEL_HEIGHT - 10, text: 'VERIFY BEFORE CUTTING', size: 7, bold: true },
    );
    if (miterResult) {
      page.texts.push(
        { x: x + 10, y: y + 87, text: `Left ${label_angle(at(row, 'left_angle_deg'))} | Right ${label_angle(at(row, 'right_angle_deg'))}`, size: 8 },
        { x: x + 10, y: y + 99, text: `Overall length | Width ${value_text(at(row, 'profile_width'))} ${unit} | Marked edge top`, size: 7 },
      );
    }
  });
  return write_pdf(A4_WIDTH, A4_HEIGHT, pages);
}

// ---- sheet layout -------------------------------------------------------------------------

const LIST_LINES_PER_PAGE = 34;

function outline_rings(geometry: JsonObject, map: (p: PdfPoint) => PdfPoint): PdfPoint[][] {
  const rings = [as_list(geometry.outer), ...as_list(geometry.holes).map(as_list)];
  return rings.map((ring) => ring.map((p) => map(as_object(p) as unknown as PdfPoint)));
}

export function sheet_layout_pdf(task: ExportTask, run: ExportRun, result: JsonObject): Uint8Array {
  const pages: PdfPage[] = [];
  as_list(result.sheets).forEach((value, index) => {
    const sheet = as_object(value);
    const width = as_number(sheet.width);
    const height = as_number(sheet.height);
    const d = Math.min(525 / width, 580 / height);
    // The page model counts y downwards; the sheet is printed with y up, as the machine cuts it.
    const at = (p: PdfPoint): PdfPoint => ({ x: 35 + as_number(p.x) * d, y: 125 + drawn_y(as_number(p.y), height) * d });
    const headings = (page: PdfPage) =>
      page.texts.push(
        { x: 35, y: 35, text: task.name, size: 18, bold: true },
        { x: 35, y: 60, text: `Sheet ${index + 1}: ${value_text(sheet.sheetName)} | ${value_text(sheet.width)} x ${value_text(sheet.height)} mm`, size: 11 },
        { x: 35, y: 80, text: `Utilization ${fixed(as_number(sheet.utilizationPercent), 1)}% | ${value_text(run.createdAt).slice(0, 10)}`, size: 10 },
      );
    const placements = as_list(sheet.placements).map(as_object);
    const drawing = new_page();
    headings(drawing);
    drawing.texts.push({ x: 35, y: 770, text: 'Diagram is scaled to fit. Use listed dimensions and coordinates for cutting.', size: 9 });
    drawing.paths.push({ rings: outline_rings(as_object(sheet.geometry), at), fill: '0.96 0.96 0.93' });
    placements.forEach((placement, n) => {
      drawing.paths.push({ rings: outline_rings(placement, at) });
      const bounds = as_object(placement.bounds);
      const centre = at({ x: (as_number(bounds.minX) + as_number(bounds.maxX)) / 2, y: (as_number(bounds.minY) + as_number(bounds.maxY)) / 2 });
      drawing.texts.push({ x: centre.x, y: centre.y, text: String(n + 1), size: 8 });
    });
    pages.push(drawing);
    for (let start = 0; start < placements.length; start += LIST_LINES_PER_PAGE) {
      const list = new_page();
      headings(list);
      placements.slice(start, start + LIST_LINES_PER_PAGE).forEach((placement, i) => {
        list.texts.push({
          x: 35,
          y: 115 + 18 * i,
          text: `${start + i + 1}. ${value_text(placement.partName)}    X ${fixed(as_number(placement.x), 2)}  Y ${fixed(as_number(placement.y), 2)}  Rotation ${value_text(placement.rotationDeg)}`,
          size: 9,
        });
      });
      pages.push(list);
    }
  });
  return write_pdf(A4_WIDTH, A4_HEIGHT, pages);
}
