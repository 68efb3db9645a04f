// The review table of a member drawing (or of several DSTV member files together): drawing
// units, layers, which members are kept, their names, cut lengths, quantities, grades and
// profiles, and a closer look at one member with its drawing.
import { useState } from 'react';
import { DrawingViewer } from '../../../components/drawing/DrawingViewer';
import type { LengthBasis, LinearDrawingReport, MemberItem } from '../../../lib/drawing/types';
import {
  add_member,
  choose_basis,
  choose_unit_mode,
  confirm_member_unit,
  edit_member,
  has_valid_length,
  has_valid_quantity,
  include_layer,
  manual_member,
  member_layers,
  needs_entered_length,
  type_length,
} from '../../../lib/memberReview/memberReview';
import { Nc1PreviewPanel } from './Nc1PreviewPanel';
import { UnitSelect } from './UnitSelect';

export const MEMBERS_PER_PAGE = 12;

export interface MemberDrawingReviewProps {
  report: LinearDrawingReport;
  /** Further DSTV files reviewed in the same table. */
  related?: readonly LinearDrawingReport[];
  /** The changed report, and which one: 0 for `report`, n for the n-th related report. */
  onChange: (report: LinearDrawingReport, which: number) => void;
  disabled: boolean;
}

interface Entry {
  item: MemberItem;
  which: number;
  /** Counted over every member of the table, from 1. */
  number: number;
}

const BASIS_LABELS: Record<LengthBasis, string> = {
  longest: 'Longer X/Y span',
  x: 'X span',
  y: 'Y span',
  line: 'Straight line length',
  header: 'DSTV member length',
  manual: 'Entered cut length',
};

function basis_choices(item: MemberItem): LengthBasis[] {
  const choices: LengthBasis[] = [];
  if (item.widthMm !== undefined && item.heightMm !== undefined) choices.push('longest', 'x', 'y');
  if (item.lineLengthMm !== undefined) choices.push('line');
  if (item.headerLengthsMm && item.headerLengthsMm.length > 0) choices.push('header');
  choices.push('manual');
  if (!choices.includes(item.basis)) choices.unshift(item.basis);
  return choices;
}

const two = (value: number | undefined) =>
  value === undefined ? '—' : value.toLocaleString(undefined, { minimumFractionDigits: 2, maximumFractionDigits: 2 });

function unit_mode_of(report: LinearDrawingReport): string {
  if (report.unitMode) return report.unitMode;
  return report.unitStatus === 'confirmed' ? report.interpretedUnit : 'auto';
}

