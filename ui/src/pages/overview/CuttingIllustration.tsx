// Decorative: bars cut to length beside a nested sheet.
export function CuttingIllustration() {
  return (
    <figure className="cutting-illustration" role="img" aria-label="Illustration of linear and sheet cutting">
      <svg viewBox="0 0 320 200" aria-hidden="true">
        <g className="bars">
          <rect x="16" y="24" width="120" height="14" rx="2" />
          <rect x="140" y="24" width="70" height="14" rx="2" />
          <rect x="16" y="46" width="90" height="14" rx="2" />
          <rect x="110" y="46" width="100" height="14" rx="2" />
          <rect x="16" y="68" width="150" height="14" rx="2" />
        </g>
        <g className="sheet">
          <rect x="16" y="96" width="194" height="88" rx="3" className="sheet-outline" />
          <rect x="24" y="104" width="70" height="44" rx="2" />
          <rect x="100" y="104" width="50" height="72" rx="2" />
          <circle cx="180" cy="126" r="20" />
          <rect x="24" y="154" width="70" height="22" rx="2" />
        </g>
      </svg>
      <figcaption aria-hidden="true">
        <span className="eyebrow">MAKE EVERY PIECE COUNT</span>
        <strong>1D + 2D</strong>
        <span>One workspace. Every dimension.</span>
      </figcaption>
    </figure>
  );
}
