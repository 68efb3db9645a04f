import { append } from '../arrays';
import { points_in_contour } from './contourIndex';
import { IDENTITY, MIRROR_X, apply, compose, insert_transform, type Affine } from './affine';
import { arc_points, circle_points, expand_bulges, type BulgeVertex } from './arcs';
import {
  chain_pieces,
  clean_contour,
  group_by_containment,
  normalize_geometry,
  type ContourGroup,
  type LayeredContour,
  type OpenPiece,
} from './contours';
import {
  closed_polyline,
  dxf_declared_unit,
  entity_layer,
  entity_number,
  entity_value,
  find_pair,
  has_pair,
  in_paper_space,
  is_paper_space_block,
  lwpolyline_vertices,
  polyline_end,
  polyline_vertices,
  read_dxf_pairs,
  section_entities,
  type DxfBlock,
  type DxfEntity,
  type DxfPairs,
} from './dxfPairs';
import {
  MAX_ENTITY_VISITS,
  MAX_OUTLINE_POINTS,
  entity_cap_warning,
  left_out_warning,
  point_cap_warning,
  unusable_point,
  type Unusable,
} from './limits';
import { fail, ok, type ParseOutcome, type ParsedPart, type Point, type Result } from './types';
import { file_stem } from '../fileNames';
import { unit_factor } from '../units';

export const NESTED_DXF_MARKER = 'TREVAMORIX_NESTED_DXF_V1';
const MAX_INSERT_DEPTH = 8;
const SILENT_TYPES = new Set(['TEXT', 'MTEXT', 'ATTRIB', 'ATTDEF']);

interface Scope {
  transform: Affine;
  /** Layer given to entities on layer "0" inside a block; null at the top level. */
  insertLayer: string | null;
  depth: number;
  block: string | null;
}

class ContourReader {
  readonly contours: LayeredContour[] = [];
  readonly pieces = new Map<string, OpenPiece[]>();
  readonly unsupported = new Set<string>();
  readonly warnings: string[] = [];
  /** The warnings about values that were left out, which stay in view when no outline is left. */
  readonly valueWarnings: string[] = [];
  private visits = MAX_ENTITY_VISITS;
  private readonly budget = { points: MAX_OUTLINE_POINTS };
  stopped = false;

  constructor(
    private readonly pairs: DxfPairs,
    private readonly blocks: Map<string, DxfBlock>,
    private readonly fileName: string,
    /** Millimetres per drawing unit. */
    private readonly factor: number,
    private readonly tolerance: number,
  ) {}

  warn(text: string): void {
    if (!this.warnings.includes(text)) this.warnings.push(text);
  }

  private num(e: DxfEntity, code: number, fallback: number): number {
    return entity_number(this.pairs, e, code, fallback);
  }

  private layerOf(e: DxfEntity, scope: Scope): string {
    return entity_layer(this.pairs, e, scope.insertLayer);
  }

  /**
   * The entity's transform after its extrusion, or null when it does not lie in the XY plane or
   * its extrusion is not a direction at all (a component that is not a finite number).
   */
  private entityTransform(e: DxfEntity, scope: Scope): Affine | null {
    const ex = this.num(e, 210, 0);
    const ey = this.num(e, 220, 0);
    const ez = this.num(e, 230, 1);
    if (!Number.isFinite(ex) || !Number.isFinite(ey) || !Number.isFinite(ez)) {
      this.notFinite(e, scope, 'an extrusion direction', 'it was ignored');
      return null;
    }
    if (Math.abs(ex) > 1e-8 || Math.abs(ey) > 1e-8) {
      this.unsupported.add(`${e.type} with non-planar OCS`);
      return null;
    }
    return ez < 0 ? compose(scope.transform, MIRROR_X) : scope.transform;
  }

  private spend(points: number): boolean {
    this.budget.points -= points;
    if (this.budget.points < 0) {
      this.stopWith(point_cap_warning(this.fileName));
      return false;
    }
    return true;
  }

  private stopWith(warning: string): void {
    this.stopped = true;
    this.warn(warning);
  }

  /** The entity as a review message names it: type, layer, block and handle. */
  private describe(e: DxfEntity, scope: Scope): string {
    const block = scope.block === null ? '' : ` in block ${scope.block}`;
    const handle = entity_value(this.pairs, e, 5);
    return `${e.type} on layer ${this.layerOf(e, scope)}${block}${handle ? ` (handle ${handle})` : ''}`;
  }

  /**
   * Values that are not finite numbers (NaN, Infinity, 1e309), or that no longer are once
   * converted to millimetres, change the shape when they are left out, so every one left out is
   * named for review.
   */
  private leftOut(e: DxfEntity, scope: Scope, what: string, why: Unusable, outcome: string): void {
    const text = left_out_warning(this.fileName, this.describe(e, scope), what, why, outcome);
    this.warn(text);
    if (!this.valueWarnings.includes(text)) this.valueWarnings.push(text);
  }

