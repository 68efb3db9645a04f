import type { ReactNode } from 'react';

// Stands in for a page whose own build has not landed yet; each is replaced whole.
export function PendingPage({ eyebrow, title, children }: { eyebrow: string; title: string; children?: ReactNode }) {
  return (
    <section className="page pending-page">
      <header className="page-head">
        <p className="eyebrow">{eyebrow}</p>
        <h1>{title}</h1>
      </header>
      {children}
    </section>
  );
}
