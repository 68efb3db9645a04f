// The review of one list or sheet drawing inside the import dialog.
import { useMemo, useState } from 'react';
import type { DrawingImportReport, ImportItem, Point } from '../../../lib/drawing/types';
import {
  change_sheet_item,
  confirm_sheet_units,
  declared_unit,
  declared_units,
  has_undeclared_rows,
  list_unit_mode,
  NO_UNITS_DECLARED,
  type ChosenFile,
} from '../../../lib/importDialog/importFiles';
import { UnitSelect } from './UnitSelect';

export const ROWS_SHOWN = 10;
export const CONTOURS_PER_PAGE = 12;

// ---- lists of a linear task ------------------------------------------------------------

export interface ListReviewProps {
  file: ChosenFile;
  mode: string;
  taskUnit: string;
  onListUnit: (unit: string) => void;
}

function text_of(value: unknown): string {
  return value === undefined || value === null ? '' : String(value);
}

export function ListReview({ file, mode, taskUnit, onListUnit }: ListReviewProps) {
  const unit = list_unit_mode(file, mode);
  const { undeclared, issues, angles, declared } = useMemo(() => {
    const distinct = new Set<string>();
    for (const row of file.rows) {
      const issue = text_of(row.data.sourceLengthUnitIssue);
      if (issue !== '' && issue !== NO_UNITS_DECLARED) distinct.add(issue);
    }
    return {
      undeclared: has_undeclared_rows(file, mode),
      issues: [...distinct],
      angles: file.rows.some((row) => row.data.leftAngleDeg !== undefined || row.data.rightAngleDeg !== undefined),
      declared: declared_units(file),
    };
  }, [file, mode]);
  const rows = file.rows.slice(0, ROWS_SHOWN);
  return (
    <div className="list-review">
      <label className="inline-field">
        List units for {file.name}{' '}
        <UnitSelect value={unit} onChange={onListUnit} autoLabel="Auto — use declared units" />
      </label>
      {undeclared ? (
        <p className="review-warning">
          Units unknown or conflicting — confirm the source units.{' '}
          <button type="button" className="button" onClick={() => onListUnit(taskUnit)}>
            Confirm {taskUnit}
          </button>
        </p>
      ) : (
        <p className="muted-text">
          {unit === 'auto' ? `Auto → ${declared.join(', ')} · declared in the list` : `Source: ${unit}`} · Converted to{' '}
          {taskUnit} when added.
        </p>
      )}
      {issues.length > 0 ? <p className="review-error">{issues.join(' ')}</p> : null}
      <div className="review-table">
        <table>
          <thead>
            <tr>
              <th scope="col">Type</th>
              <th scope="col">Name</th>
              <th scope="col">Source length</th>
              <th scope="col">Source unit</th>
              <th scope="col">Quantity</th>
              {angles ? (
                <>
                  <th scope="col">Left end °</th>
                  <th scope="col">Right end °</th>
                  <th scope="col">Cut-plane width</th>
                </>
              ) : null}
            </tr>
          </thead>
          <tbody>
            {rows.map((row) => (
              <tr key={row.id}>
                <td>{row.section}</td>
                <td>{text_of(row.data.label)}</td>
                <td>{text_of(row.data.length)}</td>
                <td>{unit === 'auto' ? (declared_unit(row.data.sourceLengthUnit) ?? 'Unknown') : unit}</td>
                <td>{text_of(row.data.quantity).trim() === '' ? 'Unlimited' : text_of(row.data.quantity)}</td>
                {angles ? (
                  <>
                    <td>{text_of(row.data.leftAngleDeg) || '0'}</td>
                    <td>{text_of(row.data.rightAngleDeg) || '0'}</td>
                    <td>{text_of(row.data.profileWidth)}</td>
                  </>
                ) : null}
              </tr>
            ))}
          </tbody>
        </table>
      </div>
      {file.rows.length > ROWS_SHOWN ? (
        <p className="muted-text">
          Showing the first {ROWS_SHOWN} of {file.rows.length.toLocaleString()} rows.
        </p>
      ) : null}
    </div>
  );
}

// ---- sheet drawings --------------------------------------------------------------------

export interface SheetDrawingReviewProps {
  report: DrawingImportReport;
  onChange: (report: DrawingImportReport) => void;
}