  private notFinite(e: DxfEntity, scope: Scope, what: string, outcome: string): void {
    this.leftOut(e, scope, what, 'not a finite number', outcome);
  }

  /** Why the point cannot be used in millimetres, or null when it can. */
  private unusable(p: Point): Unusable | null {
    return unusable_point(p.x * this.factor, p.y * this.factor);
  }

  /** The first reason among the points why one cannot be used, or null when all can. */
  private firstUnusable(points: Point[]): Unusable | null {
    for (const p of points) {
      const why = this.unusable(p);
      if (why) return why;
    }
    return null;
  }

  /**
   * A closed contour: a vertex that cannot be used is dropped; `whole`, where given, names what
   * makes every point of the entity (a circle's centre or radius), which is then ignored instead.
   */
  private addContour(points: Point[], t: Affine, e: DxfEntity, scope: Scope, whole?: string): void {
    let placed = points.map((p) => apply(t, p));
    const why = this.firstUnusable(placed);
    if (why && whole) {
      this.leftOut(e, scope, whole, why, 'it was ignored');
      return;
    }
    if (why) {
      this.leftOut(e, scope, 'a vertex', why, 'the vertex was dropped');
      placed = placed.filter((p) => this.unusable(p) === null);
    }
    const cleaned = clean_contour(placed);
    if (cleaned) this.contours.push({ points: cleaned, layer: this.layerOf(e, scope) });
  }

  private addPiece(points: Point[], t: Affine, e: DxfEntity, scope: Scope, what: string): void {
    if (points.length < 2) return;
    const placed = points.map((p) => apply(t, p));
    const why = this.firstUnusable(placed);
    if (why) {
      this.leftOut(e, scope, what, why, 'it was ignored');
      return;
    }
    const layer = this.layerOf(e, scope);
    let list = this.pieces.get(layer);
    if (!list) {
      list = [];
      this.pieces.set(layer, list);
    }
    list.push({ points: placed });
  }

  walk(entities: DxfEntity[], scope: Scope): void {
    for (let i = 0; i < entities.length && !this.stopped; i += 1) {
      const e = entities[i] as DxfEntity;
      if (this.visits-- <= 0) {
        this.stopWith(entity_cap_warning(this.fileName));
        return;
      }
      const paper = in_paper_space(this.pairs, e);
      if (e.type === 'POLYLINE') {
        // R12 outlines are POLYLINE, VERTEX … SEQEND, at the top level and inside blocks alike.
        const last = polyline_end(entities, i);
        if (!paper) this.polyline(entities, i, last, scope);
        i = last;
        continue;
      }
      if (!paper) this.entity(e, scope);
    }
  }

  private entity(e: DxfEntity, scope: Scope): void {
    const inBlock = scope.block !== null;
    switch (e.type) {
      case 'LWPOLYLINE':
        this.lwpolyline(e, scope);
        return;
      case 'CIRCLE': {
        const t = this.entityTransform(e, scope);
        if (!t) return;
        const r = this.num(e, 40, 0);
        const cx = this.num(e, 10, 0);
        const cy = this.num(e, 20, 0);
        if (![r, cx, cy].every(Number.isFinite)) {
          this.notFinite(e, scope, 'a centre or radius', 'it was ignored');
          return;
        }
        if (!(r > 0)) return;
        const pts = circle_points(cx, cy, r, this.tolerance);
        if (this.spend(pts.length)) this.addContour(pts, t, e, scope, 'a centre or radius');
        return;
      }
      case 'ARC': {
        const t = this.entityTransform(e, scope);
        if (!t) return;
        const r = this.num(e, 40, 0);
        const values = [this.num(e, 10, 0), this.num(e, 20, 0), r, this.num(e, 50, 0), this.num(e, 51, 0)] as const;
        const what = 'a centre, radius or angle';
        if (!values.every(Number.isFinite)) {
          this.notFinite(e, scope, what, 'it was ignored');
          return;
        }
        if (!(r > 0)) return;
        const pts = arc_points(...values, this.tolerance);
        if (this.spend(pts.length)) this.addPiece(pts, t, e, scope, what);
        return;
      }
      case 'LINE': {
        const t = this.entityTransform(e, scope);
        if (!t || !this.spend(2)) return;
        const pts = [
          { x: this.num(e, 10, 0), y: this.num(e, 20, 0) },
          { x: this.num(e, 11, 0), y: this.num(e, 21, 0) },
        ];
        this.addPiece(pts, t, e, scope, 'an end point');
        return;
      }
      case 'INSERT':
        this.insert(e, scope);
        return;
      default:
        if (SILENT_TYPES.has(e.type)) return;
        this.unsupported.add(inBlock ? `${e.type} in BLOCK` : e.type);
    }
  }