export function MemberDrawingReview({ report, related = [], onChange, disabled }: MemberDrawingReviewProps) {
  const [offset, setOffset] = useState(0);
  const [showExcluded, setShowExcluded] = useState(false);
  const [selectedId, setSelectedId] = useState<string | null>(null);

  const reports = [report, ...related];
  const entries: Entry[] = [];
  reports.forEach((owner, which) => {
    for (const item of owner.items) entries.push({ item, which, number: entries.length + 1 });
  });
  const excluded = entries.filter((entry) => !entry.item.included).length;
  const shown = showExcluded ? entries : entries.filter((entry) => entry.item.included);
  const lastPage = Math.max(0, Math.floor((shown.length - 1) / MEMBERS_PER_PAGE) * MEMBERS_PER_PAGE);
  const start = Math.min(offset, lastPage);
  const pageEntries = shown.slice(start, start + MEMBERS_PER_PAGE);
  const selected = entries.find((entry) => entry.item.id === selectedId) ?? null;

  // The unit bar and the layers act on the report of the selected member, else the first.
  const which = selected?.which ?? 0;
  const active = reports[which]!;
  const change = (owner: number, next: LinearDrawingReport) => onChange(next, owner);
  const awaitingUnits = (entry: Entry) => reports[entry.which]!.unitStatus === 'requires_confirmation';

  const layers = member_layers(active);
  const add_manual = () => {
    const item = manual_member(active);
    change(which, add_member(active, item));
    // Appended to its report, it follows the members shown of that report and those before it.
    const position = shown.filter((entry) => entry.which <= which).length;
    setOffset(Math.floor(position / MEMBERS_PER_PAGE) * MEMBERS_PER_PAGE);
    setSelectedId(item.id);
  };

  const shownIssues = pageEntries.filter((entry) => entry.item.included);
  const brokenRules = shownIssues.some(
    ({ item }) => item.name.trim() === '' || !has_valid_length(item) || !has_valid_quantity(item),
  );
  const needsLength = shownIssues.some((entry) => needs_entered_length(reports[entry.which]!, entry.item));

  return (
    <fieldset className="member-review" disabled={disabled}>
      <div className="unit-bar">
        {active.sourceFormat === 'dstv' ? (
          <span>Auto → mm · DSTV format</span>
        ) : (
          <>
            <label>
              Drawing units{' '}
              <UnitSelect
                value={unit_mode_of(active)}
                autoLabel={active.detectedUnit ? `Auto → ${active.detectedUnit}` : 'Auto — units unknown'}
                onChange={(mode) => change(which, choose_unit_mode(active, mode))}
              />
            </label>
            {active.unitStatus === 'requires_confirmation' ? (
              <button type="button" className="button" onClick={() => change(which, confirm_member_unit(active))}>
                Confirm {active.interpretedUnit}
              </button>
            ) : null}
            <small className={active.unitStatus === 'requires_confirmation' ? 'review-warning' : 'muted-text'}>
              {active.unitStatus === 'requires_confirmation'
                ? 'Units unknown — confirm the source units to continue.'
                : 'Cut lengths are shown in mm and converted to the task’s units when added.'}
            </small>
          </>
        )}
      </div>

      {active.requiresManualLength ? (
        <p className="review-warning">
          This drawing has unfilled dimensions. Enter a verified cut length manually; its drawing spans cannot establish
          the required blank length.
        </p>
      ) : null}

      {active.sourceFormat === 'dxf' ? (
        <div className="member-tools">
          <details className="fold">
            <summary>Drawing layers ({layers.length})</summary>
            <ul className="layer-list">
              {layers.map((layer) => (
                <li key={layer.layer}>
                  <label>
                    <input
                      type="checkbox"
                      checked={layer.included === layer.total}
                      onChange={(event) => {
                        change(which, include_layer(active, layer.layer, event.target.checked));
                        setOffset(0);
                      }}
                    />{' '}
                    {layer.layer} ({layer.included}/{layer.total} included)
                  </label>
                </li>
              ))}
            </ul>
          </details>
          <button type="button" className="button" onClick={add_manual}>
            Add member with known cut length
          </button>
        </div>
      ) : null}

      {excluded > 0 ? (
        <label className="check-line">
          <input
            type="checkbox"
            checked={showExcluded}
            onChange={(event) => {
              setShowExcluded(event.target.checked);
              setOffset(0);
            }}
          />{' '}
          Show excluded drawing items ({excluded})
        </label>
      ) : null}

      {shown.length === 0 ? (
        <p className="muted-text">
          No members are selected. Add a member with a known cut length, or review the excluded drawing layers.
        </p>
      ) : (
        <div className="review-table">
          <table>
            <thead>
              <tr>
                <th scope="col">Include</th>
                <th scope="col">Member</th>
                <th scope="col">Cut length (mm)</th>
                <th scope="col">Quantity</th>
                <th scope="col">Grade</th>
                <th scope="col">Profile / section</th>
                <th scope="col">Review</th>
              </tr>
            </thead>
            <tbody>
              {pageEntries.map((entry) => {
                const { item, number } = entry;
                const owner = reports[entry.which]!;
                const edit = (fields: Parameters<typeof edit_member>[2]) => change(entry.which, edit_member(owner, item.id, fields));
                const lengthLocked = awaitingUnits(entry) || needs_entered_length(owner, item);
                return (
                  <tr key={item.id} className={selectedId === item.id ? 'selected' : undefined}>
                    <td>
                      <input
                        type="checkbox"
                        aria-label={`Include member ${number}`}
                        checked={item.included}
                        onChange={(event) => edit({ included: event.target.checked })}
                      />
                    </td>
                    <td>
                      <input aria-label={`Name of member ${number}`} value={item.name} onChange={(event) => edit({ name: event.target.value })} />
                    </td>
                    <td>
                      <input
                        type="number"
                        step="any"
                        aria-label={`Cut length of member ${number}`}
                        aria-invalid={item.included && !has_valid_length(item) ? true : undefined}
                        value={item.lengthMm}
                        disabled={lengthLocked}
                        onChange={(event) => change(entry.which, type_length(owner, item.id, event.target.value))}
                      />
                    </td>
                    <td>
                      <input
                        aria-label={`Quantity of member ${number}`}
                        aria-invalid={!has_valid_quantity(item) ? true : undefined}
                        inputMode="numeric"
                        value={item.quantity}
                        onChange={(event) => edit({ quantity: event.target.value })}
                      />
                    </td>
                    <td>
                      <input
                        aria-label={`Grade of member ${number}`}
                        placeholder="Task default"
                        value={item.grade ?? ''}
                        onChange={(event) => edit({ grade: event.target.value })}
                      />
                    </td>
                    <td>
                      <input
                        aria-label={`Profile / section of member ${number}`}
                        placeholder="Task default"
                        value={item.profile ?? ''}
                        onChange={(event) => edit({ profile: event.target.value })}
                      />
                    </td>
                    <td>
                      <button
                        type="button"
                        className="text-button"
                        aria-pressed={selectedId === item.id}
                        onClick={() => setSelectedId(selectedId === item.id ? null : item.id)}
                      >
                        Preview &amp; details
                      </button>
                    </td>
                  </tr>
                );
              })}
            </tbody>
          </table>
        </div>
      )}

      {brokenRules ? <p className="review-error">Enter a name, positive cut length, and whole quantity of at least 1.</p> : null}
      {needsLength ? (
        <p className="review-error">
          Drawing geometry cannot establish a cut length. Open Preview &amp; details and select Entered cut length, or
          exclude the item.
        </p>
      ) : null}

      {shown.length > MEMBERS_PER_PAGE ? (
        <div className="review-pager">
          <button type="button" className="button" disabled={start === 0} onClick={() => setOffset(Math.max(0, start - MEMBERS_PER_PAGE))}>
            Previous members
          </button>
          <span>
            {start + 1}–{Math.min(start + MEMBERS_PER_PAGE, shown.length)} of {shown.length}
          </span>
          <button
            type="button"
            className="button"
            disabled={start + MEMBERS_PER_PAGE >= shown.length}
            onClick={() => setOffset(start + MEMBERS_PER_PAGE)}
          >
            Next members
          </button>
        </div>
      ) : null}

      {selected ? <MemberDetails entry={selected} report={reports[selected.which]!} onChange={(next) => change(selected.which, next)} onClose={() => setSelectedId(null)} /> : null}
    </fieldset>
  );
}

