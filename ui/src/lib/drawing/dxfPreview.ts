import { largest } from '../arrays';
import { IDENTITY, MIRROR_X, apply, compose, insert_transform, type Affine } from './affine';
import { ccw_sweep_degrees, type BulgeVertex } from './arcs';
import { decode_dxf_text } from './dxfText';
import {
  entity_layer,
  entity_number,
  entity_value,
  in_paper_space,
  lwpolyline_vertices,
  polyline_end,
  polyline_vertices,
  read_dxf_pairs,
  type DxfBlock,
  type DxfEntity,
  type DxfPairs,
} from './dxfPairs';
import { MAX_ENTITY_VISITS, MAX_PREVIEW_POINTS } from './limits';
import type { DrawingPreview, Point, PreviewPath, PreviewText, TextAnchor } from './types';

const PREVIEW_LIMIT_NOTE = 'entities beyond the preview limit';
const MAX_STEP_DEG = 5;

interface Scope {
  transform: Affine;
  insertLayer: string | null;
  expanding: Set<string>;
}

/** Arc points (degrees, counter-clockwise) at most 5° apart, at least 2 segments, both ends included. */
function sample_arc(cx: number, cy: number, r: number, startDeg: number, sweepDeg: number): Point[] {
  const segments = Math.max(2, Math.ceil(Math.abs(sweepDeg) / MAX_STEP_DEG));
  const points: Point[] = [];
  for (let k = 0; k <= segments; k += 1) {
    const angle = ((startDeg + (sweepDeg * k) / segments) * Math.PI) / 180;
    points.push({ x: cx + r * Math.cos(angle), y: cy + r * Math.sin(angle) });
  }
  return points;
}

/** Vertices with bulges as points; a bulged edge becomes a sampled arc. */
function bulge_path(vertices: BulgeVertex[], closed: boolean): Point[] {
  const points: Point[] = [];
  const n = vertices.length;
  for (let i = 0; i < n; i += 1) {
    const a = vertices[i] as BulgeVertex;
    points.push({ x: a.x, y: a.y });
    const isLastEdge = i === n - 1;
    if (isLastEdge && !closed) break;
    const b = vertices[(i + 1) % n] as BulgeVertex;
    if (!(Math.abs(a.bulge) > 1e-10)) continue;
    const chord = Math.hypot(b.x - a.x, b.y - a.y);
    if (!(chord > 0)) continue;
    const sweep = 4 * Math.atan(a.bulge);
    const offset = (chord * (1 - a.bulge * a.bulge)) / (4 * a.bulge);
    const cx = (a.x + b.x) / 2 - ((b.y - a.y) / chord) * offset;
    const cy = (a.y + b.y) / 2 + ((b.x - a.x) / chord) * offset;
    const r = Math.hypot(a.x - cx, a.y - cy);
    const start = (Math.atan2(a.y - cy, a.x - cx) * 180) / Math.PI;
    const arc = sample_arc(cx, cy, r, start, (sweep * 180) / Math.PI);
    for (let k = 1; k < arc.length - 1; k += 1) points.push(arc[k] as Point);
  }
  return points;
}

class PreviewBuilder {
  readonly paths: PreviewPath[] = [];
  readonly texts: PreviewText[] = [];
  readonly omitted = new Set<string>();
  readonly layers = new Set<string>();
  minX = Infinity;
  minY = Infinity;
  maxX = -Infinity;
  maxY = -Infinity;
  private visits = MAX_ENTITY_VISITS;
  private points = MAX_PREVIEW_POINTS;
  stopped = false;

  constructor(
    private readonly pairs: DxfPairs,
    private readonly blocks: Map<string, DxfBlock>,
  ) {}

  private num(e: DxfEntity, code: number, fallback: number): number {
    return entity_number(this.pairs, e, code, fallback);
  }

  private include(x: number, y: number): void {
    if (x < this.minX) this.minX = x;
    if (x > this.maxX) this.maxX = x;
    if (y < this.minY) this.minY = y;
    if (y > this.maxY) this.maxY = y;
  }

  private stop(): void {
    this.stopped = true;
    this.omitted.add(PREVIEW_LIMIT_NOTE);
  }

