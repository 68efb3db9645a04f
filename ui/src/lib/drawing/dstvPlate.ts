import { arc_segment_count, circle_points } from './arcs';
import { clean_contour, group_by_containment, normalize_geometry, type LayeredContour } from './contours';
import { dstv_header_fields, dstv_lines, is_block_name, is_comment } from './dstvLines';
import { fail, ok, type ParseOutcome, type ParsedPart, type Point, type Result } from './types';
import { left_out_warning, unusable_circle, unusable_point, type Unusable } from './limits';
import { append } from '../arrays';
import { file_stem } from '../fileNames';

const MAX_QUANTITY_TEXT = Number.MAX_SAFE_INTEGER.toLocaleString('en-US');
const NUMBER_RUN = /[+-]?(?:\d+(?:\.\d*)?|\.\d+)/g;

function numbers_of(line: string): number[] {
  return (line.match(NUMBER_RUN) ?? []).map(Number);
}

/**
 * The most segments of a full circle on a plate, and of arcs in proportion to their sweep. The
 * chord tolerance asks for no more up to a diameter of 10.6 m, wider than any rolled plate; a
 * larger circle gets these many rather than up to 4,096, so that a short file of huge holes or
 * radii does not make millions of points.
 */
const PLATE_CIRCLE_SEGMENTS = 512;

/** The most segments of an arc of this sweep (radians); a sweep a rounding error past a quarter turn still gets a quarter. */
function plate_arc_segments(sweep: number): number {
  return Math.ceil((PLATE_CIRCLE_SEGMENTS * Math.abs(sweep)) / (2 * Math.PI) - 1e-6);
}

interface RadiusPoint {
  x: number;
  y: number;
  r: number;
}

class ContourError {
  constructor(readonly message: string) {}
}

/** Replaces each corner with a positive radius by a tangent arc. */
function round_corners(points: RadiusPoint[], fileName: string): Point[] | ContourError {
  const n = points.length;
  const out: Point[] = [];
  for (let i = 0; i < n; i += 1) {
    const p = points[i] as RadiusPoint;
    if (!(p.r > 0)) {
      out.push({ x: p.x, y: p.y });
      continue;
    }
    const prev = points[(i + n - 1) % n] as RadiusPoint;
    const next = points[(i + 1) % n] as RadiusPoint;
    const lenPrev = Math.hypot(prev.x - p.x, prev.y - p.y);
    const lenNext = Math.hypot(next.x - p.x, next.y - p.y);
    if (lenPrev < 1e-7 || lenNext < 1e-7) {
      return new ContourError(`${fileName} contains an ambiguous DSTV contour radius at a zero-length edge.`);
    }
    const e1 = { x: (prev.x - p.x) / lenPrev, y: (prev.y - p.y) / lenPrev };
    const e2 = { x: (next.x - p.x) / lenNext, y: (next.y - p.y) / lenNext };
    const phi = Math.acos(Math.max(-1, Math.min(1, e1.x * e2.x + e1.y * e2.y)));
    if (phi < 1e-5 || Math.abs(phi - Math.PI) < 1e-5) {
      return new ContourError(`${fileName} contains a DSTV contour radius on a straight or folded-back edge.`);
    }
    const tangent = p.r / Math.tan(phi / 2);
    if (!Number.isFinite(tangent) || tangent > lenPrev - 1e-7 || tangent > lenNext - 1e-7) {
      return new ContourError(`${fileName} contains a DSTV contour radius that is too large for its adjacent edges.`);
    }
    const bisector = { x: e1.x + e2.x, y: e1.y + e2.y };
    const bisectorLength = Math.hypot(bisector.x, bisector.y);
    const distance = p.r / Math.sin(phi / 2);
    const centre = { x: p.x + (bisector.x / bisectorLength) * distance, y: p.y + (bisector.y / bisectorLength) * distance };
    const from = { x: p.x + e1.x * tangent, y: p.y + e1.y * tangent };
    const to = { x: p.x + e2.x * tangent, y: p.y + e2.y * tangent };
    // The corner turns left when the path prev → p → next bends counter-clockwise.
    const turnsLeft = (p.x - prev.x) * (next.y - p.y) - (p.y - prev.y) * (next.x - p.x) > 0;
    const a0 = Math.atan2(from.y - centre.y, from.x - centre.x);
    const a1 = Math.atan2(to.y - centre.y, to.x - centre.x);
    let sweep = a1 - a0;
    if (turnsLeft) {
      while (sweep <= 0) sweep += 2 * Math.PI;
    } else {
      while (sweep >= 0) sweep -= 2 * Math.PI;
    }
    const segments = Math.max(2, arc_segment_count(p.r, sweep, 0.1, 2, plate_arc_segments(sweep)));
    for (let k = 0; k <= segments; k += 1) {
      const angle = a0 + (sweep * k) / segments;
      out.push({ x: centre.x + p.r * Math.cos(angle), y: centre.y + p.r * Math.sin(angle) });
    }
  }
  return out;
}

