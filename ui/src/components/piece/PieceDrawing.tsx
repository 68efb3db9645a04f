// The drawing of one planned stock piece: a bar with its cuts for a linear task, a sheet with
// its placements for a sheet task, or the placeholder before there is a plan.
import { useEffect, useRef } from 'react';
import type { LockedPlacementEntry } from '../../lib/piece/placementEdit';
import { options_of, settings_of, unit_of } from '../../lib/task/settings';
import { unit_factor } from '../../lib/units';
import type { Task } from '../../records/types';
import { BarDrawing, trim_start_of } from './BarDrawing';
import { SheetDrawing } from './SheetDrawing';
import './pieceDrawing.css';

export interface PieceDrawingProps {
  piece: Record<string, unknown> | null;
  /** The task whose settings the piece was planned with. */
  task: Pick<Task, 'kind' | 'settings'>;
  editable?: boolean;
  onApply?: (locks: LockedPlacementEntry[]) => void;
  onDirty?: (dirty: boolean) => void;
  allowedRotations?: ReadonlyMap<string, readonly number[]>;
}

// Each piece object gets a drawing of its own: a new piece starts at zoom 1 with no edits.
const drawingKeys = new WeakMap<object, number>();
let nextKey = 0;
function drawing_key(piece: object): number {
  let key = drawingKeys.get(piece);
  if (key === undefined) {
    nextKey += 1;
    key = nextKey;
    drawingKeys.set(piece, key);
  }
  return key;
}

function option_number(options: Record<string, unknown>, key: string): number {
  const value = Number(options[key] ?? 0);
  return Number.isFinite(value) ? value : 0;
}

export function PieceDrawing({ piece, task, editable = false, onApply, onDirty, allowedRotations }: PieceDrawingProps) {
  // Losing the piece (while the next one loads, or when none comes) drops the edits too.
  const onDirtyRef = useRef(onDirty);
  onDirtyRef.current = onDirty;
  useEffect(() => {
    if (!piece) onDirtyRef.current?.(false);
  }, [piece]);
  if (!piece) return <EmptyDrawing />;
  const settings = settings_of(task);
  const options = options_of(settings);
  const unit = unit_of(settings);
  if (task.kind === '2d') {
    const factor = unit_factor(unit);
    return (
      <SheetDrawing
        key={drawing_key(piece)}
        piece={piece}
        gap={option_number(options, 'partGap') * factor}
        margin={option_number(options, 'edgeMargin') * factor}
        editable={editable}
        onApply={onApply}
        onDirty={onDirty}
        allowedRotations={allowedRotations}
      />
    );
  }
  return <BarDrawing key={drawing_key(piece)} piece={piece} unit={unit} trimStart={trim_start_of(options)} />;
}

export function EmptyDrawing() {
  return (
    <div className="piece-drawing empty-drawing">
      <div className="placeholder-sheet" aria-hidden="true">
        <span />
        <span />
        <span />
        <span />
      </div>
      <h3>Your cutting plan, clearly laid out</h3>
      <p>Add parts and stock, then select Optimize to create the cutting plan. Open Results to review it.</p>
    </div>
  );
}
