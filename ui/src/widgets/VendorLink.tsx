import { ExternalLink } from 'lucide-react';
import type { MouseEvent } from 'react';
import { VENDOR_DOMAIN, VENDOR_WEBSITE } from '../app/identity';
import { failure_text, in_desktop_shell, open_url } from '../bridge/host';

/** The maker's name linking to its web site; inside the desktop the desktop's browser opens it. */
export function VendorLink({ onError }: { onError: (message: string) => void }) {
  const onClick = (event: MouseEvent<HTMLAnchorElement>) => {
    if (!in_desktop_shell) return;
    event.preventDefault();
    open_url(VENDOR_WEBSITE).catch((failure) => {
      onError(`Could not open ${VENDOR_DOMAIN}. ${failure_text(failure)}`);
    });
  };
  return (
    <a
      className="vendor-link"
      href={VENDOR_WEBSITE}
      target="_blank"
      rel="noopener noreferrer"
      aria-label="Halvorstane website"
      title={`Visit ${VENDOR_DOMAIN}`}
      onClick={onClick}
    >
      Halvorstane
      <ExternalLink aria-hidden="true" size={12} />
    </a>
  );
}
