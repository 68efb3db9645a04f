// One row of a grid: its number, its check box, its cells with the stock validation's
// marks, and the name cell's tools (issue details, end cuts, drawing, preview card).
import { memo, type ReactNode } from 'react';
import { ShapeCard } from '../../../components/drawing/ShapeCard';
import type { ShapeCardData } from '../../../lib/drawing/rowFaces';
import type { Bounds } from '../../../lib/drawing/types';
import {
  cell_display,
  is_outline_locked,
  row_name,
  type GridColumn,
} from '../../../lib/task/gridColumns';
import type { RowSection, Task, TaskRow } from '../../../records/types';

export interface RowTools {
  /** "View <badge>" for rows with drawing faces; null without. */
  drawingBadge: string | null;
  card: ShapeCardData | null;
  endCuts: boolean;
}

/** The cell being edited and where its caret goes: every text selected, or an offset. */
export interface EditingCell {
  rowId: string;
  key: string;
  selection: 'all' | number;
}

export interface GridRowProps {
  task: Pick<Task, 'kind' | 'settings'>;
  section: RowSection;
  row: TaskRow;
  number: number;
  columns: readonly GridColumn[];
  selected: boolean;
  editable: boolean;
  messages: ReadonlyMap<string, string> | undefined;
  labels: ReadonlyMap<string, string> | undefined;
  expanded: boolean;
  tools: RowTools;
  showCard: boolean;
  miterViewBox: Bounds;
  gradeList: string;
  profileList: string;
  angleList: string;
  /** The cell of this row being edited, if any. */
  editing: EditingCell | null;
  onCell: (row: TaskRow, key: string, value: string) => void;
  /** A cell shown as text took the focus: it becomes its control. */
  onEditCell: (rowId: string, key: string) => void;
  /** The control of the edited cell lost the focus. */
  onLeaveCell: (rowId: string, key: string) => void;
  onSelect: (id: string, selected: boolean) => void;
  onExpand: (id: string) => void;
  onEndCuts: (row: TaskRow) => void;
  onDrawing: (row: TaskRow) => void;
}

function distinct(messages: ReadonlyMap<string, string> | undefined): string[] {
  return messages ? [...new Set(messages.values())] : [];
}

function list_of(column: GridColumn, props: GridRowProps): string | undefined {
  if (column.kind === 'angle') return props.angleList;
  if (column.key === 'grade') return props.gradeList;
  if (column.key === 'profile') return props.profileList;
  return undefined;
}

/** Gives the control of a cell that has just become editable the focus and the caret it was asked with. */
function focus_control(element: HTMLInputElement | null, selection: EditingCell['selection']): void {
  if (!element || document.activeElement === element) return;
  element.focus({ preventScroll: true });
  if (selection === 'all') element.select();
  else element.setSelectionRange(selection, selection);
}