  private lwpolyline(e: DxfEntity, scope: Scope): void {
    this.outline(e, lwpolyline_vertices(this.pairs, e), 'polyline', scope);
  }

  /** A polyline's vertices as an outline; an open one is reported under the name its type goes by. */
  private outline(head: DxfEntity, vertices: BulgeVertex[], name: 'polyline' | 'POLYLINE', scope: Scope): void {
    const closed = closed_polyline(vertices, (this.num(head, 70, 0) & 1) === 1);
    if (!closed) {
      this.warn(
        scope.block === null
          ? `${this.fileName} contains an open ${name} that was ignored.`
          : `${this.fileName} contains an open ${name} inside block ${scope.block} that was ignored.`,
      );
      return;
    }
    const t = this.entityTransform(head, scope);
    if (t) this.closedVertices(closed, t, head, scope);
  }

  private closedVertices(vertices: BulgeVertex[], t: Affine, head: DxfEntity, scope: Scope): void {
    let edges = vertices;
    if (!vertices.every((v) => Number.isFinite(v.bulge))) {
      this.notFinite(head, scope, 'a bulge', 'that edge was read as straight');
      edges = vertices.map((v) => (Number.isFinite(v.bulge) ? v : { ...v, bulge: 0 }));
    }
    const points = expand_bulges(edges, true, this.tolerance, this.budget);
    if (!points) {
      this.stopWith(point_cap_warning(this.fileName));
      return;
    }
    this.addContour(points, t, head, scope);
  }

  /** Reads the POLYLINE at `index` with its VERTEX entities up to its last entity `last`. */
  private polyline(entities: DxfEntity[], index: number, last: number, scope: Scope): void {
    this.visits -= last - index;
    this.outline(entities[index] as DxfEntity, polyline_vertices(this.pairs, entities, index, last), 'POLYLINE', scope);
  }

  private insert(e: DxfEntity, scope: Scope): void {
    const nameValue = entity_value(this.pairs, e, 2);
    const name = nameValue === undefined ? '' : nameValue.toUpperCase();
    if (name === '') {
      this.unsupported.add('INSERT without block name');
      return;
    }
    if (is_paper_space_block(name)) return;
    const block = this.blocks.get(name);
    if (!block) {
      this.unsupported.add(`INSERT ${name}`);
      return;
    }
    if (scope.depth >= MAX_INSERT_DEPTH) {
      this.unsupported.add('recursive INSERT');
      return;
    }
    const t = this.entityTransform(e, scope);
    if (!t) return;
    const own = insert_transform(
      this.num(e, 10, 0),
      this.num(e, 20, 0),
      this.num(e, 41, 1),
      this.num(e, 42, 1),
      this.num(e, 50, 0),
      block.baseX,
      block.baseY,
    );
    if (!Object.values(own).every(Number.isFinite)) {
      this.notFinite(e, scope, 'an insertion point, scale, rotation or block base point', 'it was ignored');
      return;
    }
    this.walk(block.entities, {
      transform: compose(t, own),
      insertLayer: this.layerOf(e, scope),
      depth: scope.depth + 1,
      block: name,
    });
  }
}

export function read_blocks(pairs: DxfPairs): Map<string, DxfBlock> {
  const blocks = new Map<string, DxfBlock>();
  for (let at = find_pair(pairs, 2, 'BLOCKS'); at >= 0; at = find_pair(pairs, 2, 'BLOCKS', at + 1)) {
    if (at === 0 || pairs.codes[at - 1] !== 0 || (pairs.values[at - 1] as string).toUpperCase() !== 'SECTION') continue;
    const { entities } = section_entities(pairs, at + 1);
    let current: { name: string; block: DxfBlock } | null = null;
    for (const e of entities) {
      if (e.type === 'BLOCK') {
        const name = (entity_value(pairs, e, 2) ?? '').toUpperCase();
        current = name
          ? { name, block: { baseX: entity_number(pairs, e, 10, 0), baseY: entity_number(pairs, e, 20, 0), entities: [] } }
          : null;
      } else if (e.type === 'ENDBLK') {
        if (current) blocks.set(current.name, current.block);
        current = null;
      } else if (current) current.block.entities.push(e);
    }
    break;
  }
  return blocks;
}

/** The (2, ENTITIES) pair that opens the entities section (the first such pair when none follows a SECTION), or -1. */
export function entities_section(pairs: DxfPairs): number {
  const first = find_pair(pairs, 2, 'ENTITIES');
  for (let at = first; at >= 0; at = find_pair(pairs, 2, 'ENTITIES', at + 1)) {
    if (at > 0 && pairs.codes[at - 1] === 0 && (pairs.values[at - 1] as string).toUpperCase() === 'SECTION') return at;
  }
  return first;
}

