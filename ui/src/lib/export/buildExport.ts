// Which document each export format of a run produces.
import { split_long_sheets, write_xlsx } from '../xlsx/xlsxWriter';
import {
  check_sheet_exportable,
  linear_context,
  sheet_settings,
  type ExportRun,
  type ExportTask,
} from './context';
import { labels_pdf, sheet_layout_pdf, shop_plan_pdf } from './pdfDocuments';
import { package_csv, production_package } from './productionPackage';
import { layout_svg } from './layoutSvg';
import { nested_dxf, placement_csv, placement_workbook } from './sheetFiles';
import { summary_csv } from './summaryCsv';
import type { JsonObject } from './values';

export interface ExportFile {
  bytes: Uint8Array;
  extension: string;
}

export const LINEAR_FORMATS = ['pdf', 'labels', 'csv', 'xlsx', 'json', 'print'] as const;
export const SHEET_FORMATS = ['pdf', 'csv', 'xlsx', 'dxf', 'svg', 'json', 'print'] as const;

function text_file(text: string, extension: string): ExportFile {
  return { bytes: new TextEncoder().encode(text), extension };
}

export function build_export(task: ExportTask, run: ExportRun, result: JsonObject, format: string): ExportFile {
  if (format === 'json') return text_file(JSON.stringify(result, null, 2), 'json');
  if (task.kind === '1d') {
    const context = linear_context(task, run, result);
    switch (format) {
      case 'csv':
        return result.miterPlanningVersion === 1
          ? text_file(package_csv(production_package(context)), 'csv')
          : text_file(summary_csv(result, context.unit), 'csv');
      case 'xlsx': {
        const tables = production_package(context);
        return { bytes: write_xlsx(split_long_sheets(tables)), extension: 'xlsx' };
      }
      case 'labels':
        return { bytes: labels_pdf(context), extension: 'pdf' };
      default:
        return { bytes: shop_plan_pdf(context), extension: 'pdf' };
    }
  }
  check_sheet_exportable(result);
  const settings = sheet_settings(task, run);
  switch (format) {
    case 'csv':
      return text_file(placement_csv(settings, result), 'csv');
    case 'dxf':
      return text_file(nested_dxf(result), 'dxf');
    case 'svg':
      return text_file(layout_svg(settings, result), 'svg');
    case 'xlsx':
      return { bytes: placement_workbook(result), extension: 'xlsx' };
    default:
      return { bytes: sheet_layout_pdf(task, run, result), extension: 'pdf' };
  }
}
