import { useState } from 'react';
import { DrawingViewer } from '../../../components/drawing/DrawingViewer';
import type { FacePreview } from '../../../lib/drawing/types';

export interface Nc1PreviewPanelProps {
  preview: FacePreview | undefined;
  fileName: string;
  headerLengths?: readonly number[];
}

const upTo = (digits: number) => (value: number) => value.toLocaleString(undefined, { maximumFractionDigits: digits });

/** The faces of a DSTV file, one at a time; previewing never changes the imported length. */
export function Nc1PreviewPanel({ preview, fileName, headerLengths }: Nc1PreviewPanelProps) {
  const [selected, setSelected] = useState(0);
  const faces = preview?.faces ?? [];
  const face = faces[selected] ?? faces[0];
  const omitted = preview?.omitted ?? [];
  const largest = headerLengths && headerLengths.length > 0 ? headerLengths.reduce((a, b) => Math.max(a, b)) : null;
  return (
    <section className="nc1-panel" aria-label={`NC1 faces of ${fileName}`}>
      {faces.length > 0 ? (
        <div className="face-buttons" role="group" aria-label="NC1 faces">
          {faces.map((entry, index) => (
            <button
              key={`${entry.code}-${index}`}
              type="button"
              className="button"
              aria-pressed={entry === face}
              onClick={() => setSelected(index)}
            >
              {entry.name} ({entry.code})
            </button>
          ))}
        </div>
      ) : null}
      {largest !== null ? (
        <p className="muted-text">
          Header cut length: {upTo(6)(largest)} mm
          {face
            ? ` · Face span: ${upTo(3)(face.drawing.bounds.width)} × ${upTo(3)(face.drawing.bounds.height)} mm`
            : ''}
        </p>
      ) : null}
      {face ? (
        <DrawingViewer key={`${fileName}-${selected}`} drawing={face.drawing} name={`${fileName} — ${face.name}`} />
      ) : (
        <p className="muted-text">No supported face outlines or holes are available to preview.</p>
      )}
      <p className="muted-text">
        2D face views in mm. Face dimensions can differ from the header cut length. Previewing a face does not change the
        imported length.
      </p>
      {omitted.length > 0 ? (
        <details className="fold">
          <summary>Other preview limitations</summary>
          <p>{omitted.join(', ')} are not shown.</p>
        </details>
      ) : null}
    </section>
  );
}
