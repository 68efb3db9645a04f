import { execFileSync } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { describe, expect, test } from 'vitest';
import { linear_context } from '../../../src/lib/export/context';
import { NO_LABELS, labels_pdf, sheet_layout_pdf, shop_plan_pdf } from '../../../src/lib/export/pdfDocuments';
import { NO_PAGES, new_page, pdf_string, write_pdf } from '../../../src/lib/export/pdfWriter';
import type { JsonObject } from '../../../src/lib/export/values';
import { copy, fixture_run } from '../../helpers/exportFixtures';
import { temp_dir } from '../../helpers/tempDirs';

const latin1 = (bytes: Uint8Array) => Buffer.from(bytes).toString('latin1');

function with_tool(bytes: Uint8Array, tool: string, args: string[]): string {
  const dir = temp_dir('trevamorix-pdf');
  const path = join(dir, 'doc.pdf');
  writeFileSync(path, bytes);
  return execFileSync(tool, [...args, path, ...(tool === '/usr/bin/pdftotext' ? ['-'] : [])], { encoding: 'utf8' });
}

const page_count = (bytes: Uint8Array) => Number(/Pages:\s+(\d+)/.exec(with_tool(bytes, '/usr/bin/pdfinfo', []))![1]);

function linear_with_cuts(count: number) {
  const linear = fixture_run('linear-run');
  const result = copy(linear.result);
  const cuts = Array.from({ length: count }, (_, i) => ({ sourceCutId: `p${i}`, label: `Part ${i + 1}`, length: 100 }));
  result.plans = [{ stockInstanceId: 'S-1', stockLabel: 'Bar', stockLength: 6000, usableLength: 6000, cuts, kerfLoss: 0, trimLoss: 0, waste: 0, wasteClass: 'none' }];
  result.unplacedCuts = [];
  delete result.miterPlanningVersion;
  result.summary = { ...(result.summary as JsonObject), totalCuts: count, totalUnplacedCuts: 0 };
  return linear_context(linear.task, linear.run, result);
}

describe('PDF writer', () => {
  test('cross-reference offsets point at their objects and qpdf finds the file sound', () => {
    const page = new_page();
    page.texts.push({ x: 10, y: 20, text: 'Träger (left) \\ 50 × 5 Ø 40 – “ok” 10°' });
    page.rects.push({ x: 0, y: 0, width: Number.NaN, height: Infinity });
    page.paths.push({ rings: [[{ x: 0, y: 0 }, { x: -Infinity, y: 1e300 }, { x: 1, y: 2 }]] });
    const bytes = write_pdf(595, 842, [page, new_page()]);
    const text = latin1(bytes);
    const xref = Number(/startxref\n(\d+)\n%%EOF$/.exec(text)![1]);
    expect(text.slice(xref, xref + 4)).toBe('xref');
    const entries = text.slice(xref).split('\n').slice(3, 3 + 8);
    entries.forEach((entry, index) => {
      expect(entry).toMatch(/^\d{10} 00000 n $/);
      expect(text.slice(Number(entry.slice(0, 10))).startsWith(`${index + 1} 0 obj\n`)).toBe(true);
    });
    expect(text).not.toMatch(/NaN|Infinity|e\+/);
    expect(text).toContain('/BaseFont /Helvetica /Encoding /WinAnsiEncoding');
    expect(text).toContain('/BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding');
    expect(with_tool(bytes, '/usr/bin/qpdf', ['--check'])).toContain('No syntax or stream encoding errors found');
    expect(with_tool(bytes, '/usr/bin/pdftotext', [])).toContain('Träger (left) \\ 50 × 5 Ø 40 – “ok” 10°');
  });

  test.each([
    ['Träger', 'Tr\\344ger'],
    ['(a)\\b', '\\(a\\)\\\\b'],
    ['ő ŵ', 'o w'],
    ['钢梁', '??'],
    ['tab\there', 'tab?here'],
  ])('%s is written as %s', (text, written) => {
    expect(pdf_string(text)).toBe(written);
  });

  test('no page is refused', () => {
    expect(() => write_pdf(595, 842, [])).toThrow(NO_PAGES);
  });
});

describe('shop documents', () => {
  test('the cutting plan prints its bars, the workshop texts and the unplaced pieces', () => {
    const linear = fixture_run('linear-run');
    const text = with_tool(shop_plan_pdf(linear_context(linear.task, linear.run, linear.result)), '/usr/bin/pdftotext', []);
    for (const expected of ['BAR 0001', 'BAR 0002', 'Träger', 'Flat 50 × 5 mm', 'UNPLACED PIECES - DO NOT RELEASE JOB AS COMPLETE', 'Left 45 deg /']) {
      expect(text).toContain(expected);
    }
  });

  test('a bar that would start below the break moves to a new page before its BAR line', () => {
    const context = linear_with_cuts(1);
    const plans = Array.from({ length: 30 }, (_, i) => ({ ...(context.result.plans as JsonObject[])[0], stockInstanceId: `S-${i}` }));
    context.result.plans = plans;
    context.result.summary = { ...(context.result.summary as JsonObject), totalCuts: 30 };
    const text = latin1(shop_plan_pdf(context));
    const pages = text.split('/Type /Page /').length - 1;
    expect(pages).toBeGreaterThan(1);
    // Every BAR line stands at y ≤ 515 from the top, i.e. at or above 595 − 515 = 80 in PDF space.
    const ys = [...text.matchAll(/Tf [\d.]+ ([\d.]+) Td \(BAR /g)].map((match) => Number(match[1]));
    expect(ys).toHaveLength(30);
    for (const y of ys) expect(y).toBeGreaterThanOrEqual(80);
  });

  test('11 pieces give two label pages, the second holding one label at the top left', () => {
    const bytes = labels_pdf(linear_with_cuts(11));
    expect(page_count(bytes)).toBe(2);
    const contents = [...latin1(bytes).matchAll(/\nstream\n([\s\S]*?)\nendstream/g)].map((match) => match[1]!);
    expect(contents[1]!.match(/ re S Q/g)).toHaveLength(1);
    expect(contents[1]).toContain('q 0.6 w 0.7 G 24 665.6 269.5 152.4 re S Q');
    expect(with_tool(bytes, '/usr/bin/qpdf', ['--check'])).toContain('No syntax or stream encoding errors found');
  });

  test('no placed piece means no labels', () => {
    expect(() => labels_pdf(linear_with_cuts(0))).toThrow(NO_LABELS);
  });

  test('a sheet of 35 placements gives one drawing page and two list pages', () => {
    const sheet = fixture_run('sheet-run');
    const result = copy(sheet.result);
    const first = (result.sheets as JsonObject[])[0]!;
    const template = (first.placements as JsonObject[])[0]!;
    first.placements = Array.from({ length: 35 }, (_, i) => ({ ...template, partInstanceId: `P-${i}`, partName: `Plate ${i + 1}` }));
    result.sheets = [first];
    const bytes = sheet_layout_pdf(sheet.task, sheet.run, result);
    expect(page_count(bytes)).toBe(3);
    const text = with_tool(bytes, '/usr/bin/pdftotext', []);
    expect(text).toContain('35. Plate 35');
    expect(text).toContain('Utilization 25.0% | 2026-03-05');
  });

  test('a sheet of zero size still writes finite numbers', () => {
    const sheet = fixture_run('sheet-run');
    const result = copy(sheet.result);
    (result.sheets as JsonObject[])[0]!.width = 0;
    expect(latin1(sheet_layout_pdf(sheet.task, sheet.run, result))).not.toMatch(/NaN|Infinity/);
  });
});
