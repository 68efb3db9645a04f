// One planned sheet with its placed parts. Read-only it zooms, pans and inspects; as an
// editor it also moves, turns and locks placements, checks the layout after every change
// and hands the kept placements to a new nesting run.
import { Lock, Maximize, RotateCcw, Unlock, ZoomIn, ZoomOut } from 'lucide-react';
import { useEffect, useId, useMemo, useRef, useState, type PointerEvent } from 'react';
import { rectangle_outline } from '../../lib/layout/geometry';
import { validate_layout } from '../../lib/layout/layoutCheck';
import { bounds_size, grouped3, label_font_size, plain3, short_part_name } from '../../lib/piece/labels';
import { palette_colour } from '../../lib/layout/palette';
import { sheet_outline_path } from '../../lib/piece/paths';
import { drawn_centre, drawn_window, sheet_movement } from '../../lib/layout/sheetView';
import {
  ZOOM_MAX,
  ZOOM_MIN,
  lock_list,
  move_placement,
  quarter_turn_allowed,
  rotate_placement,
  turn_between,
  turn_targets,
  zoom_in,
  zoom_out,
  type LockedPlacementEntry,
  type Placement,
  type PlacementPoint,
} from '../../lib/piece/placementEdit';
import { CoordinateField } from './CoordinateField';

const SHEET_FILL = '#f8f6f0';
const SHEET_EDGE = '#9da89f';
const HATCH_LINE = '#dedbd2';
const FAULT_EDGE = '#bc443f';
const SELECTED_EDGE = '#173c32';
const LABEL_INK = '#20382f';

export interface SheetDrawingProps {
  piece: Record<string, unknown>;
  /** Part gap and edge margin in millimetres, as the plan was made with. */
  gap: number;
  margin: number;
  editable: boolean;
  onApply?: (locks: LockedPlacementEntry[]) => void;
  onDirty?: (dirty: boolean) => void;
  /** Allowed rotations of each part definition, from the run's input; unknown parts cannot be turned. */
  allowedRotations?: ReadonlyMap<string, readonly number[]>;
}

interface Outline {
  outer: PlacementPoint[];
  holes: PlacementPoint[][];
}

function number_of(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? value : 0;
}

function sheet_outline(piece: Record<string, unknown>, width: number, height: number): Outline {
  const geometry = piece.geometry as Partial<Outline> | null | undefined;
  if (geometry && Array.isArray(geometry.outer) && geometry.outer.length > 0) {
    return { outer: geometry.outer, holes: Array.isArray(geometry.holes) ? geometry.holes : [] };
  }
  return rectangle_outline(width, height);
}

function placements_of(piece: Record<string, unknown>): Placement[] {
  return Array.isArray(piece.placements) ? (piece.placements as Placement[]) : [];
}

interface Drag {
  pointerId: number;
  x: number;
  y: number;
  /** The placement as it was at the press, or none for a pan. */
  placement: Placement | null;
  pan: { x: number; y: number };
}