  /** Adds a path of drawing points; y is negated for the preview. */
  private path(points: Point[], t: Affine, layer: string, closed: boolean, filled: boolean): void {
    if (points.length === 0) return;
    this.points -= points.length;
    if (this.points < 0) {
      this.stop();
      return;
    }
    // Points are placed twice rather than kept: long outlines would otherwise hold a second copy.
    for (const p of points) {
      const { x, y } = apply(t, p);
      if (!Number.isFinite(x) || !Number.isFinite(y)) {
        this.omitted.add('invalid coordinates');
        return;
      }
    }
    const parts: string[] = new Array(points.length);
    points.forEach((p, i) => {
      const placed = apply(t, p);
      const y = -placed.y;
      parts[i] = `${i === 0 ? 'M' : 'L'} ${placed.x} ${y}`;
      this.include(placed.x, y);
    });
    let d = parts.join(' ');
    if (closed) d += ' Z';
    this.paths.push({ layer, filled, d });
    this.layers.add(layer);
  }

  walk(entities: DxfEntity[], scope: Scope, topLevel: boolean): void {
    for (let i = 0; i < entities.length; i += 1) {
      if (this.stopped) return;
      if (this.visits-- <= 0) {
        this.stop();
        return;
      }
      const e = entities[i] as DxfEntity;
      if (topLevel && in_paper_space(this.pairs, e)) {
        if (e.type === 'POLYLINE') i = polyline_end(entities, i);
        continue;
      }
      if (e.type === 'POLYLINE') {
        i = this.polyline(entities, i, scope);
        continue;
      }
      this.entity(e, scope);
    }
  }

  private layerOf(e: DxfEntity, scope: Scope): string {
    return entity_layer(this.pairs, e, scope.insertLayer);
  }

  /** The entity's transform with its extrusion, or null (invisible or not planar). */
  private transformOf(e: DxfEntity, scope: Scope): Affine | null {
    if (this.num(e, 60, 0) === 1) return null;
    const ex = this.num(e, 210, 0);
    const ey = this.num(e, 220, 0);
    if (!(Math.abs(ex) <= 1e-8) || !(Math.abs(ey) <= 1e-8)) {
      this.omitted.add('non-planar entities');
      return null;
    }
    return this.num(e, 230, 1) < 0 ? compose(scope.transform, MIRROR_X) : scope.transform;
  }

  private polyline(entities: DxfEntity[], index: number, scope: Scope): number {
    const head = entities[index] as DxfEntity;
    const last = polyline_end(entities, index);
    const flags = this.num(head, 70, 0);
    if ((flags & (8 | 16 | 64)) !== 0) {
      this.omitted.add('3D POLYLINE');
      return last;
    }
    const t = this.transformOf(head, scope);
    if (!t) return last;
    const vertices = polyline_vertices(this.pairs, entities, index, last);
    const closed = (flags & 1) === 1;
    this.path(bulge_path(vertices, closed), t, this.layerOf(head, scope), closed, false);
    return last;
  }

  private entity(e: DxfEntity, scope: Scope): void {
    switch (e.type) {
      case 'VERTEX':
      case 'SEQEND':
        return;
      case 'INSERT':
      case 'DIMENSION':
        this.insert(e, scope);
        return;
      case 'TEXT':
      case 'MTEXT':
      case 'ATTRIB':
      case 'ATTDEF':
        this.text(e, scope);
        return;
      case 'LINE':
      case 'CIRCLE':
      case 'ARC':
      case 'LWPOLYLINE':
      case 'SOLID':
      case 'TRACE':
      case '3DFACE':
        break;
      default:
        this.omitted.add(e.type);
        return;
    }
    const t = this.transformOf(e, scope);
    if (!t) return;
    const layer = this.layerOf(e, scope);
    const n = (code: number, fallback = 0) => this.num(e, code, fallback);
    switch (e.type) {
      case 'LINE':
        this.path([{ x: n(10), y: n(20) }, { x: n(11), y: n(21) }], t, layer, false, false);
        return;
      case 'CIRCLE':
      case 'ARC': {
        const r = n(40);
        if (!(r > 0) || !Number.isFinite(r)) {
          this.omitted.add(`invalid ${e.type}`);
          return;
        }
        if (e.type === 'CIRCLE') {
          const points = sample_arc(n(10), n(20), r, 0, 360);
          points.pop();
          this.path(points, t, layer, true, false);
        } else {
          this.path(sample_arc(n(10), n(20), r, n(50), ccw_sweep_degrees(n(50), n(51))), t, layer, false, false);
        }
        return;
      }
      case 'LWPOLYLINE': {
        const closed = (n(70) & 1) === 1;
        this.path(bulge_path(lwpolyline_vertices(this.pairs, e), closed), t, layer, closed, false);
        return;
      }
      default: {
        // SOLID and TRACE list their corners as 1, 2, 4, 3; 3DFACE lists them in order.
        const has13 = entity_value(this.pairs, e, 13) !== undefined;
        const corners = e.type === '3DFACE' ? [10, 11, 12, 13] : [10, 11, 13, 12];
        const points = corners
          .filter((code) => code !== 13 || has13)
          .map((code) => ({ x: n(code), y: n(code + 10) }));
        this.path(points, t, layer, true, e.type !== '3DFACE');
      }
    }
  }

