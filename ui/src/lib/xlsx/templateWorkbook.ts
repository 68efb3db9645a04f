import { encode_zip } from '../zip/zipWriter';
import { drop_xml_forbidden } from './xml';
import { column_letters } from './xlsxWriter';
import { encode_xstring } from './xstring';

export interface TemplateSheet {
  name: string;
  headers: string[];
  rows: (string | number)[][];
}

const DECLARATION = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n';
const MAIN_NS = 'http://schemas.openxmlformats.org/spreadsheetml/2006/main';
const DOC_RELS_NS = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const PACKAGE_RELS_NS = 'http://schemas.openxmlformats.org/package/2006/relationships';

// The template's text escaping leaves the apostrophe as it is.
function escape_template_text(text: string): string {
  return drop_xml_forbidden(text).replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;').replace(/"/g, '&quot;');
}

function template_sheet_xml(sheet: TemplateSheet): string {
  const rows = [sheet.headers, ...sheet.rows].map((values, index) => {
    const rowNumber = index + 1;
    const cells = values
      .map((value, column) => {
        // Cell text keeps what XML cannot hold, as escapes; sheet names (attributes) drop it.
        const text = escape_template_text(encode_xstring(String(value)));
        return `<c r="${column_letters(column)}${rowNumber}" t="inlineStr"><is><t>${text}</t></is></c>`;
      })
      .join('');
    return `<row r="${rowNumber}">${cells}</row>`;
  });
  return `${DECLARATION}<worksheet xmlns="${MAIN_NS}"><sheetData>${rows.join('')}</sheetData></worksheet>`;
}

/** The minimal two-sheet workbook offered as the sheet-task import template ("Parts", then "Stock"). */
export function write_template_workbook(sheets: readonly [TemplateSheet, TemplateSheet]): Uint8Array {
  const [first, second] = sheets;
  const worksheetType = 'application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml';
  const contentTypes =
    `${DECLARATION}<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">` +
    '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>' +
    '<Default Extension="xml" ContentType="application/xml"/>' +
    '<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>' +
    `<Override PartName="/xl/worksheets/sheet1.xml" ContentType="${worksheetType}"/>` +
    `<Override PartName="/xl/worksheets/sheet2.xml" ContentType="${worksheetType}"/>` +
    '</Types>';
  const packageRels =
    `${DECLARATION}<Relationships xmlns="${PACKAGE_RELS_NS}">` +
    `<Relationship Id="rId1" Type="${DOC_RELS_NS}/officeDocument" Target="xl/workbook.xml"/>` +
    '</Relationships>';
  const workbook =
    `${DECLARATION}<workbook xmlns="${MAIN_NS}" xmlns:r="${DOC_RELS_NS}"><sheets>` +
    `<sheet name="${escape_template_text(first.name)}" sheetId="1" r:id="rId1"/>` +
    `<sheet name="${escape_template_text(second.name)}" sheetId="2" r:id="rId2"/>` +
    '</sheets></workbook>';
  const workbookRels =
    `${DECLARATION}<Relationships xmlns="${PACKAGE_RELS_NS}">` +
    `<Relationship Id="rId1" Type="${DOC_RELS_NS}/worksheet" Target="worksheets/sheet1.xml"/>` +
    `<Relationship Id="rId2" Type="${DOC_RELS_NS}/worksheet" Target="worksheets/sheet2.xml"/>` +
    '</Relationships>';
  return encode_zip(
    [
      { name: '[Content_Types].xml', data: contentTypes },
      { name: '_rels/.rels', data: packageRels },
      { name: 'xl/workbook.xml', data: workbook },
      { name: 'xl/_rels/workbook.xml.rels', data: workbookRels },
      { name: 'xl/worksheets/sheet1.xml', data: template_sheet_xml(first) },
      { name: 'xl/worksheets/sheet2.xml', data: template_sheet_xml(second) },
    ],
    { flags: 0, dosTime: 0, dosDate: 0 },
  );
}