export function SheetDrawing({ piece, gap, margin, editable, onApply, onDirty, allowedRotations }: SheetDrawingProps) {
  const width = number_of(piece.width);
  const height = number_of(piece.height);
  const sheetName = typeof piece.sheetName === 'string' ? piece.sheetName : '';
  const sheetDefinitionId = typeof piece.sheetDefinitionId === 'string' ? piece.sheetDefinitionId : '';
  const outline = useMemo(() => sheet_outline(piece, width, height), [piece, width, height]);

  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [working, setWorking] = useState<Placement[]>(() => placements_of(piece));
  const [changed, setChanged] = useState(false);
  const changedRef = useRef(false);
  const drag = useRef<Drag | null>(null);
  const svgRef = useRef<SVGSVGElement>(null);
  const hatchId = useId();
  const onDirtyRef = useRef(onDirty);
  onDirtyRef.current = onDirty;

  // A drawing given a piece starts clean; the parent gives each piece a drawing of its own.
  useEffect(() => {
    onDirtyRef.current?.(false);
  }, []);

  const check = useMemo(
    () =>
      validate_layout(
        { sheets: [{ ...piece, geometry: outline, placements: working }], solver: { invariantsValid: true, invariantErrors: [] } },
        gap,
        margin,
      ),
    [piece, outline, working, gap, margin],
  );

  // The visible window on the sheet, from its lower left corner: zooming keeps the sheet's
  // origin corner in place, and the pan is a movement of the window in sheet millimetres.
  const border = 0.05 * Math.max(width, height);
  const view = {
    x: -border + pan.x,
    y: -border + pan.y,
    w: (width + 2 * border) / zoom,
    h: (height + 2 * border) / zoom,
  };
  const viewBox = drawn_window(view, height);

  function edit(next: Placement) {
    setWorking((list) => list.map((placement) => (placement.partInstanceId === next.partInstanceId ? next : placement)));
    if (!changedRef.current) {
      changedRef.current = true;
      setChanged(true);
      onDirtyRef.current?.(true);
    }
  }

  function discard() {
    setWorking(placements_of(piece));
    changedRef.current = false;
    setChanged(false);
    onDirtyRef.current?.(false);
  }

  // Screen pixels to sheet millimetres. The drawing's own transform to the screen is exact: the
  // canvas's box also holds its border and any room the kept aspect leaves beside the sheet.
  function pixel_scale(): number {
    const svg = svgRef.current;
    const toScreen = svg?.getScreenCTM?.();
    if (toScreen && toScreen.a !== 0) return 1 / Math.abs(toScreen.a);
    const rect = svg?.getBoundingClientRect();
    if (!rect || !(rect.width > 0) || !(rect.height > 0)) return 0;
    return Math.max(view.w / rect.width, view.h / rect.height);
  }

  const startDrag = (event: PointerEvent<SVGElement>, placement: Placement | null) => {
    if (event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY, placement, pan };
    svgRef.current?.setPointerCapture?.(event.pointerId);
  };

  const onPlacementDown = (placement: Placement) => (event: PointerEvent<SVGElement>) => {
    event.stopPropagation();
    setSelectedId(placement.partInstanceId);
    if (editable) startDrag(event, placement);
  };

  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const s = pixel_scale();
    // The part, or the sheet under a pan, follows the pointer on screen.
    const moved = sheet_movement((event.clientX - current.x) * s, (event.clientY - current.y) * s);
    if (current.placement) {
      if (moved.x !== 0 || moved.y !== 0) edit(move_placement(current.placement, moved.x, moved.y));
    } else {
      setPan({ x: current.pan.x - moved.x, y: current.pan.y - moved.y });
    }
  };
  const endDrag = () => {
    drag.current = null;
  };

  const selected = working.find((placement) => placement.partInstanceId === selectedId) ?? null;

  return (
    <figure className="piece-drawing sheet-drawing">
      <div className="sheet-tools">
        <span className="piece-caption">
          {sheetName} · {grouped3(width)} × {grouped3(height)} mm
        </span>
        <div className="sheet-tool-buttons">
          <button type="button" className="button" disabled={zoom >= ZOOM_MAX} onClick={() => setZoom(zoom_in)}>
            <ZoomIn aria-hidden="true" size={15} /> Zoom in
          </button>
          <button type="button" className="button" disabled={zoom <= ZOOM_MIN} onClick={() => setZoom(zoom_out)}>
            <ZoomOut aria-hidden="true" size={15} /> Zoom out
          </button>
          <button
            type="button"
            className="button"
            onClick={() => {
              setZoom(1);
              setPan({ x: 0, y: 0 });
            }}
          >
            <Maximize aria-hidden="true" size={15} /> Fit sheet
          </button>
        </div>
      </div>
      <div className="sheet-body">
        <svg
          ref={svgRef}
          className={editable ? 'sheet-canvas editable' : 'sheet-canvas'}
          style={{ aspectRatio: `${width + 2 * border || 1} / ${height + 2 * border || 1}` }}
          viewBox={`${viewBox.x} ${viewBox.y} ${viewBox.w || 1} ${viewBox.h || 1}`}
          role="group"
          aria-label={`Sheet layout of ${sheetName}`}
          data-zoom={zoom}
          onPointerDown={(event) => startDrag(event, null)}
          onPointerMove={onPointerMove}
          onPointerUp={endDrag}
          onPointerCancel={endDrag}
          onLostPointerCapture={endDrag}
        >
          <defs>
            <pattern id={hatchId} width={18} height={18} patternUnits="userSpaceOnUse">
              <line x1={0} y1={18} x2={18} y2={0} stroke={HATCH_LINE} strokeWidth={1} />
            </pattern>
          </defs>
          <g pointerEvents="none">
            <path d={sheet_outline_path(outline, height)} fill={SHEET_FILL} fillRule="evenodd" stroke={SHEET_EDGE} strokeWidth={2} />
            <path d={sheet_outline_path(outline, height)} fill={`url(#${hatchId})`} fillRule="evenodd" />
          </g>
          {working.map((placement, index) => (
            <PlacementShape
              key={placement.partInstanceId}
              placement={placement}
              sheetHeight={height}
              index={index}
              faulty={check.errorsByPlacement.has(placement.partInstanceId)}
              selected={placement.partInstanceId === selectedId}
              onPointerDown={onPlacementDown(placement)}
            />
          ))}
          {working.map((placement) => (
            <PlacementLabel key={placement.partInstanceId} placement={placement} sheetWidth={width} sheetHeight={height} />
          ))}
        </svg>
        <SheetInspector
          placement={selected}
          editable={editable}
          changed={changed}
          valid={check.valid}
          allowed={selected ? allowedRotations?.get(String(selected.partDefinitionId ?? '')) : undefined}
          onEdit={edit}
          onDiscard={discard}
          onApply={onApply ? () => onApply(lock_list(sheetDefinitionId, working)) : undefined}
        />
      </div>
      <p className="sheet-footer" role="status">
        <span>{working.length} placed parts</span>
        <span className={check.valid ? 'layout-valid' : 'layout-invalid'}>
          {check.valid ? 'Layout geometry valid' : check.errors[0]}
        </span>
      </p>
    </figure>
  );
}

