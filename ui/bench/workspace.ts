// What the workspace benchmarks share: the rows of a large linear task, and a CSV list
// imported through the import dialog.
import { writeFile } from 'node:fs/promises';
import path from 'node:path';
import type { Page } from 'playwright-core';
import type { TaskRow } from '../src/records/types';
import type { TestHost } from '../tests/browser/harness/testhost';

export const GRADES = ['S275', 'S355', '', 'S235'];

/** A linear task's rows: a spread of lengths, grades and quantities, one stock row in 50. */
export function spread_task_rows(count: number): TaskRow[] {
  const out: TaskRow[] = [];
  for (let n = 0; n < count; n += 1) {
    const id = `r${n}`;
    const stock = n % 50 === 0;
    out.push({
      id,
      section: stock ? 'stock' : 'parts',
      position: n,
      data: stock
        ? { id, label: `Bar ${n}`, length: String(3000 + (n % 7) * 500), quantity: String(1 + (n % 5)), cost: '', grade: GRADES[n % 3] }
        : { id, label: `Part ${n + 1}`, length: String(200 + ((n * 37) % 7000)), quantity: String(1 + (n % 6)), priority: '', grade: GRADES[n % 4] },
    });
  }
  return out;
}

/** A CSV list of `count` parts of steel in the grades above, written into `dir`. */
export async function parts_csv(dir: string, count: number): Promise<string> {
  const lines = ['Label,Length (mm),Quantity,Material,Grade'];
  for (let n = 1; n <= count; n += 1) lines.push(`Part ${n},${100 + (n % 5000)},${1 + (n % 4)},Steel,${GRADES[n % 4] || 'S235'}`);
  const csv = path.join(dir, 'parts.csv');
  await writeFile(csv, `${lines.join('\n')}\n`);
  return csv;
}

/**
 * Imports a list through the open workspace's import dialog: milliseconds from choosing the
 * file to its review, and from "Add" to the dialog closed with every row saved.
 */
export async function import_through_dialog(page: Page, host: TestHost, csv: string, count: number): Promise<{ readMs: number; savedMs: number }> {
  await host.dialogs({ open: [[csv]] });
  await page.getByRole('button', { name: 'Import files' }).click();
  const dialog = page.getByRole('dialog', { name: 'Import parts & stock' });
  const chosen = Date.now();
  await dialog.getByRole('button', { name: /Choose files to import/ }).click();
  await dialog.getByText('1 file selected').waitFor({ timeout: 300_000 });
  const readMs = Date.now() - chosen;
  await dialog.getByLabel(/I have reviewed/).check();
  const saving = Date.now();
  await dialog.getByRole('button', { name: `Add ${count.toLocaleString('en-US')} items` }).click();
  await dialog.waitFor({ state: 'detached', timeout: 900_000 });
  return { readMs, savedMs: Date.now() - saving };
}

/** A page turn: milliseconds from the click to the first rows of the new page shown, and to all of its rows drawn. */
export interface PageTurn {
  shownMs: number;
  wholeMs: number;
}

/**
 * Each of `turns` page turns of the cut list (80 rows a page), from the click on "Next page"
 * to the first frame painted after the new page's first row is there, and after its last.
 */
export async function cut_list_page_turns(page: Page, turns: number): Promise<PageTurn[]> {
  const times: PageTurn[] = [];
  for (let n = 1; n <= turns; n += 1) {
    times.push(
      await page.evaluate(
        async ([first, last]) => {
          const grid = document.querySelector('[aria-label="Cut list"]')!;
          const next = grid.querySelector<HTMLButtonElement>('button[aria-label="Next page"]')!;
          const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));
          const number_of = (row: Element | undefined) => row?.querySelector('td.row-number')?.textContent;
          // A press on the button focuses it before the click, as it does for a user; the focus
          // would otherwise still be in a cell typed into before, and follow it into the new page.
          next.focus();
          const started = performance.now();
          next.click();
          while (number_of(grid.querySelector('tbody tr[data-row]') ?? undefined) !== first) {
            await new Promise((resolve) => setTimeout(resolve, 1));
          }
          await painted();
          const shownMs = performance.now() - started;
          while (number_of([...grid.querySelectorAll('tbody tr[data-row]')].at(-1)) !== last) {
            await new Promise((resolve) => setTimeout(resolve, 1));
          }
          await painted();
          return { shownMs, wholeMs: performance.now() - started };
        },
        [String(n * 80 + 1), String(n * 80 + 80)] as const,
      ),
    );
  }
  return times;
}
