// Byte-for-byte files of the fixture runs. Run with UPDATE_GOLDENS=1 to write them anew after a
// deliberate change, then look at them (and at the PDFs rendered) before committing.
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { linear_context, sheet_settings } from '../../../src/lib/export/context';
import { labels_pdf, sheet_layout_pdf, shop_plan_pdf } from '../../../src/lib/export/pdfDocuments';
import { package_csv, production_package } from '../../../src/lib/export/productionPackage';
import { layout_svg } from '../../../src/lib/export/layoutSvg';
import { nested_dxf, placement_csv } from '../../../src/lib/export/sheetFiles';
import { summary_csv } from '../../../src/lib/export/summaryCsv';
import { FIXTURE_DIR, fixture_run } from '../../helpers/exportFixtures';

const GOLDEN_DIR = join(FIXTURE_DIR, 'golden');
const LOCALE = 'en-US';

function golden(name: string, actual: string | Uint8Array): void {
  const path = join(GOLDEN_DIR, name);
  const bytes = typeof actual === 'string' ? Buffer.from(actual, 'utf8') : Buffer.from(actual);
  if (process.env.UPDATE_GOLDENS === '1') {
    mkdirSync(GOLDEN_DIR, { recursive: true });
    writeFileSync(path, bytes);
  }
  expect(existsSync(path), `${name} has no golden file; write it with UPDATE_GOLDENS=1`).toBe(true);
  expect(Buffer.compare(readFileSync(path), bytes), `${name} differs from its golden file`).toBe(0);
}

describe('golden documents of the fixture runs', () => {
  const linear = fixture_run('linear-run');
  const context = linear_context(linear.task, linear.run, linear.result);
  const sheet = fixture_run('sheet-run');
  const settings = sheet_settings(sheet.task, sheet.run);

  test.each([
    ['production-package.csv', () => package_csv(production_package(context, { locale: LOCALE }))],
    ['summary.csv', () => summary_csv(linear.result, context.unit)],
    ['shop-plan.pdf', () => shop_plan_pdf(context)],
    ['labels.pdf', () => labels_pdf(context)],
    ['placements.csv', () => placement_csv(settings, sheet.result)],
    ['layout.svg', () => layout_svg(settings, sheet.result)],
    ['nested.dxf', () => nested_dxf(sheet.result)],
    ['sheet-layout.pdf', () => sheet_layout_pdf(sheet.task, sheet.run, sheet.result)],
  ])('%s', (name, build) => golden(name, build()));
});