const two = (value: number) => value.toLocaleString(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

/** The outline drawn with its holes cut out, y upwards as in the drawing. */
function contour_path(item: ImportItem): string {
  const height = item.heightMm;
  const ring = (points: Point[]) => points.map((p, i) => `${i === 0 ? 'M' : 'L'} ${p.x} ${height - p.y}`).join(' ') + ' Z';
  const geometry = item.collisionGeometryMm;
  return [ring(geometry.outer), ...geometry.holes.map(ring)].join(' ');
}

function ContourCard({ item, report, onChange }: { item: ImportItem; report: DrawingImportReport; onChange: SheetDrawingReviewProps['onChange'] }) {
  const included = item.role !== 'ignore';
  const awaiting = report.unitStatus === 'requires_confirmation';
  return (
    <li className="contour-card">
      <svg
        viewBox={`-5 -5 ${item.widthMm + 10} ${item.heightMm + 10}`}
        role="img"
        aria-label={`Outline of ${item.name}`}
        preserveAspectRatio="xMidYMid meet"
      >
        <path d={contour_path(item)} fillRule="evenodd" vectorEffect="non-scaling-stroke" />
      </svg>
      <div className="contour-text">
        <strong>{item.name}</strong>
        <span className="muted-text">
          {two(item.widthMm)} × {two(item.heightMm)} mm · {item.collisionGeometryMm.holes.length} holes
        </span>
        <label className="check-line">
          <input
            type="checkbox"
            checked={included}
            onChange={(event) => onChange(change_sheet_item(report, item.id, { role: event.target.checked ? report.defaultRole : 'ignore' }))}
          />{' '}
          Include this contour
        </label>
        {item.issues.length > 0 ? (
          <ul className="contour-issues">
            {item.issues.map((issue, index) => (
              <li key={index} className={issue.severity === 'error' ? 'review-error' : undefined}>
                {issue.message}
              </li>
            ))}
          </ul>
        ) : null}
        {included && item.status === 'needs_review' ? (
          <button
            type="button"
            className="button"
            disabled={awaiting}
            onClick={() => onChange(change_sheet_item(report, item.id, { reviewAccepted: true }))}
          >
            Accept reviewed geometry
          </button>
        ) : null}
        {item.status === 'unsupported' ? (
          <p className="review-error">Unsupported contour — correct the drawing or exclude it.</p>
        ) : null}
      </div>
    </li>
  );
}

export function SheetDrawingReview({ report, onChange }: SheetDrawingReviewProps) {
  const [offset, setOffset] = useState(0);
  const count = report.items.length;
  const start = Math.min(offset, Math.max(0, Math.floor((count - 1) / CONTOURS_PER_PAGE) * CONTOURS_PER_PAGE));
  const awaiting = report.unitStatus === 'requires_confirmation';
  return (
    <div className="sheet-review">
      {report.unitStatus === 'declared' ? (
        <p className="muted-text">
          Auto → {report.interpretedUnit} · {report.sourceFormat === 'dxf' ? 'DXF header' : 'DSTV format'}
        </p>
      ) : (
        <div className="unit-bar">
          <label>
            Drawing units{' '}
            <UnitSelect value={report.interpretedUnit} disabled={!awaiting} onChange={(unit) => onChange(confirm_sheet_units(report, unit))} />
          </label>
          {awaiting ? (
            <button type="button" className="button" onClick={() => onChange(confirm_sheet_units(report, report.interpretedUnit))}>
              Confirm {report.interpretedUnit}
            </button>
          ) : null}
        </div>
      )}
      <ul className="contour-list">
        {report.items.slice(start, start + CONTOURS_PER_PAGE).map((item) => (
          <ContourCard key={item.id} item={item} report={report} onChange={onChange} />
        ))}
      </ul>
      {count > CONTOURS_PER_PAGE ? (
        <div className="review-pager">
          <button type="button" className="button" disabled={start === 0} onClick={() => setOffset(Math.max(0, start - CONTOURS_PER_PAGE))}>
            Previous contours
          </button>
          <span>
            {start + 1}–{Math.min(start + CONTOURS_PER_PAGE, count)} of {count}
          </span>
          <button
            type="button"
            className="button"
            disabled={start + CONTOURS_PER_PAGE >= count}
            onClick={() => setOffset(start + CONTOURS_PER_PAGE)}
          >
            Next contours
          </button>
        </div>
      ) : null}
    </div>
  );
}
