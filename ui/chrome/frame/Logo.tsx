// The logo mark: an accent disc with a field of panel rows.
export function LogoMark({ size = 16, className }: { size?: number; className?: string }) {
  const showRows = size >= 32;
  return (
    <svg className={className} width={size} height={size} viewBox="0 0 72 72" aria-hidden="true" focusable="false">
      <circle cx="36" cy="36" r="36" fill="var(--accent-default)" />
      {showRows && (
        <g fill="var(--text-on-accent)" opacity="0.92">
          <rect x="18" y="22" width="36" height="6" rx="2" />
          <rect x="14" y="33" width="44" height="6" rx="2" />
          <rect x="18" y="44" width="36" height="6" rx="2" />
        </g>
      )}
    </svg>
  );
}