  private insert(e: DxfEntity, scope: Scope): void {
    const name = (entity_value(this.pairs, e, 2) ?? '').toUpperCase();
    const block = this.blocks.get(name);
    if (!block || scope.expanding.has(name)) {
      this.omitted.add(`${e.type} ${name}`);
      return;
    }
    const t = this.transformOf(e, scope);
    if (!t) return;
    const layer = this.layerOf(e, scope);
    const rotation = this.num(e, 50, 0);
    const expanding = new Set(scope.expanding).add(name);
    if (e.type === 'DIMENSION') {
      const own = insert_transform(0, 0, 1, 1, rotation, 0, 0);
      this.walk(block.entities, { transform: compose(t, own), insertLayer: layer, expanding }, false);
      return;
    }
    const columns = this.num(e, 70, 1);
    const rows = this.num(e, 71, 1);
    if (!Number.isSafeInteger(columns) || !Number.isSafeInteger(rows) || columns < 1 || rows < 1) {
      this.omitted.add('invalid INSERT array');
      return;
    }
    const x = this.num(e, 10, 0);
    const y = this.num(e, 20, 0);
    const sx = this.num(e, 41, 1);
    const sy = this.num(e, 42, 1);
    const dx = this.num(e, 44, 0);
    const dy = this.num(e, 45, 0);
    const theta = (rotation * Math.PI) / 180;
    for (let row = 0; row < rows; row += 1) {
      for (let column = 0; column < columns; column += 1) {
        if (this.stopped) return;
        if (this.visits-- <= 0) {
          this.stop();
          return;
        }
        const ox = column * dx * Math.cos(theta) - row * dy * Math.sin(theta);
        const oy = column * dx * Math.sin(theta) + row * dy * Math.cos(theta);
        const own = insert_transform(x + ox, y + oy, sx, sy, rotation, block.baseX, block.baseY);
        this.walk(block.entities, { transform: compose(t, own), insertLayer: layer, expanding }, false);
      }
    }
  }

