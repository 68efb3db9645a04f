import { test } from 'vitest';
import { shop_plan_pdf } from '../src/lib/export/pdfDocuments';
import { big_linear_context, measure_document } from '../tests/helpers/bigLinearRun';

// Time and peak memory of the shop cutting plan of a 5,000-bar result (own process per file).
test('shop cutting plan PDF of 5,000 bars', () => {
  const context = big_linear_context();
  measure_document('cutting plan PDF, 5,000 bars', () => shop_plan_pdf(context));
});
