import { LoaderCircle } from 'lucide-react';

export function BusyIndicator({ label = 'Loading…' }: { label?: string }) {
  return (
    <div className="busy" role="status">
      <LoaderCircle aria-hidden="true" size={18} className="spin" />
      <span>{label}</span>
    </div>
  );
}
