import { import_file, type ImportAnswer, type ImportRequest } from '../../src/lib/import/dispatch';
import { write_xlsx, type WorkbookSheet } from '../../src/lib/xlsx/xlsxWriter';

export interface ImportCase {
  name: string;
  content: string | WorkbookSheet[];
  kind?: '1d' | '2d';
  unit?: string;
  section?: ImportRequest['section'];
}

/** Runs one file through the import dispatch, as the worker does, and catches its failure text. */
export function run_import({ name, content, kind = '1d', unit = 'mm', section = 'both' }: ImportCase): ImportAnswer {
  const bytes = typeof content === 'string' ? new TextEncoder().encode(content) : write_xlsx(content);
  try {
    return import_file({ name, bytes, kind, unit, section });
  } catch (error) {
    return { error: `Error: ${(error as Error).message}` };
  }
}

/** The answer without the random ids, for comparing. */
export function summary(answer: ImportAnswer) {
  if ('error' in answer) return { error: answer.error };
  return {
    warnings: answer.warnings,
    rows: answer.rows.map(({ section, position, data }) => {
      const { id: _, ...rest } = data as { id: string };
      return { section, position, ...rest };
    }),
  };
}
