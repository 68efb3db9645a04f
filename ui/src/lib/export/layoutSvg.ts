// The layout of a sheet task as one SVG drawing: the sheets stacked top to bottom with their
// parts labelled and the largest reusable remnant of each sheet marked. Each sheet is drawn
// with y up, its origin at the lower left of its drawing area, as the machine cuts it.
import { remnant_candidate } from '../layout/remnant';
import { drawn_y } from '../layout/sheetView';
import { drop_xml_forbidden } from '../xlsx/xml';
import type { LayoutResult } from '../layout/layoutCheck';
import { as_list, as_number, as_object, fixed, grouped_en, id_token, value_text, type JsonObject } from './values';

const SVG_NS = 'http://www.w3.org/2000/svg';
const SHEET_SPACING = 50;
/** Layouts with more parts than this get no remnant search, which keeps the export bounded. */
export const REMNANT_PLACEMENT_LIMIT = 300;

/** XML text of user data: the characters XML 1.0 forbids are dropped, & < > " escaped. */
export function svg_text(text: string): string {
  return drop_xml_forbidden(text)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

/** Font size that fits a text into a width, at most `cap` and 18. */
export function fit(text: string, width: number, cap: number): number {
  const size = Math.min(cap, 18, width / Math.max(1, 0.62 * [...text].length));
  return Number.isFinite(size) ? size : 0;
}

/** "1.25 m2" from a square metre on, else "850,000 mm2". */
export function area_text(area: number): string {
  if (!Number.isFinite(area)) return '0 mm2';
  if (area >= 1_000_000) return `${(area / 1_000_000).toFixed(2)} m2`;
  return `${grouped_en(Math.round(area))} mm2`;
}

function finite(value: unknown): number {
  const number = as_number(value);
  return Number.isFinite(number) ? number : 0;
}

/** Contours on a sheet `height` high whose drawing area starts `top` from the document's top. */
function path_data(contours: readonly unknown[], top: number, height: number): string {
  return contours
    .map(as_list)
    .filter((contour) => contour.length > 0)
    .map((contour) =>
      contour
        .map((value, i) => {
          const p = as_object(value);
          return `${i === 0 ? 'M' : ' L'}${fixed(as_number(p.x), 3)} ${fixed(top + drawn_y(as_number(p.y), height), 3)}`;
        })
        .join('') + ' Z',
    )
    .join(' ');
}

function centred_text(x: number, y: number, size: number, weight: number, colour: string, text: string, extra = ''): string {
  return (
    `<text x="${fixed(x, 3)}" y="${fixed(y, 3)}" font-family="Arial" font-size="${fixed(size, 2)}" font-weight="${weight}" ` +
    `fill="${colour}" text-anchor="middle" dominant-baseline="middle"${extra}>${svg_text(text)}</text>`
  );
}

export function layout_svg(settings: JsonObject, result: JsonObject): string {
  const jobName = value_text(settings.jobName);
  const summary = as_object(result.summary);
  const sheets = as_list(result.sheets).map(as_object);
  const placementCount = sheets.reduce((sum, sheet) => sum + as_list(sheet.placements).length, 0);
  const withRemnants = placementCount <= REMNANT_PLACEMENT_LIMIT;

  interface Laid {
    sheet: JsonObject;
    title: string;
    f: number;
    top: number;
  }
  const laid: Laid[] = [];
  let total = 0;
  let widest = 0;
  sheets.forEach((sheet, index) => {
    const width = finite(sheet.width);
    const height = finite(sheet.height);
    const count = as_list(sheet.placements).length;
    const utilization = fixed(as_number(sheet.utilizationPercent), 1);
    const leftover = area_text(as_number(sheet.estimatedLeftoverArea));
    const title = `${value_text(sheet.sheetInstanceId)} · ${value_text(sheet.sheetName)} · ${count} parts · ${utilization}% used · ${leftover} leftover`;
    const f = Math.max(3, fit(title, width - 10, 18));
    if (index > 0) total += SHEET_SPACING;
    laid.push({ sheet, title, f, top: total });
    total += f + 10 + height;
    widest = Math.max(widest, width);
  });
  const W = Math.max(1, widest);
  const T = Math.max(1, total);
  const label = `${jobName} nested layout`;
  const lines: string[] = [
    '<?xml version="1.0" encoding="UTF-8"?>',
    `<svg xmlns="${SVG_NS}" viewBox="0 0 ${String(W)} ${String(T)}" width="${String(W)}mm" height="${String(T)}mm" role="img" aria-label="${svg_text(label)}">`,
    `<title>${svg_text(label)}</title>`,
    `<desc>${svg_text(
      `${value_text(summary.placedParts)} placed parts on ${value_text(summary.sheetsUsed)} sheets at ${fixed(as_number(summary.utilizationPercent), 1)}% utilization. Green dashed areas are reusable remnant candidates.`,
    )}</desc>`,
  ];
  laid.forEach(({ sheet, title, f, top }, index) => {
    const shift = top + f + 10;
    const height = finite(sheet.height);
    const placements = as_list(sheet.placements).map(as_object);
    const utilization = as_number(sheet.utilizationPercent);
    const parts: string[] = [];
    parts.push(
      `<g id="sheet-${id_token(sheet.sheetInstanceId)}" data-sheet-index="${index + 1}" data-utilization-percent="${fixed(utilization, 2)}" ` +
        `aria-label="${svg_text(
          `${value_text(sheet.sheetInstanceId)} | ${value_text(sheet.sheetName)} | ${placements.length} parts | ${fixed(utilization, 1)}% used | ${area_text(as_number(sheet.estimatedLeftoverArea))} leftover`,
        )}">`,
    );
    parts.push(
      `<text x="5" y="${fixed(top + f, 3)}" font-family="Arial" font-weight="700" fill="#0f172a" font-size="${fixed(f, 2)}">` +
        `${svg_text(title).replace(/·/g, '&#183;')}</text>`,
    );
    const geometry = as_object(sheet.geometry);
    parts.push(
      `<path d="${path_data([geometry.outer, ...as_list(geometry.holes)], shift, height)}" fill="#f8fafc" fill-rule="evenodd" stroke="#334155" stroke-width="1">` +
        `<title>${svg_text(`${value_text(sheet.sheetInstanceId)} ${value_text(sheet.sheetName)}`)}</title></path>`,
    );
    if (withRemnants) {
      const candidate = remnant_candidate(result as LayoutResult, sheet as never);
      if (candidate) {
        const { widthMm, heightMm } = candidate;
        const remnantLabel = `${Math.round(widthMm)} x ${Math.round(heightMm)} mm reusable`;
        parts.push(
          `<path d="${path_data([candidate.geometryMm.outer], shift, height)}" fill="#dcfce7" fill-opacity="0.72" stroke="#15803d" stroke-width="1.25" stroke-dasharray="8 5">` +
            `<title>${svg_text(`Reusable remnant candidate: ${remnantLabel}, ${area_text(candidate.areaMm2)}`)}</title></path>`,
        );
        const size = fit(remnantLabel, 0.88 * widthMm, 0.16 * heightMm);
        if (size >= 6) {
          const [a, , c] = candidate.geometryMm.outer;
          parts.push(centred_text((a!.x + c!.x) / 2, shift + drawn_y((a!.y + c!.y) / 2, height), size, 700, '#166534', remnantLabel));
        }
      }
    }
    for (const placement of placements) {
      parts.push(
        `<path d="${path_data([placement.outer, ...as_list(placement.holes)], shift, height)}" fill="#bfdbfe" fill-rule="evenodd" stroke="#1d4ed8" stroke-width="0.75">` +
          `<title>${svg_text(`${value_text(placement.partInstanceId)} ${value_text(placement.partName)}`)}</title></path>`,
      );
      const bounds = as_object(placement.bounds);
      const minX = finite(bounds.minX);
      const maxX = finite(bounds.maxX);
      const minY = finite(bounds.minY);
      const maxY = finite(bounds.maxY);
      const name = value_text(placement.partName);
      const size = fit(name, 0.84 * (maxX - minX), 0.16 * (maxY - minY));
      if (size >= 6) {
        parts.push(centred_text((minX + maxX) / 2, shift + drawn_y((minY + maxY) / 2, height), size, 600, '#1e3a8a', name, ' pointer-events="none"'));
      }
    }
    parts.push('</g>');
    lines.push(parts.join(''));
  });
  lines.push('</svg>');
  return `${lines.join('\n')}\n`;
}