function PlacementShape({
  placement,
  sheetHeight,
  index,
  faulty,
  selected,
  onPointerDown,
}: {
  placement: Placement;
  sheetHeight: number;
  index: number;
  faulty: boolean;
  selected: boolean;
  onPointerDown: (event: PointerEvent<SVGElement>) => void;
}) {
  const { w, h } = bounds_size(placement.bounds);
  const name = String(placement.partName ?? '');
  return (
    <path
      className="placement"
      data-part={placement.partInstanceId}
      d={sheet_outline_path({ outer: placement.outer ?? [], holes: placement.holes ?? [] }, sheetHeight)}
      fill={palette_colour(index)}
      fillRule="evenodd"
      stroke={faulty ? FAULT_EDGE : selected ? SELECTED_EDGE : '#ffffff'}
      strokeWidth={selected ? 5 : 2}
      onPointerDown={onPointerDown}
    >
      <title>{`${name} · ${plain3(w)} × ${plain3(h)} mm${placement.locked ? ' · locked' : ''}`}</title>
    </path>
  );
}

function PlacementLabel({ placement, sheetWidth, sheetHeight }: { placement: Placement; sheetWidth: number; sheetHeight: number }) {
  const { w, h } = bounds_size(placement.bounds);
  if (!(w > 0.065 * sheetWidth)) return null;
  const name = short_part_name(String(placement.partName ?? ''));
  const size = `${grouped3(w)} × ${grouped3(h)} mm`;
  const f = label_font_size(Math.min(30, sheetWidth / 65), w, h, [name, size]);
  const { x: cx, y: cy } = drawn_centre(placement.bounds, sheetHeight);
  return (
    <text x={cx} y={cy - 0.65 * f} fontSize={f} textAnchor="middle" fill={LABEL_INK} pointerEvents="none">
      <tspan x={cx}>{name}</tspan>
      <tspan x={cx} dy={1.4 * f} fontSize={0.85 * f}>
        {size}
      </tspan>
    </text>
  );
}