interface MemberDetailsProps {
  entry: Entry;
  report: LinearDrawingReport;
  onChange: (report: LinearDrawingReport) => void;
  onClose: () => void;
}

function MemberDetails({ entry, report, onChange, onClose }: MemberDetailsProps) {
  const { item } = entry;
  const dxf = report.sourceFormat === 'dxf';
  return (
    <section className="member-details" aria-label={`Details of ${item.name || `member ${entry.number}`}`}>
      <div className="member-details-head">
        <h3>{item.name}</h3>
        <button type="button" className="button" onClick={onClose}>
          Close preview
        </button>
      </div>
      <p className="muted-text">Source: {report.fileName}</p>
      <details className="fold" open={dxf}>
        <summary>Cut length source &amp; notes</summary>
        <label className="basis-choice">
          Length source{' '}
          <select
            value={item.basis}
            disabled={report.unitStatus === 'requires_confirmation'}
            onChange={(event) => onChange(choose_basis(report, item.id, event.target.value as LengthBasis))}
          >
            {basis_choices(item).map((basis) => (
              <option key={basis} value={basis}>
                {BASIS_LABELS[basis]}
              </option>
            ))}
          </select>
        </label>
        {item.widthMm !== undefined || item.heightMm !== undefined ? (
          <p>
            X span: {two(item.widthMm)} mm · Y span: {two(item.heightMm)} mm
          </p>
        ) : null}
        {item.layerName !== undefined ? <p>Layer: {item.layerName}</p> : null}
        {item.notes.length > 0 ? (
          <ul>
            {item.notes.map((note) => (
              <li key={note}>{note}</li>
            ))}
          </ul>
        ) : null}
      </details>
      {dxf && report.preview ? <DrawingViewer drawing={report.preview} name={report.fileName} /> : null}
      {!dxf ? <Nc1PreviewPanel preview={report.nc1Preview} fileName={report.fileName} headerLengths={item.headerLengthsMm} /> : null}
    </section>
  );
}