  private text(e: DxfEntity, scope: Scope): void {
    const flags = this.num(e, 70, 0);
    if (e.type === 'ATTDEF' && (flags & 2) === 0) return;
    if (e.type === 'ATTRIB' && (flags & 1) === 1) return;
    const t = this.transformOf(e, scope);
    if (!t) return;
    const mtext = e.type === 'MTEXT';
    let raw = '';
    if (mtext) {
      for (let k = e.start; k < e.end; k += 1) {
        const code = this.pairs.codes[k];
        if (code === 3 || code === 1) raw += this.pairs.values[k] as string;
      }
    } else raw = entity_value(this.pairs, e, 1) ?? '';
    const lines = decode_dxf_text(raw).split('\n');
    if (lines.every((line) => line.trim() === '')) return;
    const height = this.num(e, 40, 1);
    if (!(height > 0)) return;
    const horizontal = this.num(e, 72, 0);
    const vertical = this.num(e, e.type === 'ATTRIB' ? 74 : 73, 0);
    const useAlignment =
      !mtext && (horizontal !== 0 || vertical !== 0) && entity_value(this.pairs, e, 11) !== undefined;
    const anchorPoint = useAlignment ? { x: this.num(e, 11, 0), y: this.num(e, 21, 0) } : { x: this.num(e, 10, 0), y: this.num(e, 20, 0) };
    const anchor: TextAnchor = mtext ? 'start' : horizontal === 1 || horizontal === 4 ? 'middle' : horizontal === 2 ? 'end' : 'start';
    const rotation = (this.num(e, 50, 0) * Math.PI) / 180;
    const widthFactor = mtext ? 1 : this.num(e, 41, 1);
    // Text space (x right, y down) → drawing space → entity transform → preview (y negated).
    const cos = Math.cos(rotation);
    const sin = Math.sin(rotation);
    const u = { x: cos * widthFactor, y: sin * widthFactor };
    const v = { x: sin, y: -cos };
    const tu = { x: t.a * u.x + t.c * u.y, y: t.b * u.x + t.d * u.y };
    const tv = { x: t.a * v.x + t.c * v.y, y: t.b * v.x + t.d * v.y };
    const origin = apply(t, anchorPoint);
    // Adding 0 turns -0 into 0.
    const matrix: PreviewText['matrix'] = [tu.x + 0, -tu.y + 0, tv.x + 0, -tv.y + 0, origin.x + 0, -origin.y + 0];
    if (matrix.some((value) => !Number.isFinite(value))) {
      this.omitted.add('invalid text');
      return;
    }
    const layer = this.layerOf(e, scope);
    this.texts.push({ layer, lines, height, anchor, matrix });
    this.layers.add(layer);
    const width = largest(lines.map((line) => line.length)) * height * 0.65;
    const x0 = anchor === 'start' ? 0 : anchor === 'middle' ? -width / 2 : -width;
    const y0 = -height;
    const y1 = 1.3 * height * lines.length;
    for (const [px, py] of [
      [x0, y0],
      [x0 + width, y0],
      [x0, y1],
      [x0 + width, y1],
    ] as Array<[number, number]>) {
      this.include(matrix[0] * px + matrix[2] * py + matrix[4], matrix[1] * px + matrix[3] * py + matrix[5]);
    }
  }
}

function read_sections(pairs: DxfPairs): { entities: DxfEntity[]; blocks: Map<string, DxfBlock> } {
  const entities: DxfEntity[] = [];
  const blocks = new Map<string, DxfBlock>();
  let section: string | null = null;
  let block: { name: string; block: DxfBlock } | null = null;
  let i = 0;
  while (i < pairs.length && pairs.codes[i] !== 0) i += 1;
  while (i < pairs.length) {
    let j = i + 1;
    while (j < pairs.length && pairs.codes[j] !== 0) j += 1;
    const e: DxfEntity = { type: (pairs.values[i] as string).toUpperCase(), start: i + 1, end: j };
    i = j;
    if (e.type === 'SECTION') {
      section = (entity_value(pairs, e, 2) ?? '').toUpperCase();
      continue;
    }
    if (e.type === 'ENDSEC') {
      section = null;
      block = null;
      continue;
    }
    if (section === 'BLOCKS') {
      if (e.type === 'BLOCK') {
        const name = (entity_value(pairs, e, 2) ?? '').toUpperCase();
        block = { name, block: { baseX: entity_number(pairs, e, 10, 0), baseY: entity_number(pairs, e, 20, 0), entities: [] } };
        blocks.set(name, block.block);
      } else if (e.type === 'ENDBLK') block = null;
      else if (block) block.block.entities.push(e);
    } else if (section === 'ENTITIES') entities.push(e);
  }
  return { entities, blocks };
}

/** A DXF file (its text or its pairs) drawn for review; what cannot be drawn is named in `omitted`. Never fails. */
export function dxf_drawing_preview(text: string | DxfPairs): DrawingPreview {
  const pairs = typeof text === 'string' ? read_dxf_pairs(text) : text;
  const { entities, blocks } = read_sections(pairs);
  const builder = new PreviewBuilder(pairs, blocks);
  builder.walk(entities, { transform: IDENTITY, insertLayer: null, expanding: new Set() }, true);
  const finite = Number.isFinite(builder.minX) && Number.isFinite(builder.minY);
  return {
    paths: builder.paths,
    texts: builder.texts,
    layers: [...builder.layers].sort(),
    bounds: finite
      ? {
          x: builder.minX,
          y: builder.minY,
          width: Math.max(1e-6, builder.maxX - builder.minX),
          height: Math.max(1e-6, builder.maxY - builder.minY),
        }
      : { x: 0, y: 0, width: 1, height: 1 },
    omitted: [...builder.omitted].sort(),
  };
}
