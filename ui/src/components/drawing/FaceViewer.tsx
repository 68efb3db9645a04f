import { useState } from 'react';
import type { Face } from '../../lib/drawing/rowFaces';
import { DrawingViewer } from './DrawingViewer';

export interface FaceViewerProps {
  name: string;
  faces: Face[];
  /** Unit shown after the face size, for example "mm" for NC1 drawings. */
  unit?: string;
}

/** Face tabs around the drawing viewer. */
export function FaceViewer({ name, faces, unit }: FaceViewerProps) {
  const [selected, setSelected] = useState(0);
  const index = selected < faces.length ? selected : 0;
  const face = faces[index];
  const size = (n: number) => n.toLocaleString();
  return (
    <section aria-label={`Drawing viewer for ${name}`} className="flex flex-col gap-2">
      {!face ? (
        <p className="text-sm text-slate-600">No supported drawing is available to view.</p>
      ) : (
        <>
          {faces.length > 1 && (
            <div role="group" aria-label="Drawing faces" className="flex flex-wrap gap-1">
              {faces.map((f, i) => (
                <button
                  key={`${f.code}-${i}`}
                  type="button"
                  aria-pressed={i === index}
                  className="rounded border border-slate-300 px-2 py-1 text-sm aria-pressed:bg-slate-800 aria-pressed:text-white"
                  onClick={() => setSelected(i)}
                >
                  {`${f.name} (${f.code})`}
                </button>
              ))}
            </div>
          )}
          <p className="text-sm">
            {`${face.name}: ${size(face.drawing.bounds.width)} × ${size(face.drawing.bounds.height)}${unit ? ` ${unit}` : ''}`}
          </p>
          <DrawingViewer key={index} drawing={face.drawing} name={`${name} — ${face.name}`} />
        </>
      )}
    </section>
  );
}
