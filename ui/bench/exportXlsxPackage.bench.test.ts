import { test } from 'vitest';
import { production_package } from '../src/lib/export/productionPackage';
import { split_long_sheets, write_xlsx } from '../src/lib/xlsx/xlsxWriter';
import { big_linear_context, measure_document } from '../tests/helpers/bigLinearRun';

// Time and peak memory of the XLSX production package of a 5,000-bar result (own process per file).
test('XLSX production package of 5,000 bars', () => {
  const context = big_linear_context();
  measure_document('production package XLSX, 5,000 bars', () => write_xlsx(split_long_sheets(production_package(context))));
});
