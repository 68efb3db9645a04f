import { Maximize, ZoomIn, ZoomOut } from 'lucide-react';
import { useEffect, useRef, useState, type PointerEvent } from 'react';
import type { DrawingPreview } from '../../lib/drawing/types';
import {
  BUTTON_STEP,
  WHEEL_STEP,
  ZOOM_MAX,
  ZOOM_MIN,
  clamp_zoom,
  viewer_box,
  viewer_frame,
  zoom_label,
} from '../../lib/drawing/viewer';

const INK = '#34546a';
const TEXT_INK = '#213543';
const ALL_LAYERS = '';

export interface DrawingViewerProps {
  drawing: DrawingPreview;
  name: string;
}

/** A zoomable, pannable view of a drawing preview with a layer filter. */
export function DrawingViewer({ drawing, name }: DrawingViewerProps) {
  const [zoom, setZoom] = useState(1);
  const [pan, setPan] = useState({ x: 0, y: 0 });
  const [layer, setLayer] = useState(ALL_LAYERS);
  const svgRef = useRef<SVGSVGElement>(null);
  const drag = useRef<{ pointerId: number; x: number; y: number } | null>(null);

  const frame = viewer_frame(drawing.bounds);
  const box = viewer_box(frame, zoom, pan);
  const shown = (itemLayer: string) => layer === ALL_LAYERS || itemLayer === layer;
  const paths = drawing.paths.filter((p) => shown(p.layer));
  const texts = drawing.texts.filter((t) => shown(t.layer));

  // React's wheel listener is passive, so the page would scroll; a native one can prevent that.
  useEffect(() => {
    const svg = svgRef.current;
    if (!svg) return undefined;
    const onWheel = (event: WheelEvent) => {
      event.preventDefault();
      setZoom((z) => clamp_zoom(event.deltaY < 0 ? z * WHEEL_STEP : z / WHEEL_STEP));
    };
    svg.addEventListener('wheel', onWheel, { passive: false });
    return () => svg.removeEventListener('wheel', onWheel);
  }, []);

  const onPointerDown = (event: PointerEvent<SVGSVGElement>) => {
    if (event.button !== 0) return;
    drag.current = { pointerId: event.pointerId, x: event.clientX, y: event.clientY };
    event.currentTarget.setPointerCapture?.(event.pointerId);
  };
  const onPointerMove = (event: PointerEvent<SVGSVGElement>) => {
    const current = drag.current;
    if (!current || current.pointerId !== event.pointerId) return;
    const rect = event.currentTarget.getBoundingClientRect();
    const dx = event.clientX - current.x;
    const dy = event.clientY - current.y;
    drag.current = { ...current, x: event.clientX, y: event.clientY };
    if (!(rect.width > 0) || !(rect.height > 0)) return;
    const scale = Math.max(box.width / rect.width, box.height / rect.height);
    setPan((p) => ({ x: p.x - dx * scale, y: p.y - dy * scale }));
  };
  const endDrag = () => {
    drag.current = null;
  };

  const button = 'inline-flex items-center gap-1 rounded border border-slate-300 px-2 py-1 text-sm disabled:opacity-40';
  return (
    <section aria-label={`Drawing preview for ${name}`} className="flex flex-col gap-2">
      <div className="flex flex-wrap items-center gap-2">
        <h3 className="mr-auto text-sm font-semibold">Drawing preview</h3>
        <label className="flex items-center gap-1 text-sm">
          Preview layer
          <select className="rounded border border-slate-300 px-1 py-0.5" value={layer} onChange={(e) => setLayer(e.target.value)}>
            <option value={ALL_LAYERS}>All layers</option>
            {drawing.layers.map((l) => (
              <option key={l} value={l}>
                {l}
              </option>
            ))}
          </select>
        </label>
        <button type="button" className={button} disabled={zoom <= ZOOM_MIN} onClick={() => setZoom((z) => clamp_zoom(z / BUTTON_STEP))}>
          <ZoomOut aria-hidden="true" size={14} />
          Zoom out
        </button>
        <span className="w-14 text-center text-sm tabular-nums" data-testid="zoom">
          {zoom_label(zoom)}
        </span>
        <button type="button" className={button} disabled={zoom >= ZOOM_MAX} onClick={() => setZoom((z) => clamp_zoom(z * BUTTON_STEP))}>
          <ZoomIn aria-hidden="true" size={14} />
          Zoom in
        </button>
        <button
          type="button"
          className={button}
          onClick={() => {
            setZoom(1);
            setPan({ x: 0, y: 0 });
          }}
        >
          <Maximize aria-hidden="true" size={14} />
          Fit drawing
        </button>
      </div>
      <svg
        ref={svgRef}
        role="img"
        aria-label={`${name} drawing`}
        className="h-80 w-full cursor-grab touch-none rounded border border-slate-200 bg-white"
        viewBox={`${box.x} ${box.y} ${box.width} ${box.height}`}
        onPointerDown={onPointerDown}
        onPointerMove={onPointerMove}
        onPointerUp={endDrag}
        onPointerCancel={endDrag}
        onLostPointerCapture={endDrag}
      >
        {paths.map((p, i) => (
          <path
            key={`p${i}`}
            d={p.d}
            fill={p.filled ? INK : 'none'}
            stroke={INK}
            strokeWidth={1}
            vectorEffect="non-scaling-stroke"
          >
            <title>{p.layer}</title>
          </path>
        ))}
        {texts.map((t, i) => (
          <text
            key={`t${i}`}
            transform={`matrix(${t.matrix.join(' ')})`}
            fontFamily="Arial"
            fontSize={t.height}
            textAnchor={t.anchor}
            fill={TEXT_INK}
          >
            <title>{t.layer}</title>
            {t.lines.map((line, k) => (
              <tspan key={k} x={0} y={k * 1.3 * t.height}>
                {line}
              </tspan>
            ))}
          </text>
        ))}
      </svg>
      {paths.length === 0 && texts.length === 0 && (
        <p className="text-sm text-slate-600">No supported drawing entities are visible.</p>
      )}
      <p className="text-xs text-slate-500">
        Drag to pan; scroll or use the buttons to zoom. The preview layer changes visibility only. Cut lengths are
        reviewed separately.
      </p>
      {drawing.omitted.length > 0 && (
        <details className="text-sm">
          <summary>Preview limitations</summary>
          <p>
            Some entities could not be shown: {drawing.omitted.join(', ')}. Text fonts and formatting are approximate.
          </p>
        </details>
      )}
    </section>
  );
}