interface LayerKey {
  kind: 'part' | 'sheet';
  token: string;
  hole: boolean;
}

const LAYER_PREFIXES: Array<[string, 'part' | 'sheet', boolean]> = [
  ['PART_HOLE_', 'part', true],
  ['SHEET_VOID_', 'sheet', true],
  ['PART_', 'part', false],
  ['SHEET_', 'sheet', false],
];

function layer_key(layer: string): LayerKey | null {
  const upper = layer.toUpperCase();
  for (const [prefix, kind, hole] of LAYER_PREFIXES) {
    if (upper.startsWith(prefix) && upper.length > prefix.length) return { kind, token: layer.slice(prefix.length), hole };
  }
  return null;
}

/** Sheets and parts of an exported layout, each from its own layers; everything else by containment. */
function group_by_layers(contours: LayeredContour[]): ContourGroup[] {
  const gatherings = new Map<string, { outers: LayeredContour[]; holes: LayeredContour[] }>();
  const rest: LayeredContour[] = [];
  for (const c of contours) {
    const key = layer_key(c.layer);
    if (!key) {
      rest.push(c);
      continue;
    }
    const id = `${key.kind}\u0000${key.token}`;
    let g = gatherings.get(id);
    if (!g) {
      g = { outers: [], holes: [] };
      gatherings.set(id, g);
    }
    (key.hole ? g.holes : g.outers).push(c);
  }
  const groups: ContourGroup[] = [];
  const passedOn: LayeredContour[] = [];
  for (const g of gatherings.values()) {
    if (g.outers.length === 0) {
      append(passedOn, g.holes);
      continue;
    }
    const firsts = g.holes.map((h) => h.points[0] as Point);
    for (const outer of g.outers) {
      const inside = points_in_contour(outer.points, firsts);
      groups.push({ outer, holes: g.holes.filter((_, i) => inside[i] === 1) });
    }
  }
  return groups.concat(group_by_containment(rest.concat(passedOn)));
}

export function parse_dxf_contours(fileName: string, text: string, unit: string): Result<ParseOutcome> {
  return parse_dxf_pairs_contours(fileName, read_dxf_pairs(text), unit);
}

export function parse_dxf_pairs_contours(fileName: string, pairs: DxfPairs, unit: string): Result<ParseOutcome> {
  if (!has_pair(pairs, 0, 'SECTION')) return fail(`${fileName} is not an ASCII DXF file.`);
  const warnings: string[] = [];
  const declared = dxf_declared_unit(pairs);
  const factor = unit_factor(declared ?? unit);
  if (!declared) warnings.push(`${fileName} has no supported DXF unit declaration; ${unit} was used.`);
  const tolerance = 0.1 / factor;

  const start = entities_section(pairs);
  if (start < 0) return fail(`${fileName} does not contain a DXF ENTITIES section.`);
  const reader = new ContourReader(pairs, read_blocks(pairs), fileName, factor, tolerance);
  reader.walk(section_entities(pairs, start + 1).entities, { transform: IDENTITY, insertLayer: null, depth: 0, block: null });
  for (const [layer, list] of reader.pieces) {
    for (const contour of chain_pieces(list)) reader.contours.push({ points: contour, layer });
  }
  append(warnings, reader.warnings);
  if (reader.unsupported.size > 0) {
    warnings.push(`Unsupported DXF entities were ignored: ${[...reader.unsupported].sort().join(', ')}.`);
  }

  // Millimetre drawings keep their points: an outline of a million points is not copied for nothing.
  const scaled =
    factor === 1
      ? reader.contours
      : reader.contours.map((c) => ({ layer: c.layer, points: c.points.map((p) => ({ x: p.x * factor, y: p.y * factor })) }));
  const nested = has_pair(pairs, 999, NESTED_DXF_MARKER);
  const groups = nested ? group_by_layers(scaled) : group_by_containment(scaled);
  if (groups.length === 0) return fail(`${fileName} has no supported closed contour.`, reader.valueWarnings);
  const stem = file_stem(fileName);
  const parts: ParsedPart[] = groups.map((group, index) => {
    const shape = normalize_geometry(group.outer.points, group.holes.map((h) => h.points));
    return {
      name: groups.length > 1 ? `${stem} ${index + 1}` : stem,
      quantity: 1,
      layerName: group.outer.layer || '0',
      geometry: shape.geometry,
      originMm: shape.origin,
      widthMm: shape.width,
      heightMm: shape.height,
      materialCode: '',
      grade: '',
      thicknessMm: null,
    };
  });
  return ok({ parts, warnings });
}
