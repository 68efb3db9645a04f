import { Scissors } from 'lucide-react';

// Placeholder frame: the sidebar, top bar and content routing replace it.
export function App() {
  return (
    <div className="flex h-screen bg-slate-50 text-slate-900">
      <aside className="flex w-60 flex-col gap-2 bg-[#173c32] p-4 text-white">
        <div className="flex items-center gap-2 text-lg font-semibold">
          <Scissors aria-hidden="true" size={20} />
          <span>Trevamorix</span>
        </div>
      </aside>
      <main className="flex-1 p-6" data-testid="content" />
    </div>
  );
}
