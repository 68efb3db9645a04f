// @vitest-environment jsdom
import { act } from 'react';
import { describe, expect, test } from 'vitest';
import { DrawingViewer } from '../../src/components/drawing/DrawingViewer';
import { FaceViewer } from '../../src/components/drawing/FaceViewer';
import { MiterDiagram } from '../../src/components/drawing/MiterDiagram';
import { ShapeCard } from '../../src/components/drawing/ShapeCard';
import { row_faces, shape_cards, miter_view_box } from '../../src/lib/drawing/rowFaces';
import type { DrawingPreview } from '../../src/lib/drawing/types';
import { root_per_test } from '../helpers/reactRoot';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const mounted = root_per_test();

const render = (node: React.ReactNode) => act(async () => mounted.root.render(node));
const button = (label: string) =>
  [...mounted.host.querySelectorAll('button')].find((b) => b.textContent?.trim() === label) as HTMLButtonElement;
const click = (element: HTMLElement) => act(async () => element.click());
const zoom = () => mounted.host.querySelector('[data-testid="zoom"]')?.textContent;

const drawing: DrawingPreview = {
  paths: [{ layer: 'Outline', filled: false, d: 'M 0 0 L 100 0 L 100 -50 Z' }],
  texts: [{ layer: 'Notes', lines: ['A', 'B'], height: 5, anchor: 'middle', matrix: [1, 0, 0, 1, 10, -10] }],
  layers: ['Notes', 'Outline'],
  bounds: { x: 0, y: -50, width: 100, height: 50 },
  omitted: ['SPLINE'],
};

describe('drawing viewer', () => {
  test('frame, zoom steps and limits, fit', async () => {
    await render(<DrawingViewer drawing={drawing} name="Plate" />);
    const svg = mounted.host.querySelector('svg[role="img"]')!;
    expect(svg.getAttribute('aria-label')).toBe('Plate drawing');
    expect(mounted.host.querySelector('section')?.getAttribute('aria-label')).toBe('Drawing preview for Plate');
    expect(svg.getAttribute('viewBox')).toBe('-4 -54 108 58');
    for (let i = 0; i < 5; i += 1) await click(button('Zoom in'));
    expect(zoom()).toBe('759%');
    for (let i = 0; i < 6; i += 1) await click(button('Zoom in'));
    expect(button('Zoom in').disabled).toBe(false);
    await click(button('Zoom in'));
    expect([zoom(), button('Zoom in').disabled]).toEqual(['12800%', true]);
    await click(button('Fit drawing'));
    expect(zoom()).toBe('100%');
    for (let i = 0; i < 6; i += 1) await click(button('Zoom out'));
    expect([zoom(), button('Zoom out').disabled]).toEqual(['10%', true]);
  });

  test('the wheel zooms by 1.15 without scrolling the page', async () => {
    await render(<DrawingViewer drawing={drawing} name="Plate" />);
    const event = new WheelEvent('wheel', { deltaY: -100, cancelable: true });
    await act(async () => mounted.host.querySelector('svg[role="img"]')!.dispatchEvent(event));
    expect([zoom(), event.defaultPrevented]).toEqual(['115%', true]);
  });

  test('dragging pans so the drawing follows the pointer', async () => {
    await render(<DrawingViewer drawing={drawing} name="Plate" />);
    const svg = mounted.host.querySelector('svg[role="img"]') as SVGSVGElement;
    svg.getBoundingClientRect = () => ({ width: 540, height: 290, x: 0, y: 0, top: 0, left: 0, right: 540, bottom: 290, toJSON: () => ({}) });
    const pointer = (type: string, x: number, y: number) => {
      const event = new MouseEvent(type, { bubbles: true, clientX: x, clientY: y, button: 0 });
      Object.defineProperty(event, 'pointerId', { value: 1 });
      return act(async () => svg.dispatchEvent(event));
    };
    await pointer('pointerdown', 100, 100);
    await pointer('pointermove', 154, 110);
    await pointer('pointerup', 154, 110);
    await pointer('pointermove', 300, 300);
    // 108 / 540 = 58 / 290 = 0.2 drawing units per pixel.
    expect(svg.getAttribute('viewBox')).toBe('-14.8 -56 108 58');
  });

  test('a layer with only texts shows those texts and no paths; limitations are listed', async () => {
    await render(<DrawingViewer drawing={drawing} name="Plate" />);
    const select = mounted.host.querySelector('select')!;
    expect([...select.options].map((o) => o.text)).toEqual(['All layers', 'Notes', 'Outline']);
    await act(async () => {
      select.value = 'Notes';
      select.dispatchEvent(new Event('change', { bubbles: true }));
    });
    expect(mounted.host.querySelectorAll('svg[role="img"] path')).toHaveLength(0);
    expect([...mounted.host.querySelectorAll('tspan')].map((t) => [t.textContent, t.getAttribute('y')])).toEqual([
      ['A', '0'],
      ['B', '6.5'],
    ]);
    expect(mounted.host.textContent).not.toContain('No supported drawing entities are visible.');
    expect(mounted.host.querySelector('details')?.textContent).toContain(
      'Some entities could not be shown: SPLINE. Text fonts and formatting are approximate.',
    );
  });
});