interface InspectorProps {
  placement: Placement | null;
  editable: boolean;
  changed: boolean;
  valid: boolean;
  allowed: readonly number[] | undefined;
  onEdit: (placement: Placement) => void;
  onDiscard: () => void;
  onApply?: () => void;
}

function SheetInspector({ placement, editable, changed, valid, allowed, onEdit, onDiscard, onApply }: InspectorProps) {
  const targets = placement ? turn_targets(placement.rotationDeg, allowed) : [];
  // A quarter turn is one press; other allowed orientations (a way back, finer angles) are chosen.
  const quarter = placement !== null && quarter_turn_allowed(placement.rotationDeg, allowed);
  // With nothing to show the column stays empty but keeps its width, so the drawing does not
  // change size under the pointer when a part is picked.
  if (!placement && !changed && !(editable && onApply)) return <div className="sheet-inspector-slot" />;
  return (
    <aside className="sheet-inspector" aria-label="Placement inspector">
      {placement ? (
        <>
          <h3>{String(placement.partName ?? '')}</h3>
          <p className="muted-line">
            {editable ? 'Drag the part or enter its position. Re-nest to validate and save.' : 'Placement details'}
          </p>
          <div className="inspector-fields">
            <CoordinateField
              label="X (mm)"
              value={placement.x}
              disabled={!editable}
              onMove={(delta) => onEdit(move_placement(placement, delta, 0))}
            />
            <CoordinateField
              label="Y (mm)"
              value={placement.y}
              disabled={!editable}
              onMove={(delta) => onEdit(move_placement(placement, 0, delta))}
            />
          </div>
          <div className="inspector-buttons">
            {quarter ? (
              <button
                type="button"
                className="button"
                disabled={!editable}
                onClick={() => onEdit(rotate_placement(placement, 90))}
              >
                <RotateCcw aria-hidden="true" size={15} /> 90°
              </button>
            ) : null}
            {targets.length > (quarter ? 1 : 0) ? (
              <label className="field rotation-field">
                <span className="field-label">Rotation</span>
                <select
                  value=""
                  disabled={!editable}
                  onChange={(event) => {
                    const target = Number(event.target.value);
                    onEdit(rotate_placement(placement, turn_between(placement.rotationDeg, target)));
                  }}
                >
                  <option value="">{`${plain3(placement.rotationDeg)}°`}</option>
                  {targets.map((angle) => (
                    <option key={angle} value={angle}>{`${plain3(angle)}°`}</option>
                  ))}
                </select>
              </label>
            ) : null}
            <button
              type="button"
              className="button"
              disabled={!editable}
              onClick={() => onEdit({ ...placement, locked: !placement.locked })}
            >
              {placement.locked ? <Unlock aria-hidden="true" size={15} /> : <Lock aria-hidden="true" size={15} />}
              {placement.locked ? 'Unlock' : 'Lock'}
            </button>
          </div>
        </>
      ) : null}
      {changed || (editable && onApply) ? (
        <div className="inspector-actions">
          {changed ? (
            <button type="button" className="button" onClick={onDiscard}>
              Discard drawing changes
            </button>
          ) : null}
          {editable && onApply ? (
            <button type="button" className="button primary" disabled={!valid} onClick={onApply}>
              Apply &amp; re-nest
            </button>
          ) : null}
        </div>
      ) : null}
    </aside>
  );
}
