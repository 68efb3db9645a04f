// Above the grids: the parts that lack usable stock, each with a way to the rows concerned.
import { memo, useState } from 'react';
import type { IssueList } from '../../lib/stockValidation/packedIssues';
import type { StockIssue } from '../../lib/stockValidation/validateStock';
import { grouped } from '../../lib/text/locale';
import './stockValidation.css';

export const ISSUES_SHOWN_FIRST = 20;

export interface StockValidationPanelProps {
  issues: IssueList;
  /** Shows the part row, or with `stock` the first stock row the issue names, in its grid. */
  onReview: (issue: StockIssue, stock: boolean) => void;
}

// Drawn again only for other issues: the workspace is drawn again on every keystroke.
export const StockValidationPanel = memo(function StockValidationPanel({ issues, onReview }: StockValidationPanelProps) {
  const [showAll, setShowAll] = useState(false);
  if (issues.length === 0) return null;
  const count = issues.length;
  const shown = showAll ? issues.slice() : issues.slice(0, ISSUES_SHOWN_FIRST);
  return (
    <section className="validation-panel" aria-label="Stock validation">
      <h2>{count === 1 ? '1 part row needs attention' : `${grouped(count)} part rows need attention`}</h2>
      <p>Review the highlighted fields. Optimization can still produce a plan for parts with usable matching stock.</p>
      <details className="fold">
        <summary>Review stock matching and capacity issues</summary>
        <ul className="validation-issues">
          {shown.map((issue) => (
            <li key={issue.partId}>
              <strong>
                {issue.partName} · {issue.title}
              </strong>
              <p>{issue.message}</p>
              <span className="validation-actions">
                <button type="button" className="button" onClick={() => onReview(issue, false)}>
                  Review part
                </button>
                {issue.stockIds.length > 0 ? (
                  <button type="button" className="button" onClick={() => onReview(issue, true)}>
                    Review stock
                  </button>
                ) : null}
              </span>
            </li>
          ))}
        </ul>
        {count > ISSUES_SHOWN_FIRST && !showAll ? (
          <button type="button" className="text-button" onClick={() => setShowAll(true)}>
            Show all {grouped(count)} issues
          </button>
        ) : null}
      </details>
    </section>
  );
});