describe('face viewer', () => {
  test('faces v and o open on Front with both tabs; a face without bounds is dropped', async () => {
    const faces = row_faces({
      sourcePreview: {
        faces: [
          { code: 'v', paths: [{ d: 'M 0 0 L 1200 0' }], bounds: { x: 0, y: 0, width: 1200, height: 80 } },
          { code: 'h', paths: [{ d: 'M 0 0 L 1 0' }] },
          { code: 'o', paths: [{ d: 'M 0 0 L 1 0' }], bounds: { x: 0, y: 0, width: 1200, height: 100 } },
        ],
      },
    });
    await render(<FaceViewer name="B1" faces={faces} unit="mm" />);
    expect([...mounted.host.querySelectorAll('[aria-label="Drawing faces"] button')].map((b) => b.textContent)).toEqual([
      'Front (v)',
      'Top (o)',
    ]);
    expect(mounted.host.textContent).toContain(`Front: ${(1200).toLocaleString()} × 80 mm`);
    expect(mounted.host.querySelector('svg[role="img"]')?.getAttribute('aria-label')).toBe('B1 — Front drawing');
    await click(button('Top (o)'));
    expect(mounted.host.textContent).toContain(`Top: ${(1200).toLocaleString()} × 100 mm`);
  });

  test('no faces', async () => {
    await render(<FaceViewer name="B1" faces={[]} />);
    expect(mounted.host.textContent).toBe('No supported drawing is available to view.');
  });
});

describe('shape card and miter diagram', () => {
  test('a drawing card opens the viewer; a miter card is a picture only', async () => {
    const rows = [
      { id: 'a', data: { name: 'Plate', sourceFormat: 'dxf', geometryMm: { outer: [{ x: 0, y: 0 }, { x: 10, y: 0 }, { x: 10, y: 5 }] } } },
      { id: 'b', data: { label: 'Rail', length: '900', leftAngleDeg: '30', profileWidth: '40' } },
    ];
    const cards = shape_cards(rows, '1d', 'parts', true);
    let opened = 0;
    await render(
      <>
        {cards.map((card) => (
          <ShapeCard key={card.id} card={card} miterViewBox={miter_view_box(cards)} onOpen={() => (opened += 1)} />
        ))}
      </>,
    );
    const open = mounted.host.querySelector('button[aria-label="Open larger preview of Plate"]') as HTMLButtonElement;
    await click(open);
    expect(opened).toBe(1);
    expect(open.textContent).toBe('DXF');
    expect(mounted.host.querySelectorAll('button')).toHaveLength(1);
    expect(mounted.host.querySelector('polygon')).not.toBeNull();
  });

  test('the diagram draws the outline to scale and shows the check message', async () => {
    await render(<MiterDiagram data={{ label: 'Rail', length: '1000', leftAngleDeg: '45', profileWidth: '100' }} unit="mm" />);
    expect(mounted.host.querySelector('polygon')?.getAttribute('points')).toBe('94,65 535,65 535,150 45,150');
    expect(mounted.host.textContent).toContain('Overall length: 1000 mm');
    expect(mounted.host.querySelector('[role="alert"]')).toBeNull();
    await render(<MiterDiagram data={{ label: 'Rail', length: '', leftAngleDeg: '45' }} unit="mm" />);
    expect(mounted.host.querySelector('[role="alert"]')?.textContent).toBe('Rail: enter a positive profile width in the cutting plane.');
    expect(mounted.host.textContent).toContain('Overall length: Enter length mm');
    expect(mounted.host.querySelector('polygon')?.getAttribute('points')).toBe('45,65 535,65 535,150 45,150');
  });
});
