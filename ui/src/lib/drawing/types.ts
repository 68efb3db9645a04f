export interface Point {
  x: number;
  y: number;
}

/** Implicitly closed: the last point is not repeated. */
export type Contour = Point[];

export interface Geometry {
  outer: Contour;
  holes: Contour[];
}

export type Severity = 'error' | 'warning';

export interface ImportIssue {
  code: string;
  message: string;
  severity: Severity;
}

export type LengthUnit = 'mm' | 'cm' | 'meter' | 'inch' | 'feet';
export type ImportRole = 'part' | 'stock';
export type ItemStatus = 'ready' | 'needs_review' | 'unsupported';

export interface ImportItem {
  id: string;
  name: string;
  quantity: number;
  role: string;
  layerName: string;
  status: ItemStatus;
  reviewAccepted: boolean;
  sourceGeometryMm: Geometry;
  collisionGeometryMm: Geometry;
  sourceOriginMm: Point;
  geometryHash: string;
  widthMm: number;
  heightMm: number;
  materialCode: string;
  grade: string;
  thicknessMm: number | null;
  issues: ImportIssue[];
}

export interface DrawingImportReport {
  schemaVersion: 1;
  id: string;
  fileName: string;
  sourceFormat: 'dxf' | 'nc1';
  defaultRole: ImportRole;
  detectedUnit: LengthUnit | null;
  interpretedUnit: string;
  unitStatus: 'declared' | 'requires_confirmation' | 'confirmed';
  physicalDimensionsMm: { width: number; height: number } | null;
  items: ImportItem[];
  issues: ImportIssue[];
  statistics: { entityCount: number; vertexCount: number; elapsedMs: number };
}

/** One outline found by a drawing parser, already in millimetres and moved to start at (0, 0). */
export interface ParsedPart {
  name: string;
  quantity: number;
  layerName: string;
  geometry: Geometry;
  originMm: Point;
  widthMm: number;
  heightMm: number;
  materialCode: string;
  grade: string;
  thicknessMm: number | null;
  format?: string;
}

export interface ParseOutcome {
  parts: ParsedPart[];
  warnings: string[];
}

export interface PreviewPath {
  layer: string;
  filled: boolean;
  d: string;
}

export type TextAnchor = 'start' | 'middle' | 'end';

export interface PreviewText {
  layer: string;
  lines: string[];
  height: number;
  anchor: TextAnchor;
  matrix: [number, number, number, number, number, number];
}

export interface Bounds {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface DrawingPreview {
  paths: PreviewPath[];
  texts: PreviewText[];
  layers: string[];
  bounds: Bounds;
  omitted: string[];
}

export type FaceCode = 'v' | 'h' | 'o' | 'u';

export interface FacePreviewEntry {
  code: FaceCode;
  name: string;
  drawing: DrawingPreview;
}

export interface FacePreview {
  faces: FacePreviewEntry[];
  omitted: string[];
}

export type LengthBasis = 'longest' | 'x' | 'y' | 'line' | 'header' | 'manual';

export interface MemberItem {
  id: string;
  name: string;
  included: boolean;
  lengthMm: string;
  quantity: string;
  basis: LengthBasis;
  unsupported: boolean;
  notes: string[];
  widthMm?: number;
  heightMm?: number;
  layerName?: string;
  lineLengthMm?: number;
  headerLengthsMm?: number[];
  grade?: string;
  profile?: string;
}

export interface LinearDrawingReport {
  schemaVersion: 1;
  fileName: string;
  sourceFormat: 'dxf' | 'dstv';
  interpretedUnit: string;
  unitStatus: 'declared' | 'requires_confirmation' | 'confirmed';
  detectedUnit: string | null;
  fallbackUnit?: string;
  items: MemberItem[];
  issues: ImportIssue[];
  requiresManualLength?: boolean;
  preview?: DrawingPreview;
  nc1Preview?: FacePreview;
  unitMode?: string;
}

/**
 * An outcome or a failure. A failure may keep warnings given before it, which the user still
 * needs to see (values of the file that were left out).
 */
export type Result<T> = { ok: true; value: T } | { ok: false; error: string; warnings?: string[] };

export function ok<T>(value: T): Result<T> {
  return { ok: true, value };
}

export function fail<T>(error: string, warnings?: string[]): Result<T> {
  return warnings && warnings.length > 0 ? { ok: false, error, warnings } : { ok: false, error };
}
