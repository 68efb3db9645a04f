import { dstv_lines } from './dstvLines';
import { unusable_circle } from './limits';
import type { Bounds, DrawingPreview, FaceCode, FacePreview, PreviewPath, PreviewText } from './types';

const NUM = '[+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+)(?:[eE][+-]?\\d+)?';
const NUMBERS = new RegExp(NUM, 'g');
const NOTCH = new RegExp(`^\\s*${NUM}\\s*[osu]?\\s+${NUM}\\s*[tw]`, 'i');
const MARKING = new RegExp(`^\\s*(${NUM})\\s*[osu]?\\s+(${NUM})\\s*[osu]?\\s+(${NUM})\\s+(${NUM})\\s*[rz]?\\s+(\\S.*)$`, 'i');
const BLOCKS = new Set(['ST', 'EN', 'AK', 'IK', 'BO', 'SI', 'PU', 'KO', 'SC', 'TO', 'UE', 'PR', 'KA', 'IN']);
const READ_BLOCKS = new Set(['AK', 'IK', 'BO', 'SI']);
const FACE_ORDER: FaceCode[] = ['v', 'h', 'o', 'u'];
const FACE_NAMES: Record<FaceCode, string> = { v: 'Front', h: 'Back', o: 'Top', u: 'Bottom' };

interface Face {
  paths: PreviewPath[];
  texts: PreviewText[];
  minX: number;
  minY: number;
  maxX: number;
  maxY: number;
  points: number;
  omitted: string[];
}

interface ContourPoint {
  x: number;
  y: number;
  r: number;
}

interface OpenContour {
  face: FaceCode;
  block: 'AK' | 'IK';
  points: ContourPoint[];
  spoiled: boolean;
}

function note(list: string[], text: string): void {
  if (!list.includes(text)) list.push(text);
}

function is_block_line(line: string): boolean {
  return BLOCKS.has(line) || /^[EBSAPKI][0-9]$/.test(line);
}

class FacePreviewBuilder {
  private readonly faces = new Map<FaceCode, Face>();
  readonly omitted: string[] = [];
  private contour: OpenContour | null = null;

  face(code: FaceCode): Face {
    let face = this.faces.get(code);
    if (!face) {
      face = { paths: [], texts: [], minX: Infinity, minY: Infinity, maxX: -Infinity, maxY: -Infinity, points: 0, omitted: [] };
      this.faces.set(code, face);
    }
    return face;
  }

  private include(face: Face, x: number, y: number): void {
    face.minX = Math.min(face.minX, x);
    face.maxX = Math.max(face.maxX, x);
    face.minY = Math.min(face.minY, y);
    face.maxY = Math.max(face.maxY, y);
    face.points += 1;
  }

  contourPoint(face: FaceCode, block: 'AK' | 'IK', point: ContourPoint | null): void {
    if (!this.contour || this.contour.face !== face || this.contour.block !== block) {
      this.endContour();
      this.contour = { face, block, points: [], spoiled: false };
    }
    if (point) this.contour.points.push(point);
    else this.contour.spoiled = true;
  }

  endContour(): void {
    const contour = this.contour;
    this.contour = null;
    if (!contour) return;
    const pts = contour.points;
    const first = pts[0];
    const last = pts[pts.length - 1];
    if (contour.spoiled || pts.length < 4 || !first || !last || Math.hypot(last.x - first.x, last.y - first.y) > 1e-5) {
      note(this.omitted, 'Invalid or open contours');
      return;
    }
    const face = this.face(contour.face);
    const bounds: Array<[number, number]> = [[first.x, -first.y]];
    let d = `M ${first.x} ${-first.y}`;
    for (let i = 1; i < pts.length; i += 1) {
      const a = pts[i - 1] as ContourPoint;
      const b = pts[i] as ContourPoint;
      const chord = Math.hypot(b.x - a.x, b.y - a.y);
      const r = Math.abs(a.r);
      if (a.r !== 0 && chord > 1e-8) {
        if (r < chord / 2 - 1e-6) {
          note(this.omitted, 'Invalid contour radii');
          return;
        }
        d += ` A ${r} ${r} 0 0 ${a.r > 0 ? 0 : 1} ${b.x} ${-b.y}`;
        // The centre lies on the chord's left for a positive radius; sample the short arc.
        const h = Math.sqrt(Math.max(0, r * r - (chord * chord) / 4));
        const side = a.r > 0 ? 1 : -1;
        const cx = (a.x + b.x) / 2 - ((b.y - a.y) / chord) * h * side;
        const cy = (a.y + b.y) / 2 + ((b.x - a.x) / chord) * h * side;
        const a0 = Math.atan2(a.y - cy, a.x - cx);
        let sweep = Math.atan2(b.y - cy, b.x - cx) - a0;
        if (sweep > Math.PI) sweep -= 2 * Math.PI;
        if (sweep < -Math.PI) sweep += 2 * Math.PI;
        for (let k = 1; k < 37; k += 1) {
          const angle = a0 + (sweep * k) / 36;
          bounds.push([cx + r * Math.cos(angle), -(cy + r * Math.sin(angle))]);
        }
      } else {
        d += ` L ${b.x} ${-b.y}`;
      }
      bounds.push([b.x, -b.y]);
    }
    d += ' Z';
    face.paths.push({ layer: contour.block === 'AK' ? 'Outline' : 'Internal contours', filled: false, d });
    for (const [x, y] of bounds) this.include(face, x, y);
  }