// A cell is drawn as its text until it takes the focus: a page of rows then lays out a
// fraction of what a control in every cell costs. The text carries the control's role,
// name and state, and the focus turns it into the control, where typing goes.
// Drawn by a plain call rather than as a component of its own: a page turn then builds one
// component per row instead of one per cell.
function cell(column: GridColumn, rowName: string, props: GridRowProps): ReactNode {
  const { row, task, section, editable, editing } = props;
  const display = cell_display(task, section, row.data, column.key);
  const message = props.messages?.get(column.key);
  const locked = !editable || is_outline_locked(row.data, column.key);
  const name = `${column.header} of ${rowName}`;
  const common = {
    'data-cell': column.key,
    'data-row-id': row.id,
    'aria-label': name,
    'aria-invalid': message ? true : undefined,
    title: display.inherited ? 'Inherited from task defaults' : undefined,
  };
  const edited = editing !== null && editing.key === column.key ? editing : null;
  const choice = column.kind === 'choice';
  const leave = () => {
    // A window that loses the focus keeps the control for when it comes back.
    if (document.hasFocus()) props.onLeaveCell(row.id, column.key);
  };
  let control: ReactNode;
  if (edited === null && !choice) {
    control = (
      <span
        {...common}
        role="textbox"
        tabIndex={0}
        className={`cell-text${display.inherited ? ' inherited' : ''}`}
        aria-readonly={locked ? true : undefined}
        data-placeholder={display.value === '' ? display.placeholder : undefined}
        onFocus={() => props.onEditCell(row.id, column.key)}
      >
        {display.value}
      </span>
    );
  } else if (choice) {
    // A choice keeps its control: its column is as wide as its longest entry, and it is
    // found in sheet tasks only.
    const choices = column.choices ?? [];
    const value = display.value;
    control = (
      <select
        {...common}
        value={value}
        disabled={locked}
        onChange={(event) => props.onCell(row, column.key, event.target.value)}
      >
        {choices.includes(value) ? null : <option value={value}>{value}</option>}
        {choices.map((entry) => (
          <option key={entry} value={entry}>
            {entry}
          </option>
        ))}
      </select>
    );
  } else {
    control = (
      <input
        {...common}
        ref={(element) => focus_control(element, edited!.selection)}
        className={display.inherited ? 'inherited' : undefined}
        // The field asks for no width of its own: the cell keeps the width its text had.
        size={1}
        value={display.value}
        placeholder={display.placeholder}
        readOnly={locked}
        inputMode={column.kind === 'number' || column.kind === 'angle' ? 'decimal' : undefined}
        list={list_of(column, props)}
        autoComplete="off"
        onBlur={leave}
        onChange={(event) => props.onCell(row, column.key, event.target.value)}
      />
    );
  }
  const issue = message ? (
    <span className="cell-issue">
      <strong>{props.labels?.get(column.key) ?? 'Needs review'}</strong>
      <small>{message}</small>
    </span>
  ) : null;
  if (column.key === 'label' || column.key === 'name') {
    // The row's tools come before its name in the order of the focus, though they are shown
    // below it: Tab goes from the name straight on to the next cell.
    const stack = (
      <div className="name-stack">
        {name_tools(props)}
        {control}
        {issue}
      </div>
    );
    return (
      <td key={column.key} className={message ? 'name-cell field-validation-error' : 'name-cell'}>
        {props.showCard && props.tools.card ? (
          <div className="name-wrap">
            <ShapeCard
              card={props.tools.card}
              miterViewBox={props.miterViewBox}
              onOpen={props.tools.drawingBadge ? () => props.onDrawing(row) : undefined}
            />
            {stack}
          </div>
        ) : (
          stack
        )}
      </td>
    );
  }
  return (
    <td key={column.key} className={message ? 'field-validation-error' : undefined}>
      {control}
      {issue}
    </td>
  );
}

function name_tools(props: GridRowProps): ReactNode {
  const { row, tools } = props;
  const flagged = props.messages !== undefined && props.messages.size > 0;
  if (!flagged && !tools.endCuts && !tools.drawingBadge) return null;
  return (
    <span className="name-tools">
      {flagged ? (
        <button type="button" className="text-button" aria-expanded={props.expanded} onClick={() => props.onExpand(row.id)}>
          {props.expanded ? 'Hide details' : 'View issue'}
        </button>
      ) : null}
      {tools.endCuts ? (
        <button type="button" className="text-button" onClick={() => props.onEndCuts(row)}>
          End cuts
        </button>
      ) : null}
      {tools.drawingBadge ? (
        <button type="button" className="text-button" onClick={() => props.onDrawing(row)}>
          View {tools.drawingBadge}
        </button>
      ) : null}
    </span>
  );
}

function GridRowView(props: GridRowProps) {
  const { row, columns } = props;
  const name = row_name(row.data);
  const flagged = props.messages !== undefined && props.messages.size > 0;
  return (
    <>
      <tr className={flagged ? 'row-validation-warning' : undefined} data-row={row.id}>
        <td className="row-number">{props.number}</td>
        <td className="row-select">
          <input
            type="checkbox"
            aria-label={`Select ${name}`}
            checked={props.selected}
            onChange={(event) => props.onSelect(row.id, event.target.checked)}
          />
        </td>
        {columns.map((column) => cell(column, name, props))}
      </tr>
      {flagged && props.expanded ? (
        <tr className="row-details">
          <td />
          <td />
          <td colSpan={columns.length}>
            <div className="row-details-text">
              <strong>{name} · Stock validation</strong>
              <ul>
                {distinct(props.messages).map((message) => (
                  <li key={message}>{message}</li>
                ))}
              </ul>
            </div>
          </td>
        </tr>
      ) : null}
    </>
  );
}

export const GridRow = memo(GridRowView);