interface ContourBlock {
  /** The block's name line, counted from 1: where the review warning points. */
  line: number;
  name: 'AK' | 'IK';
  points: RadiusPoint[];
}

interface Hole {
  /** The hole's own line, counted from 1. */
  line: number;
  x: number;
  y: number;
  d: number;
}

interface Blocks {
  outer: ContourBlock[];
  inner: ContourBlock[];
  holes: Hole[];
}

function read_blocks(lines: string[], from: number): Blocks {
  const blocks: Blocks = { outer: [], inner: [], holes: [] };
  let current: 'AK' | 'IK' | 'BO' | null = null;
  let contour: RadiusPoint[] | null = null;
  for (let i = from; i < lines.length; i += 1) {
    const line = (lines[i] as string).trim();
    if (line === '' || is_comment(line)) continue;
    if (is_block_name(line)) {
      const name = line.toUpperCase();
      current = name === 'AK' || name === 'IK' || name === 'BO' ? name : null;
      contour = null;
      if (current === 'AK' || current === 'IK') {
        contour = [];
        (current === 'AK' ? blocks.outer : blocks.inner).push({ line: i + 1, name: current, points: contour });
      }
      continue;
    }
    if (current === 'BO') {
      const n = numbers_of(line);
      if (n.length >= 3 && (n[2] as number) > 0) {
        blocks.holes.push({ line: i + 1, x: n[0] as number, y: n[1] as number, d: n[2] as number });
      }
      continue;
    }
    if (contour && !/[tw]$/i.test(line)) {
      const n = numbers_of(line);
      if (n.length >= 2) contour.push({ x: n[0] as number, y: n[1] as number, r: Math.abs(n[2] ?? 0) });
    }
  }
  return blocks;
}

/** DSTV contours repeat their first point at the end; the corner there is rounded once. */
function without_closing_point(points: RadiusPoint[]): RadiusPoint[] {
  if (points.length < 2) return points;
  const first = points[0] as RadiusPoint;
  const last = points[points.length - 1] as RadiusPoint;
  return Math.hypot(last.x - first.x, last.y - first.y) < 1e-7 ? points.slice(0, -1) : points;
}

/** How many values left out of one kind are named each; the rest are counted in one warning. */
const NAMED_PER_KIND = 5;

/** Kinds of places whose left-out values are named a few at a time. */
type CountedKind = 'contour' | 'hole';

/** The warning for the places of one kind left out beyond those named. */
function more_left_out_warning(fileName: string, kind: CountedKind, count: number): string {
  const many = count.toLocaleString('en-US');
  return kind === 'hole'
    ? `${fileName}: ${many} more BO holes have a centre or diameter that cannot be used; they were ignored.`
    : `${fileName}: ${many} more AK or IK contours have a vertex that cannot be used; those vertices were dropped.`;
}

/**
 * Numbers too long to be numbers (a run of 400 digits reads as Infinity) or beyond the size an
 * outline can have would change the plate's shape if they were left out silently: each one left
 * out is named, so the plate needs review, and a plate left with no outline is refused with them.
 * A file may hold millions of them: the first few of each kind are named and the rest counted.
 */
class ValueCheck {
  private readonly named: string[] = [];
  private readonly seen: Record<CountedKind, number> = { contour: 0, hole: 0 };

  constructor(private readonly fileName: string) {}

  /** The warnings so far: those named in order, then the count of each kind beyond them. */
  get warnings(): string[] {
    const counts = (['contour', 'hole'] as const)
      .filter((kind) => this.seen[kind] > NAMED_PER_KIND)
      .map((kind) => more_left_out_warning(this.fileName, kind, this.seen[kind] - NAMED_PER_KIND));
    return [...this.named, ...counts];
  }

  leftOut(subject: string, what: string, why: Unusable, outcome: string, kind?: CountedKind): void {
    if (kind !== undefined && (this.seen[kind] += 1) > NAMED_PER_KIND) return;
    this.named.push(left_out_warning(this.fileName, subject, what, why, outcome));
  }

  /** The contour's points that can be used; the first reason one could not is named. */
  usablePoints(block: ContourBlock): RadiusPoint[] {
    const kept: RadiusPoint[] = [];
    let why: Unusable | null = null;
    for (const p of block.points) {
      const reason = unusable_point(p.x, p.y);
      if (reason === null) kept.push(p);
      else why ??= reason;
    }
    if (why) this.leftOut(`the ${block.name} contour at line ${block.line}`, 'a vertex', why, 'the vertex was dropped', 'contour');
    return kept;
  }