  hole(code: FaceCode, x: number, y: number, diameter: number): void {
    const face = this.face(code);
    const r = diameter / 2;
    face.paths.push({
      layer: 'Holes',
      filled: false,
      d: `M ${x - r} ${-y} A ${r} ${r} 0 1 0 ${x + r} ${-y} A ${r} ${r} 0 1 0 ${x - r} ${-y} Z`,
    });
    this.include(face, x - r, -y - r);
    this.include(face, x + r, -y + r);
  }

  text(code: FaceCode, text: PreviewText): void {
    this.face(code).texts.push(text);
  }

  result(): FacePreview {
    this.endContour();
    const faces = [];
    for (const code of FACE_ORDER) {
      const face = this.faces.get(code);
      if (!face || face.points === 0) continue;
      const layers: string[] = [];
      for (const p of face.paths) if (!layers.includes(p.layer)) layers.push(p.layer);
      for (const t of face.texts) if (!layers.includes(t.layer)) layers.push(t.layer);
      const bounds: Bounds = {
        x: face.minX,
        y: face.minY,
        width: Math.max(1e-6, face.maxX - face.minX),
        height: Math.max(1e-6, face.maxY - face.minY),
      };
      const drawing: DrawingPreview = { paths: face.paths, texts: face.texts, layers, bounds, omitted: face.omitted };
      faces.push({ code, name: FACE_NAMES[code], drawing });
    }
    return { faces, omitted: this.omitted };
  }
}

/** The faces of a DSTV file drawn for review: outer and inner contours, holes and markings. */
export function dstv_face_preview(text: string): FacePreview {
  const builder = new FacePreviewBuilder();
  let block: string | null = null;
  let face: FaceCode | null = null;
  for (const raw of dstv_lines(text)) {
    const line = raw.trim();
    if (line === '' || line.startsWith('**')) continue;
    if (is_block_line(line)) {
      builder.endContour();
      block = line;
      face = null;
      if (!['ST', 'EN', 'AK', 'IK', 'BO', 'SI'].includes(line)) note(builder.omitted, `${line} blocks`);
      continue;
    }
    if (block === null || !READ_BLOCKS.has(block)) continue;
    let rest = line;
    const faceMatch = /^([vhou])(?=[\s+\-0-9.])/i.exec(line);
    if (faceMatch) {
      const code = (faceMatch[1] as string).toLowerCase() as FaceCode;
      if (code !== face) builder.endContour();
      face = code;
      rest = line.slice(1);
    }
    if (face === null) {
      note(builder.omitted, 'Records without a standard face');
      continue;
    }
    const faceNotes = builder.face(face).omitted;
    if (block === 'SI') {
      const m = MARKING.exec(rest);
      const height = m ? Number(m[4]) : Number.NaN;
      if (!m || !(height > 0) || !Number.isFinite(height)) {
        note(faceNotes, 'Invalid markings');
        continue;
      }
      const x = Number(m[1]);
      const y = Number(m[2]);
      const angle = (Number(m[3]) * Math.PI) / 180;
      builder.text(face, {
        layer: 'Markings',
        lines: [(m[5] as string).trim()],
        height,
        anchor: 'start',
        matrix: [Math.cos(angle) + 0, -Math.sin(angle) + 0, Math.sin(angle) + 0, Math.cos(angle) + 0, x + 0, -y + 0],
      });
      continue;
    }
    const numbers = (rest.match(NUMBERS) ?? []).map(Number);
    const spoiled = numbers.length < 2 || numbers.some((n) => !Number.isFinite(n));
    if (block === 'AK' || block === 'IK') {
      if (spoiled) {
        note(faceNotes, 'Invalid coordinates');
        builder.contourPoint(face, block, null);
        continue;
      }
      if (NOTCH.test(rest)) {
        note(faceNotes, 'Tool notches');
        continue;
      }
      if (numbers.slice(3).some((n) => n !== 0)) note(faceNotes, 'Weld preparation / bevel depth');
      builder.contourPoint(face, block, { x: numbers[0] as number, y: numbers[1] as number, r: numbers[2] ?? 0 });
      continue;
    }
    // BO
    if (spoiled) {
      note(faceNotes, 'Invalid coordinates');
      continue;
    }
    const diameter = numbers[2] ?? 0;
    if (!(diameter > 0)) {
      note(faceNotes, 'Punch marks');
      continue;
    }
    if ((numbers[4] ?? 0) !== 0 || (numbers[5] ?? 0) !== 0) {
      note(faceNotes, 'Slotted or rectangular holes');
      continue;
    }
    // A hole beyond the size any drawing can have is left out, as the plate reader leaves it out:
    // a file of a million of them would otherwise be drawn a million times.
    if (unusable_circle(numbers[0] as number, numbers[1] as number, diameter / 2)) {
      note(faceNotes, 'Invalid coordinates');
      continue;
    }
    builder.hole(face, numbers[0] as number, numbers[1] as number, diameter);
    if ((numbers[3] ?? 0) !== 0 || /[gsl]/i.test(after_numbers(rest, 3))) note(faceNotes, 'Hole threading / countersink depth');
  }
  return builder.result();
}

/** The text after the n-th number: letters there qualify the hole, not its position. */
function after_numbers(text: string, n: number): string {
  const pattern = new RegExp(NUM, 'g');
  let end = 0;
  for (let k = 0; k < n; k += 1) {
    const m = pattern.exec(text);
    if (!m) return '';
    end = m.index + m[0].length;
  }
  return text.slice(end).replace(new RegExp(NUM, 'g'), ' ');
}