  /**
   * The hole's circle, or null when its centre or diameter cannot be used. The numbers are
   * checked before the circle is made: every point of it must lie within the coordinate limit.
   */
  holeCircle(hole: Hole): Point[] | null {
    const why = unusable_circle(hole.x, hole.y, hole.d / 2);
    if (why) {
      this.leftOut(`the BO hole at line ${hole.line}`, 'a centre or diameter', why, 'it was ignored', 'hole');
      return null;
    }
    return circle_points(hole.x, hole.y, hole.d / 2, 0.1, PLATE_CIRCLE_SEGMENTS);
  }
}

/** The header's quantity, truncated and at least 1; null when it is beyond what a count can hold. */
function header_quantity(field: string): number | null {
  const quantity = Math.trunc(numbers_of(field)[0] ?? 1);
  if (!Number.isSafeInteger(quantity)) return null;
  return Math.max(1, quantity);
}

export function parse_dstv_plate(fileName: string, text: string): Result<ParseOutcome> {
  const lines = dstv_lines(text);
  const st = lines.findIndex((line) => line.trim().toUpperCase() === 'ST');
  if (st < 0) return fail(`${fileName} is not a DSTV NC file.`);
  const fields = dstv_header_fields(lines, st, 24);
  const field = (n: number) => fields[n - 1] ?? '';
  const code = field(8).split(/\s+/)[0] ?? '';
  if (code.toUpperCase() !== 'B') {
    return fail(`${fileName} is a DSTV ${code || 'unknown'} profile. Only plate profile B can be used for 2D nesting.`);
  }
  const quantity = header_quantity(field(6));
  if (quantity === null) {
    return fail(`${fileName} has a header quantity that is not a whole number up to ${MAX_QUANTITY_TEXT}.`);
  }
  const blocks = read_blocks(lines, st + 1);
  const check = new ValueCheck(fileName);
  const contours: LayeredContour[] = [];
  for (const block of [...blocks.outer, ...blocks.inner]) {
    const points = without_closing_point(check.usablePoints(block));
    if (points.length < 3) continue;
    const rounded = round_corners(points, fileName);
    if (rounded instanceof ContourError) return fail(rounded.message, check.warnings);
    const cleaned = clean_contour(rounded);
    if (cleaned) contours.push({ points: cleaned, layer: '0' });
  }
  const warnings: string[] = [];
  // An AK block whose every vertex was left out still is the plate's outline: the header's
  // rectangle does not stand in for it.
  const hasOuter = blocks.outer.some((c) => without_closing_point(c.points).length >= 3);
  if (!hasOuter) {
    const length = numbers_of(field(9))[0] ?? Number.NaN;
    const height = numbers_of(field(10))[0] ?? Number.NaN;
    const noOutline = () => fail<ParseOutcome>(`${fileName} has no usable plate outline.`, check.warnings);
    if (!(length > 0 && height > 0)) return noOutline();
    const why = unusable_point(length, height);
    if (why) {
      check.leftOut('the header', 'a plate length or height', why, 'it was ignored');
      return noOutline();
    }
    contours.unshift({
      points: [
        { x: 0, y: 0 },
        { x: length, y: 0 },
        { x: length, y: height },
        { x: 0, y: height },
      ],
      layer: '0',
    });
    warnings.push(`${fileName} has no AK block; its plate header rectangle was used.`);
  }
  for (const hole of blocks.holes) {
    const points = check.holeCircle(hole);
    const circle = points && clean_contour(points);
    if (circle) contours.push({ points: circle, layer: '0' });
  }
  const groups = group_by_containment(contours);
  if (groups.length === 0) return fail(`${fileName} has no usable plate outline.`, check.warnings);
  const thicknessMatch = /(?:PL|B)\s*([+-]?(?:\d+(?:\.\d*)?|\.\d+))/i.exec(field(7));
  let thickness = thicknessMatch ? Number(thicknessMatch[1]) : null;
  if (thickness !== null && !Number.isFinite(thickness)) {
    check.leftOut('the header', 'a thickness', 'not a finite number', 'it was left empty');
    thickness = null;
  }
  append(warnings, check.warnings);
  const mark = field(4);
  const base = mark || file_stem(fileName);
  const parts: ParsedPart[] = groups.map((group, index) => {
    const shape = normalize_geometry(group.outer.points, group.holes.map((h) => h.points));
    return {
      name: groups.length > 1 ? `${base} ${index + 1}` : base,
      quantity,
      layerName: '0',
      geometry: shape.geometry,
      originMm: shape.origin,
      widthMm: shape.width,
      heightMm: shape.height,
      materialCode: 'Steel',
      grade: field(5),
      thicknessMm: thickness,
      format: 'nc1',
    };
  });
  return ok({ parts, warnings });
}
